// A texture page: the renderer's handle on one device texture (an atlas page
// of the package, a runtime image, a glyph sheet or a render target). It
// keeps what rebuilds its device texture: the image it came from or a copy
// of its pixels. Pixels are 0xAARRGGBB words, rows from the top.
#pragma once

#include <cstdint>

#include "Files/Run/RunnerFlags.h"  // g_CreateTexturesOnDemand
#include "Host/GLES/GfxDevice.h"

struct TexturePage {
    int32_t formatCode;
    uint32_t packedSize;  // bits 0-12 width - 1, 13-25 height - 1, 26-31 mip levels - 1
    uint32_t flags;       // kPageDrawnInto, kPagePoolDefault, kPagePoolManaged
    gfx::TextureHandle texture;
    bool renderTarget;
    void* pixelBlock;  // owned
    uint32_t* pixels;  // 16-byte aligned inside the block
    const uint8_t* imageSource;  // not owned
    uint64_t imageSourceSize;
    TexturePage* next;
};

constexpr uint32_t kPageDrawnInto = 0x1;
constexpr uint32_t kPagePoolDefault = 0x8;
constexpr uint32_t kPagePoolManaged = 0x10;
constexpr uint32_t kPageRenderTarget = 0x1;  // CreateTexturePage flag
constexpr int32_t kFormatA8R8G8B8 = 6;
constexpr int32_t kFormatA4R4G4B4 = 11;

inline int32_t TexturePage_Width(const TexturePage* p) { return int32_t(p->packedSize & 0x1FFF) + 1; }
inline int32_t TexturePage_Height(const TexturePage* p) { return int32_t((p->packedSize >> 13) & 0x1FFF) + 1; }

struct ImageInfo {
    int32_t width, height, bitsPerPixel, mipLevels, formatCode, resourceType, fileFormat;
};

extern TexturePage* g_TexturePages;
extern int32_t g_TextureSwapCount;

// The largest page side: the device's limit, capped at 8192.
int32_t MaxTextureSize();
TexturePage* CreateTexturePage(int32_t width, int32_t height, uint32_t flags, int32_t formatCode);
TexturePage* CreateTexturePageFromRGBA(const uint32_t* pixels, int32_t width, int32_t height, ImageInfo* info);
// From a "RAW " block or a PNG, JPEG or GIF file of size bytes. The data is
// never written to; a RAW block's pixels are converted into the page's copy.
TexturePage* CreateTexturePageFromImage(const uint8_t* data, uint64_t size, ImageInfo* info, int32_t formatCode);
void SetupD3DTexture(TexturePage* page);
void EnsureTextureCreated(TexturePage* page);
void PrefetchTexture(TexturePage* page);
void UnloadTexturePage(TexturePage* page);
void FreeTexturePage(TexturePage* page);
bool UpdateTexturePixels(TexturePage* page, int32_t level, int32_t width, int32_t height, const uint32_t* pixels);
bool UpdateTextureRect(TexturePage* page, int32_t x, int32_t y, int32_t width, int32_t height);
void SetTexture(int32_t stage, TexturePage* page);
void SetTextureStageMode(bool modulate);
void ResolveRenderTargetPage(TexturePage* page);
// Checks a RAW block's header against the bytes it lies in; false for a
// block whose pixels would run past them or whose size is out of range.
bool RawImage_Check(const uint8_t* data, uint64_t size, int32_t& width, int32_t& height, int32_t& format);
