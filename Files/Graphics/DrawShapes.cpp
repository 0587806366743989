/*
 * Builds the vertices of points, lines, rectangles, ellipses, arrows, buttons and health bars
 * directly in the memory that AllocVerts returns. The public functions pick the colours, either
 * g_DrawColour or a given colour with the current draw alpha, sort the corners where the shape
 * needs it, and leave most of the vertex writing to the helpers in the unnamed namespace. Colour,
 * alpha, depth and offset are read from the draw state at the time of the call, so later changes
 * do not touch vertices already written. Round shapes share a cosine and sine table that must
 * match g_CirclePrecision. When no vertex memory is given, that part of the shape is skipped.
 */
#include "Files/Graphics/DrawShapes.h"

#include <cmath>
#include <utility>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Host/GLES/GfxDevice.h"

namespace {

constexpr int32_t kMaxPrecision = 64;
// Number of segments in a full circle. It stays a multiple of 4 from 4 to 64, which RoundRectCore
// relies on to split the circle into equal quarters.
int32_t g_CirclePrecision = 24;
// One entry more than the highest precision, because the tables are filled up to and including
// index g_CirclePrecision.
float g_Cos[kMaxPrecision + 1], g_Sin[kMaxPrecision + 1];
bool g_TablesFilled = false;

// Samples one full turn for the current precision. The last entry repeats the first angle, give or
// take rounding, so loops can read i + 1 without wrapping: at 24 segments, index 6 is a quarter
// turn and index 24 is back at the start.
void FillTables() {
    for (int32_t i = 0; i <= g_CirclePrecision; ++i) {
        float a = float(i) * 2.0f * 3.14159265f / float(g_CirclePrecision);
        g_Cos[i] = std::cos(a);
        g_Sin[i] = std::sin(a);
    }
    g_TablesFilled = true;
}

inline float OX() { return g_PrimitiveOffset[0]; }
inline float OY() { return g_PrimitiveOffset[1]; }
// For colours given by the caller, which carry no alpha of their own; g_DrawColour is used as it
// stands.
inline uint32_t WithDrawAlpha(int32_t colour) { return Colour_ToARGB(colour, uint8_t(g_DrawAlpha)); }

// The byte size must match the vertex struct it is cast to: position, depth and colour here, with
// two texture coordinates added in the 24-byte form. Callers must test for null and then write all
// n vertices they asked for.
VertexPosColour* Alloc16(int32_t kind, int32_t n) {
    return static_cast<VertexPosColour*>(AllocVerts(kind, nullptr, 16, n));
}
VertexPosColourTex* Alloc24(int32_t kind, int32_t n) {
    return static_cast<VertexPosColourTex*>(AllocVerts(kind, nullptr, 24, n));
}
inline void Put(VertexPosColour& v, float x, float y, uint32_t c) { v = {x, y, g_DrawDepth, c}; }
inline void Put(VertexPosColourTex& v, float x, float y, uint32_t c) { v = {x, y, g_DrawDepth, c, 0.0f, 0.0f}; }

// Whole numbers get 0.01 added: a far edge exactly on a pixel boundary
// would otherwise leave the last column or row to the rasteriser's tie rule.
inline float NudgeWhole(float v) { return std::floor(v) == v ? v + 0.01f : v; }

// Draws a thick line as a four-cornered fan. The vector (-t, u) is perpendicular to the line and
// half the width long: from (0, 0) to (10, 0) with width 4, t is 0 and u is 2, which gives corners
// at y = 2 and y = -2.
void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
    float dx = x2 - x1, dy = y2 - y1;
    float length = std::sqrt(dx * dx + dy * dy);
    // A line without length has no direction and would divide by zero below. Written this way
    // round, the test also rejects NaN.
    if (!(length > 0.0f)) return;
    float X1 = x1 + OX(), Y1 = y1 + OY(), X2 = x2 + OX(), Y2 = y2 + OY();
    float t = (Y2 - Y1) * (width / 2) / length, u = (X2 - X1) * (width / 2) / length;
    VertexPosColour* v = Alloc16(gfx::kTriangleFan, 4);
    if (!v) return;
    Put(v[0], X1 - t, Y1 + u, c1);
    Put(v[1], X2 - t, Y2 + u, c2);
    Put(v[2], X2 + t, Y2 - u, c2);
    Put(v[3], X1 + t, Y1 - u, c1);
}

void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
              bool outline) {
    // An outline needs a fourth vertex to return to the first corner, since a strip does not close
    // by itself.
    VertexPosColourTex* v = Alloc24(outline ? gfx::kLineStrip : gfx::kTriangleList, outline ? 4 : 3);
    if (!v) return;
    Put(v[0], x1, y1, c1);
    Put(v[1], x2, y2, c2);
    Put(v[2], x3, y3, c3);
    if (outline) Put(v[3], x1, y1, c1);
}

// Fits an ellipse into the box between two corners. The corners may come in either order, since
// the centre is their mean and the radii use absolute values; for the same reason a circle with a
// negative radius looks like its positive twin.
void EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    // Covers shapes drawn before any precision was set.
    if (!g_TablesFilled) FillTables();
    x1 += OX(), x2 += OX(), y1 += OY(), y2 += OY();
    float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    float rx = std::fabs(x2 - x1) / 2, ry = std::fabs(y2 - y1) / 2;
    const int32_t p = g_CirclePrecision;
    if (outline) {
        VertexPosColour* v = Alloc16(gfx::kLineStrip, p + 1);
        if (!v) return;
        // Runs to p inclusive, so the last point lands on the first and closes the loop; hence the
        // p + 1 vertices.
        for (int32_t i = 0; i <= p; ++i) Put(v[i], g_Cos[i] * rx + cx, g_Sin[i] * ry + cy, edge);
        return;
    }
    // One separate triangle per segment, 72 vertices at 24 segments. With centre and rim colours
    // that differ, the colour blends outwards.
    VertexPosColour* v = Alloc16(gfx::kTriangleList, 3 * p);
    if (!v) return;
    for (int32_t i = 0; i < p; ++i) {
        Put(v[3 * i], cx, cy, centre);
        Put(v[3 * i + 1], g_Cos[i] * rx + cx, g_Sin[i] * ry + cy, edge);
        Put(v[3 * i + 2], g_Cos[i + 1] * rx + cx, g_Sin[i + 1] * ry + cy, edge);
    }
}

void RoundRectCore(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centre, uint32_t edge,
                   bool outline) {
    if (!g_TablesFilled) FillTables();
    x1 += OX(), x2 += OX(), y1 += OY(), y2 += OY();
    float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    // Corners wider or taller than the box are cut to its size, which keeps hx and hy from going
    // negative and the arc centres from crossing. At the limit the shape becomes an ellipse.
    if (cw > w) cw = w;
    if (ch > h) ch = h;
    float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // The corner sizes are full widths, not radii. With w = 100 and cw = 10, the arc centres sit
    // 45 from the middle and the arcs reach 5 further, ending exactly on the edge at 50.
    float hx = w / 2 - cw / 2, hy = h / 2 - ch / 2;
    const int32_t p = g_CirclePrecision, q = p / 4;
    // The count is the centre, p + 4 arc points and one closing point. At p = 24, each quarter
    // writes 7 points, so 1 + 28 + 1 = 30. It holds only while p is a multiple of 4.
    VertexPosColourTex* v = Alloc24(outline ? gfx::kLineStrip : gfx::kTriangleFan, p + 6);
    if (!v) return;
    int32_t n = 0;
    Put(v[n++], cx, cy, centre);
    // Each quarter runs over its own arc centre; the boundary index is
    // written in both quarters so the straight edges join the arcs.
    const struct {
        int32_t from, to;
        float sx, sy;
    } quarters[4] = {{0, q, 1, 1}, {q, 2 * q, -1, 1}, {2 * q, 3 * q, -1, -1}, {3 * q, p, 1, -1}};
    for (const auto& qu : quarters)
        for (int32_t i = qu.from; i <= qu.to; ++i)
            Put(v[n++], g_Cos[i] * cw / 2 + cx + qu.sx * hx, g_Sin[i] * ch / 2 + cy + qu.sy * hy, edge);
    // Repeats the first arc point to close the last side.
    v[n++] = v[1];
    // The centre is needed by the fan only; in a line strip it would draw a spoke from the middle,
    // so the first arc point takes its place.
    if (outline) v[0] = v[1];
}

void RectangleColourCore(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         bool outline) {
    float r = x2 + OX(), b = y2 + OY();
    // Only the coordinates are swapped, not the colours, so c1 ends up at the smallest x and y
    // even when the corners came reversed. The nudge has to follow the swap, or it could land on
    // the near edge; a far edge at 10 becomes 10.01.
    if (r < x1) std::swap(x1, r);
    if (b < y1) std::swap(y1, b);
    r = NudgeWhole(r);
    b = NudgeWhole(b);
    VertexPosColourTex* v = Alloc24(outline ? gfx::kLineStrip : gfx::kTriangleFan, 5);
    if (!v) return;
    Put(v[0], x1, y1, c1);
    Put(v[1], r, y1, c2);
    Put(v[2], r, b, c3);
    Put(v[3], x1, b, c4);
    // Closes the outline strip. In the filled fan it only adds a triangle without area, so both
    // forms can share the same five vertices.
    Put(v[4], x1, y1, c1);
}

// The near edges as given, the far edges shifted by the offset.
void FilledBox(float x1, float y1, float x2, float y2, uint32_t c) {
    VertexPosColourTex* v = Alloc24(gfx::kTriangleList, 6);
    if (!v) return;
    float r = x2 + OX(), b = y2 + OY();
    Put(v[0], x1, y1, c);
    Put(v[1], r, y1, c);
    Put(v[2], r, b, c);
    Put(v[3], r, b, c);
    Put(v[4], x1, b, c);
    Put(v[5], x1, y1, c);
}

template <typename T>
void Order(T& a, T& b) {
    if (b < a) std::swap(a, b);
}

}  // namespace

void Draw_SetCirclePrecision(int32_t precision) {
    if (precision < 4) precision = 4;
    if (precision > kMaxPrecision) precision = kMaxPrecision;
    // Clearing the two low bits rounds down to a multiple of 4, so 30 becomes 28. The clamps come
    // first, so the result cannot fall below 4: 3 gives 4, and 100 gives 64.
    g_CirclePrecision = precision & ~3;
    // The tables must be refilled at once, because the drawing code checks only that they were
    // filled, not for which precision.
    FillTables();
}

int32_t Draw_GetCirclePrecision() { return g_CirclePrecision; }

void Draw_ResetCirclePrecision() { Draw_SetCirclePrecision(24); }

void Draw_Point(float x, float y) {
    if (VertexPosColour* v = Alloc16(gfx::kPointList, 1)) Put(v[0], x + OX(), y + OY(), g_DrawColour);
}

void Draw_PointColour(float x, float y, int32_t colour) {
    if (VertexPosColour* v = Alloc16(gfx::kPointList, 1)) Put(v[0], x + OX(), y + OY(), WithDrawAlpha(colour));
}

void Draw_Line(float x1, float y1, float x2, float y2) {
    if (VertexPosColour* v = Alloc16(gfx::kLineList, 2)) {
        Put(v[0], x1 + OX(), y1 + OY(), g_DrawColour);
        Put(v[1], x2 + OX(), y2 + OY(), g_DrawColour);
    }
}

void Draw_LineColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2) {
    if (VertexPosColour* v = Alloc16(gfx::kLineList, 2)) {
        Put(v[0], x1 + OX(), y1 + OY(), WithDrawAlpha(c1));
        Put(v[1], x2 + OX(), y2 + OY(), WithDrawAlpha(c2));
    }
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
    WideLine(x1, y1, x2, y2, width, g_DrawColour, g_DrawColour);
}

void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, int32_t c1, int32_t c2) {
    WideLine(x1, y1, x2, y2, width, WithDrawAlpha(c1), WithDrawAlpha(c2));
}

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    Triangle(x1, y1, x2, y2, x3, y3, g_DrawColour, g_DrawColour, g_DrawColour, outline);
}

void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t c1, int32_t c2,
                         int32_t c3, bool outline) {
    Triangle(x1, y1, x2, y2, x3, y3, WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3), outline);
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
    Order(x1, x2);
    Order(y1, y2);
    const uint32_t c = g_DrawColour;
    if (!outline) {
        FilledBox(x1, y1, x2, y2, c);
        return;
    }
    const float xs[4] = {x1 + OX(), x2 + OX(), x2 + OX(), x1 + OX()};
    const float ys[4] = {y1 + OY(), y1 + OY(), y2 + OY(), y2 + OY()};
    if (VertexPosColourTex* v = Alloc24(gfx::kLineStrip, 5))
        for (int i = 0; i < 5; ++i) Put(v[i], xs[i % 4], ys[i % 4], c);
    // A strip leaves its last pixel to the rasteriser: the corners are lit
    // by points so they always show.
    if (VertexPosColourTex* v = Alloc24(gfx::kPointList, 4))
        for (int i = 0; i < 4; ++i) Put(v[i], xs[i], ys[i], c);
}

void Draw_RectangleColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                          bool outline) {
    RectangleColourCore(x1, y1, x2, y2, WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3), WithDrawAlpha(c4),
                        outline);
}

void Draw_Circle(float x, float y, float r, bool outline) {
    EllipseCore(x - r, y - r, x + r, y + r, g_DrawColour, g_DrawColour, outline);
}

void Draw_CircleColour(float x, float y, float r, int32_t centre, int32_t edge, bool outline) {
    EllipseCore(x - r, y - r, x + r, y + r, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    EllipseCore(x1, y1, x2, y2, g_DrawColour, g_DrawColour, outline);
}

void Draw_EllipseColour(float x1, float y1, float x2, float y2, int32_t centre, int32_t edge, bool outline) {
    EllipseCore(x1, y1, x2, y2, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

void Draw_RoundRect(float x1, float y1, float x2, float y2, float cw, float ch, bool outline) {
    Order(x1, x2);
    Order(y1, y2);
    // The far edges are nudged after sorting, so the 0.01 goes to the larger coordinate.
    RoundRectCore(x1, y1, NudgeWhole(x2), NudgeWhole(y2), cw, ch, g_DrawColour, g_DrawColour, outline);
}

void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cw, float ch, int32_t centre, int32_t edge,
                          bool outline) {
    Order(x1, x2);
    Order(y1, y2);
    RoundRectCore(x1, y1, NudgeWhole(x2), NudgeWhole(y2), cw, ch, WithDrawAlpha(centre), WithDrawAlpha(edge),
                  outline);
}

void Draw_Arrow(float x1, float y1, float x2, float y2, float headSize) {
    float dx = x2 - x1, dy = y2 - y1;
    float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f)) return;
    // The head is never longer than the line itself, so its base does not pass the starting point.
    float size = headSize < length ? headSize : length;
    float ux = size * dx / length, uy = size * dy / length;
    Draw_Line(x1, y1, x2, y2);
    float bx = x2 - ux, by = y2 - uy;
    // The base corners lie a third of the head's length to either side. For a line from (0, 0) to
    // (30, 0) with a head of 12, the base is at x = 18, its corners at y = 4 and y = -4, and the
    // tip at (30, 0).
    Triangle(bx - uy / 3, by + ux / 3, x2, y2, bx + uy / 3, by - ux / 3, g_DrawColour, g_DrawColour, g_DrawColour,
             false);
}

void Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    uint32_t light = WithDrawAlpha(0xFFFFFF), dark = WithDrawAlpha(0x808080);
    // Light on the upper left half and dark on the lower right makes the button look raised;
    // swapping the two makes it look pressed.
    uint32_t first = up ? light : dark, second = up ? dark : light;
    Triangle(x1, y1, x2, y1, x1, y2, first, first, first, false);
    Triangle(x1, y2, x2, y1, x2, y2, second, second, second, false);
    float X1 = x1 + 2, Y1 = y1 + 2, X2 = x2 - 2, Y2 = y2 - 2;
    // On a button less than 4 wide or high the inset edges cross, for example 0 to 3 becomes 2 to
    // 1, so they are sorted again. The face is drawn last and covers all but the rim of the two
    // triangles.
    Order(X1, X2);
    Order(Y1, Y2);
    FilledBox(X1, Y1, X2, Y2, g_DrawColour);
}

int32_t Draw_HealthbarMix(int32_t c1, int32_t c2, double t) { return Colour_Lerp(c1, c2, t); }

void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t minimum,
                    int32_t middle, int32_t maximum, int32_t direction, bool showBack, bool showBorder) {
    // The back and its border are drawn before the amount is tested, so an empty bar still shows
    // its frame.
    if (showBack) {
        Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    // NaN fails the test and counts as 0.
    if (!(amount > 0.0f)) return;
    if (amount > 100.0f) amount = 100.0f;
    float f = amount / 100.0f;
    // One edge moves and the opposite one stays fixed: the right edge for 1, the top for 2, the
    // bottom for 3 and the left for any other value. For a bar from 0 to 200 at 25, the default
    // fills 0 to 50 and direction 1 fills 150 to 200.
    switch (direction) {
        case 1: x1 = x2 - (x2 - x1) * f; break;
        case 2: y2 = y1 + (y2 - y1) * f; break;
        case 3: y1 = y2 - (y2 - y1) * f; break;
        default: x2 = x1 + (x2 - x1) * f; break;
    }
    // Each half of the range has its own blend: 75 is halfway from middle to maximum, and 25
    // halfway from minimum to middle. At exactly 50 the second branch gives the middle colour in
    // full, so the halves meet without a jump.
    int32_t colour = amount > 50.0f ? Draw_HealthbarMix(middle, maximum, (double(amount) - 50.0) / 50.0)
                                    : Draw_HealthbarMix(minimum, middle, double(amount) / 50.0);
    Draw_RectangleColour(x1, y1, x2, y2, colour, colour, colour, colour, false);
    // The edges were changed above, so this border frames the filled part and not the whole bar.
    if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}
