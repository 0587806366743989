// The sprite table: one slot per sprite index, null for an empty slot, with
// a parallel table of owned names. Slots are appended, never removed; a
// deleted sprite leaves its slot empty.
#pragma once

#include <cstdint>

#include "Files/Sprite/Sprite.h"
#include "Files/Support/ResourceSlots.h"

class PackageReader;

using SpriteTable = ResourceSlots<CSprite>;
extern SpriteTable g_Sprites;

// Empties the table and installs what other subsystems ask of sprites
// (names for constants, frame counts, the collision tests).
void Sprite_Init();
// Reads the SPRT chunk; false (with the reason in the reader) when damaged.
bool Sprite_Load(PackageReader& reader, uint64_t body, uint64_t length);
void Sprite_FreeAll();

int32_t Sprite_Count();
bool Sprite_Exists(int32_t index);
CSprite* Sprite_Data(int32_t index);
const char* Sprite_GetName(int32_t index);
int32_t Sprite_Find(const char* name);
// Appends an empty sprite named "__newsprite<index>".
int32_t Sprite_AddEmpty();
bool Sprite_Delete(int32_t index);
