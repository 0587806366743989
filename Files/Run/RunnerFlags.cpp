/*
 * Defines the switches with everything off or null, the state that holds until a command line or
 * options.ini changes it. The four texts are owned heap blocks, which RunnerFlags_FreeTexts
 * releases.
 */
#include "Files/Run/RunnerFlags.h"

#include "Platform/MemoryManager.h"

bool g_Headless = false;

bool g_DebugMode = false;
int32_t g_DebugOverlayFlags = 0;
bool g_ExtensionCallsDisabled = false;
bool g_SteamSwitch = false;
bool g_AudioDisabled = false;
bool g_InputRecording = false;
bool g_InputPlayback = false;

char* g_InputFileName = nullptr;
char* g_ExitGameFile = nullptr;
char* g_PlayerLaunchArgs = nullptr;
char* g_ProfileDumpFile = nullptr;
int32_t g_ProfileDumpSeconds = 0;
bool g_IntelWorkarounds = false;
bool g_NetworkDebug = false;

bool g_CreateTexturesOnDemand = false;
bool g_AlternateSync = false;
bool g_VertexBufferMethodGiven = false;
bool g_AlternateSyncGiven = false;
bool g_SleepMarginGiven = false;

void RunnerFlags_FreeTexts() {
    // The list holds the addresses of the globals, not their values, so the assignment clears each
    // global itself and leaves no reader a freed text.
    for (char** text : {&g_InputFileName, &g_ExitGameFile, &g_PlayerLaunchArgs, &g_ProfileDumpFile}) {
        MEM_FREE(*text);
        *text = nullptr;
    }
}
