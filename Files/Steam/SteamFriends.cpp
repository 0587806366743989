/*
 * Puts the Steam client's overlay, persona names, game languages and screenshots behind plain
 * functions. Interfaces are fetched through the global Steam context at the moment of use, so a
 * missing context or interface leads to a fallback value or a skipped call. In the other
 * direction, two callback objects, created by the init functions and deleted by the matching
 * shutdowns, set flags that the game polls. A persona name lookup answers with a request id and
 * delivers a known name in an asynchronous event.
 */
#include "Files/Steam/SteamFriends.h"

#include <string>

#include "Files/Base/Console.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/IO/LoadSave.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/SteamCallback.h"
#include "Files/Steam/SteamServices.h"
#include "Files/Support/DS_Services.h"

namespace {

constexpr int32_t kSteamEvent = 69;
constexpr const char* kOverlayDialogs[] = {"Friends",  "Community",         "Players",
                                           "Settings", "OfficialGameGroup", "Achievements"};

// Takes a pointer to a member of the context, so one template serves the different interface
// slots. The slot holds a void pointer and the cast is unchecked, so the caller must name the type
// that belongs to the slot.
template <typename Interface>
Interface* Get(void* SteamContext::*slot) {
    return g_SteamContext ? static_cast<Interface*>(g_SteamContext->*slot) : nullptr;
}
ISteamFriends* Friends() { return Get<ISteamFriends>(&SteamContext::friends); }
ISteamScreenshots* Screenshots() { return Get<ISteamScreenshots>(&SteamContext::screenshots); }

bool s_overlayActive = false;
void OnOverlayActivated(const GameOverlayActivated_t& record) {
    s_overlayActive = record.active != 0;
    g_OutputConsole.Output(s_overlayActive ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
}
SteamCallback<GameOverlayActivated_t>* s_friendsCallbacks = nullptr;

bool s_screenshotRequested = false;
void OnScreenshotRequested(const ScreenshotRequested_t&) { s_screenshotRequested = true; }
SteamCallback<ScreenshotRequested_t>* s_screenshotCallbacks = nullptr;

}  // namespace

void Steam_Friends_Init() {
    delete s_friendsCallbacks;
    s_overlayActive = false;
    s_friendsCallbacks = new SteamCallback<GameOverlayActivated_t>(kGameOverlayActivatedId, OnOverlayActivated);
}
void Steam_Friends_Shutdown() {
    delete s_friendsCallbacks;
    s_friendsCallbacks = nullptr;
    s_overlayActive = false;
}

void Steam_Screenshots_Init() {
    delete s_screenshotCallbacks;
    s_screenshotRequested = false;
    s_screenshotCallbacks = new SteamCallback<ScreenshotRequested_t>(kScreenshotRequestedId, OnScreenshotRequested);
    // Hooking makes the client leave the capture to the game and send a request event instead, so
    // the callback is registered first.
    if (Screenshots()) Screenshots()->HookScreenshots(true);
}
void Steam_Screenshots_Shutdown() {
    delete s_screenshotCallbacks;
    s_screenshotCallbacks = nullptr;
    s_screenshotRequested = false;
}

int32_t Steam_ActivateOverlay(int32_t index) {
    // A negative index wraps to a huge unsigned value, so one comparison rejects both ends: -1
    // becomes 4294967295, which is not below 6.
    const uint32_t dialog = uint32_t(index);
    if (!Friends() || dialog >= sizeof kOverlayDialogs / sizeof kOverlayDialogs[0]) return 0;
    Friends()->ActivateGameOverlay(kOverlayDialogs[dialog]);
    return 1;
}
int32_t Steam_ActivateOverlayBrowser(const char* url) {
    if (Friends()) Friends()->ActivateGameOverlayToWebPage(url ? url : "");
    return 1;
}
int32_t Steam_ActivateOverlayStore(int32_t appId) {
    if (Friends()) Friends()->ActivateGameOverlayToStore(uint32_t(appId), 0);
    return 1;
}
int32_t Steam_ActivateOverlayUser(const char* dialog, int64_t steamId) {
    if (Friends()) Friends()->ActivateGameOverlayToUser(dialog ? dialog : "", uint64_t(steamId));
    return 1;
}
int32_t Steam_IsOverlayEnabled() {
    ISteamUtils* utils = Get<ISteamUtils>(&SteamContext::utils);
    return utils && utils->IsOverlayEnabled() ? 1 : 0;
}
int32_t Steam_IsOverlayActivated() { return s_friendsCallbacks && s_overlayActive ? 1 : 0; }

const char* Steam_GetPersonaName() { return Friends() ? Friends()->GetPersonaName() : "Unknown"; }

int32_t Steam_GetUserPersonaName(int64_t steamId) {
    if (!Friends()) return 0;
    // True means the client still has to fetch the name, so the id goes back with no event posted
    // here. False means the name is already known and can be posted at once under the id that is
    // returned.
    if (Friends()->RequestUserInformation(uint64_t(steamId), true)) return g_AsyncRequestId++;
    const int32_t id = g_AsyncRequestId++;
    Steam_PostPersonaName(id, steamId, Friends()->GetFriendPersonaName(uint64_t(steamId)));
    return id;
}

void Steam_PostPersonaName(int32_t id, int64_t steamId, const char* name) {
    const int32_t map = CreateDsMap(3, "id", double(id), nullptr, "event_type", 0.0, "user_persona_name",
                                    "persona_name", 0.0, name ? name : "");
    // Added as a 64-bit integer because a double holds whole numbers exactly only up to 2^53,
    // about 9.0e15, and users' Steam ids are larger, around 7.6e16.
    DsMap_AddInt64(map, "steamid", steamId);
    Async_PostEvent(map, kSteamEvent);
}

const char* Steam_CurrentGameLanguage() {
    ISteamApps* apps = Get<ISteamApps>(&SteamContext::apps);
    return apps ? apps->GetCurrentGameLanguage() : nullptr;
}
const char* Steam_AvailableLanguages() {
    ISteamApps* apps = Get<ISteamApps>(&SteamContext::apps);
    return apps ? apps->GetAvailableGameLanguages() : nullptr;
}

int32_t Steam_IsScreenshotRequested() {
    // Reading clears the flag, so a request is reported once, and two that arrive between polls
    // count as one.
    if (!s_screenshotRequested) return 0;
    s_screenshotRequested = false;
    return 1;
}

double Steam_SendScreenshot(const char* file, int32_t width, int32_t height) {
    const std::string path = LoadSave_ResolveExistingPath(file ? file : "");
    if (path.empty()) {
        g_OutputConsole.Output("steam_send_screenshot: failed to find file %s\n", file ? file : "");
        return -1;
    }
    if (!Screenshots()) return -1;
    return double(Screenshots()->AddScreenshotToLibrary(path.c_str(), nullptr, width, height));
}
