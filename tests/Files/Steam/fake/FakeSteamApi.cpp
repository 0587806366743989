// A stand-in for the Steam client library, built by the tests as
// "libsteam_api.so". It answers from the environment and records each call
// as a line in the file FAKE_STEAM_RECORD names:
//   FAKE_STEAM_INITSAFE=0      the client does not start;
//   FAKE_STEAM_REFUSE=VERSION  the interface with that version is refused;
//   FAKE_STEAM_WARNING=TEXT    sent to the warning hook as soon as it is set.
// Built with FAKE_STEAM_WITHOUT_CALL_RESULT it lacks one entry point.
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Each interface is just a distinct non-null address here.
char s_interfaces[32];

class FakeClient final : public ISteamClient {
public:
    void* GetInterface(HSteamUser user, HSteamPipe pipe, const char* version) override {
        Record("GetInterface %s %d %d", version, user, pipe);
        const char* refused = std::getenv("FAKE_STEAM_REFUSE");
        if (refused && std::strcmp(refused, version) == 0) return nullptr;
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
__attribute__((visibility("default"))) void SteamAPI_RunCallbacks() { Record("RunCallbacks"); }
__attribute__((visibility("default"))) void SteamAPI_Shutdown() { Record("Shutdown"); }
__attribute__((visibility("default"))) HSteamUser SteamAPI_GetHSteamUser() { return 7; }
__attribute__((visibility("default"))) HSteamPipe SteamAPI_GetHSteamPipe() { return 9; }
__attribute__((visibility("default"))) void SteamAPI_RegisterCallback(void*, int) {}
__attribute__((visibility("default"))) void SteamAPI_UnregisterCallback(void*) {}
#ifndef FAKE_STEAM_WITHOUT_CALL_RESULT
__attribute__((visibility("default"))) void SteamAPI_RegisterCallResult(void*, SteamAPICall_t) {}
#endif
__attribute__((visibility("default"))) void SteamAPI_UnregisterCallResult(void*, SteamAPICall_t) {}

}  // extern "C"
