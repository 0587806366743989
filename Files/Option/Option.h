// The game options: the defaults that hold before the OPTN chunk is read and
// both layouts of that chunk (a flag word, or one word per option).
#pragma once

#include <cstdint>

#include "Files/Runner/PackageReader.h"

struct GameOptions {
    bool fullScreen;
    bool option1;
    bool option3;
    bool showCursor;
    int32_t option5;
    bool option6, option7;
    uint32_t windowColour;
    bool changeDisplayMode;
    int32_t colourDepth, resolution, frequency;
    bool option13;
    int32_t option14;
    bool altEnterFullScreen;
    bool option16, option17, option18, option19, option20;
    int32_t option21;
    bool pauseWhenBehind;  // the step ends after input while another window is in front
    bool option23;
    const char* text26;    // inside the package; null when none
    bool option27;
    bool flag28;
    bool option29, option31;
    bool errorsFatal;          // every runtime error ends the game
    bool unsetVariableError;   // reading a never-set variable is an error
    bool option34, option35, option36;

    int32_t constantCount;
    char** constantNames;   // memory-manager copies
    char** constantValues;
    int32_t versionMajor, versionMinor;
};

extern GameOptions g_GameOptions;
// Chosen by the options (bit 2 / word 2); the sound chunks read it.
extern bool g_NewAudio;
// "-inawindow": the full-screen option is forced off whatever the package says.
extern bool g_ForceWindowed;

// Option bits of the new layout, by name where the runner reads them.
enum OptionBit : uint32_t {
    OPTION_BIT_FULLSCREEN = 0,
    OPTION_BIT_NEW_AUDIO = 2,
    OPTION_BIT_SHOW_CURSOR = 4,
    OPTION_BIT_CHANGE_DISPLAY = 7,
    OPTION_BIT_ALT_ENTER = 9,
    OPTION_BIT_PAUSE_BEHIND = 15,
    OPTION_BIT_ERRORS_FATAL = 21,
    OPTION_BIT_UNSET_VARIABLE_ERROR = 22,
    OPTION_BIT_23 = 23,
};
constexpr int32_t kOptionsNewLayoutVersion = 2;

// Releases the constants and sets every option to its default (the new-audio
// choice is left as it is).
void Option_SetDefaults();
// Reads either layout. A new layout whose version word is not 2 is refused
// and changes nothing; a damaged chunk fails with the reason in the reader.
bool Option_Load(PackageReader& reader, uint64_t body, uint32_t length, int32_t formatVersion);
// Releases the constant copies (end of the game).
void Option_Free();
