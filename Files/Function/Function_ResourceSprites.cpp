// The sprite builtins of the resource family that work on the sprite table
// as it stands: queries, collision settings, deleting, saving a frame and
// prefetching textures. Missing sprites answer -1 to queries and leave the
// settings alone.
#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_ObjectSpriteBoxes.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/ImageFiles.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

#define SPRITE_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

int32_t IntArg(int argc, RValue* args, int i) { return i < argc ? QBGetInt32(args, i) : 0; }
CSprite* SpriteArg(int argc, RValue* args) {
    int32_t index = IntArg(argc, args, 0);
    return Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
}

template <typename F>
void Query(RValue& result, int argc, RValue* args, F field) {
    CSprite* s = SpriteArg(argc, args);
    RValue_InitReal(&result, s ? double(field(*s)) : -1.0);
}
#define SPRITE_QUERY(name, expr)                                            \
    SPRITE_BUILTIN(name) {                                                  \
        Query(result, argc, args, [](const CSprite& s) { return (expr); }); \
    }
SPRITE_QUERY(F_SpriteGetNumber, s.m_Kind == SPRITE_SKELETON ? SPRITE_SKELETON_FRAMES : s.m_FrameCount)
SPRITE_QUERY(F_SpriteGetWidth, s.m_Width)
SPRITE_QUERY(F_SpriteGetHeight, s.m_Height)
SPRITE_QUERY(F_SpriteGetXOffset, s.m_OriginX)
SPRITE_QUERY(F_SpriteGetYOffset, s.m_OriginY)
SPRITE_QUERY(F_SpriteGetTransparent, s.m_Transparent ? 1 : 0)
SPRITE_QUERY(F_SpriteGetSmooth, s.m_Smooth ? 1 : 0)
SPRITE_QUERY(F_SpriteGetPreload, s.m_Preload ? 1 : 0)
SPRITE_QUERY(F_SpriteGetPrecise, s.m_Precise ? 1 : 0)
SPRITE_QUERY(F_SpriteGetBBoxMode, s.m_BBoxMode)
SPRITE_QUERY(F_SpriteGetBBoxLeft, s.m_BBox.left)
SPRITE_QUERY(F_SpriteGetBBoxRight, s.m_BBox.right)
SPRITE_QUERY(F_SpriteGetBBoxTop, s.m_BBox.top)
SPRITE_QUERY(F_SpriteGetBBoxBottom, s.m_BBox.bottom)

SPRITE_BUILTIN(F_SpriteExists) { RValue_InitReal(&result, SpriteArg(argc, args) ? 1 : 0); }
SPRITE_BUILTIN(F_SpriteGetName) {
    CSprite* s = SpriteArg(argc, args);
    RValue_InitString(&result, s && s->m_Name ? s->m_Name : "<undefined>");
}

SPRITE_BUILTIN(F_SpriteSetOffset) {
    (void)result;
    CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    s->m_OriginX = IntArg(argc, args, 1);
    s->m_OriginY = IntArg(argc, args, 2);
    Sprite_MarkInstancesBBoxDirty(IntArg(argc, args, 0));
}
SPRITE_BUILTIN(F_SpriteSetBBoxMode) {
    (void)result;
    CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    s->SetBBoxMode(IntArg(argc, args, 1));
    Sprite_MarkInstancesBBoxDirty(IntArg(argc, args, 0));
}
SPRITE_BUILTIN(F_SpriteSetBBox) {
    (void)result;
    CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    s->SetBBox(IntArg(argc, args, 1), IntArg(argc, args, 2), IntArg(argc, args, 3), IntArg(argc, args, 4));
    Sprite_MarkInstancesBBoxDirty(IntArg(argc, args, 0));
}
SPRITE_BUILTIN(F_SpriteSetPrecise) {
    (void)result;
    CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    bool precise = IntArg(argc, args, 1) > 0;
    if (precise && s->m_Kind != SPRITE_BITMAP && s->m_MaskCount == 0)
        return ReportScriptError(
            "sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated", false);
    s->SetPrecise(precise);
    Sprite_MarkInstancesBBoxDirty(IntArg(argc, args, 0));
}
SPRITE_BUILTIN(F_SpriteCollisionMask) {
    (void)result;
    CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    if (s->m_Kind != SPRITE_BITMAP) return ReportScriptError("sprite_collision_mask: not supported for vector sprites", false);
    s->m_Precise = true;
    SpriteRect rect{IntArg(argc, args, 3), IntArg(argc, args, 4), IntArg(argc, args, 5), IntArg(argc, args, 6)};
    s->SetCollisionMask(IntArg(argc, args, 1) > 0, IntArg(argc, args, 2), rect, IntArg(argc, args, 7),
                        uint32_t(IntArg(argc, args, 8)));
}
SPRITE_BUILTIN(F_SpriteDelete) {
    int32_t index = IntArg(argc, args, 0);
    RValue_InitReal(&result, Sprite_Exists(index) ? (Sprite_Delete(index) ? 1 : 0) : -1);
}
SPRITE_BUILTIN(F_SpriteSave) {
    (void)result;
    CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    if (s->m_Kind != SPRITE_BITMAP) return ReportScriptError("sprite_save: not supported for vector sprites", false);
    const uint32_t* pixels = s->FramePixels(IntArg(argc, args, 1));
    const char* name = argc > 2 ? QBGetString(args, 2) : nullptr;
    if (!pixels) {
        g_OutputConsole.Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    WritePNGFile(name, pixels, s->m_Width, s->m_Height);
}

// A texture value of a frame: a page entry's texture or a texture id.
void Prefetch(int64_t value) {
    int32_t id = -1;
    TexturePageEntry* entry = nullptr;
    if (value == -1 || !Texture_ResolveValue(value, id, entry)) return;
    if (entry) id = entry->texture;
    if (Texture_Exists(id)) PrefetchTexture(Texture_Get(id));
}
void PrefetchFrames(const CSprite& s) {
    for (int32_t f = 0; f < s.m_FrameCount; ++f) Prefetch(s.GetTexture(f));
}

SPRITE_BUILTIN(F_SpritePrefetch) {
    int32_t index = IntArg(argc, args, 0);
    RValue_InitReal(&result, 0);
    CSprite* s = SpriteArg(argc, args);
    if (!s) return g_OutputConsole.Output("sprite_prefetch: Sprite id %d not found\n", index);
    if (s->m_Kind != SPRITE_BITMAP) {
        g_OutputConsole.Output("sprite_prefetch: not supported for vector sprites (sprite id %d)\n", index);
        RValue_InitReal(&result, -1);
        return;
    }
    PrefetchFrames(*s);
}
SPRITE_BUILTIN(F_SpritePrefetchMulti) {
    RValue_InitReal(&result, -1);
    if (argc < 1 || args[0].Kind() != VALUE_ARRAY || !args[0].val.arr)
        return g_OutputConsole.Output("sprite_prefetch_multi: parameter should be array of sprite indices\n");
    const RefArray* a = args[0].val.arr;
    if (a->rowCount != 1 || !a->rows)
        return g_OutputConsole.Output("sprite_prefetch_multi: array parameter invalid\n");
    const ArrayRow& row = a->rows[0];
    for (int32_t i = 0; i < row.length; ++i) {
        if (row.items[i].Kind() != VALUE_REAL) {
            g_OutputConsole.Output("sprite_prefetch_multi: array entry %d has wrong type\n", i);
            continue;
        }
        int32_t index = QBGetInt32(row.items, i);
        if (!Sprite_Exists(index)) {
            g_OutputConsole.Output("sprite_prefetch_multi: Sprite id %d not found\n", index);
            continue;
        }
        const CSprite& s = *Sprite_Data(index);
        if (s.m_Kind != SPRITE_BITMAP)
            return g_OutputConsole.Output("sprite_prefetch_multi: not supported for vector sprites (sprite id %d)\n",
                                          index);
        PrefetchFrames(s);
    }
    RValue_InitReal(&result, 0);
}
// The texture cache is the device's: nothing to size.
SPRITE_BUILTIN(F_AnswerZero) {
    (void)argc;
    (void)args;
    RValue_InitReal(&result, 0);
}

struct Registration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};
// The builtins that make, replace, merge, grab and copy sprites, and the
// background builtins, take their places among these when the runtime
// sprite and background operations land.
constexpr Registration kSprites[] = {
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_name", F_SpriteGetName, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_get_number", F_SpriteGetNumber, 1},
    {"sprite_get_width", F_SpriteGetWidth, 1},
    {"sprite_get_height", F_SpriteGetHeight, 1},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1},
    {"sprite_get_transparent", F_SpriteGetTransparent, 1},
    {"sprite_get_smooth", F_SpriteGetSmooth, 1},
    {"sprite_get_preload", F_SpriteGetPreload, 1},
    {"sprite_get_precise", F_SpriteGetPrecise, 1},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1},
    {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1},
    {"sprite_get_bbox_right", F_SpriteGetBBoxRight, 1},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, 1},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBBox, 5},
    {"sprite_set_precise", F_SpriteSetPrecise, 2},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_save", F_SpriteSave, 3},
    {"sprite_prefetch", F_SpritePrefetch, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1},
    {"sprite_set_cache_size", F_AnswerZero, 2},
    {"sprite_set_cache_size_ext", F_AnswerZero, 3},
    {"font_set_cache_size", F_AnswerZero, 2},
    {"sprite_get_tpe", F_AnswerZero, 2},
};

}  // namespace

void RegisterSpriteResourceFunctions() {
    for (const Registration& r : kSprites) Function_Add(r.name, r.handler, r.argumentCount, false);
}
