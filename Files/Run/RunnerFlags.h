// Process-wide switches set from the command line before anything else
// runs, and the runner options of section "Windows" of options.ini that the
// renderer and the frame limiter read. Each lives for the whole process:
// the options that ParseCommandLine does not reset keep their values when
// another game is run in the same process.
#pragma once

#include <cstdint>

// "-headless": no dialogs, console lines not echoed to standard output.
extern bool g_Headless;

// Reset by every parse (ParseCommandLine).
extern bool g_DebugMode;                  // "-debug" (or options.ini "Debug"): a debug run
extern int32_t g_DebugOverlayFlags;       // 2 with "-debug", gains 0x10 with "-audiodebug"
extern bool g_ExtensionCallsDisabled;     // "-ext": extension functions return at once
extern bool g_SteamSwitch;                // "-steam": no external_* builtins (every package read keeps it)
extern bool g_AudioDisabled;              // "-noaudio": every audio entry returns at once
extern bool g_InputRecording;             // "-record"
extern bool g_InputPlayback;              // "-playback" (wins over recording)

// Kept from run to run.
extern char* g_InputFileName;             // the one file "-record" and "-playback" name
extern char* g_ExitGameFile;              // "-exit": the package to run after this one
extern char* g_PlayerLaunchArgs;          // the text after "clplayer:" or "clplayer://"
extern char* g_ProfileDumpFile;           // "-profiledump" file and the seconds between dumps
extern int32_t g_ProfileDumpSeconds;
extern bool g_IntelWorkarounds;           // "-intel": manual clears and batches
extern bool g_NetworkDebug;               // "-networkdebug": socket traffic is logged

// The runner options (options.ini section "Windows"); a switch given on the
// command line wins over the file.
extern bool g_CreateTexturesOnDemand;     // "CreateTexturesOnDemand"
// "VertexBufferMethod" and "-multivb"/"-novb" set the batcher's g_VertexBufferMethod.
extern bool g_AlternateSync;              // "AlternateSyncMethod", "-manualvsync"
extern bool g_VertexBufferMethodGiven;    // "-multivb" or "-novb" was given (reset by every parse)
extern bool g_AlternateSyncGiven;         // "-manualvsync" was given
extern bool g_SleepMarginGiven;           // "-sleepmargin" was given (the margin itself is Timing's)

// Frees the texts above (end of the process, tests).
void RunnerFlags_FreeTexts();
