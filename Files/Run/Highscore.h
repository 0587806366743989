// The table of the ten best scores and its file "hiscore.dat" in the save
// area. Positions run 1..10, highest value first; only additions mark the
// table for writing at shutdown.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

constexpr int32_t kHighscoreEntries = 10;

struct HighscoreEntry {
    char* name;     // owned; null for none
    int32_t value;
};

struct HighscoreTable {
    HighscoreEntry entries[kHighscoreEntries];
    bool dirty;
    int32_t lastAdded;  // 0..9, for the name entry of a highscore display
};
extern HighscoreTable g_Highscores;

// The four texts of a highscore display; only the empty-entry name is used
// here (clearing fills the table with it).
struct HighscoreTexts {
    RefString* font;
    RefString* caption;
    RefString* nobody;
    RefString* hint;
};
// Made on first use.
HighscoreTexts& Highscore_Texts();
// Replaces one text with a copy of text.
void Highscore_SetText(RefString** slot, const char* text);

void Highscore_Init();
void Highscore_Clear();
void Highscore_Add(const char* name, int32_t value);
// Outside 1..10: 0 and null.
int32_t Highscore_GetValue(int32_t position);
const char* Highscore_GetName(int32_t position);

// The file format, for a resolved path. Reading keeps the table when the
// file is missing or damaged and stops at the first entry that does not fit
// in the file; writing answers false (and says so) when the file cannot be written.
bool Highscore_ReadFile(const char* path);
bool Highscore_WriteFile(const char* path);
// "hiscore.dat" in the save area.
void Highscore_Load();
bool Highscore_Save();
// Releases the names and texts (shutdown).
void Highscore_Free();
