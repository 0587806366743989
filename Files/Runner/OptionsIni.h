// The loader's keys of "options.ini" beside the package (section
// "DEFAULT"): orientations and the debugger link kept here; "Debug" (the
// overlay's frame line) and "Trace" (the interpreter's trace) set their
// owners' flags. The file
// stays open as g_OptionsIniFile for the runner options of section "Windows".
#pragma once

#include <cstdint>

class CIniFile;

struct OptionsIniSettings {
    bool orientLandscape = true;
    bool orientLandscapeFlipped = true;
    bool orientPortrait = true;
    bool orientPortraitFlipped = true;
    bool newDebugger = false;  // "NewDebugger", or a port in "debugIP"
    char debugAddress[64] = {};
    int32_t debugPort = 0;
};

// "Debug" sets debug mode as "-debug" does. The debugger link listens only
// on 127.0.0.1, never on the address named in "debugIP" (that host is only
// pinged).
extern OptionsIniSettings g_OptionsIni;
// The options file when one was found, else null.
extern CIniFile* g_OptionsIniFile;

// Reads the file and takes the keys of its section "DEFAULT"; a missing key
// keeps its default.
void Options_ReadIni(const char* path);
// The same from ini text (tests).
void Options_ReadIniText(const char* text);
// Forgets the file and the settings.
void Options_ResetIni();
