// The Steam subsystem's core: loading the client library at start-up,
// acquiring its interfaces, the per-frame pump and the shutdown. Every
// steam_ builtin tests Steam_IsInitialised first.
#pragma once

#include "Host/Steam/SteamLibrary.h"

// The client's interfaces, in the order they are acquired; null where the
// client had none (acquisition stops at the first one refused).
struct SteamContext {
    void* user;
    void* friends;
    void* utils;
    void* matchmaking;
    void* matchmakingServers;
    void* userStats;
    void* apps;
    void* networking;
    void* remoteStorage;
    void* screenshots;
    void* http;
    void* unifiedMessages;
    void* controller;
    void* ugc;
    void* appList;
    void* music;
    void* musicRemote;
    void* htmlSurface;
    void* inventory;
    void* video;
};

extern SteamContext* g_SteamContext;
extern bool g_bSteamInitialised;

// The resolved entry points (all null while no library is loaded).
const SteamEntryPoints& Steam_Entries();

// Start-up: run by the Steam builtins' registrar before it registers a name.
void Steam_Init();
bool Steam_IsInitialised();
// Once per step in the network-and-Steam stage.
void Steam_Update();
void Steam_Shutdown();
// Given to the client as its warning hook: the text is logged as text.
void Steam_WarningHook(int severity, const char* text);

// The directory the library is loaded from and "steam_appid.txt" written
// to; "" (the default) means the executable's own directory. For tests,
// which run games in this process without copying the test program.
void Steam_SetProgramDirectory(const char* directory);
// Forgets a failed start-up, so that the next game in this process tries
// again (tests play several games in one process).
void Steam_ResetForNextGame();
