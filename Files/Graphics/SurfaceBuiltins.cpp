// The surface builtins: making, sizing, targeting, drawing, reading,
// copying and saving surfaces. A surface that does not exist is reported
// once per call and nothing else happens.
#include "Files/Graphics/SurfaceBuiltins.h"

#include "Files/Code/ScriptError.h"
#include "Files/Graphics/BuiltinArgs.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/ImageFiles.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Room/RoomTable.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Platform/MemoryManager.h"

namespace {

using namespace builtinargs;

constexpr int32_t kWhite = 0xFFFFFF;
// The longest side F_SurfaceResize takes: 8192 passes, 8193 is refused.
constexpr int32_t kLargestSide = 8192;

// True means the error has been reported and the caller must stop. The draw builtins below ask
// this first because most of the Surface_Draw functions fail without a message.
bool Missing(int32_t id) {
    if (Surface_Exists(id)) return false;
    ReportScriptError("Trying to use non-existing surface.", false);
    return true;
}
float Alpha() { return Draw_GetAlpha(); }
// 0 when no room is current, which gives the tiled draws an empty area.
float RoomWidth() { return g_CurrentRoom ? float(g_CurrentRoom->width) : 0.0f; }
float RoomHeight() { return g_CurrentRoom ? float(g_CurrentRoom->height) : 0.0f; }

DRAW_BUILTIN(F_SurfaceCreate) {
    ARGS;
    // The -1 asks for a new record; the script gets its id.
    RValue_InitReal(&result, Surface_Create(a.I(0), a.I(1), -1));
}
DRAW_BUILTIN(F_SurfaceCreateExt) {
    ARGS;
    // Set before the error is reported, so the script sees -1, an id no surface has.
    RValue_InitReal(&result, -1);
    ReportScriptError("surface_create_ext() not supported", false);
}
DRAW_BUILTIN(F_SurfaceResize) {
    ARGS;
    int32_t id = a.I(0), w = a.I(1), h = a.I(2);
    // Comes before the application surface is told apart, so a size left for the room drawer has
    // passed the same limits.
    if (w < 0 || w > kLargestSide || h < 1 || h > kLargestSide)
        return ReportScriptError("Invalid surface dimensions", false);
    // The room drawer owns the application surface's size: it takes the
    // new one when it next draws.
    if (id == g_ApplicationSurface) {
        g_ApplicationSurfaceResizeWidth = w;
        g_ApplicationSurfaceResizeHeight = h;
        g_ApplicationSurfaceResizePending = true;
        // 1 here means the request was stored. Surface_GetWidth and Surface_GetHeight keep giving
        // the old size until the room drawer acts on it.
        RValue_InitReal(&result, 1);
        return;
    }
    if (!Surface_Exists(id)) return ReportScriptError("Surface does not exist", false);
    // The surface comes back empty under the same id, so the script has to draw its contents
    // again.
    RValue_InitReal(&result, Surface_Resize(id, w, h) ? 1 : 0);
}
DRAW_BUILTIN(F_SurfaceFree) {
    ARGS;
    // Without force, the application surface is left in place; an unknown id is passed over
    // without a message.
    Surface_Free(a.I(0), false);
}
DRAW_BUILTIN(F_SurfaceExists) {
    ARGS;
    RValue_InitReal(&result, Surface_Exists(a.I(0)) ? 1 : 0);
}
DRAW_BUILTIN(F_SurfaceGetWidth) {
    ARGS;
    // No error is reported for an unknown id: the script gets -1.
    RValue_InitReal(&result, Surface_GetWidth(a.I(0)));
}
DRAW_BUILTIN(F_SurfaceGetHeight) {
    ARGS;
    RValue_InitReal(&result, Surface_GetHeight(a.I(0)));
}
DRAW_BUILTIN(F_SurfaceGetTexture) {
    ARGS;
    // The pointer carries the texture's number, not an address, and must not be dereferenced:
    // texture 5 becomes pointer value 5, and a missing surface gives -1 cast the same way.
    RValue_InitPtr(&result, reinterpret_cast<void*>(intptr_t(Surface_GetTexture(a.I(0)))));
}
DRAW_BUILTIN(F_SurfaceSetTarget) {
    ARGS;
    // Each 1 returned here has pushed a level that needs its own surface_reset_target; a 0 has
    // pushed none.
    RValue_InitReal(&result, Surface_SetTarget(0, a.I(0)) ? 1 : 0);
}
DRAW_BUILTIN(F_SurfaceSetTargetExt) {
    ARGS;
    // The slot comes first, then the surface. Slot 0 does the same as F_SurfaceSetTarget,
    // including the push.
    RValue_InitReal(&result, Surface_SetTarget(a.I(0), a.I(1)) ? 1 : 0);
}
DRAW_BUILTIN(F_SurfaceResetTarget) {
    ARGS;
    RValue_InitReal(&result, Surface_ResetTarget() ? 1 : 0);
}

DRAW_BUILTIN(F_DrawSurface) {
    ARGS;
    if (!Missing(a.I(0))) Surface_Draw(a.I(0), a.F(1), a.F(2));
}
DRAW_BUILTIN(F_DrawSurfaceExt) {
    ARGS;
    if (!Missing(a.I(0))) Surface_DrawExt(a.I(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.I(6), a.F(7));
}
DRAW_BUILTIN(F_DrawSurfaceStretched) {
    ARGS;
    // The short form fills in white and the current draw alpha where the Ext form below reads
    // arguments 5 and 6.
    if (!Missing(a.I(0))) Surface_DrawStretched(a.I(0), a.F(1), a.F(2), a.F(3), a.F(4), kWhite, Alpha());
}
DRAW_BUILTIN(F_DrawSurfaceStretchedExt) {
    ARGS;
    if (!Missing(a.I(0))) Surface_DrawStretched(a.I(0), a.F(1), a.F(2), a.F(3), a.F(4), a.I(5), a.F(6));
}
DRAW_BUILTIN(F_DrawSurfacePart) {
    ARGS;
    // Arguments 1 to 4 are the part of the surface, 5 and 6 the place; the scales are fixed at 1.
    if (!Missing(a.I(0)))
        Surface_DrawPartExt(a.I(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), 1, 1, kWhite, Alpha());
}
DRAW_BUILTIN(F_DrawSurfacePartExt) {
    ARGS;
    if (!Missing(a.I(0)))
        Surface_DrawPartExt(a.I(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.I(9), a.F(10));
}
DRAW_BUILTIN(F_DrawSurfaceGeneral) {
    ARGS;
    // Arguments 1 to 4 give the part, 5 and 6 the place, 7 and 8 the scales, 9 the angle in
    // degrees, 10 to 13 the four colours and 14 the alpha.
    if (!Missing(a.I(0)))
        Surface_DrawGeneral(a.I(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6), a.F(7), a.F(8), a.F(9), a.I(10),
                            a.I(11), a.I(12), a.I(13), a.F(14));
}
DRAW_BUILTIN(F_DrawSurfaceTiled) {
    ARGS;
    // Repeats both ways over the area from (0, 0) to the room's size, not the view's.
    if (!Missing(a.I(0)))
        Surface_DrawTiled(a.I(0), a.F(1), a.F(2), 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(), kWhite, Alpha());
}
DRAW_BUILTIN(F_DrawSurfaceTiledExt) {
    ARGS;
    if (!Missing(a.I(0)))
        Surface_DrawTiled(a.I(0), a.F(1), a.F(2), a.F(3), a.F(4), true, true, 0, 0, RoomWidth(), RoomHeight(), a.I(5),
                          a.F(6));
}

DRAW_BUILTIN(F_SurfaceSave) {
    ARGS;
    SurfaceSave(a.I(0), a.S(1));
}
DRAW_BUILTIN(F_SurfaceSavePart) {
    ARGS;
    SurfaceSavePart(a.I(0), a.S(1), a.I(2), a.I(3), a.I(4), a.I(5));
}

// The pixel as 0xAABBGGRR (a script colour with alpha on top); 0 when
// nothing was read.
uint32_t SurfacePixel(const Args& a) {
    if (Missing(a.I(0))) return 0;
    TexturePage* page = Texture_Get(Surface_GetTexture(a.I(0)));
    // A 1 x 1 block, which belongs to this function and is freed once its only pixel has been
    // copied out.
    uint32_t* p = ReadSurfacePixels(page, a.I(1), a.I(2), 1, 1);
    if (!p) return 0;
    uint32_t argb = p[0];
    MEM_FREE(p);
    // Alpha and green stay put while red and blue change places: 0xFF112233 becomes 0xFF332211.
    return (argb & 0xFF00FF00u) | ((argb & 0xFFu) << 16) | ((argb >> 16) & 0xFFu);
}
DRAW_BUILTIN(F_SurfaceGetPixel) {
    ARGS;
    // Drops the alpha byte: 0xFF332211 is returned as 0x332211, or 3351057.
    RValue_InitReal(&result, double(SurfacePixel(a) & 0xFFFFFFu));
}
DRAW_BUILTIN(F_SurfaceGetPixelExt) {
    ARGS;
    // Converted from unsigned, so a pixel with full alpha stays positive: 0xFF332211 gives
    // 4281541137.
    RValue_InitReal(&result, double(SurfacePixel(a)));
}

// Both ids are checked before either texture is looked up, so one missing surface means nothing is
// copied.
void Copy(int32_t dest, int32_t x, int32_t y, int32_t source, int32_t sx, int32_t sy, int32_t w, int32_t h) {
    if (!Surface_Exists(dest) || !Surface_Exists(source))
        return ReportScriptError("Trying to use non-existing surface.", false);
    CopyPageRect(Texture_Get(Surface_GetTexture(dest)), x, y, Texture_Get(Surface_GetTexture(source)), sx, sy, w, h);
}
DRAW_BUILTIN(F_SurfaceCopy) {
    ARGS;
    // The size is read before Copy checks the ids. A missing source gives -1 for both sides, but
    // Copy reports it and returns before using them.
    Copy(a.I(0), a.I(1), a.I(2), a.I(3), 0, 0, Surface_GetWidth(a.I(3)), Surface_GetHeight(a.I(3)));
}
DRAW_BUILTIN(F_SurfaceCopyPart) {
    ARGS;
    Copy(a.I(0), a.I(1), a.I(2), a.I(3), a.I(4), a.I(5), a.I(6), a.I(7));
}

// Script name, function and argument count. The count has to cover the highest index the function
// reads: draw_surface_general reads 0 to 14, so 15.
constexpr Registration kSurfaces[] = {
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_create_ext", F_SurfaceCreateExt, 3},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"surface_getpixel", F_SurfaceGetPixel, 3},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
};

}  // namespace

void RegisterSurfaceFunctions() { AddAll(kSurfaces); }
