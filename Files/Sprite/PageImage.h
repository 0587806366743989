// The pixels of a texture page entry read back into an image of its own,
// for sprites and backgrounds that are duplicated or changed at run time.
#pragma once

#include <cstdint>

class CBitmap32;
struct TexturePageEntry;

// The whole frame the entry belongs to (its bounding size, else the given
// size), the trimmed rectangle where it sits and the rest transparent. A
// new image the caller deletes, or null when the page cannot be read.
CBitmap32* PageEntry_ReadImage(const TexturePageEntry* entry, int32_t width, int32_t height);
