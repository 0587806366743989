/*
 * Draws sprite font glyphs by finding the frame's page entry and passing it to a texture quad
 * writer, in one colour or four. A missing sprite or entry draws nothing.
 */
#include "Files/Font/FontSpriteGlyphs.h"

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// The entry of a frame, the number wrapped into the sprite's frames.
TexturePageEntry* EntryOf(const CSprite* s, int32_t frame) {
    // The frame count test also keeps the remainder below from dividing by zero.
    if (!s || s->m_FrameCount <= 0) return nullptr;
    int32_t f = frame % s->m_FrameCount;
    // The remainder keeps the sign: with 4 frames, -1 becomes 3 and 9 becomes 1.
    if (f < 0) f += s->m_FrameCount;
    return s->FrameEntry(f);
}

}  // namespace

void FontSprite_DrawFrame(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                          int32_t colour, float alpha) {
    const CSprite* s = Sprite_Data(sprite);
    // A non-null entry implies a non-null sprite, so s can be read.
    if (TexturePageEntry* e = EntryOf(s, frame))
        Texture_DrawTPEExt(e, float(s->m_OriginX), float(s->m_OriginY), x, y, xscale, yscale, angle * kDegreesToRadians,
                           colour, alpha);
}

void FontSprite_DrawFrameGeneral(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                                 float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) {
    const CSprite* s = Sprite_Data(sprite);
    if (TexturePageEntry* e = EntryOf(s, frame))
        Texture_DrawTPEGeneral(e, 0, 0, float(s->m_Width), float(s->m_Height), x, y, xscale, yscale,
                               angle * kDegreesToRadians, c1, c2, c3, c4, alpha);
}
