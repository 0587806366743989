// Our own declarations of what the runner calls in the Steam client
// library: its flat entry points (C linkage, resolved by name) and the
// client interface through which the other interfaces are acquired. The
// client interface is an abstract class, so its layout is the one this
// compiler gives virtual functions; a library built against these
// declarations (the tests' stand-in) answers through the same table.
#pragma once

#include <cstdint>

using HSteamUser = int32_t;
using HSteamPipe = int32_t;
using SteamAPICall_t = uint64_t;

// Given to the client; receives warnings as (severity, text).
using SteamWarningHook = void (*)(int severity, const char* text);

class ISteamClient {
public:
    // The interface with this version string for the user and pipe (the
    // utilities interface passes user 0); null when the client has none.
    virtual void* GetInterface(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void SetWarningMessageHook(SteamWarningHook hook) = 0;

protected:
    ~ISteamClient() = default;
};

// The flat entry points, one pointer type each.
using SteamAPI_Init_t = bool (*)();
using SteamAPI_InitSafe_t = bool (*)();
using SteamClient_t = ISteamClient* (*)();
using SteamAPI_RunCallbacks_t = void (*)();
using SteamAPI_Shutdown_t = void (*)();
using SteamAPI_GetHSteamUser_t = HSteamUser (*)();
using SteamAPI_GetHSteamPipe_t = HSteamPipe (*)();
using SteamAPI_RegisterCallback_t = void (*)(void* callback, int callbackId);
using SteamAPI_UnregisterCallback_t = void (*)(void* callback);
using SteamAPI_RegisterCallResult_t = void (*)(void* callResult, SteamAPICall_t call);
using SteamAPI_UnregisterCallResult_t = void (*)(void* callResult, SteamAPICall_t call);
