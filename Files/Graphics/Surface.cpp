/*
 * Keeps the table of surfaces, each a record naming a texture and the size asked for, and the
 * stack that lets drawing move onto a surface and back again. Most calls look the id up in
 * g_Surfaces and pass the record's texture to the texture, read-back or render-target code.
 * Setting slot 0 saves the view state in g_Stack and pushes one device level, so the two stacks
 * must move together; Surface_ResetTarget and Surface_UnwindStack put the saved state back.
 * Freeing or resizing a surface first takes it off the target if it is bound.
 */
#include "Files/Graphics/Surface.h"

#include <cstring>

#include "Files/Buffer/BufferSurface.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/RenderTargetStack.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Platform/Matrix.h"
#include "Platform/MemoryManager.h"

Hash<SurfaceRecord> g_Surfaces(128);
// The next id to try. Neither Surface_FreeAll nor Surface_ForgetAll sets it back, so an id a
// script still holds from before does not come to mean a newer surface.
int32_t g_NextSurfaceId = 0;
int32_t g_SurfaceTargets[4] = {-1, -1, -1, -1};

namespace {

// Negative as an int32_t, so it never equals an id handed out by the counter, which starts at 0.
constexpr int32_t kNoApplicationSurface = int32_t(0xFEEEDEAD);

// What a set of slot 0 replaces and its reset puts back. The view is held in ints, so a fraction
// is lost on the way: a view x of 10.7 returns as 10.
struct SurfaceStackEntry {
    int32_t viewport[4];
    int32_t view[4];
    float angle;
    int32_t skipVisibilityTest;
    int32_t slots[4];
};
// At most 36 entries (the device's own stack of 8 levels refuses long before).
constexpr int32_t kSurfaceStackEntries = 36;
SurfaceStackEntry g_Stack[kSurfaceStackEntries];
// Index of the next free entry in g_Stack; the entry to restore is the one below it.
int32_t g_StackDepth = 0;

// Accepts a null record, so callers can pass the result of Find straight in; a non-null page
// therefore also proves that the record exists.
TexturePage* PageOf(const SurfaceRecord* r) { return r && r->texture >= 0 ? Texture_Get(r->texture) : nullptr; }

// Gives up the record's texture but keeps the record: the caller must then delete it or give it a
// new texture. If the surface is bound in a slot, the target is reset before the texture is freed.
void Detach(SurfaceRecord* r) {
    for (int32_t s = 0; s < 4; ++s)
        if (g_SurfaceTargets[s] == r->id) {
            // The reset rewrites all four slots from the saved entry, so the loop does not go on
            // comparing after it.
            Surface_ResetTarget();
            break;
        }
    Texture_Free(r->texture);
}

void ReportMissing() { ReportScriptError("Trying to use non-existing surface.", false); }

}  // namespace

int32_t Surface_StackDepth() { return g_StackDepth; }

// Two uses in one: a negative id makes a record, any other id refills an existing one. Refilling
// overwrites the texture number without freeing the old texture, so the caller must release it
// first, as Surface_Resize does. The id is returned whatever Texture_CreateEmpty gave.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id) {
    SurfaceRecord* r;
    if (id < 0) {
        while (g_Surfaces.Find(g_NextSurfaceId)) ++g_NextSurfaceId;
        id = g_NextSurfaceId++;
        // Cleared memory, with the id set before the insert; texture and size are filled in below
        // for both branches.
        r = static_cast<SurfaceRecord*>(MEM_ALLOC_CLEAR(sizeof(SurfaceRecord)));
        r->id = id;
        g_Surfaces.Insert(id, r);
    } else {
        r = g_Surfaces.Find(id);
        if (!r) return -1;
    }
    r->texture = Texture_CreateEmpty(width, height, true);
    r->width = width;
    r->height = height;
    // The application surface's size is also held in globals, which Surface_GetWidth and
    // Surface_GetHeight answer from, so both copies must change together.
    if (id == g_ApplicationSurface) {
        g_ApplicationSurfaceWidth = width;
        g_ApplicationSurfaceHeight = height;
    }
    return id;
}

bool Surface_Exists(int32_t id) { return g_Surfaces.Find(id) != nullptr; }
SurfaceRecord* Surface_Get(int32_t id) { return g_Surfaces.Find(id); }

int32_t Surface_GetWidth(int32_t id) {
    // Answered without a lookup, so the application surface has a size here even while its record
    // is absent.
    if (id == g_ApplicationSurface) return g_ApplicationSurfaceWidth;
    const SurfaceRecord* r = g_Surfaces.Find(id);
    return r ? r->width : -1;
}

int32_t Surface_GetHeight(int32_t id) {
    if (id == g_ApplicationSurface) return g_ApplicationSurfaceHeight;
    const SurfaceRecord* r = g_Surfaces.Find(id);
    return r ? r->height : -1;
}

int32_t Surface_GetTexture(int32_t id) {
    const SurfaceRecord* r = g_Surfaces.Find(id);
    return r ? r->texture : -1;
}

uint32_t* Surface_ReadRect(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    TexturePage* page = PageOf(g_Surfaces.Find(id));
    // The block is sized by the script's numbers: never more than a page.
    const int32_t limit = MaxTextureSize();
    // Refused before any block is made: a width of 0 or of limit + 1 gives null, while limit
    // itself passes.
    if (!page || width < 1 || height < 1 || width > limit || height > limit) return nullptr;
    return ReadSurfacePixels(page, x, y, width, height);
}

bool Surface_Free(int32_t id, bool force) {
    if (!force && id == g_ApplicationSurface) return false;
    SurfaceRecord* r = g_Surfaces.Find(id);
    if (!r) return false;
    // Quads still waiting in the batch may use this texture, so they are drawn before it is freed.
    FlushBatch();
    Detach(r);
    // The record goes with its table entry, so r must not be used after this.
    g_Surfaces.Delete(id, Hash<SurfaceRecord>::kFreeBlock);
    return true;
}

// The id survives but the pixels do not: the old texture is freed and an empty one takes its
// place. If the surface was bound, the target has been reset by the time this returns.
bool Surface_Resize(int32_t id, int32_t width, int32_t height) {
    SurfaceRecord* r = g_Surfaces.Find(id);
    if (!r) return false;
    FlushBatch();
    Detach(r);
    // The old number now names a freed texture; -1 keeps PageOf from looking it up.
    r->texture = -1;
    r->width = r->height = 0;
    // Holds only until Surface_Create below, which writes the new size into the same globals.
    if (id == g_ApplicationSurface) g_ApplicationSurfaceWidth = g_ApplicationSurfaceHeight = 1;
    return Surface_Create(width, height, id) >= 0;
}

bool Surface_SetTarget(int32_t slot, int32_t id) {
    // The slot indexes g_SurfaceTargets, so it is checked before anything is written.
    if (slot < 0 || slot > 3 || !g_D3DDevice) return false;
    // What was drawn so far belongs to the old target and must reach it before the switch.
    FlushBatch();
    SurfaceRecord* r = g_Surfaces.Find(id);
    TexturePage* page = PageOf(r);
    // The depth test keeps the write to g_Stack below inside the array.
    if (!page || g_StackDepth >= kSurfaceStackEntries) return false;
    // Slots 1 to 3 push nothing and leave the view alone. Their ids are part of what a slot 0 set
    // saves, so the matching reset brings back the ids of that moment.
    if (slot != 0) {
        g_SurfaceTargets[slot] = id;
        return SetRenderTarget(slot, page);
    }
    // The device stack is checked first, so a refused set leaves both
    // stacks as they were and later resets stay in step.
    if (!PushRenderTarget()) {
        ShowErrorMessage(
            "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().", false);
        return false;
    }
    SurfaceStackEntry& e = g_Stack[g_StackDepth++];
    // The view is kept truncated to ints; a game's view may lie past the
    // int range (or be NaN), which keeps the range's end (or 0).
    e = {{g_Viewport.x, g_Viewport.y, g_Viewport.width, g_Viewport.height},
         {Real_ClampToInt32(g_ViewRegion.x), Real_ClampToInt32(g_ViewRegion.y), Real_ClampToInt32(g_ViewRegion.width),
          Real_ClampToInt32(g_ViewRegion.height)},
         g_ViewRegion.angle,
         g_SkipVisibilityTest ? 1 : 0,
         {g_SurfaceTargets[0], g_SurfaceTargets[1], g_SurfaceTargets[2], g_SurfaceTargets[3]}};
    if (!SetRenderTarget(0, page)) {
        // Both levels are taken back: the target is what it was.
        --g_StackDepth;
        PopRenderTarget();
        return false;
    }
    // Uses the size asked for, not the page's: a 100 x 60 surface on a larger page gets a viewport
    // of 100 x 60.
    GR_SetViewport(0, 0, r->width, r->height);
    GR_SetViewProjection(0, 0, float(r->width), float(r->height), 0);
    // Changed only after the old ids were saved and the device accepted the page, so a refused set
    // leaves the slots alone.
    g_SurfaceTargets[0] = id;
    GR_MarkViewBoundsDirty();
    return true;
}

void Surface_UnwindStack() {
    // With nothing pushed, entry 0 holds either nothing or a state already restored, and must not
    // be applied.
    if (g_StackDepth == 0) return;
    // Back to what the first set saved, as if every set had been reset.
    const SurfaceStackEntry& e = g_Stack[0];
    // Only the count changes; e still refers to entry 0, which stays readable for the lines below.
    // After three nested sets this goes straight to the state before the first.
    g_StackDepth = 0;
    PopAllRenderTargets();
    std::memcpy(g_SurfaceTargets, e.slots, sizeof g_SurfaceTargets);
    D3D_SetSkipVisibilityTest(e.skipVisibilityTest != 0);
    GR_SetViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
    GR_SetViewProjection(float(e.view[0]), float(e.view[1]), float(e.view[2]), float(e.view[3]), e.angle);
    GR_MarkViewBoundsDirty();
}

bool Surface_ResetTarget() {
    if (!g_D3DDevice) return false;
    FlushBatch();
    // When the device has no level to give back, g_Stack is left untouched too, so the two stay in
    // step.
    if (!PopRenderTarget()) return false;
    // The device had a level but no view was saved for it: slot 0 is marked unbound and the caller
    // gets false.
    if (g_StackDepth == 0) {
        g_SurfaceTargets[0] = -1;
        return false;
    }
    const SurfaceStackEntry& e = g_Stack[--g_StackDepth];
    std::memcpy(g_SurfaceTargets, e.slots, sizeof g_SurfaceTargets);
    D3D_SetSkipVisibilityTest(e.skipVisibilityTest != 0);
    GR_SetViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
    GR_SetViewProjection(float(e.view[0]), float(e.view[1]), float(e.view[2]), float(e.view[3]), e.angle);
    GR_MarkViewBoundsDirty();
    return true;
}

void Surface_FreeAll() {
    // Balances both stacks while the textures still exist, so that the targets are given back
    // before anything is freed.
    Surface_UnwindStack();
    // Detaching may reset targets; collect the records first so the walk
    // never sees the table change under it.
    int32_t n = g_Surfaces.Count();
    if (n > 0) {
        auto** records = static_cast<SurfaceRecord**>(MEM_ALLOC(sizeof(SurfaceRecord*) * size_t(n)));
        int32_t i = 0;
        g_Surfaces.ForEach([&](int32_t, SurfaceRecord* r) { records[i++] = r; });
        // The records still hold their freed texture numbers after this; the Clear below removes
        // them before anyone can look them up.
        for (int32_t k = 0; k < i; ++k) Detach(records[k]);
        MEM_FREE(records);
    }
    g_Surfaces.Clear(Hash<SurfaceRecord>::kFreeBlock);
    g_ApplicationSurface = kNoApplicationSurface;
}

// Device targets, view and g_ApplicationSurface are not touched here; only the records, the stack
// depth and the slot ids are reset.
void Surface_ForgetAll() {
    g_Surfaces.Clear(Hash<SurfaceRecord>::kFreeBlock);
    g_StackDepth = 0;
    for (int32_t& s : g_SurfaceTargets) s = -1;
}

bool Surface_Draw(int32_t id, float x, float y) {
    const SurfaceRecord* r = g_Surfaces.Find(id);
    return r && Texture_Draw(r->texture, x, y);
}

bool Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                     float alpha) {
    const SurfaceRecord* r = g_Surfaces.Find(id);
    // The texture code takes radians: 90 degrees goes in as about 1.571. The two zeros put the
    // origin at the surface's top left.
    return r && Texture_DrawExt(r->texture, 0, 0, x, y, xscale, yscale, angle * kDegToRad, colour, alpha);
}

bool Surface_DrawStretched(int32_t id, float x, float y, float width, float height, int32_t colour, float alpha) {
    const SurfaceRecord* r = g_Surfaces.Find(id);
    if (!r) return false;
    // Written as !(width > 0) so that NaN is refused along with zero and negatives. The record's
    // sides are tested because they divide below.
    if (!(width > 0) || !(height > 0) || r->width <= 0 || r->height <= 0) return false;
    // The size becomes a scale: a 64 wide surface drawn 128 wide gets an x scale of 2.
    return Texture_DrawExt(r->texture, 0, 0, x, y, width / float(r->width), height / float(r->height), 0, colour,
                           alpha);
}

bool Surface_DrawPartExt(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, int32_t colour, float alpha) {
    const SurfaceRecord* r = g_Surfaces.Find(id);
    if (!r) {
        // The one draw here that reports a missing surface itself; the others just return false.
        ReportMissing();
        return false;
    }
    return Texture_DrawPartExt(r->texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                         float alpha) {
    const SurfaceRecord* r = g_Surfaces.Find(id);
    return r && Texture_DrawGeneral(r->texture, left, top, width, height, x, y, xscale, yscale, angle * kDegToRad,
                                    c1, c2, c3, c4, alpha);
}

bool Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                       float left, float top, float width, float height, int32_t colour, float alpha) {
    const SurfaceRecord* r = g_Surfaces.Find(id);
    return r && Texture_DrawTiled(r->texture, 0, 0, x, y, xscale, yscale, htiled, vtiled, left, top, width, height,
                                  colour, alpha);
}

namespace {

bool HostExists(int32_t id) { return Surface_Exists(id); }

// Gives 0 x 0 for an unknown id, unlike Surface_GetWidth's -1, and reads the application surface's
// size from its record.
void HostSize(int32_t id, int32_t* width, int32_t* height) {
    const SurfaceRecord* r = g_Surfaces.Find(id);
    *width = r ? r->width : 0;
    *height = r ? r->height : 0;
}

uint32_t* HostRead(int32_t id) {
    const SurfaceRecord* r = g_Surfaces.Find(id);
    TexturePage* page = PageOf(r);
    // Reads the whole surface at the size asked for, leaving out any part of the page beyond it.
    return page ? ReadSurfacePixels(page, 0, 0, r->width, r->height) : nullptr;
}

void HostWrite(int32_t id, const uint32_t* pixels) {
    const SurfaceRecord* r = g_Surfaces.Find(id);
    if (TexturePage* page = PageOf(r)) WriteSurfacePixels(pixels, page, 0, 0, r->width, r->height);
}

// Lives as long as the program, so the pointer handed over in Surface_InstallHooks stays valid.
const BufferSurfaceHost kBufferHost = {HostExists, HostSize, HostRead, HostWrite};

// Grids draw filled boxes of one colour at all four corners.
void GridRectangle(float x1, float y1, float x2, float y2, uint32_t colour) {
    // Drops the top byte, leaving a 24-bit colour: 0xFF336699 becomes 0x336699.
    int32_t c = int32_t(colour & 0xFFFFFFu);
    Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
}

}  // namespace

void Surface_InstallHooks() {
    Buffer_SetSurfaceHost(&kBufferHost);
    MotionGrid_SetRectangleDrawer(GridRectangle);
}
