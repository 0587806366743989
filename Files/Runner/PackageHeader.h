// The package header (the GEN8 chunk, spelt "GEN7" or "GENL" by older
// packages): format version, id counters, names, window and option flags,
// room order. Fields that a format version lacks keep their defaults.
#pragma once

#include <cstdint>

#include "Files/Runner/PackageReader.h"

struct Gen8Header {
    uint64_t body = 0;        // file offset of the chunk body
    uint8_t debugByte = 1;    // bit 0 clear: a debug build
    int32_t version = 0;
    const char* configName = nullptr;   // inside the package; null when none
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    int32_t gameId = 0;
    uint8_t identifier[16] = {};
    const char* projectName = "";       // empty when the header gives none
    const char* displayName = nullptr;  // null: the default display name
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    uint32_t optionFlags = 0;
    uint64_t value104 = 0;              // copied, not used
    uint64_t gamepadOptions = ~uint64_t(0);
    int32_t steamAppId = 0;
    int32_t debuggerPort = 0;
    int32_t roomOrderCount = 0;
    uint64_t roomOrder = 0;             // file offset of the first room index
};

// Option-flag bits the loader itself reads.
constexpr uint32_t kOptionFlagNoExternalCalls = 0x1000;
constexpr uint32_t kOptionFlagObjectRuntime = 0x8000;
// Shown as the window caption and game_display_name when the header has none.
constexpr const char* kDefaultDisplayName = "Created with Craftloom";

// Parses and checks a header body; false with the reason in the reader.
bool Gen8_Parse(PackageReader& reader, uint64_t body, uint32_t length, Gen8Header& out);
// Offset of the room-order count inside the body for a format version.
uint32_t Gen8_RoomOrderRow(int32_t version);

// Derived from the header of the loaded package.
extern Gen8Header g_Gen8Header;
extern int32_t g_WadVersion;
extern bool g_SharedBytecode;       // format 15 and up
// Option flag 0x8000 sets the interpreter's g_ObjectRuntimeMode (Files/Code/VM.h).
extern bool g_NoExternalCalls;      // option flag 0x1000, or launched by another game
extern int32_t g_ApplicationSurfaceWidth;
extern int32_t g_ApplicationSurfaceHeight;

// The header part of the first pass and the GEN8 reader of the main walk.
bool Gen8_FirstPass(PackageReader& reader, uint64_t body, uint32_t length);
bool GEN8_Load(PackageReader& reader, uint64_t body, uint32_t length);
// Back to the state before any package.
void Gen8_Reset();
// The header's window size against what the device can draw: sides of 1 to
// largestTexture pixels (0: the device is not known yet, so only the lower
// bound is checked). Null when it fits; otherwise the refusal, worded as a
// damaged package, valid until the next call. Headers older than format 8
// carry no window size and always fit.
const char* Gen8_WindowSizeRefusal(int32_t largestTexture);
