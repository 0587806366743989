/*
 * Starts the Steam client library, pumps it and shuts it down, driven by the app id in the game's
 * header. Steam_Init writes steam_appid.txt for a positive id, loads the library, resolves its
 * entry points, fills g_SteamContext and then starts the services. Steam_Update runs callbacks
 * through the same entry table that callback objects reach by Steam_Entries. A failed start is
 * remembered, so further Steam_Init calls return early until Steam_ResetForNextGame. An app id of
 * 0 leaves everything untouched and counts as no failure.
 */
#include "Files/Steam/Steam.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files/Base/Console.h"
#include "Files/IO/FileName.h"
#include "Files/Run/Entry.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Steam/SteamServices.h"

SteamContext* g_SteamContext = nullptr;
bool g_bSteamInitialised = false;

namespace {

void* s_library = nullptr;
SteamEntryPoints s_entries;
bool s_initFailed = false;
const char* s_error = nullptr;
std::string s_programDirectory;

// Entry i fills slot i of SteamContext, so this list and the struct's fields must keep the same
// order. The assertion below catches a differing count, but not two swapped entries.
constexpr const char* kVersions[] = {
    "SteamUser018",
    "SteamFriends015",
    "SteamUtils007",
    "SteamMatchMaking009",
    "SteamMatchMakingServers002",
    "STEAMUSERSTATS_INTERFACE_VERSION011",
    "STEAMAPPS_INTERFACE_VERSION007",
    "SteamNetworking005",
    "STEAMREMOTESTORAGE_INTERFACE_VERSION013",
    "STEAMSCREENSHOTS_INTERFACE_VERSION002",
    "STEAMHTTP_INTERFACE_VERSION002",
    "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001",
    "SteamController003",
    "STEAMUGC_INTERFACE_VERSION007",
    "STEAMAPPLIST_INTERFACE_VERSION001",
    "STEAMMUSIC_INTERFACE_VERSION001",
    "STEAMMUSICREMOTE_INTERFACE_VERSION001",
    "STEAMHTMLSURFACE_INTERFACE_VERSION_003",
    "STEAMINVENTORY_INTERFACE_V001",
    "STEAMVIDEO_INTERFACE_V001",
};
static_assert(sizeof kVersions / sizeof kVersions[0] == sizeof(SteamContext) / sizeof(void*));
constexpr int kUtilsIndex = 2;

std::string ProgramDirectory() {
    if (!s_programDirectory.empty()) return s_programDirectory;
    return FileName_Path(GetExecutablePath());
}

void ReportMissing(const char* name) {
    g_OutputConsole.Output("ERROR: Failed to find function %s error %d\n", name, errno);
}

bool LoadSteamLib() {
    const char* reason = nullptr;
    // Cleared so that the number logged on failure is not left over from an earlier call.
    errno = 0;
    s_library = SteamLibrary_Open(ProgramDirectory().c_str(), &reason);
    if (!s_library) {
        g_OutputConsole.Output("ERROR: Failed to load %s error %d\n", kSteamLibraryName, errno);
        s_error = "Error loading libsteam_api.so";
        return false;
    }
    s_entries = SteamEntryPoints{};
    // On failure the library stays open here; Steam_Init's failure path closes it through
    // FreeLibrary.
    if (!SteamLibrary_Resolve(s_library, &s_entries, ReportMissing)) {
        s_error = "Failed to find steam api functions";
        return false;
    }
    return true;
}

// Treats the context as a flat array, which relies on its fields all being void*. With no client
// the slots stay null. If index 7 is refused, user to apps are set and networking to video stay
// null.
void AcquireInterfaces(ISteamClient* client) {
    g_SteamContext = new SteamContext{};
    if (!client) return;
    const HSteamUser user = s_entries.getUser();
    const HSteamPipe pipe = s_entries.getPipe();
    void** slots = reinterpret_cast<void**>(g_SteamContext);
    for (int i = 0; i < int(sizeof kVersions / sizeof kVersions[0]); ++i) {
        // The utils interface belongs to the pipe alone, hence user 0.
        slots[i] = client->GetInterface(i == kUtilsIndex ? 0 : user, pipe, kVersions[i]);
        if (!slots[i]) break;
    }
}

bool _steamInit() {
    g_OutputConsole.Output("Steam - SteamAPI_InitSafe\n");
    if (!s_entries.initSafe()) {
        g_OutputConsole.Output("SteamAPI_InitSafe() failed\n");
        s_error = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
        return false;
    }
    ISteamClient* client = s_entries.client();
    AcquireInterfaces(client);
    g_OutputConsole.Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    if (client) client->SetWarningMessageHook(Steam_WarningHook);
    g_OutputConsole.Output("Steam - Steam_UserStats_Init()\n");
    Steam_UserStats_Init();
    g_OutputConsole.Output("Steam - Steam_RemoteStorage_Init()\n");
    Steam_RemoteStorage_Init();
    g_OutputConsole.Output("Steam - Steam_Screenshots_Init()\n");
    Steam_Screenshots_Init();
    g_OutputConsole.Output("Steam - Steam_Friends_Init()\n");
    Steam_Friends_Init();
    g_OutputConsole.Output("Steam - Steam_UGC_Init()\n");
    Steam_UGC_Init();
    // Set last, so Steam_IsInitialised answers false until the services above have been started.
    g_bSteamInitialised = true;
    g_OutputConsole.Output("g_bSteamInitialised being set to true");
    return true;
}

void WriteAppIdFile(int32_t appId) {
    char path[1024];
    std::snprintf(path, sizeof path, "%s/steam_appid.txt", ProgramDirectory().c_str());
    g_OutputConsole.Output("steamfile:%s\n", path);
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        g_OutputConsole.Output("Failed to open %s\n", path);
        return;
    }
    std::fprintf(file, "%d", appId);
    std::fclose(file);
}

void FreeLibrary() {
    SteamLibrary_Close(s_library);
    s_library = nullptr;
    // Emptying the table makes callback objects that outlive the library skip the client, since
    // they test each entry before calling it.
    s_entries = SteamEntryPoints{};
    delete g_SteamContext;
    g_SteamContext = nullptr;
}

}  // namespace

void Steam_Init() {
    if (g_bSteamInitialised || s_initFailed) {
        g_OutputConsole.Output("Steam already initialised\n");
        return;
    }
    const int32_t appId = g_Gen8Header.steamAppId;
    if (appId == 0) return;
    // The file must exist before the library initialises, because that is when it is read. A
    // negative id is only logged, without its sign: -1234 logs 1234. INT32_MIN has no positive
    // counterpart in 32 bits and is printed as it is.
    if (appId > 0)
        WriteAppIdFile(appId);
    else
        g_OutputConsole.Output("Steam being initialised with appId %d\n", appId == INT32_MIN ? appId : -appId);
    s_error = nullptr;
    g_OutputConsole.Output("Steam_Init\n");
    if (!LoadSteamLib()) {
        g_OutputConsole.Output("Failed LoadSteamLib() call: %s\n", s_error);
    } else {
        const bool ok = _steamInit();
        g_OutputConsole.Output("Steam_Init\n");
        if (ok) {
            g_OutputConsole.Output("LoadSteamLib and _steamInit both ok\n");
            return;
        }
    }
    s_initFailed = true;
    if (s_error)
        g_OutputConsole.Output("SteamInit failed: %s\n", s_error);
    else
        g_OutputConsole.Output("SteamInit failed with no msg\n");
    // _steamInit fails only before any service has started, so no service needs shutting down
    // here.
    FreeLibrary();
}

const SteamEntryPoints& Steam_Entries() { return s_entries; }

bool Steam_IsInitialised() { return g_bSteamInitialised; }

void Steam_Update() {
    if (!g_bSteamInitialised) return;
    s_entries.runCallbacks();
    Steam_UserStats_Update();
}

void Steam_Shutdown() {
    if (!g_bSteamInitialised) return;
    g_OutputConsole.Output("Steam_Shutdown\n");
    // Services stop while the entry table is still filled: a SteamCallback destroyed after
    // FreeLibrary would find no unregisterCallback and skip it.
    Steam_UserStats_Shutdown();
    Steam_RemoteStorage_Shutdown();
    Steam_Screenshots_Shutdown();
    Steam_Friends_Shutdown();
    Steam_UGC_Shutdown();
    s_entries.shutdown();
    g_bSteamInitialised = false;
    FreeLibrary();
}

void Steam_WarningHook(int, const char* text) {
    // The client's text is data, never a format.
    g_OutputConsole.Output("%s", text ? text : "");
}

void Steam_SetProgramDirectory(const char* directory) { s_programDirectory = directory ? directory : ""; }

void Steam_ResetForNextGame() { s_initFailed = false; }
