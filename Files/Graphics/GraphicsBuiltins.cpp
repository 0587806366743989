// The display, screen-saving, texture, corner-id and vector-sprite
// anti-aliasing builtins of the graphics group, and the array result the
// uvs builtins and other builtin files share.
#include "Files/Graphics/GraphicsBuiltins.h"

#include <cmath>

#include "Files/Code/ScriptError.h"
#include "Files/Graphics/BuiltinArgs.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/ImageFiles.h"
#include "Files/Graphics_API/DisplayModes.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Object/Instance.h"
#include "Files/Run/MainWindow.h"
#include "Files/Run/RunState.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Sprite/WholeFrame.h"
#include "Host/Window/Window.h"
#include "Platform/MemoryManager.h"

// The switch and the level are independent: setting a level does not turn anti-aliasing on, and
// turning it off keeps the level.
bool g_SwfAAEnabled = false;
float g_SwfAALevel = 1.0f;

namespace {

using namespace builtinargs;

// Null until Texture_SetBackgroundLookup and Texture_SetFontLookup install them. LookUp treats a
// null lookup like a missing resource, so an early call reports an error and does not jump through
// null.
ResourceTextureLookup s_backgroundTexture = nullptr;
ResourceTextureLookup s_fontTexture = nullptr;

// ---- display ----

DRAW_BUILTIN(F_DisplayGetWidth) {
    // ARGS gives the body its argument reader `a`; SpriteTexture and F_SpriteGetUvs build the same
    // reader by hand.
    ARGS;
    RValue_InitReal(&result, GetDisplayWidth());
}
DRAW_BUILTIN(F_DisplayGetHeight) {
    ARGS;
    RValue_InitReal(&result, GetDisplayHeight());
}
DRAW_BUILTIN(F_DisplayGetColourDepth) {
    ARGS;
    RValue_InitReal(&result, GetDisplayColourDepth());
}
DRAW_BUILTIN(F_DisplayGetFrequency) {
    ARGS;
    RValue_InitReal(&result, GetDisplayFrequency());
}
DRAW_BUILTIN(F_DisplayGetOrientation) {
    ARGS;
    // A constant: the orientation is not asked of the display.
    RValue_InitReal(&result, 0);
}
// A mode change answers whether the display took it; the device is reset
// whatever it answered.
void ChangeMode(RValue& result, int32_t w, int32_t h, int32_t frequency, int32_t bits) {
    // The mode must be changed before the reset, so that the device is rebuilt against the display
    // as it now stands. The parameters run width, height, frequency, bits; all are plain integers,
    // so a swapped pair would still compile.
    RValue_InitReal(&result, SetDisplayMode(w, h, frequency, bits) ? 1 : 0);
    GR_ResetDisplay();
}
DRAW_BUILTIN(F_DisplaySetSize) {
    ARGS;
    // Whatever the script does not name is filled in from the current mode. On a 60 Hz, 32-bit
    // display, display_set_size(1280, 720) asks for 1280, 720, 60, 32.
    ChangeMode(result, a.I(0), a.I(1), GetDisplayFrequency(), GetDisplayColourDepth());
}
DRAW_BUILTIN(F_DisplaySetColourDepth) {
    ARGS;
    ChangeMode(result, GetDisplayWidth(), GetDisplayHeight(), GetDisplayFrequency(), a.I(0));
}
DRAW_BUILTIN(F_DisplaySetFrequency) {
    ARGS;
    ChangeMode(result, GetDisplayWidth(), GetDisplayHeight(), a.I(0), GetDisplayColourDepth());
}
DRAW_BUILTIN(F_DisplaySetAll) {
    ARGS;
    ChangeMode(result, a.I(0), a.I(1), a.I(2), a.I(3));
}
DRAW_BUILTIN(F_DisplayTestAll) {
    ARGS;
    // Takes its arguments in the order of display_set_all but only asks: the mode stays and the
    // device is not reset.
    RValue_InitReal(&result, TestDisplayMode(a.I(0), a.I(1), a.I(2), a.I(3)) ? 1 : 0);
}
DRAW_BUILTIN(F_DisplayReset) {
    ARGS;
    // Only the low byte of the level is passed on: 4 stays 4, 260 also becomes 4, and -1 becomes
    // 255.
    SetMultisampleLevel(a.I(0) & 0xFF);
    SetVSync(a.B(1));
    // Only schedules the change, so the device is not reset in the middle of the script's drawing.
    // ChangeMode, by contrast, resets it before returning.
    g_DisplayChangeCountdown = 1;
}
DRAW_BUILTIN(F_DisplayMouseGetX) {
    ARGS;
    int32_t x = 0, y = 0;
    Window_GetScreenMouse(&x, &y);
    RValue_InitReal(&result, x);
}
DRAW_BUILTIN(F_DisplayMouseGetY) {
    ARGS;
    int32_t x = 0, y = 0;
    Window_GetScreenMouse(&x, &y);
    RValue_InitReal(&result, y);
}
DRAW_BUILTIN(F_DisplayMouseSet) {
    ARGS;
    // The pointer is shared with the rest of the desktop, so it is left alone while the window is
    // not active.
    if (g_WindowActive) Window_SetScreenMouse(a.I(0), a.I(1));
}
DRAW_BUILTIN(F_DrawEnableDrawEvent) {
    ARGS;
    g_DrawEnabled = a.B(0);
}
DRAW_BUILTIN(F_DisplayGetVertexBufferMethod) {
    ARGS;
    RValue_InitReal(&result, g_VertexBufferMethod);
}
DRAW_BUILTIN(F_DisplaySetVertexBufferMethod) {
    ARGS;
    // Vertices already queued were batched under the old method, so they are drawn before it can
    // change. The flush happens even when the new value is then refused.
    FlushBatch();
    int32_t method = a.I(0);
    // Only 0, 1 and 2 are taken. Another value leaves the method as it was, and the script gets 0
    // either way, so it has to read the method back to know.
    if (method >= 0 && method <= 2) g_VertexBufferMethod = method;
    RValue_InitReal(&result, 0);
}
DRAW_BUILTIN(F_DisplayGetAlternateSync) {
    ARGS;
    RValue_InitReal(&result, g_AlternateSync ? 1 : 0);
}
DRAW_BUILTIN(F_DisplaySetAlternateSync) {
    ARGS;
    g_AlternateSync = a.B(0);
    // Like display_reset, this leaves the device to be reset later; the flag itself changes at
    // once.
    g_DisplayChangeCountdown = 1;
    RValue_InitReal(&result, 0);
}

// ---- screen images ----

DRAW_BUILTIN(F_ScreenSave) {
    ARGS;
    int32_t w = 0, h = 0;
    // The full save is the partial save over the whole client area: the rectangle runs from (0, 0)
    // with the client width and height.
    Window_GetClientSize(&w, &h);
    ScreenSave(a.S(0), 0, 0, w, h);
}
DRAW_BUILTIN(F_ScreenSavePart) {
    ARGS;
    ScreenSave(a.S(0), a.I(1), a.I(2), a.I(3), a.I(4));
}

// ---- textures ----

// A negative frame means the calling instance's current one.
int32_t FrameOf(CInstance* self, int32_t frame) {
    // Without an instance there is no current frame to use, so a negative number is passed on
    // unchanged.
    if (frame < 0 && self) return Sprite_WholeFrame(self->i_imageindex);
    return frame;
}

// A texture value may be a small id or the address of a page entry, so it travels as a pointer,
// which holds both. TextureId and Texture_ResolveValue are where the two are told apart.
void PointerResult(RValue& result, int64_t value) { RValue_InitPtr(&result, reinterpret_cast<void*>(intptr_t(value))); }

void SpriteTexture(RValue& result, CInstance* self, int argc, RValue* args) {
    Args a{argc, args};
    // The existence test comes first, so Sprite_Data is asked only about an index that names a
    // sprite; the null test below covers both failures.
    CSprite* sprite = Sprite_Exists(a.I(0)) ? Sprite_Data(a.I(0)) : nullptr;
    if (!sprite) return ReportScriptError("Trying to get texture from non-existing sprite.", false);
    if (sprite->m_Kind == SPRITE_VECTOR) {
        // The result is set before the error is reported, so a script that carries on holds -1,
        // which Uvs treats as no texture.
        RValue_InitReal(&result, -1);
        return ReportScriptError("sprite_get_texture: not supported for vector sprites", false);
    }
    if (sprite->m_Kind == SPRITE_SKELETON) {
        RValue_InitReal(&result, -1);
        return ReportScriptError("sprite_get_texture: not supported for skeleton based sprites", false);
    }
    PointerResult(result, sprite->GetTexture(FrameOf(self, a.I(1))));
}
void F_SpriteGetTexture(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    SpriteTexture(result, self, argc, args);
}

// The uvs of a texture value: a whole texture for an id, else the entry's
// rectangle on its page. Entries are resolved through the register, never
// taken on trust.
void Uvs(RValue& result, int64_t value, bool sprite) {
    // A plain texture id leaves e null and so ends in the fallback below, which spans the whole
    // texture. The value -1, an unresolved value and an entry whose texture no longer exists end
    // there too.
    int32_t id = -1;
    TexturePageEntry* e = nullptr;
    TexturePage* page = nullptr;
    if (value != -1 && Texture_ResolveValue(value, id, e) && e && Texture_Exists(e->texture))
        page = Texture_Get(e->texture);
    if (!page) {
        // The sprite form has eight numbers: the rectangle, the two offsets, then the two size
        // ratios. The fallback keeps that length, with offsets 0 and ratios 1, so scripts can
        // index it without a test.
        if (sprite) ReturnRealArray(result, {0, 0, 1, 1, 0, 0, 1, 1});
        else ReturnRealArray(result, {0, 0, 1, 1});
        return;
    }
    // The page size is held as double so that the divisions below are not integer ones. An entry
    // at x = 64 with targetW 32 on a page 256 wide gives u0 = 0.25 and u1 = 0.375.
    double pw = TexturePage_Width(page), ph = TexturePage_Height(page);
    double u0 = e->x / pw, v0 = e->y / ph, u1 = (e->x + e->targetW) / pw, v1 = (e->y + e->targetH) / ph;
    if (!sprite) return ReturnRealArray(result, {u0, v0, u1, v1});
    // The last two numbers tell how much of the full sprite the stored part covers: w 48 of boundW
    // 64 gives 0.75. A zero bound answers 1.0, which avoids dividing by it.
    ReturnRealArray(result, {u0, v0, u1, v1, double(e->xOffset), double(e->yOffset),
                             e->boundW ? double(e->w) / e->boundW : 1.0, e->boundH ? double(e->h) / e->boundH : 1.0});
}
void F_SpriteGetUvs(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Args a{argc, args};
    CSprite* sprite = Sprite_Exists(a.I(0)) ? Sprite_Data(a.I(0)) : nullptr;
    if (!sprite) return ReportScriptError("Trying to get texture from non-existing sprite.", false);
    // Tests for anything but a bitmap, so skeleton sprites are turned away here as well. Unlike
    // SpriteTexture, it leaves the result as it was.
    if (sprite->m_Kind != SPRITE_BITMAP)
        return ReportScriptError("sprite_get_uvs: not supported for vector sprites", false);
    Uvs(result, sprite->GetTexture(FrameOf(self, a.I(1))), true);
}

// Backgrounds and fonts answer through the lookups their tables install.
bool LookUp(ResourceTextureLookup lookup, const Args& a, int64_t& value, const char* missing) {
    // The null test has to come first. `value` may be used only when this answers true; on false
    // the error has already been reported, so the callers simply return.
    if (!lookup || !lookup(a.I(0), &value)) {
        ReportScriptError(missing, false);
        return false;
    }
    return true;
}
constexpr const char* kNoBackground = "Trying to get texture from non-existing background.";
constexpr const char* kNoFont = "trying to get texture from non-existing font";
DRAW_BUILTIN(F_BackgroundGetUvs) {
    ARGS;
    int64_t value = -1;
    if (LookUp(s_backgroundTexture, a, value, kNoBackground)) Uvs(result, value, false);
}
DRAW_BUILTIN(F_FontGetUvs) {
    ARGS;
    int64_t value = -1;
    if (LookUp(s_fontTexture, a, value, kNoFont)) Uvs(result, value, false);
}
DRAW_BUILTIN(F_BackgroundGetTexture) {
    ARGS;
    int64_t value = -1;
    if (LookUp(s_backgroundTexture, a, value, kNoBackground)) PointerResult(result, value);
}
DRAW_BUILTIN(F_FontGetTexture) {
    ARGS;
    int64_t value = -1;
    if (LookUp(s_fontTexture, a, value, kNoFont)) PointerResult(result, value);
}

// A texture argument names a texture id only when it is a small number: a
// page-entry address is none.
int32_t TextureId(const Args& a) {
    // The range is tested at full pointer width, before narrowing. Cut to 32 bits first, an
    // address such as 0x100000003 would turn into 3 and pass for a texture id.
    intptr_t v = a.P(0);
    return v >= 0 && v < g_TextureCount ? int32_t(v) : -1;
}
DRAW_BUILTIN(F_TextureExists) {
    ARGS;
    RValue_InitReal(&result, Texture_Exists(TextureId(a)) ? 1 : 0);
}
DRAW_BUILTIN(F_TextureGetWidth) {
    ARGS;
    RValue_InitReal(&result, Texture_GetWidth(TextureId(a)));
}
DRAW_BUILTIN(F_TextureGetHeight) {
    ARGS;
    RValue_InitReal(&result, Texture_GetHeight(TextureId(a)));
}
DRAW_BUILTIN(F_TexturePreload) {
    ARGS;
    Texture_Preload(TextureId(a));
}
DRAW_BUILTIN(F_TextureSetPriority) {
    ARGS;
    Texture_SetPriority(TextureId(a), a.I(1));
}
DRAW_BUILTIN(F_TextureSetInterpolation) {
    ARGS;
    GR_SetTextureInterpolation(a.B(0));
}
DRAW_BUILTIN(F_TextureSetInterpolationExt) {
    ARGS;
    GR_SetTextureInterpolationExt(a.I(0), a.B(1));
}
DRAW_BUILTIN(F_TextureSetBlending) {
    ARGS;
    GR_SetTextureBlending(a.B(0));
}
DRAW_BUILTIN(F_TextureSetRepeat) {
    ARGS;
    GR_SetTextureRepeat(a.B(0));
}
DRAW_BUILTIN(F_TextureSetRepeatExt) {
    ARGS;
    GR_SetTextureRepeatExt(a.I(0), a.B(1));
}

// ---- switches ----

DRAW_BUILTIN(F_ShaderEnableCornerId) {
    ARGS;
    // Stored as exactly 0 or 1 in a byte that DrawState.cpp defines.
    g_CornerIdEnabled = a.B(0) ? 1 : 0;
}
DRAW_BUILTIN(F_DrawEnableSwfAA) {
    ARGS;
    g_SwfAAEnabled = a.B(0);
}
DRAW_BUILTIN(F_DrawSetSwfAALevel) {
    ARGS;
    float level = a.F(0);
    // Clamped on the way in, so draw_get_swf_aa_level may answer something other than what was
    // set: 1.5 reads back as 1, and -0.2 as 0.
    g_SwfAALevel = level < 0.0f ? 0.0f : level > 1.0f ? 1.0f : level;
}
DRAW_BUILTIN(F_DrawGetSwfAALevel) {
    ARGS;
    RValue_InitReal(&result, g_SwfAALevel);
}

// Each table below belongs to one Register function at the end of the file, so the groups can be
// registered separately. A handler that is in no table cannot be called from a script.
constexpr Registration kDisplay[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_colordepth", F_DisplayGetColourDepth, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_set_size", F_DisplaySetSize, 2},
    {"display_set_colordepth", F_DisplaySetColourDepth, 1},
    {"display_set_frequency", F_DisplaySetFrequency, 1},
    {"display_set_all", F_DisplaySetAll, 4},
    {"display_test_all", F_DisplayTestAll, 4},
    {"display_reset", F_DisplayReset, 1},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
    {"display_get_windows_vertex_buffer_method", F_DisplayGetVertexBufferMethod, 0},
    {"display_get_windows_alternate_sync", F_DisplayGetAlternateSync, 0},
    {"display_set_windows_vertex_buffer_method", F_DisplaySetVertexBufferMethod, 1},
    {"display_set_windows_alternate_sync", F_DisplaySetAlternateSync, 1},
};

constexpr Registration kScreenSave[] = {
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
};

// The uvs and texture builtins of one resource kind share their lookup and error text, but sprites
// go through the sprite table and not through an installed lookup.
constexpr Registration kTextures[] = {
    {"sprite_get_uvs", F_SpriteGetUvs, 2},
    {"background_get_uvs", F_BackgroundGetUvs, 2},
    {"font_get_uvs", F_FontGetUvs, 2},
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"background_get_texture", F_BackgroundGetTexture, 1},
    {"font_get_texture", F_FontGetTexture, 1},
    {"texture_exists", F_TextureExists, 1},
    {"texture_set_interpolation", F_TextureSetInterpolation, 1},
    {"texture_set_interpolation_ext", F_TextureSetInterpolationExt, 2},
    {"texture_set_blending", F_TextureSetBlending, 1},
    {"texture_set_repeat", F_TextureSetRepeat, 1},
    {"texture_set_repeat_ext", F_TextureSetRepeatExt, 2},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
};

constexpr Registration kCornerId[] = {
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
};

constexpr Registration kSwfAA[] = {
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
};

}  // namespace

void ReturnRealArray(RValue& result, std::initializer_list<double> values) {
    // What the result held is released before it is overwritten, and the plain 0 gives
    // RValue_ArraySet a valid value to turn into an array. An empty list leaves that 0 as the
    // answer.
    RValue_Free(&result);
    RValue_InitReal(&result, 0);
    int32_t i = int32_t(values.size());
    // Filled from the last entry so the row is sized once.
    for (auto it = values.end(); it != values.begin();) {
        // The iterator and the index step down together before use: with four values, the first
        // store puts the fourth value at index 3 and the last puts the first at 0.
        RValue v;
        RValue_InitReal(&v, *--it);
        RValue_ArraySet(&result, &v, --i);
    }
}

// A later call replaces the earlier lookup, and passing null brings back the non-existing error
// for backgrounds.
void Texture_SetBackgroundLookup(ResourceTextureLookup lookup) { s_backgroundTexture = lookup; }
void Texture_SetFontLookup(ResourceTextureLookup lookup) { s_fontTexture = lookup; }

// These only add names to the builtin table and touch no device, so they do not depend on the
// renderer having started.
void RegisterDisplayFunctions() { AddAll(kDisplay); }
void RegisterScreenSaveFunctions() { AddAll(kScreenSave); }
void RegisterTextureFunctions() { AddAll(kTextures); }
void RegisterCornerIdFunctions() { AddAll(kCornerId); }
void RegisterSwfAAFunctions() { AddAll(kSwfAA); }
