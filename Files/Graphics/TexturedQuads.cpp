// Textured quads for the batcher: each draw writes two triangles (six
// VertexPosColourTex) straight into the batch on its texture's page.
#include <cmath>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Host/GLES/GfxDevice.h"

namespace {

// The values index the four-element arrays below (points, colours, offsets, id bits), so they have
// to stay in this clockwise order.
enum Corner { kTopLeft = 0, kTopRight = 1, kBottomRight = 2, kBottomLeft = 3 };

// Corner ids ride in bit 0 of the red and blue bytes.
inline uint32_t CornerColour(uint32_t argb, int corner) {
    if (!g_CornerIdEnabled) return argb;
    static const uint32_t kBits[4] = {0x000000u, 0x000001u, 0x010000u, 0x010001u};
    // Both id bits are cleared first, so the colour's own low bits cannot be read as an id. White
    // 0xFFFFFFFF becomes 0xFFFEFFFE at the top left and 0xFFFFFFFE at the bottom right; red and
    // blue change by one step at most.
    return (argb & ~0x010001u) | kBits[corner];
}

struct Point {
    float x, y;
};

// One draw's geometry, filled in by the helpers below and read by Put. Points and colours are held
// per corner, while the texture edges are held once per side, as fractions of the page.
struct Quad {
    Point p[4];       // top left, top right, bottom right, bottom left
    uint32_t c[4];
    float uL, vT, uR, vB;
    // Asks Put to stamp the corner ids. They appear when g_CornerIdEnabled is set as well.
    bool cornerIds;
};

// Writes one corner as a vertex. The two tables say which sides the corner lies on, so the bottom
// left takes uL and vB. The depth comes from g_DrawDepth at the time of the draw.
inline void Put(VertexPosColourTex& v, const Quad& q, int corner) {
    static const bool kRight[4] = {false, true, true, false}, kBottom[4] = {false, false, true, true};
    v.x = q.p[corner].x;
    v.y = q.p[corner].y;
    v.z = g_DrawDepth;
    v.colour = q.cornerIds ? CornerColour(q.c[corner], corner) : q.c[corner];
    v.u = kRight[corner] ? q.uR : q.uL;
    v.v = kBottom[corner] ? q.vB : q.vT;
}

// The common order: top left, top right, bottom right, bottom right, bottom left, top left.
bool Emit(TexturePage* page, const Quad& q, const int (&order)[6]) {
    VertexPosColourTex* v = static_cast<VertexPosColourTex*>(AllocVerts(gfx::kTriangleList, page, 24, 6));
    // No room in the batch: nothing is written, and the draw passes the false on to its caller.
    if (!v) return false;
    for (int i = 0; i < 6; ++i) Put(v[i], q, order[i]);
    return true;
}
// Cuts the quad along the diagonal from top left to bottom right. The corner colours and texture
// are interpolated within each triangle, so the choice of diagonal shows when the corners differ
// in colour or do not form a parallelogram.
constexpr int kCommonOrder[6] = {kTopLeft, kTopRight, kBottomRight, kBottomRight, kBottomLeft, kTopLeft};
// Cuts along the other diagonal, from top right to bottom left.
constexpr int kPartOrder[6] = {kTopLeft, kTopRight, kBottomLeft, kTopRight, kBottomRight, kBottomLeft};

// Corners at offsets from a pivot, turned by the angle unless it is below
// the draw's threshold.
void Place(Quad& q, float px, float py, float left, float top, float right, float bottom, float angle,
           float threshold) {
    const float dx[4] = {left, right, right, left}, dy[4] = {top, top, bottom, bottom};
    // The angle is in radians, and its size is compared, so small negative angles stay straight
    // too. A NaN angle fails the test and draws unturned. A positive angle turns anticlockwise on
    // a screen whose y grows downwards: at a quarter turn the offset (10, 0) becomes (0, -10).
    bool turn = std::fabs(angle) >= threshold;
    float s = turn ? std::sin(angle) : 0.0f, c = turn ? std::cos(angle) : 1.0f;
    for (int i = 0; i < 4; ++i) {
        if (turn)
            q.p[i] = {px + c * dx[i] + s * dy[i], py - s * dx[i] + c * dy[i]};
        else
            q.p[i] = {px + dx[i], py + dy[i]};
    }
}

void SameColour(Quad& q, uint32_t argb) { q.c[0] = q.c[1] = q.c[2] = q.c[3] = argb; }

// Turns an id into its record, or null for an id that does not exist; the draws answer null with
// false before touching the batch.
TextureRecord* Record(int32_t id) { return Texture_Exists(id) ? g_Textures[id] : nullptr; }

// Alpha byte rounded to nearest (the General and Tiled draws). A NaN alpha
// gives 0, as it does where colours are packed.
uint32_t AlphaRounded(float alpha) {
    // An alpha of 0.5 gives 127.5, which rounds to 128 in the default rounding mode, where
    // AlphaTruncated gives 127.
    float a = alpha * 255.0f;
    a = !(a > 0) ? 0 : a > 255 ? 255 : a;
    return uint32_t(std::nearbyint(a));
}
uint32_t AlphaTruncated(float alpha) {
    float a = alpha * 255.0f;
    // The range is settled before the cast, so just values between 0 and 255 are converted; a NaN
    // fails a > 0 and gives 0.
    return a >= 255.0f ? 255u : !(a > 0.0f) ? 0u : uint32_t(a);
}
// Takes the colour bytes from the usual packing and puts the caller's alpha byte on top, which
// lets each draw choose its own rounding. The byte has to be 255 at most, or its high bits are
// lost in the shift.
uint32_t WithAlphaByte(int32_t colour, uint32_t byte) { return (Colour_PackARGB(colour, 1.0f) & 0x00FFFFFFu) | byte << 24; }

// A colour per corner, clockwise from the top left, under one alpha byte.
void CornerColours(Quad& q, int32_t c1, int32_t c2, int32_t c3, int32_t c4, uint32_t alphaByte) {
    q.c[0] = WithAlphaByte(c1, alphaByte);
    q.c[1] = WithAlphaByte(c2, alphaByte);
    q.c[2] = WithAlphaByte(c3, alphaByte);
    q.c[3] = WithAlphaByte(c4, alphaByte);
}

// Page pixels times the inverse page size: an entry at x 64 and 32 wide on a page 256 wide runs
// from 0.25 to 0.375. The page size w, h is used here, while the quad is drawn at targetW,
// targetH, so the two may differ.
void EntryUV(Quad& q, const TexturePageEntry* e, const TextureRecord* r) {
    q.uL = float(e->x) * r->inversePageWidth;
    q.vT = float(e->y) * r->inversePageHeight;
    q.uR = float(e->x + e->w) * r->inversePageWidth;
    q.vB = float(e->y + e->h) * r->inversePageHeight;
}
// A region given in pixels of the page.
void RegionUV(Quad& q, const TextureRecord* r, float left, float top, float width, float height) {
    q.uL = left * r->inversePageWidth;
    q.vT = top * r->inversePageHeight;
    q.uR = (left + width) * r->inversePageWidth;
    q.vB = (top + height) * r->inversePageHeight;
}
// The image starts at the page's origin but need not fill it: 100 pixels on a page 128 wide end at
// 0.78125.
void WholeUV(Quad& q, const TextureRecord* r) {
    q.uL = q.vT = 0.0f;
    q.uR = float(r->imageWidth) * r->inversePageWidth;
    q.vB = float(r->imageHeight) * r->inversePageHeight;
}

// Steps 1 to 5 shared by the part draws of an entry: the part, given in
// full-frame pixels, cut to the trimmed rectangle. False when what is left
// lies wholly in the trimmed margin, with nothing to draw.
struct Part {
    float left, top, width, height, x, y;
};
// Changes the part in place. On return left and top count from the corner of the trimmed rectangle
// and no longer from the full frame, which is what the callers' page lookups rely on. The angle is
// in radians.
bool CutPart(const TexturePageEntry* e, Part& p, float xscale, float yscale, float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    // The part starts inside the left margin. With xOffset 10, left 4 and width 20 at angle 0 and
    // scale 1, d is 6: x moves right by 6, the width becomes 14 and left becomes 0. With left 15
    // the other branch gives 5.
    if (float(e->xOffset) > p.left) {
        float d = float(e->xOffset) - p.left;
        p.x += std::trunc(d * c * xscale);
        p.y -= std::trunc(d * s * yscale);
        p.width -= d;
        p.left = 0;
    } else {
        p.left -= float(e->xOffset);
    }
    // The same cut for the top margin, now along the turned vertical axis, so a turned part shifts
    // in x as well.
    if (float(e->yOffset) > p.top) {
        float d = float(e->yOffset) - p.top;
        p.x += std::trunc(d * s * xscale);
        p.y += std::trunc(d * c * yscale);
        p.height -= d;
        p.top = 0;
    } else {
        p.top -= float(e->yOffset);
    }
    if (p.width > e->targetW) p.width = e->targetW;
    if (p.height > e->targetH) p.height = e->targetH;
    return !(p.width <= 0 || p.height <= 0);  // a NaN size still draws
}

}  // namespace

bool Texture_Draw(int32_t id, float x, float y) {
    TextureRecord* r = Record(id);
    if (!r) return false;
    Quad q;
    // Angle 0 with threshold 1 takes the straight path in Place, without sine or cosine.
    Place(q, x, y, 0, 0, float(r->imageWidth), float(r->imageHeight), 0, 1);
    // White leaves the texture's own colours as they are; just the current draw alpha applies.
    SameColour(q, Colour_PackARGB(0xFFFFFF, float(g_DrawAlpha) / 255.0f));
    WholeUV(q, r);
    q.cornerIds = true;
    return Emit(r->page, q, kCommonOrder);
}

bool Texture_DrawTPE(TexturePageEntry* e, float x, float y) {
    TextureRecord* r = e ? Record(e->texture) : nullptr;
    if (!r) return false;
    // The size is corrected in the entry itself, so it stays 1 for later draws too.
    if (e->targetW == 0) e->targetW = 1;
    if (e->targetH == 0) e->targetH = 1;
    Quad q;
    // The offset puts the trimmed rectangle back at its place within the full frame.
    float left = x + e->xOffset, top = y + e->yOffset;
    Place(q, left, top, 0, 0, e->targetW, e->targetH, 0, 1);
    SameColour(q, Colour_PackARGB(0xFFFFFF, float(g_DrawAlpha) / 255.0f));
    EntryUV(q, e, r);
    q.cornerIds = true;
    return Emit(r->page, q, kCommonOrder);
}

// The four points may form any shape and are taken as given, clockwise from the top left. Points
// in another order would twist the quad, as the texture corners are tied to their positions.
bool Texture_DrawTPEPos(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                        float y4, int32_t colour, float alpha) {
    TextureRecord* r = e ? Record(e->texture) : nullptr;
    if (!r) return false;
    Quad q;
    q.p[0] = {x1, y1};
    q.p[1] = {x2, y2};
    q.p[2] = {x3, y3};
    q.p[3] = {x4, y4};
    SameColour(q, Colour_PackARGB(colour, alpha));
    EntryUV(q, e, r);
    q.cornerIds = true;
    return Emit(r->page, q, kCommonOrder);
}

bool Texture_DrawExt(int32_t id, float ox, float oy, float x, float y, float xscale, float yscale, float angle,
                     int32_t colour, float alpha) {
    TextureRecord* r = Record(id);
    if (!r) return false;
    // An image without a size is drawn as 8 by 8, and the inverse 0.125 makes its texture edge 8 *
    // 0.125 = 1, the whole page. The record keeps these values.
    if (r->imageWidth == 0 || r->imageHeight == 0) {
        r->imageWidth = r->imageHeight = 8;
        r->inversePageWidth = r->inversePageHeight = 0.125f;
    }
    // The origin is scaled before the turn, and the quad turns about (x, y). With ox 16, scale 2
    // and a 32 pixel image, the quad runs from -32 to 32 around x.
    float left = -ox * xscale, top = -oy * yscale;
    Quad q;
    Place(q, x, y, left, top, left + r->imageWidth * xscale, top + r->imageHeight * yscale, angle, 0.001f);
    SameColour(q, Colour_PackARGB(colour, alpha));
    WholeUV(q, r);
    q.cornerIds = false;
    return Emit(r->page, q, kCommonOrder);
}

bool Texture_DrawTPEExt(TexturePageEntry* e, float ox, float oy, float x, float y, float xscale, float yscale,
                        float angle, int32_t colour, float alpha) {
    TextureRecord* r = e ? Record(e->texture) : nullptr;
    if (!r) return false;
    if (e->targetW == 0) e->targetW = 1;
    if (e->targetH == 0) e->targetH = 1;
    // The origin counts from the full frame, so the trimmed offset is added first: xOffset 4, ox
    // 16 and scale 2 put the left edge at -24.
    float left = (e->xOffset - ox) * xscale, top = (e->yOffset - oy) * yscale;
    Quad q;
    Place(q, x, y, left, top, left + e->targetW * xscale, top + e->targetH * yscale, angle, 0.001f);
    SameColour(q, Colour_PackARGB(colour, alpha));
    EntryUV(q, e, r);
    q.cornerIds = true;
    return Emit(r->page, q, kCommonOrder);
}

bool Texture_DrawPartExt(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, int32_t colour, float alpha) {
    TextureRecord* r = Record(id);
    if (!r) return false;
    Quad q;
    // There is no origin here: the part's top left corner sits at (x, y) and the quad turns about
    // it.
    Place(q, x, y, 0, 0, width * xscale, height * yscale, angle, 0.001f);
    SameColour(q, Colour_PackARGB(colour, alpha));
    RegionUV(q, r, left, top, width, height);
    q.cornerIds = false;
    return Emit(r->page, q, kCommonOrder);
}

bool Texture_DrawTPEPartExt(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, int32_t colour, float alpha) {
    TextureRecord* r = e ? Record(e->texture) : nullptr;
    if (!r) return false;
    Part p{left, top, width, height, x, y};
    // A part wholly in the margin has nothing to show, which counts as success and not as a failed
    // draw.
    if (!CutPart(e, p, xscale, yscale, angle)) return true;
    Quad q;
    Place(q, p.x, p.y, 0, 0, p.width * xscale, p.height * yscale, angle, 0.001f);
    // Converts drawn pixels to page pixels when the entry is stored at another size: 32 on the
    // page for a target of 64 gives 0.5, so a left of 10 reads from 5 pixels into the entry.
    float rx = e->targetW ? float(e->w) / float(e->targetW) : 1.0f;
    float ry = e->targetH ? float(e->h) / float(e->targetH) : 1.0f;
    RegionUV(q, r, e->x + rx * p.left, e->y + ry * p.top, rx * p.width, ry * p.height);
    SameColour(q, Colour_PackARGB(colour, alpha));
    q.cornerIds = true;
    return Emit(r->page, q, kPartOrder);
}

bool Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                         float alpha) {
    TextureRecord* r = Record(id);
    if (!r) return false;
    Quad q;
    // The threshold is ten times that of the Ext draws: angles under 0.01 radians, about 0.57
    // degrees, are drawn straight.
    Place(q, x, y, 0, 0, width * xscale, height * yscale, angle, 0.01f);
    CornerColours(q, c1, c2, c3, c4, AlphaTruncated(alpha));
    RegionUV(q, r, left, top, width, height);
    q.cornerIds = false;
    return Emit(r->page, q, kCommonOrder);
}

bool Texture_DrawTPEGeneral(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                            float alpha) {
    TextureRecord* r = e ? Record(e->texture) : nullptr;
    if (!r) return false;
    Part p{left, top, width, height, x, y};
    if (!CutPart(e, p, xscale, yscale, angle)) return true;
    Quad q;
    Place(q, p.x, p.y, 0, 0, p.width * xscale, p.height * yscale, angle, 0.01f);
    RegionUV(q, r, e->x + p.left, e->y + p.top, p.width, p.height);
    // The colours go to the corners of what is left after the cut, so a trimmed part still shows
    // each of them in full at its own corners.
    CornerColours(q, c1, c2, c3, c4, AlphaRounded(alpha));
    q.cornerIds = true;
    return Emit(r->page, q, kCommonOrder);
}

namespace {
// 2^31: the first float that no int32 holds.
constexpr float kIntRange = 2147483648.0f;

// First tile start at or before the region for one axis.
float TileStart(float pos, int32_t step, bool tiled, float regionStart) {
    // Positions are rounded to whole pixels before tiling. The step has to be at least 1, which
    // the caller's size check ensures; otherwise the loop below would not advance.
    float p = std::nearbyint(pos);
    if (!tiled) return p;
    p = std::fmod(p, float(step));
    // fmod keeps the sign, so this brings the start into the range above -step up to 0. Position
    // 70 with step 32 gives 6, then -26; for a region starting at 100 the loop then goes by 6 and
    // 38 to 70, whose tile reaches 102.
    if (p > 0) p -= float(step);
    while (p + float(step) < regionStart) p += float(step);
    return p;
}
}  // namespace

bool Texture_DrawTiled(int32_t id, float ox, float oy, float x, float y, float xscale, float yscale, bool htiled,
                       bool vtiled, float rl, float rt, float rw, float rh, int32_t colour, float alpha) {
    TextureRecord* r = Record(id);
    if (!r) return false;
    // A NaN or out-of-range scale has no tile size: only sizes that truncate
    // to a positive int are converted.
    const float fw = r->imageWidth * xscale, fh = r->imageHeight * yscale;
    if (!(fw >= 1.0f && fw < kIntRange) || !(fh >= 1.0f && fh < kIntRange)) return false;
    // Tiles advance by whole pixels while each quad keeps its exact size: an image of 21 at scale
    // 0.5 steps by 10 and is drawn 10.5 wide.
    int32_t tw = int32_t(fw), th = int32_t(fh);
    uint32_t argb = WithAlphaByte(colour, AlphaRounded(alpha));
    float offX = -ox * xscale, offY = -oy * yscale;
    float qw = r->imageWidth * xscale, qh = r->imageHeight * yscale;
    float uR = r->imageWidth * r->inversePageWidth, vB = r->imageHeight * r->inversePageHeight;
    for (float x0 = TileStart(x, tw, htiled, rl); x0 < rl + rw; x0 += float(tw)) {
        for (float y0 = TileStart(y, th, vtiled, rt); y0 < rt + rh; y0 += float(th)) {
            VertexPosColourTex* v = static_cast<VertexPosColourTex*>(AllocVerts(gfx::kTriangleFan, r->page, 24, 4));
            if (!v) return false;
            const float px[4] = {x0 + offX, x0 + qw + offX, x0 + qw + offX, x0 + offX};
            const float py[4] = {y0 + offY, y0 + offY, y0 + qh + offY, y0 + qh + offY};
            const float pu[4] = {0, uR, uR, 0}, pv[4] = {0, 0, vB, vB};
            for (int i = 0; i < 4; ++i) v[i] = {px[i], py[i], g_DrawDepth, argb, pu[i], pv[i]};
            // An axis that is not tiled gets one tile, and none when its start already lies past
            // the region's end.
            if (!vtiled) break;
        }
        if (!htiled) break;
    }
    return true;
}

bool Texture_DrawTPETiled(TexturePageEntry* e, float ox, float oy, float x, float y, float xscale, float yscale,
                          bool htiled, bool vtiled, float, float, float, float, int32_t colour, float alpha) {
    TextureRecord* r = e ? Record(e->texture) : nullptr;
    if (!r || xscale < 0.0001f || yscale < 0.0001f) return false;
    if (!htiled && !vtiled) return Texture_DrawTPEExt(e, ox, oy, x, y, xscale, yscale, 0, colour, alpha);
    // The view's edges may lie at the int range's ends: spans are taken
    // in 64 bits.
    const IntRect& b = g_ViewRegionBounds;
    // The step is the full frame size, while the quads below cover the trimmed target, so the
    // empty margin between tiles is kept.
    float tileW = e->boundW * xscale, tileH = e->boundH * yscale;
    if (tileW <= 0 || tileH <= 0) return false;
    float spanW = tileW, spanH = tileH;
    if (htiled) {
        // Two spare tiles cover the shifted start. A view 640 wide with tiles of 64 gives
        // trunc(703 / 64) + 2 = 12 tiles, or 768 pixels. The start lies less than two tiles left
        // of the view, so the row still reaches the right edge.
        spanW = (std::trunc((float(int64_t(b.right) - b.left) + tileW - 1) / tileW) + 2) * tileW;
        x = float(b.left) + std::fmod(x - float(b.left), tileW) - tileW;
    }
    if (vtiled) {
        spanH = (std::trunc((float(int64_t(b.bottom) - b.top) + tileH - 1) / tileH) + 2) * tileH;
        y = float(b.top) + std::fmod(y - float(b.top), tileH) - tileH;
    }
    // NaN or infinite scales, and spans beyond an int of tiles, are refused
    // before the counts become ints.
    const float fcols = spanW / tileW, frows = spanH / tileH;
    if (!(fcols < kIntRange) || !(frows < kIntRange)) return false;
    int32_t cols = int32_t(fcols), rows = int32_t(frows);
    if (cols < 1 || rows < 1) return true;
    uint32_t argb = Colour_PackARGB(colour, alpha);
    Quad q;
    EntryUV(q, e, r);
    float qw = e->targetW * xscale, qh = e->targetH * yscale;
    // Allocations of whole rows where a row fits; a row wider than one
    // allocation goes in pieces of whole tiles.
    const int32_t tilesPerAlloc = MaxBatchVertices / 6;
    float rowY = y + e->yOffset * yscale;
    for (int32_t row = 0; row < rows; ++row, rowY += tileH) {
        float colX = x + e->xOffset * xscale;
        for (int32_t col = 0; col < cols;) {
            int32_t n = cols - col;
            if (n > tilesPerAlloc) n = tilesPerAlloc;
            VertexPosColourTex* v = static_cast<VertexPosColourTex*>(AllocVerts(gfx::kTriangleList, r->page, 24, n * 6));
            if (!v) return false;
            // This loop advances col and colX for the outer one too, so the next piece continues
            // where this one ended: 250 columns with 100 to an allocation go as 100, 100 and 50.
            for (int32_t k = 0; k < n; ++k, ++col, colX += tileW) {
                Quad t = q;
                t.p[kTopLeft] = {colX, rowY};
                t.p[kTopRight] = {colX + qw, rowY};
                t.p[kBottomRight] = {colX + qw, rowY + qh};
                t.p[kBottomLeft] = {colX, rowY + qh};
                SameColour(t, argb);
                // Bottom left, top left, top right, top right, bottom right,
                // bottom left, each with the id of its place in the common order.
                const int pos[6] = {kBottomLeft, kTopLeft, kTopRight, kTopRight, kBottomRight, kBottomLeft};
                const int ids[6] = {kTopLeft, kTopRight, kBottomRight, kBottomRight, kBottomLeft, kTopLeft};
                for (int i = 0; i < 6; ++i) {
                    VertexPosColourTex& o = v[k * 6 + i];
                    // Place and id differ for these vertices, so Put writes them without ids and
                    // the colour is then set again with the id from the second table.
                    t.cornerIds = false;
                    Put(o, t, pos[i]);
                    o.colour = CornerColour(argb, ids[i]);
                }
            }
        }
    }
    return true;
}
