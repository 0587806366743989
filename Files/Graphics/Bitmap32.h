// CBitmap32: the program's in-memory 32-bit image. Sprite frames and
// background images are held as these before their textures are made;
// collision masks and bounding boxes are computed from them; the sprite and
// background builtins create, merge, rescale and export them.
//
// Pixels are 0xAARRGGBB words (bytes blue, green, red, alpha in memory),
// rows from the top. An invalid image holds nothing and every operation on
// it does nothing or answers empty. Untrusted input (decoded pixels)
// gives an invalid image rather than an error; sides are capped at
// kBitmap32MaxSide before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kBitmap32MaxSide = 16384;

// Gradient kinds.
enum GradientKind : int32_t {
    kGradientHorizontal = 0,
    kGradientVertical = 1,
    kGradientRectangle = 2,
    kGradientEllipse = 3,
    kGradientHorizontalMirrored = 4,
    kGradientVerticalMirrored = 5,
};

struct OpaqueBounds {
    int32_t left, top, right, bottom;
};

class CBitmap32 {
public:
    CBitmap32() = default;
    CBitmap32(const CBitmap32& other);
    // The w x h pixels at (x, y); invalid unless the rectangle lies inside.
    CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t w, int32_t h);
    // Solid: sides raised to at least 1, every pixel the script colour opaque.
    CBitmap32(int32_t w, int32_t h, int32_t colour);
    // Decoded pixels (0xAARRGGBB rows): opaque unless keepAlpha, then
    // background removal and (only with it) smoothing. Invalid when the
    // sides do not fit.
    static CBitmap32* FromPixels(const uint32_t* pixels, int32_t w, int32_t h, bool removeBackground, bool smooth,
                                 bool keepAlpha);
    // Gradient between two script colours (GradientKind); other kinds are
    // black and opaque.
    static CBitmap32* MakeGradient(int32_t w, int32_t h, int32_t c1, int32_t c2, int32_t kind);
    ~CBitmap32();
    CBitmap32& operator=(const CBitmap32&) = delete;

    void Assign(const CBitmap32& other);
    // Pixels of the bottom-left pixel's colour become transparent; then
    // transparent pixels take an opaque neighbour's colour.
    void RemoveBackground();
    // Each transparent pixel takes 32 of alpha from every neighbour with at
    // least 32.
    void SmoothEdges();
    void BleedIntoTransparent();
    void SetAlpha(uint8_t alpha);
    // Over the common area: alpha = min(own alpha, mean of the other's r, g, b).
    void SetAlphaFromBitmap(const CBitmap32& other);
    // Nearest neighbour, truncating.
    void Resize(int32_t w, int32_t h);
    // (0, 0, 0, 0) when invalid; (w - 1, h - 1, 0, 0) when fully transparent.
    OpaqueBounds GetOpaqueBounds() const;
    // An 8-bit RGBA PNG written through the save area; false (logged) on failure.
    bool WritePNG(const char* name) const;
    void Free();

    bool IsValid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetByteSize() const { return m_byteSize; }
    uint32_t* GetData() const { return m_pixels; }
    uint32_t At(int32_t x, int32_t y) const { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }

private:
    // Allocates w x h zeroed pixels (sides already checked); valid.
    void Allocate(int32_t w, int32_t h);
    void AfterImport(bool removeBackground, bool smooth);

    bool m_valid = false;
    int32_t m_width = 0, m_height = 0;
    int32_t m_byteSize = 0;
    uint32_t* m_pixels = nullptr;
};
