/*
 * Holds 32-bit images and edits them in place: building from pixels, a solid colour or a gradient,
 * then keying out a background, softening edges, changing alpha, rescaling and measuring.
 * Construction goes through one allocation step that replaces the old pixels and marks the image
 * valid, and it expects sides that were checked beforehand. Background removal, colour bleeding
 * and smoothing communicate only through alpha: a pixel with alpha 0 is what the later steps look
 * for, so their order matters.
 */
#include "Files/Graphics/Bitmap32.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/ImageDecode.h"
#include "Files/Graphics/ImageFiles.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

// The cap also keeps width * height * 4 at or below 2^30, so the int32_t pixel loops and byte
// sizes in this class cannot overflow.
bool SidesFit(int32_t w, int32_t h) { return w >= 1 && h >= 1 && w <= kBitmap32MaxSide && h <= kBitmap32MaxSide; }

inline uint8_t Alpha(uint32_t p) { return uint8_t(p >> 24); }

// Script colour 0x00BBGGRR as an opaque pixel.
inline uint32_t PixelOf(int32_t colour) { return Colour_ToARGB(colour, 255); }

}  // namespace

// Free comes first because it resets the sides and the valid flag, which are set anew below.
// Cleared pixels are transparent black.
void CBitmap32::Allocate(int32_t w, int32_t h) {
    Free();
    m_pixels = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(size_t(w) * size_t(h) * 4));
    m_width = w;
    m_height = h;
    m_byteSize = w * h * 4;
    m_valid = true;
}

// The member defaults already describe an invalid image when Assign starts, so its Free has no
// stale pointer to deal with.
CBitmap32::CBitmap32(const CBitmap32& other) { Assign(other); }

CBitmap32::CBitmap32(const CBitmap32& s, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The sums are 64-bit so that a huge x or w cannot wrap and pass as inside. Failing leaves the
    // new image invalid.
    if (!s.m_valid || x < 0 || y < 0 || w < 1 || h < 1 || int64_t(x) + w > s.m_width || int64_t(y) + h > s.m_height)
        return;
    Allocate(w, h);
    // Source rows are stepped by the source width: in an image 10 wide, the rectangle at (2, 1)
    // starts at pixel 12.
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(m_pixels + size_t(r) * size_t(w), s.m_pixels + size_t(y + r) * size_t(s.m_width) + size_t(x),
                    size_t(w) * 4);
}

CBitmap32::CBitmap32(int32_t w, int32_t h, int32_t colour) {
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    // Low sides were raised to 1 above, so only sides beyond the cap get here and leave the image
    // invalid.
    if (!SidesFit(w, h)) return;
    Allocate(w, h);
    uint32_t p = PixelOf(colour);
    for (int32_t i = 0; i < w * h; ++i) m_pixels[i] = p;
}

void CBitmap32::AfterImport(bool removeBackground, bool smooth) {
    // Smoothing depends on the transparent pixels that removal makes, so it has to come second.
    if (!removeBackground) return;
    RemoveBackground();
    if (smooth) SmoothEdges();
}

// Answers an object even when the input is refused, so callers test IsValid rather than the
// pointer, and delete it either way.
CBitmap32* CBitmap32::FromPixels(const uint32_t* pixels, int32_t w, int32_t h, bool removeBackground, bool smooth,
                                 bool keepAlpha) {
    auto* img = MEM_NEW(CBitmap32);
    if (pixels == nullptr || !SidesFit(w, h)) return img;
    img->Allocate(w, h);
    std::memcpy(img->m_pixels, pixels, size_t(w) * size_t(h) * 4);
    // Must happen before AfterImport: setting alpha later would make the removed background opaque
    // again.
    if (!keepAlpha) img->SetAlpha(255);
    img->AfterImport(removeBackground, smooth);
    return img;
}

CBitmap32* CBitmap32::MakeGradient(int32_t w, int32_t h, int32_t c1, int32_t c2, int32_t kind) {
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    auto* img = MEM_NEW(CBitmap32);
    if (!SidesFit(w, h)) return img;
    img->Allocate(w, h);
    // r is half the shorter side, the greatest distance the rectangle and ellipse kinds measure
    // inwards.
    const double W = w, H = h, r = (w < h ? W : H) / 2;
    // A ratio over a zero span counts as 0, so no NaN reaches a pixel.
    auto ratio = [](double n, double d) { return d > 0 ? n / d : 0.0; };
    auto set = [&](int32_t x, int32_t y, double t) {
        img->m_pixels[size_t(y) * size_t(w) + size_t(x)] = PixelOf(Colour_Lerp(c1, c2, t));
    };
    auto minOf = [](int32_t a, int32_t b) { return a < b ? a : b; };
    // Counts up to r rounded up: a 5 x 5 image has r = 2.5 and so rings 0, 1 and 2.
    int32_t rings = 0;  // the ellipse rings i = 0 .. rings - 1 (i < r)
    while (rings < r) ++rings;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) switch (kind) {
                // The ratio stops short of 1: a width of 4 gives 0, 0.25, 0.5 and 0.75, so the
                // last column is not quite c2.
                case kGradientHorizontal: set(x, y, ratio(x, W)); break;
                case kGradientVertical: set(x, y, ratio(y, H)); break;
                // The distance to the nearest edge drives the mix: in a 4 x 4 image the border
                // gets 0 and the four inner pixels 1 / 2.
                case kGradientRectangle: set(x, y, ratio(minOf(minOf(y, h - 1 - y), minOf(x, w - 1 - x)), r)); break;
                // Symmetric about the middle: a width of 5 gives 0, 0.4, 0.8, 0.4 and 0.
                case kGradientHorizontalMirrored: set(x, y, ratio(minOf(x, w - 1 - x), W / 2)); break;
                case kGradientVerticalMirrored: set(x, y, ratio(minOf(y, h - 1 - y), H / 2)); break;
                case kGradientEllipse: {
                    // Ring i paints its colour inside the ellipse of half-axes
                    // (W - 2i)/2, (H - 2i)/2 within the box i..W-i, and inner
                    // rings overwrite outer ones. The rings nest, so a pixel's
                    // colour is that of the largest ring containing it.
                    auto inside = [&](int32_t i) {
                        if (x < i || x >= w - i || y < i || y >= h - i) return false;
                        // Both half-axes are above 0 because i stays below r, so the divisions
                        // below are defined.
                        double ax = (W - 2 * i) / 2, ay = (H - 2 * i) / 2;
                        double dx = (x - W / 2) / ax, dy = (y - H / 2) / ay;
                        return dx * dx + dy * dy <= 1;
                    };
                    int32_t lo = -1, hi = rings;  // lo contains, hi does not (ring -1: the c1 fill)
                    // Pixels outside the outermost ring, such as the corners, skip the search and
                    // keep lo at -1, which paints plain c1.
                    if (rings > 0 && inside(0)) {
                        lo = 0;
                        // Halves the gap while lo stays inside and hi outside. With 8 rings this
                        // takes three tests instead of walking them all.
                        while (hi - lo > 1) {
                            int32_t mid = (lo + hi) / 2;
                            (inside(mid) ? lo : hi) = mid;
                        }
                    }
                    set(x, y, lo < 0 ? 0.0 : ratio(lo, r));
                    break;
                }
                default: img->m_pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u; break;
            }
    return img;
}

CBitmap32::~CBitmap32() { Free(); }

void CBitmap32::Assign(const CBitmap32& other) {
    // Without this test, Free would destroy the very pixels about to be copied.
    if (&other == this) return;
    Free();
    if (!other.m_valid) return;
    Allocate(other.m_width, other.m_height);
    std::memcpy(m_pixels, other.m_pixels, size_t(m_byteSize));
}

void CBitmap32::RemoveBackground() {
    if (!m_valid) return;
    // The comparison ignores alpha, so pixels of this colour are matched whatever their opacity.
    // Matches are found all over the image, not only where they connect to the corner.
    uint32_t background = At(0, m_height - 1) & 0xFFFFFFu;
    for (int32_t i = 0; i < m_width * m_height; ++i)
        if ((m_pixels[i] & 0xFFFFFFu) == background) m_pixels[i] &= 0xFFFFFFu;
    // Removed pixels still carry the background colour at alpha 0; this replaces it wherever a
    // visible neighbour touches them.
    BleedIntoTransparent();
}

void CBitmap32::BleedIntoTransparent() {
    if (!m_valid) return;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            uint32_t& p = m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
            if (Alpha(p) != 0) continue;
            // Neighbours are tried left, right, above, below, and the first with any alpha wins.
            const int32_t dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
            for (int k = 0; k < 4; ++k) {
                int32_t nx = x + dx[k], ny = y + dy[k];
                if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) continue;
                uint32_t n = At(nx, ny);
                if (Alpha(n) == 0) continue;
                // Alpha stays 0, so a filled pixel is no source for the next one. The colour
                // therefore spreads exactly one pixel, although the image is changed during the
                // scan.
                p = n & 0xFFFFFFu;
                break;
            }
        }
}

void CBitmap32::SmoothEdges() {
    if (!m_valid) return;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            if (Alpha(At(x, y)) != 0) continue;
            for (int32_t ny = y - 1; ny <= y + 1; ++ny)
                for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
                    if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) continue;
                    uint32_t& n = m_pixels[size_t(ny) * size_t(m_width) + size_t(nx)];
                    // Losses add up: an opaque pixel touching three transparent ones ends at 255 -
                    // 96 = 159. Even with eight it stops at 31, so it never turns transparent and
                    // starts taking alpha itself. The centre pixel has alpha 0 and is left alone.
                    if (Alpha(n) >= 32) n -= 32u << 24;
                }
        }
}

void CBitmap32::SetAlpha(uint8_t alpha) {
    if (!m_valid) return;
    for (int32_t i = 0; i < m_width * m_height; ++i) m_pixels[i] = (m_pixels[i] & 0xFFFFFFu) | uint32_t(alpha) << 24;
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32& other) {
    if (!m_valid || !other.m_valid) return;
    int32_t w = m_width < other.m_width ? m_width : other.m_width;
    int32_t h = m_height < other.m_height ? m_height : other.m_height;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t o = other.At(x, y);
            // The plain average of the three channels: pure red gives 255 / 3 = 85.
            uint32_t mean = (((o >> 16) & 0xFF) + ((o >> 8) & 0xFF) + (o & 0xFF)) / 3;
            uint32_t& p = m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
            // Alpha can only go down, so a pixel that is already transparent stays so.
            if (mean < Alpha(p)) p = (p & 0xFFFFFFu) | mean << 24;
        }
}

void CBitmap32::Resize(int32_t w, int32_t h) {
    // Sides that do not fit leave the image as it was rather than making it invalid.
    if (!m_valid || (w == m_width && h == m_height) || !SidesFit(w, h)) return;
    auto* pixels = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(size_t(w) * size_t(h) * 4));
    // Going from width 2 to 4 reads columns 0, 0, 1, 1. As j is below w, the result stays below
    // the old width, and the 64-bit product cannot overflow.
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j)
            pixels[size_t(i) * size_t(w) + size_t(j)] =
                At(int32_t(int64_t(j) * m_width / w), int32_t(int64_t(i) * m_height / h));
    // The old pixels and sides must last until here, since At reads through both during the copy.
    MEM_FREE(m_pixels);
    m_pixels = pixels;
    m_width = w;
    m_height = h;
    m_byteSize = w * h * 4;
}

OpaqueBounds CBitmap32::GetOpaqueBounds() const {
    if (!m_valid || m_width < 1 || m_height < 1) return {0, 0, 0, 0};
    // Starts inside out so that the first visible pixel sets all four sides. The bounds are
    // inclusive: a single pixel at (3, 2) gives 3, 2, 3, 2.
    OpaqueBounds b{m_width - 1, m_height - 1, 0, 0};
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            if (Alpha(At(x, y)) == 0) continue;
            if (x < b.left) b.left = x;
            if (x > b.right) b.right = x;
            if (y < b.top) b.top = y;
            if (y > b.bottom) b.bottom = y;
        }
    return b;
}

bool CBitmap32::WritePNG(const char* name) const { return m_valid && WritePNGFile(name, m_pixels, m_width, m_height); }

// Resets every field, so the object is an ordinary invalid image that Assign can fill again.
void CBitmap32::Free() {
    MEM_FREE(m_pixels);
    m_pixels = nullptr;
    m_valid = false;
    m_width = m_height = m_byteSize = 0;
}
