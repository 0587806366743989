// The platform-service builtins: a portable view of the machine (URLs, the
// system, the locale), digests and Base64 of texts and files, analytics
// calls that have no service here, and switching to another game package.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/IAP/AchievementCache.h"
#include "Files/IAP/IAP.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics_API/AdapterIdentity.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Host/GLES/GfxDevice.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/MainWindow.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/ReleaseMode.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Support/Base64.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/FileDigest.h"
#include "Files/Support/MD5.h"
#include "Files/Support/SHA1.h"
#include "Files/Support/Utf8.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/javascript/JSRuntime.h"
#include "Linux/Platform.h"
#include "Linux/Timing.h"

// Answers script questions about the system, hashes and encodes text and files, opens URLs and
// queues a switch to another game. InitQuibFunctions loads the achievement cache and registers the
// builtins, Platform_RegisterOSVariables adds the read-out variables, Platform_Tick advances the
// pause state, and Platform_Shutdown saves and resets. File names go through the save area first
// and the bundle second. The pause state is shared between the event source, the tick and
// os_is_paused through two flags, so a script sees a value that changes only at a tick or at
// shutdown.
extern bool g_WindowActive;

// Set and cleared by Platform_Tick and read by os_is_paused; it stays 1 from the tick that takes
// up a pause event until the next tick without one.
uint8_t g_OSPaused = 0;

namespace {

// Holds an event that arrived between ticks. Keeping it apart from g_OSPaused stops the script's
// answer from changing in the middle of a frame.
uint8_t g_PauseEventPending = 0;

void SetReal(RValue& result, double v) { RValue_InitReal(&result, v); }
// The text passes on as a C string without its length, so anything after an embedded zero byte is
// dropped.
void SetText(RValue& result, const std::string& text) { RValue_InitString(&result, text.c_str()); }

// Compares the low 24 bits of the kind; bits in the top byte do not affect the answer.
bool IsString(const RValue* v) { return (v->kind & 0xFFFFFF) == VALUE_STRING; }
// A boolean counts as a number, so true is accepted as the value of an analytics pair.
bool IsNumber(const RValue* v) {
    unsigned kind = v->kind & 0xFFFFFF;
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The text argument, or null after the getter reported a wrong kind.
const char* TextArg(RValue* args, int i) { return QBGetString(args, i); }

// ---- URLs ----

// A text with no scheme names a file of the game: its save-area copy
// first, else the bundle's. Empty when the game has no such file.
std::string GameFileURL(const char* name) {
    std::string path;
    if (LoadSave_SaveFileExists(name)) path = LoadSave_ResolveSavePath(name);
    else if (LoadSave_BundleFileExists(name)) path = LoadSave_ResolveReadPath(name);
    // A path of 1024 bytes or more counts as no file at all, so url_open then reports a missing
    // protocol. The longest accepted path has 1023 bytes.
    if (path.empty() || path.size() >= 1024) return "";
    // An absolute path gives "file:///..."; the slashes after the colon stay.
    return "file://" + path;
}

// Serves the plain, _ext and _full names alike. Just the first argument is read; the extra ones of
// the longer forms have no effect.
void F_UrlOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set before the checks so that every early return below answers 0.
    SetReal(result, 0);
    if (argc < 1) return ReportScriptError("Illegal argument count", false);
    // The kind is tested here instead of through TextArg, so a wrong argument gives this handler's
    // own message.
    if (!IsString(&args[0])) return ReportScriptError("Illegal argument type", false);
    const char* url = RValue_GetString(&args[0]);
    if (!url) url = "";
    const char* colon = std::strchr(url, ':');
    // A colon in second place is taken for a drive letter, not a scheme: "c:/notes.txt" is looked
    // up as a game file, while "mailto:someone" goes on as a URL.
    if (!colon || colon == url + 1) {
        std::string file = GameFileURL(url);
        if (file.empty())
            return ReportScriptError("Protocol missing from URL. Should start with http, https, mailto etc or "
                                     "reference a saved or included file.",
                                     false);
        return SetReal(result, Platform_OpenURL(file.c_str()));
    }
    if (strncasecmp(url, "file:/", 6) == 0) return ReportScriptError("file URI protocol not support.", false);
    SetReal(result, Platform_OpenURL(url));
}

void F_UrlGetDomain(RValue& result, CInstance*, CInstance*, int, RValue*) { SetText(result, "localhost"); }

// ---- the system ----

void F_OsGetInfo(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // The map is handed to the script by its id and nothing here destroys it, so freeing it falls
    // to the script.
    int32_t map = CreateDsMap(0);
    // One adapter: the renderer's.
    const char* renderer = g_D3DDevice ? g_D3DDevice->RendererName() : "";
    // AddKeyValue takes either a text or a number: texts go in the last argument with 0 before
    // them, numbers in the middle with a null text after them. Without a graphics device the names
    // are empty texts, but the keys are still present.
    if (CDS_Map* m = DsMap_Get(map)) {
        m->AddKeyValue("video_adapter_0_name", 0, renderer);
        m->AddKeyValue("video_adapter_0_device_name", 0, renderer);
        const AdapterIdentity id = Adapter_Identify(g_D3DDevice ? g_D3DDevice->VendorName() : "", renderer,
                                                    g_D3DDevice ? g_D3DDevice->DriverVersionText() : "");
        // Has to hold the formatted identifier and its terminator, since the buffer is then read
        // as a C string.
        char identifier[39];
        Adapter_FormatIdentifier(id.identifier, identifier);
        m->AddKeyValue("video_adapter_0_driver_version_high", double(id.driverVersionHigh), nullptr);
        m->AddKeyValue("video_adapter_0_driver_version_low", double(id.driverVersionLow), nullptr);
        m->AddKeyValue("video_adapter_0_device_identifier", 0, identifier);
    }
    SetReal(result, map);
}

void F_OsGetLanguage(RValue& result, CInstance*, CInstance*, int, RValue*) { SetText(result, Platform_GetLanguage()); }
void F_OsGetRegion(RValue& result, CInstance*, CInstance*, int, RValue*) { SetText(result, Platform_GetRegion()); }
void F_OsGetConfig(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // SetText builds a std::string from its argument, and building one from a null pointer is
    // undefined, so a header without a configuration name is turned into an empty text first.
    SetText(result, g_Gen8Header.configName ? g_Gen8Header.configName : "");
}
void F_OsIsNetworkConnected(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, Platform_IsNetworkConnected() ? 1 : 0);
}
void F_OsIsPaused(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, g_OSPaused); }
// Power saving and orientation have no effect on this platform.
void F_ReturnZero(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, 0); }
void F_ReturnMinusOne(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, -1); }
void F_ReturnEmpty(RValue& result, CInstance*, CInstance*, int, RValue*) { SetText(result, ""); }
void F_WindowHasFocus(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, g_WindowActive); }
void F_GetTimer(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, double(Timing_Time())); }

// ---- digests and Base64 ----

// The text as 16-bit little-endian units, one per character.
std::vector<uint8_t> Utf16Units(const char* text) {
    std::vector<uint8_t> units;
    const char* cursor = text;
    // Ends at the terminator, which is not part of the output, and relies on the decoder moving
    // the cursor forward on each turn.
    while (*cursor) {
        uint16_t c = UTF8_DecodeChar(&cursor);
        // The low byte goes first: U+0041 becomes 41 00 and U+20AC becomes AC 20.
        units.push_back(uint8_t(c & 0xFF));
        units.push_back(uint8_t(c >> 8));
    }
    return units;
}

std::string Md5Hex(const void* bytes, size_t n) {
    uint8_t digest[16];
    MD5_Digest(bytes, n, digest);
    // Sixteen digest bytes make 32 hexadecimal digits, plus the terminator.
    char hex[33];
    MD5_ToHex(digest, hex);
    return hex;
}

std::string Sha1Hex(const void* bytes, size_t n) {
    uint32_t digest[5];
    // A failed digest gives an empty text, so the uninitialised words are not formatted.
    if (!SHA1_Digest(bytes, n, digest)) return "";
    // Five 32-bit words make 40 hexadecimal digits, plus the terminator.
    char hex[41];
    SHA1_ToHex(digest, hex);
    return hex;
}

void F_Md5Utf8(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* text = TextArg(args, 0);
    // An empty text still gets a real digest; the empty answer is for an argument that is not a
    // usable text.
    SetText(result, text ? Md5Hex(text, std::strlen(text)) : "");
}
// Hashes two bytes per character, so the result differs from md5_string_utf8 even for plain ASCII:
// "a" is hashed as 61 00 here and as 61 there.
void F_Md5Unicode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* text = TextArg(args, 0);
    if (!text) return SetText(result, "");
    std::vector<uint8_t> units = Utf16Units(text);
    SetText(result, Md5Hex(units.data(), units.size()));
}
void F_Sha1Utf8(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* text = TextArg(args, 0);
    SetText(result, text ? Sha1Hex(text, std::strlen(text)) : "");
}
void F_Sha1Unicode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* text = TextArg(args, 0);
    if (!text) return SetText(result, "");
    std::vector<uint8_t> units = Utf16Units(text);
    SetText(result, Sha1Hex(units.data(), units.size()));
}

// The file a digest reads: the save area's copy first, else the bundle's.
std::string DigestPath(const char* name) {
    // A null name comes from TextArg after a wrong argument; the empty path then makes the caller
    // skip the read. The lookup order matches GameFileURL, without its length limit.
    if (!name) return "";
    if (LoadSave_SaveFileExists(name)) return LoadSave_ResolveSavePath(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_ResolveReadPath(name);
    return "";
}

void F_Md5File(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    std::string path = DigestPath(TextArg(args, 0));
    uint8_t digest[16];
    // Starts as an empty text, which remains the answer when the file is missing or cannot be
    // read.
    char hex[33] = "";
    if (!path.empty() && FileDigest_MD5(path.c_str(), digest)) MD5_ToHex(digest, hex);
    SetText(result, hex);
}

void F_Sha1File(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    std::string path = DigestPath(TextArg(args, 0));
    uint32_t digest[5];
    char hex[41] = "";
    // The order of the tests matters: the digest words hold nothing until FileDigest_SHA1
    // succeeds, so they are formatted just after that.
    if (!path.empty() && FileDigest_SHA1(path.c_str(), digest)) SHA1_ToHex(digest, hex);
    SetText(result, hex);
}

void F_Base64Encode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* text = TextArg(args, 0);
    if (!text) return SetText(result, "");
    size_t n = std::strlen(text);
    std::string out(Base64_EncodedSize(n), '\0');
    // The string is first made large enough, then cut to the length the encoder returns. The 5
    // bytes of "hello" end up as the 8 characters "aGVsbG8=".
    out.resize(Base64_Encode(text, n, out.data()));
    SetText(result, out);
}

// The decoded bytes end at the first zero byte, as a script string does.
void F_Base64Decode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* text = TextArg(args, 0);
    if (!text) return SetText(result, "");
    std::vector<uint8_t> out(Base64_DecodeCapacity(std::strlen(text)));
    Base64_Decode(text, out.size(), out.data(), true);
    SetText(result, reinterpret_cast<const char*>(out.data()));
}

// ---- analytics (no service on this platform) ----

void F_AnalyticsEventExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The pairs are checked and then dropped, and the event name in args[0] is not checked. With
    // four arguments the loop tests args[1] and args[2], then stops at i = 3 because 4 < 4 fails.
    SetReal(result, 0);
    // Pairs of key text and real value after the event name; a trailing key
    // without its value is ignored.
    for (int i = 1; i + 1 < argc; i += 2)
        if (!IsString(&args[i]) || !IsNumber(&args[i + 1]))
            return ShowErrorMessage("malformed analytics parameter must be string, number pair", false);
}

// ---- release mode and game switches ----

void F_CslReleaseMode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, 0);
    Runner_SetReleaseMode(QBGetReal(args, 0) < 0.5);
}

// The result stays 0 whether or not the game is queued. Four arguments are registered, but the
// last two are not read.
void F_QbgPlayerRun(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, 0);
    const char* game = TextArg(args, 0);
    const char* area = TextArg(args, 1);
    if (!game || !area) return;
    // The bundle is used when it has the file and the save area does not. A name found in neither
    // still resolves to a save path, so this step does not prove that the game exists.
    std::string gamePath = !LoadSave_SaveFileExists(game) && LoadSave_BundleFileExists(game)
                               ? LoadSave_ResolveReadPath(game)
                               : LoadSave_ResolveSavePath(game);
    std::string areaPath = LoadSave_ResolveSavePath(area);
    // Overlong paths end the call without a message. The strings passed below belong to this call
    // and are gone when it returns.
    if (gamePath.size() >= 1024 || areaPath.size() >= 1024) return;
    // The launched game returns to the first game this process ran. The
    // relaunch keeps every path inside the working or user-data directory;
    // a path outside is refused there and nothing is queued.
    if (!Runner_QueuePlayerRun(gamePath.c_str(), Runner_FirstGame(), areaPath.c_str()))
        g_OutputConsole.Output("qbg_player_run: refused a game outside the game's own directories\n");
}

// Answers 1 once the process has moved past its first run, as after a switch made with
// qbg_player_run.
void F_QbgPlayerRestarted(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, g_FirstRun ? 0 : 1); }
void F_QbgPlayerLaunchArgs(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetText(result, g_PlayerLaunchArgs ? g_PlayerLaunchArgs : "");
}

// ---- builtin variables ----

bool GetOsType(CInstance*, int32_t, RValue* out) { return RValue_InitReal(out, 6), true; }  // os_linux
// The comma operator stores the value first and then yields true, which keeps these getters to one
// line.
bool GetMinusOne(CInstance*, int32_t, RValue* out) { return RValue_InitReal(out, -1), true; }
bool GetOsVersion(CInstance*, int32_t, RValue* out) { return RValue_InitReal(out, Platform_GetOSVersion()), true; }
// There is no browser, so the size of the backbuffer stands in; the zeros are the answer if the
// call leaves them untouched.
bool GetBrowserWidth(CInstance*, int32_t, RValue* out) {
    int32_t w = 0, h = 0;
    GR_GetBackbufferSize(w, h);
    return RValue_InitReal(out, w), true;
}
bool GetBrowserHeight(CInstance*, int32_t, RValue* out) {
    int32_t w = 0, h = 0;
    GR_GetBackbufferSize(w, h);
    return RValue_InitReal(out, h), true;
}

struct Entry {
    const char* name;
    BuiltinHandler handler;
    // The -1 stands on analytics_event_ext, whose handler walks a varying number of arguments by
    // the count it is passed.
    int32_t argc;
};

// Registration order is part of the builtin ids.
const Entry kPlatformBuiltins[] = {
    {"url_open", F_UrlOpen, 1}, {"Quib_OpenURL", F_UrlOpen, 1},
    {"url_open_ext", F_UrlOpen, 2}, {"Quib_OpenURL_ext", F_UrlOpen, 2},
    {"url_open_full", F_UrlOpen, 3}, {"Quib_OpenURL_full", F_UrlOpen, 3},
    {"url_get_domain", F_UrlGetDomain, 1},
    {"os_get_info", F_OsGetInfo, 0},
    {"os_get_language", F_OsGetLanguage, 0},
    {"os_get_region", F_OsGetRegion, 0},
    {"os_get_config", F_OsGetConfig, 0}, {"Quib_GetConfig", F_OsGetConfig, 0},
    {"os_is_network_connected", F_OsIsNetworkConnected, 0},
    {"os_is_paused", F_OsIsPaused, 0}, {"Quib_OSPauseEvent", F_OsIsPaused, 0},
    {"os_powersave_enable", F_ReturnZero, 1},
    {"os_lock_orientation", F_ReturnZero, 1},
    {"window_has_focus", F_WindowHasFocus, 0},
    {"code_is_compiled", F_ReturnZero, 0},
    {"get_timer", F_GetTimer, 0}, {"Quib_GetTimer", F_GetTimer, 0},
    {"Quib_GetPlatform", F_ReturnZero, 0},
    {"Quib_GetDevice", F_ReturnMinusOne, 0},
    {"Quib_GetCPUDetails", F_ReturnZero, 0},
    {"base64_encode", F_Base64Encode, 1},
    {"base64_decode", F_Base64Decode, 1},
    {"md5_string_utf8", F_Md5Utf8, 1},
    {"md5_string_unicode", F_Md5Unicode, 1},
    {"md5_file", F_Md5File, 1},
    {"sha1_string_utf8", F_Sha1Utf8, 1},
    {"sha1_string_unicode", F_Sha1Unicode, 1},
    {"sha1_file", F_Sha1File, 1},
    {"analytics_event", F_ReturnZero, 1},
    {"analytics_event_ext", F_AnalyticsEventExt, -1},
    {"csl_release_mode", F_CslReleaseMode, 1},
    {"qbg_player_run", F_QbgPlayerRun, 4},
    {"qbg_player_restarted", F_QbgPlayerRestarted, 0},
    {"qbg_player_launch_args", F_QbgPlayerLaunchArgs, 0},
    {"extension_stubfunc_real", F_ReturnZero, 0},
    {"extension_stubfunc_string", F_ReturnEmpty, 0},
};

}  // namespace

// Just notes the event; Platform_Tick makes it visible. Several calls before one tick count as a
// single event.
void Platform_SetPauseEvent() { g_PauseEventPending = 1; }

// Meant to run once per frame. The pause flag lasts from one call to the next, so a second call in
// the same frame would already clear it.
void Platform_Tick() {
    Achievement_Tick();
    // An event before tick 1 gives paused = 1 at tick 1 and 0 at tick 2. With another event in
    // between, tick 2 takes this branch again and the flag stays 1 without a gap.
    if (g_PauseEventPending) {
        g_OSPaused = 1;
        // Consumed here; left set, it would keep os_is_paused at 1 on every later tick.
        g_PauseEventPending = 0;
        g_OutputConsole.Output("Pause event has been registered for this frame\n");
    } else if (g_OSPaused) {
        g_OSPaused = 0;
        g_OutputConsole.Output("Pause event has been unregistered\n");
    }
}

// Device and browser share the getter that answers -1, as neither applies on this platform.
void Platform_RegisterOSVariables() {
    BuiltinVariable_Register("os_type", GetOsType, nullptr);
    BuiltinVariable_Register("os_device", GetMinusOne, nullptr);
    BuiltinVariable_Register("os_version", GetOsVersion, nullptr);
    BuiltinVariable_Register("os_browser", GetMinusOne, nullptr);
    BuiltinVariable_Register("browser_width", GetBrowserWidth, nullptr);
    BuiltinVariable_Register("browser_height", GetBrowserHeight, nullptr);
}

void InitQuibFunctions() {
    AchievementCache_Load();
    InitIAPFunctions();
    // Available only once a platform's service says so; there is none here.
    Achievement_SetService(Platform_GetAchievementService());
    // Comes after Achievement_SetService so that the flag ends up false whatever that call did to
    // it.
    g_AchievementsAvailable = false;
    // The last argument is true for the whole table, pure queries included, unlike the path table
    // with its flag per row.
    for (const Entry& e : kPlatformBuiltins) Function_Add(e.name, e.handler, e.argc, true);
    // These calls continue the registration sequence, so their order counts towards the builtin
    // ids just like the order of rows within a table.
    RegisterDisplayInputFunctions();
    RegisterAchievementFunctions();
    RegisterNoEffectFunctions();
}

void Platform_Shutdown() {
    // Saving has to come before clearing; the other way round an empty cache would be written.
    AchievementCache_Save();
    AchievementCache_Clear();
    IAP_Shutdown();
    Platform_ClearQueuedScriptCalls();
    // Both flags are reset so that a game started later in the same process does not begin paused
    // or with an old event waiting.
    g_OSPaused = 0;
    g_PauseEventPending = 0;
}
