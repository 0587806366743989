// Putting one frame of a sprite on the current render target. Every draw
// goes through the frame's texture page entry (package sprites use the
// package's, sprites made at run time their own), and a frame that cannot
// be drawn is logged by name, never reported to the script.
#include <cmath>
#include <cstdlib>

#include "Files/Animation/SkeletonSprite.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteDraw.h"
#include "Files/Debug/Profiler.h"

namespace {

// The square of half-size m around (x, y) touches the visible rectangle,
// edges included.
bool Touches(float mx, float my, float x, float y) {
    const IntRect& v = g_VisibleRoomRect;
    // Each half-size is compared with how far the point lies beyond an edge. Inside the rectangle
    // those distances are zero or negative and pass. With v.left at 0 and x at -20, a half-size of
    // 20 still touches and 19 does not.
    return my >= float(v.top) - y && my >= y - float(v.bottom) && mx >= float(v.left) - x &&
           mx >= x - float(v.right);
}

// Whether the plain and general draws test at all: not into a surface,
// not while the test is switched off.
bool CullsPlain(const CSprite& s) {
    // Skeleton sprites are left out of the test and go to the skeleton code whatever their
    // position. DrawExt does not use this condition; it has its own, which looks at g_3DMode
    // instead of the surface target.
    return g_SurfaceTargets[0] == -1 && g_SkipVisibilityTest != 1 && s.m_Kind != SPRITE_SKELETON;
}

}  // namespace

// The product and quotient are worked in double and rounded to float once, at the end.
float Sprite_DegreesToRadians(float degrees) { return float(double(degrees) * 3.1415927410125732 / 180.0); }

// C++ gives a remainder the sign of the dividend, so negative frames need the frame count added
// back: with 4 frames, 5 becomes 1 and -1 becomes 3. An empty sprite answers -1, which also keeps
// the division away from zero.
int32_t CSprite::WrapFrameAround(int32_t frame) const {
    if (m_FrameCount < 1) return -1;
    int32_t f = frame % m_FrameCount;
    return f < 0 ? f + m_FrameCount : f;
}

void CSprite::ReportDrawFailure() const {
    // A sprite may have no name, and a null pointer must not reach %s.
    g_OutputConsole.Output("Error attempting to draw sprite %s\n", m_Name != nullptr ? m_Name : "");
}

// Vector sprites go to the vector drawer, skeleton sprites to the
// skeleton code.

void CSprite::DrawSimple(int32_t frame, float x, float y) const {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_SpriteDrawSimple);
    int32_t f = WrapFrame(frame);
    if (f < 0) return;
    // This has to come before the visibility test, which reads g_VisibleRoomRect.
    GR_UpdateViewBounds();
    if (CullsPlain(*this) && !Touches(float(m_CullRadius), float(m_CullRadius), x, y)) return;
    // A skeleton sprite whose m_Skeleton is null falls through to the kind test below and draws
    // nothing, without a log line. The literals stand for scale 1, angle 0, colour -1 and alpha 1.
    if (m_Kind == SPRITE_SKELETON && m_Skeleton) return m_Skeleton->DrawForSprite(f, x, y, 1, 1, 0, -1, 1);
    if (m_Kind == SPRITE_VECTOR) return DrawVector(f, float(m_OriginX), float(m_OriginY), x, y, 1, 1, 0, -1, 1);
    if (m_Kind != SPRITE_BITMAP) return;
    // This draw call takes no origin, so it is subtracted here: origin (16, 8) drawn at (100, 50)
    // puts the frame at (84, 42).
    if (!Texture_DrawTPE(FrameEntry(f), x - float(m_OriginX), y - float(m_OriginY))) ReportDrawFailure();
}

void CSprite::DrawExt(int32_t frame, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                      float alpha) const {
    int32_t f = WrapFrame(frame);
    if (f < 0) return;
    ProfileScope scope(PROFILE_ENGINE, PROFILE_SpriteDraw);
    GR_UpdateViewBounds();
    if (!g_3DMode && g_SkipVisibilityTest == 0 && m_Kind != SPRITE_SKELETON) {
        float r = float(m_CullRadius);
        // The larger scaled radius serves both axes, because rotation can turn the long side
        // either way. Radius 10 at scales 3 and 1 tests 30 across and 30 down. The absolute values
        // keep mirrored draws, with negative scales, from being culled.
        float m = std::fmax(std::fabs(r * xscale), std::fabs(r * yscale));
        if (!Touches(m, m, x, y)) return;
    }
    if (m_Kind == SPRITE_SKELETON && m_Skeleton) return m_Skeleton->DrawForSprite(f, x, y, xscale, yscale, angle, colour, alpha);
    if (m_Kind == SPRITE_VECTOR)
        return DrawVector(f, float(m_OriginX), float(m_OriginY), x, y, xscale, yscale, angle, colour, alpha);
    if (m_Kind != SPRITE_BITMAP) return;
    if (!Texture_DrawTPEExt(FrameEntry(f), float(m_OriginX), float(m_OriginY), x, y, xscale, yscale,
                            Sprite_DegreesToRadians(angle), colour, alpha))
        ReportDrawFailure();
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float width, float height, int32_t colour,
                            float alpha) const {
    // Written as !(width > 0) so that NaN is refused along with zero and negative sizes. The tests
    // of m_Width and m_Height protect the divisions below.
    if (m_FrameCount < 1 || !(width > 0) || !(height > 0) || m_Width < 1 || m_Height < 1) return;
    int32_t f = WrapFrame(frame);
    // The target size becomes a scale: a sprite 64 wide stretched to 160 is drawn at 2.5.
    float xscale = width / float(m_Width), yscale = height / float(m_Height);
    // Origin 0, 0 is passed in place of the sprite's own, so (x, y) is the top left corner of the
    // stretched image.
    if (m_Kind == SPRITE_VECTOR) return DrawVector(f, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
    if (m_Kind != SPRITE_BITMAP) return;
    if (!Texture_DrawTPEExt(FrameEntry(f), 0, 0, x, y, xscale, yscale, 0, colour, alpha)) ReportDrawFailure();
}

// The sprite's origin plays no part here: the piece is placed at (x, y) as given, unrotated, and
// with no visibility test.
void CSprite::DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, int32_t colour, float alpha) const {
    if (m_Kind != SPRITE_BITMAP) return;
    int32_t f = WrapFrame(frame);
    if (f < 0) return;
    if (!Texture_DrawTPEPartExt(FrameEntry(f), left, top, width, height, x, y, xscale, yscale, 0, colour, alpha))
        ReportDrawFailure();
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float rotation, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                          float alpha) const {
    if (m_Kind != SPRITE_BITMAP) return;
    int32_t f = WrapFrame(frame);
    if (f < 0) return;
    GR_UpdateViewBounds();
    if (CullsPlain(*this)) {
        float r = float(m_CullRadius);
        if (!Touches(std::fabs(r * xscale), std::fabs(r * yscale), x, y)) return;
    }
    if (!Texture_DrawTPEGeneral(FrameEntry(f), left, top, width, height, x, y, xscale, yscale,
                                Sprite_DegreesToRadians(rotation), c1, c2, c3, c4, alpha))
        ReportDrawFailure();
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      int32_t colour, float alpha) const {
    // The four corners are given outright, so neither origin nor scale is used. The test is for
    // page entries rather than for the sprite's kind.
    if (m_PageEntries == nullptr) return;
    int32_t f = WrapFrame(frame);
    if (f < 0) return;
    if (!Texture_DrawTPEPos(FrameEntry(f), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) ReportDrawFailure();
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                        float left, float top, float width, float height, int32_t colour, float alpha) const {
    // No visibility test is made here: tiles can fill a region far from (x, y), so the distance of
    // that point from the view decides nothing.
    int32_t f = WrapFrame(frame);
    if (f < 0) return;
    if (m_Kind == SPRITE_VECTOR)
        return DrawVectorTiled(f, x, y, xscale, yscale, tileH, tileV, left, top, width, height, colour, alpha);
    if (m_Kind != SPRITE_BITMAP) return;
    if (!Texture_DrawTPETiled(FrameEntry(f), float(m_OriginX), float(m_OriginY), x, y, xscale, yscale, tileH, tileV,
                              left, top, width, height, colour, alpha))
        ReportDrawFailure();
}
