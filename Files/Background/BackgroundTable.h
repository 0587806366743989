// The background table: one slot per background index (null for an empty
// slot) with a parallel table of names. Slots are appended, never reused.
#pragma once

#include <cstdint>

#include "Files/Background/Background.h"
#include "Files/Support/ResourceSlots.h"

class PackageReader;
struct HTTP_REQ_CONTEXT;

using BackgroundTable = ResourceSlots<CBackground>;
extern BackgroundTable g_Backgrounds;

// Empties the table and installs what other subsystems ask of backgrounds
// (the room's background sizes, names for constants).
void Background_Init();
// Reads the BGND chunk; false (with the reason in the reader) when damaged.
bool Background_Load(PackageReader& reader, uint64_t body, uint64_t length);
void Background_FreeAll();
// With a new device: the texture of every background with an image of its
// own (package backgrounds draw from the texture table).
void Background_InitTextures();

int32_t Background_Count();
bool Background_Exists(int32_t index);
CBackground* Background_Data(int32_t index);
const char* Background_GetName(int32_t index);
int32_t Background_Find(const char* name);
// Appends an empty background named "__newbackground<index>".
int32_t Background_AddEmpty();
bool Background_Delete(int32_t index);

// From a file in the save area or the bundle, or a URL ("http://",
// "https://": the slot is added at once and filled when the download
// ends). The new index, or -1.
int32_t Background_Add(const char* path, bool removeBack, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* path, bool removeBack, bool smooth, bool preload);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t dest, int32_t src);
// The completion of a download: fills the slot and answers the image
// event's subtype (60) with its map in *map.
int32_t Background_OnHttpLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map);
