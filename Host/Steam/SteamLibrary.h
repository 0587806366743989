// The Steam client library, loaded at run time: "libsteam_api.so" from a
// given directory, never from the loader's search path, its entry points
// resolved by name in a fixed order.
#pragma once

#include "Host/Steam/SteamApi.h"

constexpr const char* kSteamLibraryName = "libsteam_api.so";

struct SteamEntryPoints {
    SteamAPI_Init_t init = nullptr;  // resolved, never called
    SteamAPI_InitSafe_t initSafe = nullptr;
    SteamClient_t client = nullptr;
    SteamAPI_RunCallbacks_t runCallbacks = nullptr;
    SteamAPI_Shutdown_t shutdown = nullptr;
    SteamAPI_GetHSteamUser_t getUser = nullptr;
    SteamAPI_GetHSteamPipe_t getPipe = nullptr;
    SteamAPI_RegisterCallback_t registerCallback = nullptr;
    SteamAPI_UnregisterCallback_t unregisterCallback = nullptr;
    SteamAPI_RegisterCallResult_t registerCallResult = nullptr;
    SteamAPI_UnregisterCallResult_t unregisterCallResult = nullptr;
};

// Opens "<directory>/libsteam_api.so"; null on failure, with the loader's
// reason in *error (valid until the next loader call).
void* SteamLibrary_Open(const char* directory, const char** error);

// Resolves every entry point in order; each missing one is reported to
// missing(name) and resolution goes on. True when all were found.
using SteamMissingEntry = void (*)(const char* name);
bool SteamLibrary_Resolve(void* library, SteamEntryPoints* entries, SteamMissingEntry missing);

void SteamLibrary_Close(void* library);
