// The highscore builtins over the table of Highscore.h. This runner shows no
// highscore window: the display builtins only clear input, the look
// settings are accepted and kept or ignored.
#include <cstdio>

#include "Files/Code/Function.h"
#include "Files/Graphics/TextLayout.h"
#include "Files/Run/Highscore.h"
#include "Files/Run/HighscoreBuiltins.h"

namespace {

// Only the pointer is kept, so the host object must outlive its use here. It is null until
// Highscore_SetHost runs, which is why both the pointer and the callback are checked before a
// call.
const HighscoreHost* g_Host = nullptr;

// The name highscore_add_current files a score under.
constexpr const char* kCurrentName = "DEFAULT";

// Does nothing without a host or when the host leaves clearInput unset, so the builtins also work
// before a host is installed.
void ClearInput() {
    if (g_Host && g_Host->clearInput) g_Host->clearInput();
}

// A string argument's text, or null when the argument is no string.
const char* TextArgument(RValue* args, int i) { return RValue_GetString(&args[i]); }

void F_HighscoreClear(RValue&, CInstance*, CInstance*, int, RValue*) { Highscore_Clear(); }

void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const char* name = QBGetString(args, 0);
    Highscore_Add(name, QBGetInt32(args, 1));
}

void F_HighscoreAddCurrent(RValue&, CInstance*, CInstance*, int, RValue*) {
    // With no host, or no currentScore callback, a score of 0 is filed.
    int32_t score = (g_Host && g_Host->currentScore) ? g_Host->currentScore() : 0;
    Highscore_Add(kCurrentName, score);
    ClearInput();
}

void F_HighscoreValue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, double(Highscore_GetValue(QBGetInt32(args, 0))));
}

void F_HighscoreName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // A null name is turned into an empty text, so the script gets a string with text in it, if an
    // empty one.
    const char* name = Highscore_GetName(QBGetInt32(args, 0));
    RValue_SetString(&result, name ? name : "");
}

void F_DrawHighscore(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Highscore_Draw(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2), QBGetInt32(args, 3));
}

void F_HighscoreShow(RValue&, CInstance*, CInstance*, int, RValue*) { ClearInput(); }

void F_HighscoreShowExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Of the seven registered arguments only index 5, the font, is used. When it is no string, the
    // font stays as it was.
    if (const char* font = TextArgument(args, 5)) Highscore_SetText(&Highscore_Texts().font, font);
    ClearInput();
}

void F_HighscoreIgnored(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_HighscoreSetFont(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (const char* font = TextArgument(args, 0)) Highscore_SetText(&Highscore_Texts().font, font);
}

void F_HighscoreSetStrings(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // A reference to the shared texts, so the three are replaced in place for later readers.
    HighscoreTexts& t = Highscore_Texts();
    Highscore_SetText(&t.caption, QBGetString(args, 0));
    Highscore_SetText(&t.nobody, QBGetString(args, 1));
    Highscore_SetText(&t.hint, QBGetString(args, 2));
}

struct HighscoreRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

// A row's count must cover the highest argument index its handler reads: draw_highscore reads
// indexes 0 to 3 and is registered with 4.
const HighscoreRegistration kHighscoreFunctions[] = {
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_add_current", F_HighscoreAddCurrent, 0},
    {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, 4},
    {"highscore_show", F_HighscoreShow, 1},
    {"highscore_show_ext", F_HighscoreShowExt, 7},
    {"highscore_set_background", F_HighscoreIgnored, 1},
    {"highscore_set_border", F_HighscoreIgnored, 1},
    {"highscore_set_colors", F_HighscoreIgnored, 3},
    {"highscore_set_font", F_HighscoreSetFont, 3},
    {"highscore_set_strings", F_HighscoreSetStrings, 3},
};

}  // namespace

// The division drops the remainder: y1 = 0 and y2 = 205 over ten rows give a spacing of 20, which
// puts row 1 at 0 and row 10 at 180. With y2 well above y1 the spacing is negative and the rows
// run upwards.
void Highscore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Ten rows from the top; the spacing is a whole number of pixels.
    int32_t spacing = int32_t((int64_t(y2) - y1) / kHighscoreEntries);
    for (int32_t i = 1; i <= kHighscoreEntries; ++i) {
        // Places count from 1, so i - 1 puts the first row exactly at y1. The sum is made in 64
        // bits because y1 may be near the end of the int range.
        float y = float(int64_t(y1) + int64_t(i - 1) * spacing);
        const char* name = Highscore_GetName(i);
        Text_Draw(float(x1), y, name ? name : "", -1, -1);
        // Large enough for the longest 32-bit value, -2147483648, which takes 11 characters and
        // the terminator.
        char value[16];
        std::snprintf(value, sizeof value, "%d", Highscore_GetValue(i));
        // Right-aligned at x2, worked out in 64 bits: x2 may be any int.
        Text_Draw(float(int64_t(x2) - Text_GetWidth(value, -1, -1)), y, value, -1, -1);
    }
}

// Null is accepted and detaches the host: scores then count as 0 and input is not cleared.
void Highscore_SetHost(const HighscoreHost* host) { g_Host = host; }

void RegisterHighscoreFunctions() {
    for (const HighscoreRegistration& entry : kHighscoreFunctions)
        Function_Add(entry.name, entry.handler, entry.argumentCount, false);
}
