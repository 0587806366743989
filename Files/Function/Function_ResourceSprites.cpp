// The sprite builtins of the resource family: queries, collision settings,
// making sprites from files, the screen and surfaces, copying, merging,
// deleting, saving a frame and prefetching textures. Missing sprites answer -1 to queries and leave the
// settings alone.
#include <climits>
#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_ObjectSpriteBoxes.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/ImageFiles.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

// Lets game code read, change, create, save and prefetch sprites by their table index. A handler
// turns argument 0 into a CSprite pointer where the builtin works on an existing sprite, tests it
// for null, and then acts on the sprite or hands the index to the sprite table. Captures from the
// window and from surfaces share one path, in which a rectangle becomes a bitmap and the bitmap
// becomes a new sprite or a further frame. Handlers reach the script side through the registration
// table at the end, which has to be walked once before game code can call them.
#define SPRITE_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// A missing argument reads as 0, not as an error. Handlers can therefore ask for optional trailing
// arguments, but a call without any arguments addresses sprite 0.
int32_t IntArg(int argc, RValue* args, int i) { return i < argc ? QBGetInt32(args, i) : 0; }
// Null stands for an argument that was not given, so a caller can tell it from an empty text.
const char* TextArg(int argc, RValue* args, int i) { return i < argc ? QBGetString(args, i) : nullptr; }
// Existence is tested before the table is read, so a bad index becomes null here and the callers
// need only one test.
CSprite* SpriteArg(int argc, RValue* args) {
    int32_t index = IntArg(argc, args, 0);
    return Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
}

// The field reader runs only for a sprite that exists. Its value is widened to double, so int and
// bool fields share this one body. An answer of -1 does not prove that the sprite is missing:
// after sprite_set_offset with x = -1, the x offset query also answers -1.
template <typename F>
void Query(RValue& result, int argc, RValue* args, F field) {
    CSprite* s = SpriteArg(argc, args);
    RValue_InitReal(&result, s ? double(field(*s)) : -1.0);
}
// Generates a complete handler from one expression, which can use only the name s for the sprite.
// The expression must not hold a comma outside parentheses, because the preprocessor would take it
// as a further macro argument.
#define SPRITE_QUERY(name, expr)                                            \
    SPRITE_BUILTIN(name) {                                                  \
        Query(result, argc, args, [](const CSprite& s) { return (expr); }); \
    }
// A skeleton sprite answers with a fixed constant, whatever its m_FrameCount holds. The other
// kinds answer with their stored frame count.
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
    // The placeholder text covers both a missing sprite and a sprite whose name pointer is null,
    // so the result is a string in either case.
    RValue_InitString(&result, s && s->m_Name ? s->m_Name : "<undefined>");
}

SPRITE_BUILTIN(F_SpriteSetOffset) {
    (void)result;
    CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    s->m_OriginX = IntArg(argc, args, 1);
    s->m_OriginY = IntArg(argc, args, 2);
    // Marking comes after both origin fields are written, so a box worked out again later uses the
    // new origin. The index is read again because the marking goes by sprite index, not by
    // pointer.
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
// Switching precise collision on needs masks. A bitmap sprite passes whatever its mask count,
// while another kind passes only when it already has at least one mask. Switching it off is
// accepted for every kind. A refused call leaves the sprite and its instances as they were.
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
    // The precise flag goes on whatever mode is asked for, and before SetCollisionMask runs.
    // Arguments 3 to 6 fill the rectangle in the order of SpriteRect's fields.
    s->m_Precise = true;
    SpriteRect rect{IntArg(argc, args, 3), IntArg(argc, args, 4), IntArg(argc, args, 5), IntArg(argc, args, 6)};
    s->SetCollisionMask(IntArg(argc, args, 1) > 0, IntArg(argc, args, 2), rect, IntArg(argc, args, 7),
                        uint32_t(IntArg(argc, args, 8)));
}
SPRITE_BUILTIN(F_SpriteDelete) {
    int32_t index = IntArg(argc, args, 0);
    // Three answers are possible: -1 when no such sprite exists, 0 when the table would not delete
    // it, and 1 when it is gone.
    RValue_InitReal(&result, Sprite_Exists(index) ? (Sprite_Delete(index) ? 1 : 0) : -1);
}
SPRITE_BUILTIN(F_SpriteSave) {
    (void)result;
    CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    if (s->m_Kind != SPRITE_BITMAP) return ReportScriptError("sprite_save: not supported for vector sprites", false);
    // NewFrameCopy hands over a bitmap that this handler must free. The null test has to come
    // before the write, since a frame without bitmap data yields no copy.
    CBitmap32* frame = s->NewFrameCopy(IntArg(argc, args, 1));
    const char* name = argc > 2 ? QBGetString(args, 2) : nullptr;
    if (!frame) {
        g_OutputConsole.Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    frame->WritePNG(name);
    MEM_DELETE(frame);
}
// Every frame side by side on opaque black, one PNG.
SPRITE_BUILTIN(F_SpriteSaveStrip) {
    (void)result;
    CSprite* s = SpriteArg(argc, args);
    const char* name = TextArg(argc, args, 1);
    if (!s || !name) return;
    if (s->m_Kind != SPRITE_BITMAP) return ReportScriptError("sprite_save_strip: not supported for vector sprites", false);
    if (s->m_FrameCount <= 0) return;
    // The product is formed in 64 bits because width times frame count can exceed an int32_t. For
    // example, 70000 by 40000 gives 2,800,000,000, above the limit of 2,147,483,647. Such a strip
    // is requested with width 0 instead of a wrapped number, and the IsValid test then decides
    // whether copying starts.
    int64_t stripWidth = int64_t(s->m_Width) * s->m_FrameCount;
    CBitmap32 strip(stripWidth <= INT32_MAX ? int32_t(stripWidth) : 0, s->m_Height, 0);
    bool complete = strip.IsValid();
    // Rows are copied one at a time because a strip row is longer than a frame row. With three
    // frames 32 pixels wide the strip is 96 wide, so row 1 of frame 2 starts at pixel 1 * 96 + 2 *
    // 32 = 160 in the strip and at pixel 32 in the frame.
    for (int32_t f = 0; complete && f < s->m_FrameCount; ++f) {
        CBitmap32* frame = s->NewFrameCopy(f);
        // A missing frame clears the flag, which keeps the row loop from touching the null pointer
        // and ends the frame loop as well.
        complete = frame != nullptr;
        for (int32_t y = 0; complete && y < s->m_Height; ++y)
            std::memcpy(strip.GetData() + size_t(y) * size_t(stripWidth) + size_t(f) * size_t(s->m_Width),
                        frame->GetData() + size_t(y) * size_t(s->m_Width), size_t(s->m_Width) * sizeof(uint32_t));
        // Each copy is freed within its own turn, so no more than one frame copy is held at a
        // time.
        MEM_DELETE(frame);
    }
    // One missing frame gives up the whole strip, so no PNG with a gap is written.
    if (!complete) {
        g_OutputConsole.Output("sprite_save_strip() failed - Missing bitmap data\n");
        return;
    }
    strip.WritePNG(name);
}


// ---- sprites made and changed at run time ----

bool FlagArg(int argc, RValue* args, int i) { return IntArg(argc, args, i) > 0; }

// The argument count alone picks the layout. Six arguments are the short form, with the origin at
// 4 and 5. Eight or more are the long form, with the origin at 6 and 7. In the short form precise
// and preload are both false.
SPRITE_BUILTIN(F_SpriteAdd) {
    // (name, frames, transparent, smooth, origin), or the older list with
    // precise before transparent and preload before the origin.
    bool old = argc >= 8;
    bool precise = old && FlagArg(argc, args, 2), preload = old && FlagArg(argc, args, 5);
    bool transparent = FlagArg(argc, args, old ? 3 : 2), smooth = FlagArg(argc, args, old ? 4 : 3);
    int o = old ? 6 : 4;
    RValue_InitReal(&result, Sprite_Add(TextArg(argc, args, 0), IntArg(argc, args, 1), precise, transparent, smooth,
                                        preload, IntArg(argc, args, o), IntArg(argc, args, o + 1)));
}
SPRITE_BUILTIN(F_SpriteReplace) {
    RValue_InitReal(&result, -1);
    // Only the exact counts 7 and 9 are accepted, unlike sprite_add, which takes any count from 8
    // up as the long form. A wrong count or a missing sprite leaves the answer at -1, which
    // differs from the 0 of a replacement that was tried and failed.
    if ((argc != 7 && argc != 9) || !SpriteArg(argc, args)) return;
    int32_t index = IntArg(argc, args, 0);
    const char* name = TextArg(argc, args, 1);
    int32_t frames = IntArg(argc, args, 2);
    // The short form has no precise or preload argument and passes true for both, where sprite_add
    // passes false.
    bool ok = argc == 7 ? Sprite_Replace(index, name, frames, true, FlagArg(argc, args, 3), FlagArg(argc, args, 4),
                                         true, IntArg(argc, args, 5), IntArg(argc, args, 6))
                        : Sprite_Replace(index, name, frames, FlagArg(argc, args, 3), FlagArg(argc, args, 4),
                                         FlagArg(argc, args, 5), FlagArg(argc, args, 6), IntArg(argc, args, 7),
                                         IntArg(argc, args, 8));
    RValue_InitReal(&result, ok ? 1 : 0);
}

// Takes the place of a surface id when the window is read. Grab is told separately whether the
// window is meant, so this value alone does not select it.
constexpr int32_t kScreen = -1;
// A rectangle of the window (kScreen) or of a surface that exists, as an
// image; null when nothing could be read. A script's surface id never
// reaches the window, not even -1.
CBitmap32* Grab(int32_t surface, int argc, RValue* args, int at, bool removeBack, bool smooth, bool fromScreen) {
    if (!fromScreen && !Surface_Exists(surface)) return nullptr;
    if (fromScreen) surface = kScreen;
    // The four rectangle values start at position at, in the order x, y, width, height. The window
    // builtins and the surface builtins can then share this reader although the surface id shifts
    // their lists by one.
    const int32_t w = IntArg(argc, args, at + 2), h = IntArg(argc, args, at + 3);
    // A surface rectangle keeps its size in the frame, and no texture is
    // larger than the page limit: such a rectangle is not read. (The
    // window's is cut to the window.)
    const int32_t m = MaxTextureSize();
    // The limit itself is allowed: with a maximum of 4096, a width of 4096 passes and 4097 is
    // refused. A width or height below 1 does not count as too large and goes on to
    // Sprite_GrabImage.
    if (!fromScreen && (w > m || h > m) && w >= 1 && h >= 1) {
        g_OutputConsole.Output("Error creating sprite: image width or height exceeds maximum texture size of %d\n", m);
        return nullptr;
    }
    return Sprite_GrabImage(surface, IntArg(argc, args, at), IntArg(argc, args, at + 1), w, h, removeBack, smooth);
}
// The new sprite's index, an empty sprite when nothing was grabbed.
int32_t NewSpriteFromGrab(CBitmap32* image, bool precise, bool transparent, bool smooth, bool preload,
                          int32_t originX, int32_t originY) {
    // A failed grab still yields an index, so the script gets a sprite it can add frames to or
    // delete. The flags and the origin are not applied in that case.
    if (image == nullptr) return Sprite_AddEmpty();
    int32_t index = Sprite_AddImage(image, precise, transparent, smooth, originX, originY);
    // Sprite_AddImage has no parameter for preload, so the flag is stored once the sprite is in
    // the table.
    Sprite_Data(index)->m_Preload = preload;
    return index;
}
SPRITE_BUILTIN(F_SpriteCreateFromScreen) {
    // (x, y, w, h, transparent, smooth, origin), or the older list with
    // precise and preload.
    bool old = argc >= 10;
    // Precise and preload are both true in the short form of 8 arguments. In the long form of 10
    // they come from positions 4 and 7, which moves transparent, smooth and the origin along.
    bool precise = !old || FlagArg(argc, args, 4), preload = !old || FlagArg(argc, args, 7);
    bool transparent = FlagArg(argc, args, old ? 5 : 4), smooth = FlagArg(argc, args, old ? 6 : 5);
    int o = old ? 8 : 6;
    CBitmap32* image = Grab(kScreen, argc, args, 0, transparent, smooth, true);
    RValue_InitReal(&result, NewSpriteFromGrab(image, precise, transparent, smooth, preload, IntArg(argc, args, o),
                                               IntArg(argc, args, o + 1)));
}
SPRITE_BUILTIN(F_SpriteCreateFromSurface) {
    bool old = argc >= 11;
    // With the short form of 9 arguments, precise is true but preload is false, unlike the screen
    // version, where both are true. The positions are those of the screen version plus one, as the
    // surface id comes first.
    bool precise = !old || FlagArg(argc, args, 5), preload = old && FlagArg(argc, args, 8);
    bool transparent = FlagArg(argc, args, old ? 6 : 5), smooth = FlagArg(argc, args, old ? 7 : 6);
    int o = old ? 9 : 7;
    RValue_InitReal(&result,
                    NewSpriteFromGrab(Grab(IntArg(argc, args, 0), argc, args, 1, transparent, smooth, false), precise,
                                      transparent, smooth, preload, IntArg(argc, args, o), IntArg(argc, args, o + 1)));
}
// The sprite kind is checked before anything is grabbed, so a refusal never leaves a bitmap
// behind. The two flags follow the four rectangle values: with at = 1 they are arguments 5 and 6,
// with at = 2 they are 6 and 7.
void AddFrameFrom(int32_t surface, bool fromScreen, int argc, RValue* args, int at, const char* refusal) {
    CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    if (s->m_Kind != SPRITE_BITMAP) return ReportScriptError(refusal, false);
    CBitmap32* image =
        Grab(surface, argc, args, at, FlagArg(argc, args, at + 4), FlagArg(argc, args, at + 5), fromScreen);
    // A grab that gave nothing leaves the frames unchanged and reports no script error.
    if (image) Sprite_AddImageFrame(IntArg(argc, args, 0), image);
}
SPRITE_BUILTIN(F_SpriteAddFromScreen) {
    (void)result;
    AddFrameFrom(kScreen, true, argc, args, 1, "sprite_add_from_screen: not supported with vector sprites");
}
SPRITE_BUILTIN(F_SpriteAddFromSurface) {
    (void)result;
    AddFrameFrom(IntArg(argc, args, 1), false, argc, args, 2,
                 "sprite_add_from_surface: not supported with vector sprites");
}
SPRITE_BUILTIN(F_SpriteDuplicate) {
    // The answer is set before the checks, so a missing sprite and both refused kinds leave it at
    // -1.
    RValue_InitReal(&result, -1);
    CSprite* s = SpriteArg(argc, args);
    if (!s) return;
    if (s->m_Kind == SPRITE_VECTOR)
        return ReportScriptError("sprite_duplicate: not supported for vector sprites", false);
    if (s->m_Kind == SPRITE_SKELETON)
        return ReportScriptError("sprite_duplicate: not supported for skeleton based sprites", false);
    RValue_InitReal(&result, Sprite_Duplicate(IntArg(argc, args, 0)));
}

// The checks sprite_assign and sprite_merge share, each with its own
// texts; the destination and source when both may be used.
struct PairTexts {
    const char* missing;
    const char* destVector;
    const char* srcVector;
    const char* destSkeleton;
    const char* srcSkeleton;
};
// Picks at most one refusal, in a fixed order: missing sprites first, then vector kinds, then
// skeleton kinds, with the destination before the source in each pair. A skeleton destination with
// a vector source is therefore reported as a vector source. Both output pointers are written on
// every call, but either may be null when the result is false.
bool UsablePair(int argc, RValue* args, const PairTexts& texts, CSprite** dest, CSprite** src) {
    int32_t d = IntArg(argc, args, 0), s = IntArg(argc, args, 1);
    *dest = Sprite_Exists(d) ? Sprite_Data(d) : nullptr;
    *src = Sprite_Exists(s) ? Sprite_Data(s) : nullptr;
    const char* refusal = nullptr;
    if (!*dest || !*src) refusal = texts.missing;
    else if ((*dest)->m_Kind == SPRITE_VECTOR) refusal = texts.destVector;
    else if ((*src)->m_Kind == SPRITE_VECTOR) refusal = texts.srcVector;
    else if ((*dest)->m_Kind == SPRITE_SKELETON) refusal = texts.destSkeleton;
    else if ((*src)->m_Kind == SPRITE_SKELETON) refusal = texts.srcSkeleton;
    if (refusal) ReportScriptError(refusal, false);
    return refusal == nullptr;
}
SPRITE_BUILTIN(F_SpriteAssign) {
    (void)result;
    static const PairTexts texts = {
        "Cannot assign to or from non-existing sprite",
        "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite",
        "sprite_assign: not supported for vector sprites - source sprite is a vector sprite",
        "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
        "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"};
    CSprite *dest, *src;
    // The assignment runs only after the pair has passed. A refused pair has already been
    // reported, and the short circuit keeps a second error from following it.
    if (UsablePair(argc, args, texts, &dest, &src) && !Sprite_Assign(IntArg(argc, args, 0), IntArg(argc, args, 1)))
        ReportScriptError("Error assigning a sprite.", false);
}
SPRITE_BUILTIN(F_SpriteMerge) {
    (void)result;
    static const PairTexts texts = {
        "Cannot merge to or from non-existing sprite",
        "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite",
        "sprite_merge: not supported for vector sprites - source sprite is a vector sprite",
        "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
        "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"};
    CSprite *dest, *src;
    // Merging works on the two sprites directly, so it needs the pointers that UsablePair filled
    // in. They may be used only when it returned true.
    if (UsablePair(argc, args, texts, &dest, &src)) dest->Merge(*src);
}
SPRITE_BUILTIN(F_SpriteSetAlphaFromSprite) {
    (void)result;
    int32_t d = IntArg(argc, args, 0), s = IntArg(argc, args, 1);
    // A missing sprite ends the call silently, while sprite_assign and sprite_merge report one.
    // The destination's kind is tested before the source's, so only the first unsuitable sprite is
    // reported.
    if (!Sprite_Exists(d) || !Sprite_Exists(s)) return;
    CSprite &dest = *Sprite_Data(d), &src = *Sprite_Data(s);
    if (dest.m_Kind != SPRITE_BITMAP)
        return ReportScriptError(
            "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite",
            false);
    if (src.m_Kind != SPRITE_BITMAP)
        return ReportScriptError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                                 "transparency from is a vector sprite",
                                 false);
    dest.SetAlphaFromSprite(src);
}

// Callers check the kind first and pass bitmap sprites only. A sprite without frames causes no
// work.
void PrefetchFrames(const CSprite& s) {
    for (int32_t f = 0; f < s.m_FrameCount; ++f) Resource_PrefetchTexture(s.GetTexture(f));
}

SPRITE_BUILTIN(F_SpritePrefetch) {
    int32_t index = IntArg(argc, args, 0);
    // A missing sprite writes a console line but keeps this 0, the same answer as success. Only a
    // sprite of another kind changes it to -1.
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
    // Stays the answer on each early return, and becomes 0 only when the loop reaches the end of
    // the array.
    RValue_InitReal(&result, -1);
    if (argc < 1 || args[0].Kind() != VALUE_ARRAY || !args[0].val.arr)
        return g_OutputConsole.Output("sprite_prefetch_multi: parameter should be array of sprite indices\n");
    const RefArray* a = args[0].val.arr;
    // Only an array with exactly one row is accepted, since the loop reads row 0 alone. A single
    // row of length 0 is valid and answers 0.
    if (a->rowCount != 1 || !a->rows)
        return g_OutputConsole.Output("sprite_prefetch_multi: array parameter invalid\n");
    const ArrayRow& row = a->rows[0];
    for (int32_t i = 0; i < row.length; ++i) {
        // A wrong type or an unknown index costs only that entry. With 3, a text and 5 in the
        // array, the text is logged as entry 1 and sprites 3 and 5 are still handled.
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
        // A sprite of another kind stops the whole call with -1, unlike the skipped entries above.
        // Textures of earlier entries have already been prefetched by then.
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

// One row of the table below: the script name, its handler and the argument count given to
// Function_Add. For handlers that accept two layouts the count is that of the short form.
struct Registration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};
// Two script names may share one handler, as sprite_name and sprite_get_name do. A handler that is
// not in this table is never registered by this code.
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
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_add_sprite", Resource_Unsupported, 1},
    {"sprite_replace_sprite", Resource_Unsupported, 2},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_save", F_SpriteSave, 3},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_prefetch", F_SpritePrefetch, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1},
    {"sprite_set_cache_size", F_AnswerZero, 2},
    {"sprite_set_cache_size_ext", F_AnswerZero, 3},
    {"font_set_cache_size", F_AnswerZero, 2},
    {"sprite_get_tpe", F_AnswerZero, 2},
};

}  // namespace

// Has the same signature as the other handlers, so a table can list it directly for a builtin that
// does no work. The script gets -1 and the console a line.
void Resource_Unsupported(RValue& result, CInstance*, CInstance*, int, RValue*) {
    g_OutputConsole.Output("unsupported function\n");
    RValue_InitReal(&result, -1);
}

// Accepts a texture value in any form that Texture_ResolveValue understands. When that yields a
// page entry, the entry's texture replaces the id, so what is prefetched is the whole texture the
// entry lies on. The value -1 and values that do not resolve are ignored silently, and the
// existence test must come before Texture_Get.
void Resource_PrefetchTexture(int64_t value) {
    int32_t id = -1;
    TexturePageEntry* entry = nullptr;
    if (value == -1 || !Texture_ResolveValue(value, id, entry)) return;
    if (entry) id = entry->texture;
    if (Texture_Exists(id)) PrefetchTexture(Texture_Get(id));
}

void RegisterSpriteResourceFunctions() {
    // The last argument is false for every sprite builtin, also for those that change sprites. The
    // rows have no field for it.
    for (const Registration& r : kSprites) Function_Add(r.name, r.handler, r.argumentCount, false);
}
