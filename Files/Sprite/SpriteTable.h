// The sprite table: one slot per sprite index, null for an empty slot, with
// a parallel table of owned names. Slots are appended, never removed; a
// deleted sprite leaves its slot empty.
#pragma once

#include <cstdint>

#include "Files/Sprite/Sprite.h"
#include "Files/Support/ResourceSlots.h"

class CBitmap32;
class PackageReader;
struct HTTP_REQ_CONTEXT;

using SpriteTable = ResourceSlots<CSprite>;
extern SpriteTable g_Sprites;

// Empties the table and installs what other subsystems ask of sprites
// (names for constants, frame counts, the collision tests).
void Sprite_Init();
// Reads the SPRT chunk; false (with the reason in the reader) when damaged.
bool Sprite_Load(PackageReader& reader, uint64_t body, uint64_t length);
void Sprite_FreeAll();
// With a new device: the textures of every bitmap sprite with frames of its
// own (package frames belong to the texture table).
void Sprite_InitTextures();

int32_t Sprite_Count();
bool Sprite_Exists(int32_t index);
CSprite* Sprite_Data(int32_t index);
const char* Sprite_GetName(int32_t index);
int32_t Sprite_Find(const char* name);
// Appends an empty sprite named "__newsprite<index>".
int32_t Sprite_AddEmpty();
bool Sprite_Delete(int32_t index);

// ---- sprites made at run time ----
// From an image strip in the save area or the bundle, or a URL ("http://",
// "https://": the slot is added at once and filled when the download ends).
// The new index, or -1 (and the table as it was).
int32_t Sprite_Add(const char* path, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t originX, int32_t originY);
// Refills a slot; true when a file loaded (a URL answers false at once).
bool Sprite_Replace(int32_t index, const char* path, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t originX, int32_t originY);
// A copy with frames of its own (package frames are read back); the new
// index or -1.
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t dest, int32_t src);
// A new sprite of one frame made from an image the table takes over (the
// screen or a surface read back); the new index.
int32_t Sprite_AddImage(CBitmap32* image, bool precise, bool transparent, bool smooth, int32_t originX,
                        int32_t originY);
// The image (taken over) appended as a frame of an existing sprite; false
// when there is no such sprite.
bool Sprite_AddImageFrame(int32_t index, CBitmap32* image);
// A rectangle of a surface, or of the window (surface -1), as a new image
// the caller owns; null when nothing could be read.
CBitmap32* Sprite_GrabImage(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                            bool removeBack, bool smooth);
// The completion of a download: fills the slot and answers the image
// event's subtype (60) with its map in *map.
int32_t Sprite_OnHttpLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map);
void Sprite_FreeLoadRequest(HTTP_REQ_CONTEXT* request);
