// The font table: one slot per font index (null for an empty slot) with a
// parallel table of owned names. Fonts made at run time are appended and
// named "__newfont<index>"; a deleted slot stays empty and is never reused.
#pragma once

#include <cstdint>

#include "Files/Font/Font.h"
#include "Files/Support/ResourceSlots.h"

class PackageReader;

using FontTable = ResourceSlots<CFontCL>;
extern FontTable g_Fonts;
// The character of each of 256 map entries (the FONT chunk's last 512
// bytes); sprite fonts made from a first character read it.
extern uint16_t g_FontCharMap[256];

// Starts FreeType, empties the table and installs the font finder.
void Font_Init();
// Reads the FONT chunk; false (with the reason in the reader) when damaged.
bool Font_Load(PackageReader& reader, uint64_t body, uint64_t length);
void Font_FreeAll();
void Font_InitTextures();
void Font_FreeTextures();

int32_t Font_Count();
bool Font_Exists(int32_t index);
CFontCL* Font_Data(int32_t index);
const char* Font_GetName(int32_t index);
int32_t Font_Find(const char* name);

int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t index);
