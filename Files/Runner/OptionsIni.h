// The loader's keys of "options.ini" beside the package (section
// "DEFAULT"): orientations, debug mode, trace, the debugger link.
#pragma once

#include <cstdint>

struct OptionsIniSettings {
    bool orientLandscape = true;
    bool orientLandscapeFlipped = true;
    bool orientPortrait = true;
    bool orientPortraitFlipped = true;
    bool debugMode = false;    // "Debug": the game runs in debug mode
    bool trace = false;        // "Trace": the interpreter traces
    bool newDebugger = false;  // "NewDebugger", or a port in "debugIP"
    char debugAddress[64] = {};
    int32_t debugPort = 0;
};

// Debug mode from options.ini (or the header) only marks the game as a
// debug run: the debugger listens only when "-debug" is on the command
// line, and then only on 127.0.0.1, never on the address named here.
extern OptionsIniSettings g_OptionsIni;

// Reads the file's section "DEFAULT"; a missing key keeps its default.
void Options_ReadIni(const char* path);
// Parses ini text (for tests and for Options_ReadIni).
void Options_ReadIniText(const char* text, uint64_t length);
void Options_ResetIni();
