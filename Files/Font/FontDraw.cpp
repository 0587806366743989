// Drawing one line of text with a font: glyph quads straight into the
// vertex batch for fonts whose glyphs lie on a texture, a sprite frame per
// glyph for sprite fonts, and the general textured-quad writers for text
// with four corner colours.
#include <cmath>

#include "Files/Font/Font.h"
#include "Files/Font/FontSpriteGlyphs.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Sprite/SpriteTable.h"
#include "Host/GLES/GfxDevice.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kNoTurn = 0.001f;
constexpr uint16_t kSpace = 32;

struct Vec {
    float x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }

// The texture a font's glyph quads read: its page entry's, else its own.
struct GlyphSource {
    const TextureRecord* record = nullptr;
    const TexturePageEntry* entry = nullptr;
};
GlyphSource SourceOf(const CFontCL& f) {
    GlyphSource s;
    s.entry = f.m_PageEntry;
    int32_t id = s.entry ? s.entry->texture : f.m_OwnTexture;
    if (Texture_Exists(id)) s.record = g_Textures[id];
    return s;
}

// A glyph of a cache font that could not be given a cell has nothing to show.
bool Drawable(const CFontCL& f, const FontGlyph& g) { return !(f.m_GlyphCells && g.x == -1 && g.y == -1); }

// Corners in the common order: top-left, top-right, bottom-right, bottom-left.
// False when the batch has no room: the rest of the text is dropped.
bool EmitGlyph(const GlyphSource& s, const FontGlyph& g, float h, const Vec (&corner)[4], uint32_t argb) {
    auto* v = static_cast<VertexPosColourTex*>(AllocVerts(gfx::kTriangleList, s.record->page, 24, 6));
    if (!v) return false;
    float uL, uR, vT, vB;
    if (s.entry) {
        uL = float(s.entry->x + g.x) - h;
        uR = float(s.entry->x + g.x + g.width) + h;
        vT = float(s.entry->y + g.y) - h;
        vB = float(s.entry->y + g.y + g.height) + h;
    } else {
        uL = g.x;
        uR = float(g.x + g.width);
        vT = g.y;
        vB = float(g.y + g.height);
    }
    uL *= s.record->inversePageWidth;
    uR *= s.record->inversePageWidth;
    vT *= s.record->inversePageHeight;
    vB *= s.record->inversePageHeight;
    // Corner ids ride in bit 0 of red and blue: TL 0 0, TR 0 1, BR 1 0, BL 1 1.
    static const uint32_t kIds[4] = {0x000000u, 0x000001u, 0x010000u, 0x010001u};
    const float us[4] = {uL, uR, uR, uL}, vs[4] = {vT, vT, vB, vB};
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        int c = kOrder[i];
        uint32_t colour = g_CornerIdEnabled ? (argb & ~0x010001u) | kIds[c] : argb;
        v[i] = {corner[c].x, corner[c].y, g_DrawDepth, colour, us[c], vs[c]};
    }
    return true;
}

// An upright glyph quad at the pen with a scale.
bool EmitUpright(const GlyphSource& s, const FontGlyph& g, float h, float px, float py, float sx, float sy,
                 uint32_t argb) {
    float left = px + float(g.offset) * sx;
    float right = left + float(g.width) * sx, bottom = py + float(g.height) * sy;
    const Vec corner[4] = {{left - h, py - h}, {right + h, py - h}, {right + h, bottom + h}, {left - h, bottom + h}};
    return EmitGlyph(s, g, h, corner, argb);
}

// The blend of a corner colour pair at position p of a text w wide; a text
// with no width takes the first colour.
int32_t Blend(int32_t from, int32_t to, int64_t p, int64_t w) {
    return Colour_Merge(from, to, w != 0 ? double(p) / double(w) : 0.0);
}

}  // namespace

void CFontCL::DrawText(float x, float y, const uint16_t* text, int32_t colour, float alpha) {
    if (!text) return;
    const float sx = m_ScaleX, sy = m_ScaleY;
    if (m_Sprite >= 0) {
        if (!Sprite_Exists(m_Sprite)) return;
        for (; *text; ++text) {
            const FontGlyph* g = GetGlyph(*text);
            if (!g) continue;
            if (g->code != kSpace)
                FontSprite_DrawFrame(m_Sprite, g->width, x + float(g->offset) * sx, y, sx, sy, 0, colour, alpha);
            x += float(g->shift) * sx;
        }
        return;
    }
    const GlyphSource s = SourceOf(*this);
    if (!s.record) return;
    const uint32_t argb = Colour_PackARGB(colour, alpha);
    for (; *text; ++text) {
        const FontGlyph* g = GetGlyph(*text);
        if (!g) continue;
        if (Drawable(*this, *g) && !EmitUpright(s, *g, m_HalfTexel, x, y, sx, sy, argb)) return;
        x += float(g->shift) * sx;
    }
}

void CFontCL::DrawTextTransformed(float x, float y, const uint16_t* text, float xscale, float yscale, float angle,
                                  int32_t colour, float alpha) {
    if (!text) return;
    const bool turn = std::fabs(angle) >= kNoTurn;
    const float theta = angle * kDegreesToRadians;
    const float c = turn ? std::cos(theta) : 1.0f, s = turn ? std::sin(theta) : 0.0f;
    const bool sprite = m_Sprite >= 0;
    if (sprite && !Sprite_Exists(m_Sprite)) return;
    const GlyphSource src = SourceOf(*this);
    if (!sprite && !src.record) return;
    const uint32_t argb = Colour_PackARGB(colour, alpha);
    const float h = m_HalfTexel;
    for (; *text; ++text) {
        const FontGlyph* g = GetGlyph(*text);
        if (!g) continue;
        const Vec p = {x + xscale * c * float(g->offset), y - xscale * s * float(g->offset)};
        if (sprite) {
            if (g->code != kSpace) FontSprite_DrawFrame(m_Sprite, g->width, p.x, p.y, xscale, yscale, angle, colour, alpha);
        } else if (Drawable(*this, *g)) {
            bool ok;
            if (turn) {
                const Vec r = {xscale * c * float(g->width), -xscale * s * float(g->width)};
                const Vec d = {yscale * s * float(g->height), yscale * c * float(g->height)};
                const Vec hh = {h, h};
                const Vec corner[4] = {p - hh, p + r - hh, p + r + d + hh, p + d + hh};
                ok = EmitGlyph(src, *g, h, corner, argb);
            } else {
                ok = EmitUpright(src, *g, h, x, y, xscale, yscale, argb);
            }
            if (!ok) return;
        }
        x += c * xscale * float(g->shift);
        y -= s * xscale * float(g->shift);
    }
}

// Upright coloured text takes the font's scale (always 1 x 1 for fonts that
// draw from their own texture, which only file fonts have).
void CFontCL::DrawTextColour(float x, float y, const uint16_t* text, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                             float alpha) {
    DrawTextColourTransformed(x, y, text, m_ScaleX, m_ScaleY, 0, c1, c2, c3, c4, alpha);
}

void CFontCL::DrawTextColourTransformed(float x, float y, const uint16_t* text, float xscale, float yscale,
                                        float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) {
    if (!text) return;
    const bool sprite = m_Sprite >= 0;
    if (sprite && !Sprite_Exists(m_Sprite)) return;
    const float theta = angle * kDegreesToRadians, c = std::cos(theta), s = std::sin(theta);
    const int64_t width = TextWidth(text);
    int64_t p = 0;
    for (; *text; ++text) {
        const FontGlyph* g = GetGlyph(*text);
        if (!g) continue;
        const int32_t tl = Blend(c1, c2, p, width), tr = Blend(c1, c2, p + g->shift, width);
        const int32_t br = Blend(c4, c3, p + g->shift, width), bl = Blend(c4, c3, p, width);
        const float gx = x + c * float(g->offset) * xscale, gy = y - s * float(g->offset) * xscale;
        if (sprite) {
            if (g->code != kSpace)
                FontSprite_DrawFrameGeneral(m_Sprite, g->width, gx, gy, xscale, yscale, angle, tl, tr, br, bl, alpha);
        } else if (Drawable(*this, *g)) {
            if (m_PageEntry)
                Texture_DrawTPEGeneral(m_PageEntry, g->x, g->y, g->width, g->height, gx, gy, xscale, yscale, theta, tl,
                                       tr, br, bl, alpha);
            else
                Texture_DrawGeneral(m_OwnTexture, g->x, g->y, g->width, g->height, gx, gy, xscale, yscale, theta, tl,
                                    tr, br, bl, alpha);
        }
        p += g->shift;
        x += c * xscale * float(g->shift);
        y -= s * xscale * float(g->shift);
    }
}
