// Drawing a particle system: shape particles as two triangles straight into
// the vertex batch, sprite particles through their sprite's page entries;
// and the depth walk that puts systems among the room's instances.
#include <cmath>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleWiggle.h"
#include "Files/Sprite/SpriteTable.h"
#include "Host/GLES/GfxDevice.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kShapeHalfSide = 32.0f;  // the shape images are 64 × 64
constexpr float kDepthTolerance = 0.01f;
constexpr int32_t kBlendNormal = 0, kBlendAdd = 1;

// The image a sprite particle shows before the sprite wraps it.
int64_t SpriteImage(const ParticleType& t, const Particle& p, int32_t frames) {
    if (!t.animate) return p.imageOffset;
    if (t.stretch) return int64_t(frames) * p.age / p.life + p.imageOffset;
    return int64_t(p.imageOffset) + p.age;
}

void DrawSpriteParticle(const ParticleType& t, const Particle& p, float x, float y, float angle, float size) {
    CSprite* sprite = Sprite_Data(t.sprite);
    // A sprite without frames (or one drawn by other means) shows nothing
    // for this particle; the rest of the system still draws.
    if (!sprite || sprite->m_FrameCount <= 0) return;
    int64_t image = SpriteImage(t, p, sprite->m_FrameCount) % sprite->m_FrameCount;
    if (image < 0) image += sprite->m_FrameCount;
    TexturePageEntry* entry = sprite->FrameEntry(int32_t(image));
    if (!entry) return;
    Texture_DrawTPEExt(entry, float(sprite->m_OriginX), float(sprite->m_OriginY), x, y, t.xscale * size,
                       t.yscale * size, angle * kDegreesToRadians, p.colour, p.alpha);
}

void DrawShapeParticle(const ParticleType& t, const Particle& p, float x, float y, float angle, float size) {
    const int32_t id = g_ParticleShapeTextures[t.shape];
    if (!Texture_Exists(id)) return;
    const TextureRecord* r = g_Textures[id];
    auto* v = static_cast<VertexPosColourTex*>(AllocVerts(gfx::kTriangleList, r->page, 24, 6));
    if (!v) return;
    const float px = std::trunc(x), py = std::trunc(y);
    const float hx = kShapeHalfSide * t.xscale * size, hy = kShapeHalfSide * t.yscale * size;
    float dx[4] = {-hx, hx, hx, -hx}, dy[4] = {-hy, -hy, hy, hy};
    if (std::fabs(angle) >= 0.01f) {
        const float a = angle * kDegreesToRadians, c = std::cos(a), s = std::sin(a);
        for (int i = 0; i < 4; ++i) {
            const float ox = dx[i], oy = dy[i];
            dx[i] = ox * c + oy * s;
            dy[i] = -ox * s + oy * c;
        }
    }
    const float uR = float(r->imageWidth) * r->inversePageWidth, vB = float(r->imageHeight) * r->inversePageHeight;
    const float u[4] = {0.0f, uR, uR, 0.0f}, w[4] = {0.0f, 0.0f, vB, vB};
    const uint32_t colour = Colour_PackARGB(p.colour, p.alpha);
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int k = 0; k < 6; ++k) {
        const int c = kOrder[k];
        v[k] = VertexPosColourTex{px + dx[c], py + dy[c], g_DrawDepth, colour, u[c], w[c]};
    }
}

// The depth group of a walk's depth d is (Floor(d), d]: the groups of one
// walk do not overlap, so no system is drawn twice in a frame. Far from 0
// the tolerance is below the float step; the next float down still bounds
// the group, so the walk always moves on.
float Floor(float depth) { return std::fmin(depth - kDepthTolerance, std::nextafter(depth, -INFINITY)); }
bool InGroup(float systemDepth, float depth) { return systemDepth <= depth && systemDepth > Floor(depth); }

}  // namespace

void ParticleSystem_Draw(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    const bool interpolation = GR_GetTextureInterpolation();
    const uint32_t source = g_RenderStateCache.GetState(RS_SRCBLEND);
    const uint32_t dest = g_RenderStateCache.GetState(RS_DESTBLEND);
    if (s->oldestFirst == 1)
        ParticleSystem_DrawRange(system, 0, s->count, 1);
    else
        ParticleSystem_DrawRange(system, s->count - 1, -1, -1);
    // The blend mode the caller had, whatever the particles switched to.
    GR_SetBlendModeExt(source, dest);
    GR_SetTextureInterpolation(interpolation);
}

void ParticleSystem_DrawRange(int32_t system, int32_t first, int32_t end, int32_t step) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s || step == 0) return;
    if (first < 0 || first >= s->count) return;
    if (end < -1) end = -1;
    if (end > s->count) end = s->count;
    const float sx = s->x, sy = s->y;
    bool additive = false;
    for (int32_t i = first; step > 0 ? i < end : i > end; i += step) {
        const Particle& p = s->particles[size_t(i)];
        const ParticleType* t = ParticleType_Get(p.type);
        // Each particle is checked alone: one that cannot be drawn leaves
        // the rest of the system on screen.
        if (p.life < 1 || !t) continue;
        const bool sprite = Sprite_Exists(t->sprite);
        if (!sprite && (t->shape < 0 || t->shape >= kParticleShapeCount)) continue;
        float angle = p.orientation + (t->orientationRelative ? p.direction : 0.0f);
        angle += Particle_WiggleBy<2, 16>(p, t->orientationWiggle);
        const float size = p.size + Particle_WiggleBy<1, 16>(p, t->sizeWiggle);
        if (t->additive && !additive) {
            GR_SetBlendMode(kBlendAdd);
            additive = true;
        } else if (!t->additive && additive) {
            GR_SetBlendMode(kBlendNormal);
            additive = false;
        }
        if (sprite)
            DrawSpriteParticle(*t, p, p.x + sx, p.y + sy, angle, size);
        else
            DrawShapeParticle(*t, p, p.x + sx, p.y + sy, angle, size);
    }
    if (additive) GR_SetBlendMode(kBlendNormal);
}

float ParticleSystem_MaxDepth() {
    float best = kNoParticleDepth;
    for (const auto& s : g_ParticleSystems)
        if (s && s->automaticDraw && s->depth > best) best = s->depth;
    return best;
}

float ParticleSystem_NextDepthBelow(float depth) {
    float best = kNoParticleDepth;
    const float limit = Floor(depth);
    for (const auto& s : g_ParticleSystems)
        if (s && s->automaticDraw && s->depth <= limit && s->depth > best) best = s->depth;
    return best;
}

void ParticleSystem_DrawAtDepth(float depth) {
    for (size_t i = 0; i < g_ParticleSystems.size(); ++i) {
        const ParticleSystem* s = g_ParticleSystems[i].get();
        if (s && s->automaticDraw && InGroup(s->depth, depth)) ParticleSystem_Draw(int32_t(i));
    }
}

void ParticleSystem_DrawAll() {
    for (float depth = ParticleSystem_MaxDepth(); depth > kNoParticleDepth;
         depth = ParticleSystem_NextDepthBelow(depth))
        ParticleSystem_DrawAtDepth(depth);
}

void ParticleSystem_JoinRoomDrawing() {
    static const RoomParticleDrawer drawer = {ParticleSystem_MaxDepth, ParticleSystem_NextDepthBelow,
                                              ParticleSystem_DrawAtDepth};
    Room_SetParticleDrawer(&drawer);
}
