// The texture table: small integer ids for texture pages, and the textured
// quads drawn from a whole texture or from a texture page entry.
#pragma once

#include <cstdint>

struct TexturePage;

// A rectangle on a texture page through which frames are drawn; eleven
// signed 16-bit fields, used in place inside the loaded package.
struct TexturePageEntry {
    int16_t x, y, w, h;           // source rectangle on the page
    int16_t xOffset, yOffset;     // where it sits in the full frame
    int16_t targetW, targetH;     // its size in the frame
    int16_t boundW, boundH;       // the full frame
    int16_t texture;              // texture id
};
static_assert(sizeof(TexturePageEntry) == 22);

struct TextureRecord {
    TexturePage* page;
    int16_t imageWidth, imageHeight;
    float inversePageWidth, inversePageHeight;
    uint8_t valid;
};

extern TextureRecord** g_Textures;
extern int32_t g_TextureCount;

int32_t Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget);
int32_t Texture_CreateFromData(int32_t width, int32_t height, const void* data, uint64_t byteSize);
int32_t Texture_CreateFromTXTR(const uint8_t* image, uint64_t sizeBound, uint32_t unused, bool flag);
int32_t Texture_CreateFromGlyphs(int32_t width, int32_t height, const uint8_t* coverage);
int32_t Texture_WrapPage(TexturePage* page, int32_t width, int32_t height);
void Texture_Free(int32_t id);
void Texture_FreeAll();
void Texture_ClearTable();
void Texture_UnloadAll();
inline bool Texture_Exists(int32_t id) { return id >= 0 && id < g_TextureCount && g_Textures[id]->valid; }
TexturePage* Texture_Get(int32_t id);
float Texture_GetWidth(int32_t id);
float Texture_GetHeight(int32_t id);
void Texture_Preload(int32_t id);
void Texture_SetPriority(int32_t id, int32_t priority);
// Installs Texture_CreateFromTXTR as the package loader's texture maker.
void Texture_InstallPackageHook();

// Texture values that scripts hold name a texture id or a texture page
// entry. They are resolved through the table and the register of entries
// handed out, never used as addresses on trust: a value that is neither
// answers false.
void TexturePageEntry_Register(TexturePageEntry* entry);
void TexturePageEntry_Unregister(TexturePageEntry* entry);
bool Texture_ResolveValue(int64_t value, int32_t& id, TexturePageEntry*& entry);
// The page a texture value draws from: null for -1, for a value that names
// nothing, and for a texture that is gone.
TexturePage* Texture_PageOfValue(int64_t value);
// Registers every texture page entry of the loaded package (its TPAG list);
// called once the package's chunks are read. Answers how many.
int32_t TexturePageEntry_RegisterPackage();

// Draws; false when the id or entry is not valid. Angles in radians.
bool Texture_Draw(int32_t id, float x, float y);
bool Texture_DrawTPE(TexturePageEntry* e, float x, float y);
bool Texture_DrawTPEPos(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                        float y4, int32_t colour, float alpha);
bool Texture_DrawExt(int32_t id, float ox, float oy, float x, float y, float xscale, float yscale, float angle,
                     int32_t colour, float alpha);
bool Texture_DrawTPEExt(TexturePageEntry* e, float ox, float oy, float x, float y, float xscale, float yscale,
                        float angle, int32_t colour, float alpha);
bool Texture_DrawPartExt(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, int32_t colour, float alpha);
bool Texture_DrawTPEPartExt(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, int32_t colour, float alpha);
bool Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                         float alpha);
bool Texture_DrawTPEGeneral(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                            float alpha);
bool Texture_DrawTiled(int32_t id, float ox, float oy, float x, float y, float xscale, float yscale, bool htiled,
                       bool vtiled, float rl, float rt, float rw, float rh, int32_t colour, float alpha);
bool Texture_DrawTPETiled(TexturePageEntry* e, float ox, float oy, float x, float y, float xscale, float yscale,
                          bool htiled, bool vtiled, float rl, float rt, float rw, float rh, int32_t colour, float alpha);
