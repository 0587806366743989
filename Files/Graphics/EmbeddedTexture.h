// Textures made from the program's embedded images (EmbeddedImages.h).
#pragma once

#include <cstdint>

// A texture id for embedded image `index`, or -1 when the entry is missing
// or is not the uncompressed 32-bit DDS image the table holds.
int32_t EmbeddedImage_CreateTexture(int32_t index);
