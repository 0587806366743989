// Particles drawn as sprite quads: every selected particle gets two
// triangles of one sprite frame, all of them in a single batch request.
#include <cmath>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Sprite/SpriteTable.h"
#include "Host/GLES/GfxDevice.h"

namespace {

// One frame ready to draw. The pointers are borrowed from the sprite and texture tables, and
// FindFrame fills the struct only when it returns true.
struct FrameQuad {
    const TexturePageEntry* entry;
    const TextureRecord* texture;
    float originX, originY;
};

// The frame's page entry and texture, or false when either is missing. The
// frame must lie within the sprite's frames: it indexes them directly.
bool FindFrame(int32_t sprite, int32_t frame, FrameQuad& out) {
    CSprite* s = Sprite_Data(sprite);
    if (!s || frame < 0 || frame >= s->m_FrameCount) return false;
    TexturePageEntry* e = s->FrameEntry(frame);
    if (!e || !Texture_Exists(e->texture)) return false;
    // Written into the page entry itself, so the change outlasts this call. A zero size would give
    // a quad without area.
    if (e->targetW == 0) e->targetW = 1;
    if (e->targetH == 0) e->targetH = 1;
    out = {e, g_Textures[e->texture], float(s->m_OriginX), float(s->m_OriginY)};
    return true;
}

// Writes exactly six vertices, so v needs room for that many; x and y list the corners clockwise
// from the top left.
void PutQuad(VertexPosColourTex* v, const float (&x)[4], const float (&y)[4], uint32_t colour, const FrameQuad& f) {
    // Corners top left, top right, bottom right, bottom left, drawn as
    // (TL, TR, BR) and (BR, BL, TL).
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    // Page pixels become texture coordinates: x 64 and w 32 on a page 256 wide give 0.25 to 0.375.
    const float uL = float(f.entry->x) * f.texture->inversePageWidth;
    const float uR = float(f.entry->x + f.entry->w) * f.texture->inversePageWidth;
    const float vT = float(f.entry->y) * f.texture->inversePageHeight;
    const float vB = float(f.entry->y + f.entry->h) * f.texture->inversePageHeight;
    const float u[4] = {uL, uR, uR, uL}, vv[4] = {vT, vT, vB, vB};
    for (int k = 0; k < 6; ++k) {
        const int c = kOrder[k];
        v[k] = {x[c], y[c], g_DrawDepth, colour, u[c], vv[c]};
    }
}

}  // namespace

// A particle without flags passes every mask, even 0; otherwise one shared bit is enough. Flags 4
// fail mask 3 but pass mask 6. Category 0 accepts all categories.
bool CPhysicsWorld::ParticleSelected(int32_t index, uint32_t typeMask, int32_t category) const {
    const uint32_t flags = m_particles->Flags()[index];
    return (flags == 0 || (flags & typeMask) != 0) && (category == 0 || m_particles->UserData()[index] == category);
}

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t frame) {
    FrameQuad f;
    if (!FindFrame(sprite, frame, f)) return;
    const int32_t count = m_particles->Count();
    int32_t selected = 0;
    // Counted ahead of drawing because AllocVerts needs the number of vertices up front.
    for (int32_t i = 0; i < count; ++i) selected += ParticleSelected(i, typeMask, category);
    if (selected == 0) return;
    // Shifts the quad so that the sprite origin lands on the particle: offset 0 and origin 16 give
    // -16.
    const float dx = float(f.entry->xOffset) - f.originX, dy = float(f.entry->yOffset) - f.originY;
    // The scale is metres per pixel, so at 0.1 a position of 5 metres is drawn at pixel 50.
    const float inv = 1.0f / m_scale;
    const b2Vec2* positions = m_particles->Positions();
    const particles::ParticleColour* colours = m_particles->Colours();
    // One request holds at most a batch's worth; larger draws go in runs.
    int32_t i = 0;
    while (selected > 0) {
        const int32_t run = std::min(selected, MaxBatchVertices / 6);
        auto* v = static_cast<VertexPosColourTex*>(AllocVerts(gfx::kTriangleList, f.texture->page, 24, run * 6));
        if (!v) return;
        // This loop has no bound on i: it ends only because the count above used the same test, so
        // the particles and the selection must not change in between. i carries over from run to
        // run; 2500 particles with room for 1000 quads go as 1000, 1000 and 500.
        for (int32_t written = 0; written < run; ++i) {
            if (!ParticleSelected(i, typeMask, category)) continue;
            const float left = positions[i].x * inv + dx, top = positions[i].y * inv + dy;
            const float right = left + float(f.entry->targetW), bottom = top + float(f.entry->targetH);
            const particles::ParticleColour c = colours[i];
            // Alpha goes in the top byte, then red, green and blue: opaque (255, 128, 0) becomes
            // 0xFFFF8000.
            const uint32_t colour = uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            PutQuad(v + 6 * written++, {left, right, right, left}, {top, top, bottom, bottom}, colour, f);
        }
        selected -= run;
    }
}

// Works like DrawParticles, but one colour and alpha replace the particles' own, and each quad is
// scaled and turned about its particle.
void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t frame,
                                     float xScale, float yScale, float angle, int32_t colour, float alpha) {
    FrameQuad f;
    if (!FindFrame(sprite, frame, f)) return;
    const int32_t count = m_particles->Count();
    int32_t selected = 0;
    for (int32_t i = 0; i < count; ++i) selected += ParticleSelected(i, typeMask, category);
    if (selected == 0) return;
    // Corners are relative to the particle, so one set serves all of them. Offset 0, origin 16,
    // width 32 and scale 2 give -32 to 32; a negative scale mirrors the quad.
    const float l = (float(f.entry->xOffset) - f.originX) * xScale, r = l + float(f.entry->targetW) * xScale;
    const float t = (float(f.entry->yOffset) - f.originY) * yScale, b = t + float(f.entry->targetH) * yScale;
    const float cornerX[4] = {l, r, r, l}, cornerY[4] = {t, t, b, b};
    // The angle is in radians; one too small to matter skips the rotation.
    const bool turn = std::fabs(angle) >= 0.001f;
    const float cs = turn ? std::cos(angle) : 1.0f, sn = turn ? std::sin(angle) : 0.0f;
    const uint32_t argb = Colour_PackARGB(colour, alpha);
    const float inv = 1.0f / m_scale;
    const b2Vec2* positions = m_particles->Positions();
    int32_t i = 0;
    while (selected > 0) {
        const int32_t run = std::min(selected, MaxBatchVertices / 6);
        auto* v = static_cast<VertexPosColourTex*>(AllocVerts(gfx::kTriangleList, f.texture->page, 24, run * 6));
        // Runs already handed to the batch stay there; only the rest is dropped.
        if (!v) return;
        for (int32_t written = 0; written < run; ++i) {
            if (!ParticleSelected(i, typeMask, category)) continue;
            const float px = positions[i].x * inv, py = positions[i].y * inv;
            float x[4], y[4];
            for (int k = 0; k < 4; ++k) {
                // A positive angle turns the quad anticlockwise on screen.
                x[k] = turn ? px + cornerX[k] * cs + cornerY[k] * sn : px + cornerX[k];
                // With y growing downwards, a quarter turn takes corner (10, 0) to ten pixels
                // above the particle.
                y[k] = turn ? py - cornerX[k] * sn + cornerY[k] * cs : py + cornerY[k];
            }
            PutQuad(v + 6 * written++, x, y, argb, f);
        }
        selected -= run;
    }
}
