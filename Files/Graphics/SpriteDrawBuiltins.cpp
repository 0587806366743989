// The script fronts of sprite and background drawing: they check the
// resource, fill in what the short forms leave out (white, the draw alpha,
// the room as the tiling region) and hand over to the sprite's and the
// background's own drawers.
#include "Files/Graphics/SpriteDrawBuiltins.h"

#include <cmath>

#include "Files/Background/BackgroundTable.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics/BuiltinArgs.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Object/Instance.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Room/RoomTable.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Sprite/WholeFrame.h"

namespace {

using namespace builtinargs;

constexpr int32_t kWhite = 0xFFFFFF;

float Alpha() { return Draw_GetAlpha(); }
// Width and height read as 0 while no room is current, so the tiled forms can ask for them without
// testing for a room.
float RoomWidth() { return g_CurrentRoom ? float(g_CurrentRoom->width) : 0.0f; }
float RoomHeight() { return g_CurrentRoom ? float(g_CurrentRoom->height) : 0.0f; }


// Reports a missing sprite itself and returns null, so callers only have to skip the drawing.
const CSprite* SpriteOrReport(int32_t index) {
    const CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
    if (sprite == nullptr) ReportScriptError("Trying to draw non-existing sprite.", false);
    return sprite;
}

// The sprite of argument 0 with the frame of argument 1, where a negative
// frame means the calling instance's current one.
struct FrameCall {
    // Null when the sprite does not exist; the error has been reported by then, but each caller
    // must test it before drawing.
    const CSprite* sprite;
    int32_t frame;
};
FrameCall SpriteFrame(CInstance* self, const Args& a) {
    int32_t frame = a.I(1);
    // Without a calling instance a negative frame is passed on as it is.
    if (frame < 0 && self != nullptr) frame = Sprite_WholeFrame(self->i_imageindex);
    return {SpriteOrReport(a.I(0)), frame};
}

// The part, general and corner forms draw cut rectangles of bitmap frames
// only; each names itself in its refusal.
bool RefusesKind(const CSprite& sprite, const char* vectorText, const char* skeletonText) {
    // True means the error has been reported and the caller must not draw. The texts come from the
    // caller so that the script sees the name of the function it used.
    if (sprite.m_Kind == SPRITE_VECTOR) {
        ReportScriptError(vectorText, false);
        return true;
    }
    if (sprite.m_Kind == SPRITE_SKELETON) {
        ReportScriptError(skeletonText, false);
        return true;
    }
    return false;
}

// self is marked as possibly unused because draw_sprite_pos has no need of it.
#define SPRITE_BUILTIN(name) void name(RValue& result, [[maybe_unused]] CInstance* self, CInstance*, int argc, RValue* args)

SPRITE_BUILTIN(F_DrawSelf) {
    ARGS;
    if (self == nullptr) return;
    const CSprite* sprite = SpriteOrReport(self->i_spriteindex);
    if (sprite == nullptr) return;
    // Set only for the length of the draw and cleared right after it. The returns above come
    // before this point, so they cannot leave it set.
    g_DrawingInstance = self;
    // The blend's top byte is masked off, leaving a 24-bit colour; opacity travels separately as
    // the image alpha.
    sprite->DrawExt(Sprite_WholeFrame(self->i_imageindex), self->i_x, self->i_y, self->i_imagescalex, self->i_imagescaley,
                    self->i_imageangle, int32_t(self->i_imageblend & 0xFFFFFF), self->i_imagealpha);
    g_DrawingInstance = nullptr;
}
SPRITE_BUILTIN(F_DrawSprite) {
    ARGS;
    FrameCall c = SpriteFrame(self, a);
    // The plain form passes no colour or alpha; DrawSimple is given only the frame and the
    // position.
    if (c.sprite) c.sprite->DrawSimple(c.frame, a.F(2), a.F(3));
}
SPRITE_BUILTIN(F_DrawSpriteExt) {
    ARGS;
    FrameCall c = SpriteFrame(self, a);
    // The same order as in draw_self: position, the two scales, angle, colour and alpha.
    if (c.sprite) c.sprite->DrawExt(c.frame, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.I(7), a.F(8));
}
SPRITE_BUILTIN(F_DrawSpritePos) {
    ARGS;
    // The corner form passes its frame through as given.
    const CSprite* sprite = SpriteOrReport(a.I(0));
    // The null test must come first, since RefusesKind takes the sprite by reference.
    if (sprite == nullptr ||
        RefusesKind(*sprite, "draw_sprite_pos: not supported for vector sprites",
                    "draw_sprite_pos: not supported for skeleton based sprites"))
        return;
    // Arguments 2 to 9 are the four corners as x and y pairs and argument 10 is the alpha; this
    // form has no colour argument, so white is used.
    sprite->DrawPos(a.I(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), kWhite, a.F(10));
}
SPRITE_BUILTIN(F_DrawSpriteStretched) {
    ARGS;
    FrameCall c = SpriteFrame(self, a);
    // White and the current draw alpha stand in for the colour and alpha that the _ext form reads
    // from arguments 6 and 7.
    if (c.sprite) c.sprite->DrawStretched(c.frame, a.F(2), a.F(3), a.F(4), a.F(5), kWhite, Alpha());
}
SPRITE_BUILTIN(F_DrawSpriteStretchedExt) {
    ARGS;
    FrameCall c = SpriteFrame(self, a);
    if (c.sprite) c.sprite->DrawStretched(c.frame, a.F(2), a.F(3), a.F(4), a.F(5), a.I(6), a.F(7));
}
SPRITE_BUILTIN(F_DrawSpritePart) {
    ARGS;
    FrameCall c = SpriteFrame(self, a);
    // The frame and sprite are looked up first, so a missing sprite is reported as such and not as
    // a wrong kind. The 1, 1 below is the scale, which the _ext form takes from the script.
    if (c.sprite && !RefusesKind(*c.sprite, "draw_sprite_part: not supported for vector sprites",
                                 "draw_sprite_part: not supported for skeleton based sprites"))
        c.sprite->DrawPart(c.frame, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), 1, 1, kWhite, Alpha());
}
SPRITE_BUILTIN(F_DrawSpritePartExt) {
    ARGS;
    FrameCall c = SpriteFrame(self, a);
    if (c.sprite && !RefusesKind(*c.sprite, "draw_sprite_part_ext: not supported for vector sprites",
                                 "draw_sprite_part_ext: not supported for skeleton based sprites"))
        c.sprite->DrawPart(c.frame, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), a.I(10),
                           a.F(11));
}
// Takes four colours, arguments 11 to 14, where the other forms take one; a single alpha in
// argument 15 covers them all.
SPRITE_BUILTIN(F_DrawSpriteGeneral) {
    ARGS;
    FrameCall c = SpriteFrame(self, a);
    if (c.sprite && !RefusesKind(*c.sprite, "draw_sprite_general: not supported for vector sprites",
                                 "draw_sprite_general: not supported for skeleton based sprites"))
        c.sprite->DrawGeneral(c.frame, a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), a.F(10),
                              a.I(11), a.I(12), a.I(13), a.I(14), a.F(15));
}
SPRITE_BUILTIN(F_DrawSpriteTiled) {
    ARGS;
    FrameCall c = SpriteFrame(self, a);
    // Tiling covers the room from 0, 0 to its width and height; arguments 2 and 3 only shift the
    // pattern. The scale is fixed at 1 in both directions.
    if (c.sprite)
        c.sprite->DrawTiled(c.frame, a.F(2), a.F(3), 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(), kWhite,
                            Alpha());
}
SPRITE_BUILTIN(F_DrawSpriteTiledExt) {
    ARGS;
    FrameCall c = SpriteFrame(self, a);
    // Scale, colour and alpha come from the script here, but the region is still the whole room.
    if (c.sprite)
        c.sprite->DrawTiled(c.frame, a.F(2), a.F(3), a.F(4), a.F(5), true, true, 0, 0, RoomWidth(), RoomHeight(),
                            a.I(6), a.F(7));
}

// The background counterpart of SpriteOrReport: one error for a missing background, and null so
// that the caller draws nothing.
const CBackground* BackgroundOrReport(int32_t index) {
    const CBackground* background = Background_Data(index);
    if (background == nullptr) ReportScriptError("Trying to draw non-existing background.", false);
    return background;
}

DRAW_BUILTIN(F_DrawBackground) {
    ARGS;
    // Backgrounds have no frame argument, so every later argument sits one place lower than in the
    // sprite form: x is argument 1, not 2.
    if (const CBackground* b = BackgroundOrReport(a.I(0))) b->Draw(a.F(1), a.F(2));
}
DRAW_BUILTIN(F_DrawBackgroundExt) {
    ARGS;
    if (const CBackground* b = BackgroundOrReport(a.I(0)))
        b->DrawExt(a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.I(6), a.F(7));
}
DRAW_BUILTIN(F_DrawBackgroundStretched) {
    ARGS;
    // As with sprites, the short form draws in white with the current draw alpha.
    if (const CBackground* b = BackgroundOrReport(a.I(0)))
        b->DrawStretched(a.F(1), a.F(2), a.F(3), a.F(4), kWhite, Alpha());
}
DRAW_BUILTIN(F_DrawBackgroundStretchedExt) {
    ARGS;
    if (const CBackground* b = BackgroundOrReport(a.I(0)))
        b->DrawStretched(a.F(1), a.F(2), a.F(3), a.F(4), a.I(5), a.F(6));
}
DRAW_BUILTIN(F_DrawBackgroundPart) {
    ARGS;
    // Backgrounds need no check of their kind, unlike the sprite part forms. The scale is again
    // fixed at 1.
    if (const CBackground* b = BackgroundOrReport(a.I(0)))
        b->DrawPart(a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), 1, 1, kWhite, Alpha());
}
DRAW_BUILTIN(F_DrawBackgroundPartExt) {
    ARGS;
    if (const CBackground* b = BackgroundOrReport(a.I(0)))
        b->DrawPart(a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.I(9), a.F(10));
}
DRAW_BUILTIN(F_DrawBackgroundGeneral) {
    ARGS;
    // The colours are arguments 10 to 13 and the alpha is argument 14, one place below the sprite
    // form.
    if (const CBackground* b = BackgroundOrReport(a.I(0)))
        b->DrawGeneral(a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), a.I(10), a.I(11),
                       a.I(12), a.I(13), a.F(14));
}
DRAW_BUILTIN(F_DrawBackgroundTiled) {
    ARGS;
    // Fills the same room region as the sprite version, at scale 1.
    if (const CBackground* b = BackgroundOrReport(a.I(0)))
        b->DrawTiled(a.F(1), a.F(2), 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(), kWhite, Alpha());
}
DRAW_BUILTIN(F_DrawBackgroundTiledExt) {
    ARGS;
    if (const CBackground* b = BackgroundOrReport(a.I(0)))
        b->DrawTiled(a.F(1), a.F(2), a.F(3), a.F(4), true, true, 0, 0, RoomWidth(), RoomHeight(), a.I(5), a.F(6));
}

// Each count must be one more than the highest argument its handler reads: draw_sprite_general
// reads up to argument 15 and is registered with 16. A handler that starts reading another
// argument needs its count raised here too.
constexpr Registration kSpriteDrawing[] = {
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
    {"draw_background", F_DrawBackground, 3},
    {"draw_background_ext", F_DrawBackgroundExt, 8},
    {"draw_background_stretched", F_DrawBackgroundStretched, 5},
    {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7},
    {"draw_background_part", F_DrawBackgroundPart, 7},
    {"draw_background_part_ext", F_DrawBackgroundPartExt, 11},
    {"draw_background_general", F_DrawBackgroundGeneral, 15},
    {"draw_background_tiled", F_DrawBackgroundTiled, 3},
    {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7},
};

}  // namespace

void RegisterSpriteDrawFunctions() { AddAll(kSpriteDrawing); }
