// A stand-in for the Steam client library, built by the tests as
// "libsteam_api.so". It answers from the environment and records each call
// as a line in the file FAKE_STEAM_RECORD names:
//   FAKE_STEAM_INITSAFE=0      the client does not start;
//   FAKE_STEAM_REFUSE=VERSION  the interface with that version is refused;
//   FAKE_STEAM_WARNING=TEXT    sent to the warning hook as soon as it is set.
// Built with FAKE_STEAM_WITHOUT_CALL_RESULT it lacks one entry point.
// The user is logged on, the app is 480, and stats live in memory: asked
// for, they arrive at the next pump, as do the answers to a store.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "Host/Steam/SteamApi.h"

namespace {

void Record(const char* format, const char* text = "", int a = 0, int b = 0) {
    const char* path = std::getenv("FAKE_STEAM_RECORD");
    if (!path) return;
    FILE* file = std::fopen(path, "a");
    if (!file) return;
    std::fprintf(file, format, text, a, b);
    std::fputc('\n', file);
    std::fclose(file);
}

// Interfaces the runner does not use are just distinct addresses here.
char s_interfaces[32];

constexpr uint32_t kAppId = 480;
constexpr uint64_t kSteamId = 0x0110000100abcdefULL;

std::map<int, SteamCallbackBase*> s_callbacks;
bool s_statsAsked = false, s_storeAsked = false;

void Deliver(int id, void* record) {
    auto found = s_callbacks.find(id);
    if (found != s_callbacks.end()) found->second->Run(record);
}

class FakeUser final : public ISteamUser {
public:
    bool BLoggedOn() override { return true; }
    uint64_t GetSteamID() override { return kSteamId; }
} s_user;

class FakeUtils final : public ISteamUtils {
public:
    uint32_t GetAppID() override { return kAppId; }
} s_utils;

class FakeUserStats final : public ISteamUserStats {
public:
    bool RequestCurrentStats() override {
        Record("RequestCurrentStats");
        s_statsAsked = true;
        return true;
    }
    bool GetStatInt(const char* name, int32_t* value) override {
        auto found = m_ints.find(name);
        if (found == m_ints.end()) return false;
        *value = found->second;
        return true;
    }
    bool GetStatFloat(const char* name, float* value) override {
        auto found = m_floats.find(name);
        if (found == m_floats.end()) return false;
        *value = found->second;
        return true;
    }
    bool SetStatInt(const char* name, int32_t value) override {
        m_ints[name] = value;
        return true;
    }
    bool SetStatFloat(const char* name, float value) override {
        m_floats[name] = value;
        return true;
    }
    bool UpdateAvgRateStat(const char* name, float count, double length) override {
        m_floats[name] = float(count / length);
        return true;
    }
    bool GetAchievement(const char* name, bool* achieved) override {
        *achieved = m_achieved[name];
        return true;
    }
    bool SetAchievement(const char* name) override { return m_achieved[name] = true; }
    bool ClearAchievement(const char* name) override {
        m_achieved[name] = false;
        return true;
    }
    bool StoreStats() override {
        Record("StoreStats");
        s_storeAsked = true;
        return true;
    }
    bool ResetAllStats(bool achievementsToo) override {
        Record(achievementsToo ? "ResetAllStats 1" : "ResetAllStats 0");
        m_ints.clear();
        m_floats.clear();
        if (achievementsToo) m_achieved.clear();
        return true;
    }

private:
    std::map<std::string, int32_t> m_ints;
    std::map<std::string, float> m_floats;
    std::map<std::string, bool> m_achieved;
} s_userStats;

class FakeClient final : public ISteamClient {
public:
    void* GetInterface(HSteamUser user, HSteamPipe pipe, const char* version) override {
        Record("GetInterface %s %d %d", version, user, pipe);
        const char* refused = std::getenv("FAKE_STEAM_REFUSE");
        if (refused && std::strcmp(refused, version) == 0) return nullptr;
        if (std::strcmp(version, "SteamUser018") == 0) return &s_user;
        if (std::strcmp(version, "SteamUtils007") == 0) return &s_utils;
        if (std::strcmp(version, "STEAMUSERSTATS_INTERFACE_VERSION011") == 0) return &s_userStats;
        return &s_interfaces[std::strlen(version) % sizeof s_interfaces];
    }
    void SetWarningMessageHook(SteamWarningHook hook) override {
        Record("SetWarningMessageHook");
        if (const char* warning = std::getenv("FAKE_STEAM_WARNING")) hook(1, warning);
    }
};

FakeClient s_client;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) bool SteamAPI_Init() {
    Record("Init");
    return true;
}
__attribute__((visibility("default"))) bool SteamAPI_InitSafe() {
    Record("InitSafe");
    const char* answer = std::getenv("FAKE_STEAM_INITSAFE");
    return !(answer && std::strcmp(answer, "0") == 0);
}
__attribute__((visibility("default"))) ISteamClient* SteamClient() { return &s_client; }
__attribute__((visibility("default"))) void SteamAPI_RunCallbacks() {
    Record("RunCallbacks");
    if (s_statsAsked) {
        s_statsAsked = false;
        UserStatsReceived_t received{kAppId, 1, kSteamId};
        Deliver(kUserStatsReceivedId, &received);
    }
    if (s_storeAsked) {
        s_storeAsked = false;
        // Another app's answer first: the runner must not take it for its own.
        UserStatsStored_t stored{kAppId + 1, 2};
        Deliver(kUserStatsStoredId, &stored);
        stored = {kAppId, 1};
        Deliver(kUserStatsStoredId, &stored);
    }
}
__attribute__((visibility("default"))) void SteamAPI_Shutdown() { Record("Shutdown"); }
__attribute__((visibility("default"))) HSteamUser SteamAPI_GetHSteamUser() { return 7; }
__attribute__((visibility("default"))) HSteamPipe SteamAPI_GetHSteamPipe() { return 9; }
__attribute__((visibility("default"))) void SteamAPI_RegisterCallback(void* callback, int id) {
    s_callbacks[id] = static_cast<SteamCallbackBase*>(callback);
}
__attribute__((visibility("default"))) void SteamAPI_UnregisterCallback(void* callback) {
    for (auto it = s_callbacks.begin(); it != s_callbacks.end();)
        it = it->second == callback ? s_callbacks.erase(it) : std::next(it);
}
#ifndef FAKE_STEAM_WITHOUT_CALL_RESULT
__attribute__((visibility("default"))) void SteamAPI_RegisterCallResult(void*, SteamAPICall_t) {}
#endif
__attribute__((visibility("default"))) void SteamAPI_UnregisterCallResult(void*, SteamAPICall_t) {}

}  // extern "C"
