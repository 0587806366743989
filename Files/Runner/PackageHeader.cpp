/*
 * Decodes the header chunk by fixed offsets, with the format version deciding which fields exist
 * and where the room order begins. Gen8_FirstPass and GEN8_Load each parse the chunk again through
 * Gen8_Parse and change the globals only when that succeeds. The first pass derives the bytecode
 * layout, the external-call rule and the surface size; the main walk sets the object runtime mode
 * and creates its standard objects. The names point into the package, so g_Gen8Header must be
 * reset before those bytes go away.
 */
#include "Files/Runner/PackageHeader.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/RunnerForm.h"
#include "Files/javascript/JSStandardObjects.h"

Gen8Header g_Gen8Header;
int32_t g_WadVersion = 0;
bool g_SharedBytecode = false;
bool g_NoExternalCalls = false;
int32_t g_ApplicationSurfaceWidth = 0;
int32_t g_ApplicationSurfaceHeight = 0;

// The row holds the count, and the room indices start 4 bytes after it. In format 14 that is +128
// for the count and +132 for the first room.
uint32_t Gen8_RoomOrderRow(int32_t version) {
    if (version < 8) return 36;
    if (version < 10) return 100;
    if (version == 10) return 104;
    if (version == 11) return 112;
    if (version == 12) return 120;
    if (version == 13) return 124;
    return 128;
}

namespace {

// Bytes of fixed fields each format version has, before the room order.
uint32_t FixedFieldBytes(int32_t version) {
    if (version < 8) return 40;
    if (version < 10) return 72;
    if (version == 10) return 104;
    if (version == 11) return 112;
    if (version == 12) return 120;
    if (version == 13) return 124;
    return 128;
}

}  // namespace

bool Gen8_Parse(PackageReader& r, uint64_t body, uint32_t length, Gen8Header& h) {
    // Cleared first, so fields the format lacks keep their defaults. On failure the result may be
    // half filled, which is why the callers parse into a local copy.
    h = Gen8Header{};
    h.body = body;
    uint8_t version = 0;
    if (!r.U8(body, h.debugByte, "the header") || !r.U8(body + 1, version, "the header")) return false;
    h.version = version;
    uint32_t fixed = FixedFieldBytes(h.version);
    if (length < fixed)
        return r.Fail("the header of format %d has %" PRIu32 " bytes, fewer than its %" PRIu32 " fields need",
                      h.version, length, fixed);
    uint32_t configName = 0, projectName = 0;
    r.U32(body + 8, configName, "the header");
    r.I32(body + 12, h.lastInstanceId, "the header");
    r.I32(body + 16, h.lastTileId, "the header");
    r.I32(body + 20, h.gameId, "the header");
    // The copy below goes through the raw pointer and checks nothing itself, so the 16 bytes must
    // be proven present first.
    r.Need(body + 24, 16, "the header");
    if (!r.Ok()) return false;
    std::memcpy(h.identifier, r.Data() + body + 24, 16);
    // The oldest headers keep their room order from +40 on, where later
    // ones keep the project name.
    if (h.version >= 8) r.U32(body + 40, projectName, "the header");
    r.OptionalCString(configName, h.configName, "the configuration name");
    const char* project = nullptr;
    r.OptionalCString(projectName, project, "the project name");
    // Keeps the empty default when there is no name, so projectName is never null.
    if (project) h.projectName = project;
    if (h.version >= 8) {
        r.I32(body + 60, h.windowWidth, "the header");
        r.I32(body + 64, h.windowHeight, "the header");
        r.U32(body + 68, h.optionFlags, "the header");
    }
    if (h.version >= 10) {
        uint32_t display = 0;
        r.U32(body + 100, display, "the header");
        r.OptionalCString(display, h.displayName, "the display name");
    }
    // Each of these formats adds a field where the previous one had its room count. Format 12
    // counts its rooms at +120; format 13 has a field there and counts at +124.
    if (h.version >= 11) r.U64(body + 104, h.value104, "the header");
    if (h.version >= 12) r.U64(body + 112, h.gamepadOptions, "the header");
    if (h.version >= 13) r.I32(body + 120, h.steamAppId, "the header");
    if (h.version >= 14) r.I32(body + 124, h.debuggerPort, "the header");
    uint32_t row = Gen8_RoomOrderRow(h.version);
    r.I32(body + row, h.roomOrderCount, "the room order");
    if (!r.Ok()) return false;
    if (h.roomOrderCount < 0 || uint64_t(h.roomOrderCount) > (uint64_t(length) - row - 4) / 4)
        return r.Fail("the room order claims %d rooms but the header has room for %" PRIu64, h.roomOrderCount,
                      (uint64_t(length) - row - 4) / 4);
    h.roomOrder = body + row + 4;
    return true;
}

bool Gen8_FirstPass(PackageReader& r, uint64_t body, uint32_t length) {
    g_OutputConsole.Output("Get Header Information\n");
    Gen8Header h;
    if (!Gen8_Parse(r, body, length, h)) return false;
    g_Gen8Header = h;
    g_WadVersion = h.version;
    // One of the three is enough. The launch flags force the ban even when the package leaves bit
    // 0x1000 clear.
    g_NoExternalCalls = (h.optionFlags & kOptionFlagNoExternalCalls) != 0 || g_LaunchedByPlayer || g_SteamSwitch;
    // Older formats have no window size, so the surface size keeps the value it had, 0 after a
    // reset.
    if (h.version >= 8) {
        g_ApplicationSurfaceWidth = h.windowWidth;
        g_ApplicationSurfaceHeight = h.windowHeight;
    }
    g_SharedBytecode = h.version > 14;
    // The builtin families register here once the start-up sequence exists.
    g_OutputConsole.Output("InitCSLFunctions\n");
    return true;
}

bool GEN8_Load(PackageReader& r, uint64_t body, uint32_t length) {
    Gen8Header h;
    if (!Gen8_Parse(r, body, length, h)) return false;
    g_Gen8Header = h;
    g_WadVersion = h.version;
    // Only the main walk sets this mode. Gen8_Reset relies on it to know that the standard objects
    // exist.
    g_ObjectRuntimeMode = (h.optionFlags & kOptionFlagObjectRuntime) != 0;
    if (g_ObjectRuntimeMode) JS_InitStandardObjects();
    return true;
}

void Gen8_Reset() {
    // Must run before the flag is cleared below, or the standard objects would never be freed.
    if (g_ObjectRuntimeMode) JS_FreeStandardObjects();
    g_Gen8Header = Gen8Header{};
    g_WadVersion = 0;
    g_SharedBytecode = false;
    g_ObjectRuntimeMode = false;
    g_NoExternalCalls = false;
    g_ApplicationSurfaceWidth = 0;
    g_ApplicationSurfaceHeight = 0;
}

const char* Gen8_WindowSizeRefusal(int32_t largestTexture) {
    static char text[1536];
    const Gen8Header& h = g_Gen8Header;
    if (h.version < 8) return nullptr;
    const bool tooSmall = h.windowWidth < 1 || h.windowHeight < 1;
    // Each side is compared on its own, and the limit itself is allowed: with 4096, a window of
    // 4096 x 4096 fits and 5000 x 600 does not.
    const bool tooLarge = largestTexture > 0 && (h.windowWidth > largestTexture || h.windowHeight > largestTexture);
    if (!tooSmall && !tooLarge) return nullptr;
    // The wording depends on whether the limit is known, not on which test failed, so a width of 0
    // also gets the first message once the device is known.
    if (largestTexture > 0)
        std::snprintf(text, sizeof text,
                      "The %s is damaged: its window size %d x %d is outside what the device supports "
                      "(sides of 1 to %d pixels)",
                      Loader_PackageWhat(), h.windowWidth, h.windowHeight, largestTexture);
    else
        std::snprintf(text, sizeof text, "The %s is damaged: its window size %d x %d is below one pixel",
                      Loader_PackageWhat(), h.windowWidth, h.windowHeight);
    return text;
}
