// Image files held whole in memory (PNG, JPEG, GIF, BMP) decoded into 32-bit
// pixels 0xAARRGGBB (bytes B, G, R, A), rows from the top. The data is
// untrusted: every read is bounded by its size, library errors return here
// instead of ending the program, and sizes are capped before allocating.
#pragma once

#include <cstdint>

// The largest side a decoder accepts (the largest texture page).
constexpr int32_t kMaxImageSide = 8192;

// A new memory-manager block the caller frees, or null.
uint32_t* DecodeJPEG(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height);
uint32_t* DecodeGIF(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height);
// Uncompressed Windows bitmaps of 1, 4, 8, 24 or 32 bits, made opaque.
bool IsBMP(const uint8_t* data, uint64_t size);
uint32_t* DecodeBMP(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height);

// Pixels owned by the shared PNG reader, valid until FreePNGReader; until
// then every DecodePNG and GetPNGInfo answers from that reader. Null with
// width and height -1 when the data is not a readable PNG.
uint32_t* DecodePNG(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height, bool halve);
// Reads the header only, then frees the reader.
bool GetPNGInfo(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height, bool halve);
void FreePNGReader();

// By the file's magic bytes: a new memory-manager block (the caller frees
// it), or null for data no decoder takes.
uint32_t* Image_Decode(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height);
// The size without decoding the pixels (PNG header; JPEG and GIF decode).
bool Image_GetInfo(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height);

// How far a PNG encoding got (where it failed, or Done).
enum class PNGStage { CreateWrite, CreateInfo, InitIO, Header, Bytes, End, Done };
// 0xAARRGGBB rows from the top as an 8-bit RGBA PNG in a new manager block
// (the caller frees), or null with the stage that failed.
uint8_t* EncodePNG(const uint32_t* argb, int32_t width, int32_t height, int32_t* size, PNGStage* failedAt);
