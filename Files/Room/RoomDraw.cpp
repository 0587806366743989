#include "Files/Room/RoomDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Background/BackgroundTable.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/RenderTargetStack.h"
#include "Files/Graphics_API/Shader.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/EventLists.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventPerform.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceBBox.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/FrameLoop.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Sprite/WholeFrame.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Files/Debug/Profiler.h"

bool g_ApplicationSurfaceEnabled = true;
bool g_ApplicationSurfaceDrawEnabled = true;
int32_t g_ApplicationSurfaceSavedWidth = -1, g_ApplicationSurfaceSavedHeight = -1;
bool g_ApplicationSurfaceResizePending = false;
int32_t g_ApplicationSurfaceResizeWidth = 0, g_ApplicationSurfaceResizeHeight = 0;

int32_t g_GUIWidth = -1, g_GUIHeight = -1;
bool g_GUIMaximise = false;
float g_GUIMaximiseScaleX = 1, g_GUIMaximiseScaleY = 1;
float g_GUIMaximiseOffsetX = kGUINoOffset, g_GUIMaximiseOffsetY = kGUINoOffset;
Matrix g_GUIInverseMatrix;
bool g_InGUIPass = false;

CInstance* g_DrawingInstance = nullptr;

namespace {

constexpr int32_t kNoApplicationSurface = int32_t(0xFEEEDEAD);
// Depths of the fixed layers in 3D: instances, tiles and particles are
// kept in front of the backgrounds.
constexpr float kBackgroundDepth = 12000, kForegroundDepth = -12000, kDrawEndDepth = -13000, kLayerLimit = 11000;
// Particle systems at or below this depth are never drawn by the room.
constexpr float kParticleFloor = -1e8f;

const RoomParticleDrawer* s_particles = nullptr;

float ParticleMaxDepth() { return s_particles && s_particles->maxDepth ? s_particles->maxDepth() : kNoParticleDepth; }
float ParticleNextBelow(float p) {
    return s_particles && s_particles->nextDepthBelow ? s_particles->nextDepthBelow(p) : kNoParticleDepth;
}

int32_t BackbufferWidth() {
    int32_t w = 0, h = 0;
    GR_GetBackbufferSize(w, h);
    return w;
}
int32_t BackbufferHeight() {
    int32_t w = 0, h = 0;
    GR_GetBackbufferSize(w, h);
    return h;
}

void SetCurrentRect(const IntRect& rect) {
    g_ViewRegionBounds = rect;
    GR_MarkViewBoundsDirty();
}

// The whole back buffer as viewport, view and projection.
void WholeBackbuffer() {
    GR_SetViewport(0, 0, BackbufferWidth(), BackbufferHeight());
    GR_SetViewProjection(0, 0, float(BackbufferWidth()), float(BackbufferHeight()), 0);
}

IntRect BackbufferRect() { return {0, 0, BackbufferWidth(), BackbufferHeight()}; }

void ClearToWindowColour() { Draw_Clear(0xFF000000u | uint32_t(Window_GetColour())); }

bool Visible(const CInstance* i) { return i->i_visible && !i->i_marked && !i->i_deactivated; }

// Whether an instance's object (or an ancestor) has one event, asked of
// every instance of a pass: neighbours in the list mostly share their
// object, and the answer holds until game code runs, which alone can
// change objects, parents or events.
class EventMemo {
public:
    EventMemo(int32_t type, int32_t subtype) : m_type(type), m_subtype(subtype) {}
    bool Has(const CInstance* i) {
        if (!m_known || i->object != m_object) {
            m_object = i->object;
            m_has = m_object != nullptr && m_object->HasEvent(m_type, m_subtype);
            m_known = true;
        }
        return m_has;
    }
    // Game code ran.
    void Forget() { m_known = false; }

private:
    int32_t m_type, m_subtype;
    const CObject* m_object = nullptr;
    bool m_has = false, m_known = false;
};


// The order the last depth merge met its instances in. The merge walks the
// instances by their links and they lie far apart in memory, so each one's
// fields would be waited for in turn; frames mostly repeat the order of the
// frame before, so the instances a few places ahead in that order are
// fetched while the merge draws. Those addresses are only prefetched, never
// read: an instance gone since costs a wasted fetch and nothing else.
class MergeOrder {
public:
    void Begin() {
        m_last.swap(m_now);
        m_now.clear();
    }
    void Visit(const CInstance* i) {
        const size_t ahead = m_now.size() + kAhead;
        const uintptr_t base = reinterpret_cast<uintptr_t>(i);
        m_now.push_back(base);
        if (ahead >= m_last.size()) return;
        // The cache lines of what the merge and the default draw read, which
        // the instance keeps together from i_visible to i_y, by their places
        // in this instance.
        const uintptr_t first = reinterpret_cast<uintptr_t>(&i->i_visible) - base;
        const uintptr_t last = reinterpret_cast<uintptr_t>(&i->i_y + 1) - 1 - base;
        for (uintptr_t at = first; at < last + 64; at += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(m_last[ahead] + std::min(at, last)));
    }

private:
    static constexpr size_t kAhead = 8;
    std::vector<uintptr_t> m_last, m_now;
};
MergeOrder s_mergeOrder;

void DrawInstance(CInstance* i, EventMemo& drawEvent) {
    if (drawEvent.Has(i)) {
        Event_Perform(i, i, EVENT_DRAW, DRAW_EVENT_NORMAL);
        drawEvent.Forget();
        return;
    }
    const CSprite* sprite = Sprite_Data(i->i_spriteindex);
    if (sprite == nullptr) return;
    g_DrawingInstance = i;
    if (i->i_imagescalex == 1 && i->i_imagescaley == 1 && i->i_imageangle == 0 && i->i_imageblend == 0xFFFFFF &&
        i->i_imagealpha == 1)
        sprite->DrawSimple(Sprite_WholeFrame(i->i_imageindex), i->i_x, i->i_y);
    else
        sprite->DrawExt(Sprite_WholeFrame(i->i_imageindex), i->i_x, i->i_y, i->i_imagescalex, i->i_imagescaley,
                        i->i_imageangle, int32_t(i->i_imageblend & 0xFFFFFF), i->i_imagealpha);
    g_DrawingInstance = nullptr;
}

void DrawTile(const RoomTile& t, const IntRect& rect) {
    const CBackground* b = Background_Data(t.background);
    if (b == nullptr) return;
    float x2 = t.x + float(t.width) * t.xscale, y2 = t.y + float(t.height) * t.yscale;
    float left = std::min(t.x, x2), right = std::max(t.x, x2), top = std::min(t.y, y2), bottom = std::max(t.y, y2);
    // Touching the view counts as overlapping it.
    if (float(rect.right) >= left && float(rect.bottom) >= top && right >= float(rect.left) &&
        bottom >= float(rect.top))
        b->DrawPart(float(t.left), float(t.top), float(t.width), float(t.height), t.x, t.y, t.xscale, t.yscale,
                    t.blend, t.alpha);
}

void DrawBackgrounds(const CRoom& room, const IntRect& rect, bool foregrounds) {
    for (int32_t k = 0; k < kRoomBackgroundSlots; ++k) {
        const RoomBackground* rb = room.backgrounds[k];
        if (rb == nullptr || !rb->visible || rb->foreground != foregrounds) continue;
        const CBackground* b = Background_Data(rb->index);
        if (b == nullptr) continue;
        b->DrawTiled(rb->x, rb->y, rb->xscale, rb->yscale, rb->tileX, rb->tileY, float(rect.left), float(rect.top),
                     float(rect.right - rect.left), float(rect.bottom - rect.top), rb->blend, rb->alpha);
    }
}

// The depth merge, deepest first. Tiles and particles join when asked:
// the cheaper forms leave out what the room does not have.
void Merge(const IntRect& rect, bool tiles, bool particles, bool setDepth) {
    CRoom* room = g_CurrentRoom;
    CInstance* i = room->active.tail;
    int32_t t = 0;
    float p = particles ? ParticleMaxDepth() : kNoParticleDepth;
    EventMemo drawEvent(EVENT_DRAW, DRAW_EVENT_NORMAL);
    auto depthFor = [&](float d) {
        if (setDepth || g_3DMode) D3D_SetDepth(std::min(d, kLayerLimit));
    };
    s_mergeOrder.Begin();
    auto skipHidden = [&] {
        while (i != nullptr && !Visible(i)) s_mergeOrder.Visit(i), i = i->previous;
        while (tiles && t < room->tileCount && !room->tiles[t].visible) ++t;
    };
    for (;;) {
        skipHidden();
        bool haveTile = tiles && t < room->tileCount;
        if (!haveTile && i == nullptr && p <= kParticleFloor) break;
        if ((i == nullptr || p > i->i_depth) && (!haveTile || p >= room->tiles[t].depth) && p > kParticleFloor) {
            depthFor(p);
            if (s_particles && s_particles->drawAtDepth) s_particles->drawAtDepth(p);
            drawEvent.Forget();
            p = ParticleNextBelow(p);
        } else if (haveTile && (i == nullptr || room->tiles[t].depth > i->i_depth)) {
            depthFor(room->tiles[t].depth);
            DrawTile(room->tiles[t], rect);
            ++t;
        } else {
            // Read the next one first: the draw event may move this instance.
            s_mergeOrder.Visit(i);
            CInstance* previous = i->previous;
            depthFor(i->i_depth);
            DrawInstance(i, drawEvent);
            i = previous;
        }
        if (room != g_CurrentRoom) break;
    }
    FlushBatch();
}

void PerformEvent(int32_t type, int32_t subtype, bool clear, bool* cleared) {
    CRoom* room = g_CurrentRoom;
    if (room == nullptr) return;
    // Instances lie far apart in memory: with more of them than objects,
    // asking each object once is cheaper than visiting every instance for
    // an event none of them has (most of a frame's draw passes).
    if (room->active.count > g_ObjectCount && ObjectEventLists_NoObjectHas(type, subtype)) return;
    EventMemo event(type, subtype);
    for (CInstance* i = room->active.tail, *previous = nullptr; i != nullptr; i = previous) {
        previous = i->previous;
        if (!Visible(i) || !event.Has(i)) continue;
        if (clear && !*cleared) {
            ClearToWindowColour();
            *cleared = true;
        }
        Event_Perform(i, i, type, subtype);
        event.Forget();
    }
}

// The application surface as the frame begins: made, freed or resized as
// asked since the last frame.
void ApplicationSurfaceUpkeep() {
    // Without a device no surface can hold the room: the frame draws
    // (into nothing) straight to the window.
    if (!g_D3DDevice) {
        g_ApplicationSurfaceInUse = false;
        return;
    }
    if (!g_ApplicationSurfaceEnabled) {
        g_ApplicationSurfaceWidth = BackbufferWidth();
        g_ApplicationSurfaceHeight = BackbufferHeight();
        if (Surface_Exists(g_ApplicationSurface)) Surface_Free(g_ApplicationSurface, true);
        g_ApplicationSurface = kNoApplicationSurface;
    } else {
        if (!g_ApplicationSurfaceInUse && g_ApplicationSurfaceSavedWidth > 0) {
            g_ApplicationSurfaceWidth = g_ApplicationSurfaceSavedWidth;
            g_ApplicationSurfaceHeight = g_ApplicationSurfaceSavedHeight;
        }
        if (g_ApplicationSurfaceWidth < 1 || g_ApplicationSurfaceHeight < 1) {
            g_ApplicationSurfaceWidth = BackbufferWidth();
            g_ApplicationSurfaceHeight = BackbufferHeight();
        }
        if (g_ApplicationSurface < 0 || !Surface_Exists(g_ApplicationSurface)) {
            int32_t w = g_ApplicationSurfaceWidth, h = g_ApplicationSurfaceHeight;
            g_ApplicationSurface = Surface_Create(w, h, -1);
            g_ApplicationSurfaceWidth = w;
            g_ApplicationSurfaceHeight = h;
        }
        if (g_ApplicationSurfaceResizePending) {
            g_ApplicationSurfaceResizePending = false;
            Surface_Resize(g_ApplicationSurface, g_ApplicationSurfaceResizeWidth, g_ApplicationSurfaceResizeHeight);
            g_ApplicationSurfaceWidth = g_ApplicationSurfaceResizeWidth;
            g_ApplicationSurfaceHeight = g_ApplicationSurfaceResizeHeight;
        }
    }
    g_ApplicationSurfaceInUse = g_ApplicationSurfaceEnabled;
}

// A viewport side from two edges far apart (ports set anywhere by a game).
int32_t SaturateToInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void DrawViews(CRoom& room) {
    if (room.viewClear) ClearToWindowColour();
    for (int32_t v = 0; v < kRoomViewSlots; ++v) {
        g_CurrentView = v;
        RoomView* view = room.views[v];
        if (view == nullptr || !view->visible) continue;
        bool ownSurface = view->surface != -1 && Surface_Exists(view->surface);
        if (ownSurface) {
            FlushBatch();
            Surface_SetTarget(0, view->surface);
            GR_SetViewport(0, 0, Surface_GetWidth(view->surface), Surface_GetHeight(view->surface));
        } else {
            // The far edge is scaled as an edge, not as the sum of two cut
            // products: ports that meet, or reach the ports' far side,
            // then meet and reach the surface's far side when scaled.
            const int32_t left = Window_PortToSurfaceX(view->portX), top = Window_PortToSurfaceY(view->portY);
            const int64_t right = Window_PortToSurfaceX(double(view->portX) + view->portW),
                          bottom = Window_PortToSurfaceY(double(view->portY) + view->portH);
            GR_SetViewport(left, top, SaturateToInt32(right - left), SaturateToInt32(bottom - top));
        }
        GR_SetViewProjection(view->viewX, view->viewY, view->viewW, view->viewH, view->angle);
        DrawTheRoom(g_ViewRegionBounds);
        if (ownSurface) Surface_ResetTarget();
        if (g_CurrentRoom != &room) return;
    }
    FlushBatch();
}

// Where a surface of sw x sh lands in the rectangle (x, y, width, height):
// all of it, or centred at its own aspect.
struct Placement {
    float x, y, width, height;
};
Placement PlaceSurface(float sw, float sh, float x, float y, float width, float height, bool keepAspect) {
    float ox = 0, oy = 0, w = width, h = height;
    if (keepAspect && sw > 0 && sh > 0) {
        float a = sw / sh;
        if (height > width / a) {
            h = (sh / sw) * width;
            oy = (height - h) * 0.5f;
        } else if (width / a > height) {
            w = height * a;
            ox = (width - w) * 0.5f;
        }
    }
    return {x + ox, y + oy, w, h};
}

// The window's own transform (matrices and viewport) as the post-draw
// begins: while the game leaves it as it is, room pixels are window pixels.
struct WindowTransform {
    Matrix matrices[3];
    ViewportRect viewport;

    static WindowTransform Now() {
        WindowTransform t;
        for (int k = 0; k < 3; ++k) GetMatrix(k, t.matrices[k]);
        t.viewport = g_Viewport;
        return t;
    }
    bool Unchanged() const {
        const WindowTransform now = Now();
        return std::memcmp(matrices, now.matrices, sizeof matrices) == 0 && viewport.x == now.viewport.x &&
               viewport.y == now.viewport.y && viewport.width == now.viewport.width &&
               viewport.height == now.viewport.height;
    }
};

// Copies the application surface into the window where drawing it would
// put each of its pixels unchanged on one window pixel: unscaled, at whole
// pixels inside the viewport, into the window alone, through the window's
// own transform, by the built-in program with every channel written (the
// draw turns blending, tests, fog and lighting off itself). On a software
// rasterizer the copy spares a textured pass over the whole window, and the
// copy of the surface that pass would sample.
bool CopyApplicationSurface(int32_t surface, const WindowTransform& window) {
    FlushBatch();
    TexturePage* page = Texture_Get(Surface_GetTexture(surface));
    if (page == nullptr || g_CurrentShader != nullptr || Shader_Pending() != nullptr ||
        g_RenderStateCache.GetState(RS_COLORWRITEENABLE) != 15 || !window.Unchanged())
        return false;
    for (const TexturePage* target : g_TargetPages)
        if (target != nullptr) return false;
    const int32_t sw = Surface_GetWidth(surface), sh = Surface_GetHeight(surface);
    if (TexturePage_Width(page) != sw || TexturePage_Height(page) != sh) return false;
    const Placement at = PlaceSurface(float(sw), float(sh), 0, 0, float(BackbufferWidth()),
                                      float(BackbufferHeight()), g_KeepAspectRatio);
    const ViewportRect& v = window.viewport;
    if (at.width != float(sw) || at.height != float(sh) || at.x != std::floor(at.x) || at.y != std::floor(at.y) ||
        at.x < float(v.x) || at.y < float(v.y) || at.x + at.width > float(v.x + v.width) ||
        at.y + at.height > float(v.y + v.height))
        return false;
    return CopyPageToBackbuffer(page, sw, sh, int32_t(at.x), int32_t(at.y));
}

// Whether the copy of a surface (CopyApplicationSurface) puts a pixel on
// every pixel of the window: the surface has the window's size.
bool CoversBackbuffer(int32_t surface) {
    return Surface_GetWidth(surface) == BackbufferWidth() && Surface_GetHeight(surface) == BackbufferHeight();
}

void DrawCursor() {
    const CSprite* cursor = Sprite_Data(g_CursorSprite);
    if (cursor == nullptr) return;
    Matrix view;
    Matrix_SetTranslation(view, -float(BackbufferWidth()) / 2, -float(BackbufferHeight()) / 2, 16000);
    SetMatrix(MATRIX_VIEW, view);
    uint8_t skip = g_SkipVisibilityTest;
    g_SkipVisibilityTest = 1;
    cursor->DrawExt(g_FrameCounter, float(Window_GetRawMouseX()), float(Window_GetRawMouseY()), 1, 1, 0, 0xFFFFFF, 1);
    g_SkipVisibilityTest = skip;
}

// Follows one view's instance, as far as the borders and speeds allow.
void FollowInstance(const CRoom& room, RoomView& view) {
    CInstance* target = nullptr;
    if (view.followedObject >= 100000) {
        target = InstanceTable_FindById(view.followedObject);
    } else if (const CObject* o = ObjectTable_Find(view.followedObject)) {
        for (auto* n = o->allInstances.First(); n != nullptr; n = n->next)
            if (!n->item->i_marked && !n->item->i_deactivated) {
                target = n->item;
                break;
            }
    }
    if (target == nullptr || target->i_marked || target->i_deactivated) return;
    if (target->dirty) Instance_ComputeBoundingBox(target);
    auto axis = [](float at, int32_t border, float pos, float size, int32_t roomSize, int32_t speed) {
        float n;
        if (2.0f * float(border) < size) {
            if (at - float(border) < pos) n = at - float(border);
            else if (at + float(border) > pos + size) n = at + float(border) - size;
            else n = pos;
        } else {
            n = at - size * 0.5f;
        }
        if (n < 0) n = 0;
        if (n + size > float(roomSize)) n = float(roomSize) - size;
        if (speed >= 0) {
            if (n < pos && pos - n > float(speed)) n = pos - float(speed);
            if (n > pos && n - pos > float(speed)) n = pos + float(speed);
        }
        return n;
    };
    float ix = std::floor(target->i_x), iy = std::floor(target->i_y);
    float nx = axis(ix, view.borderH, view.viewX, view.viewW, room.width, view.speedH);
    float ny = axis(iy, view.borderV, view.viewY, view.viewH, room.height, view.speedV);
    view.viewX = nx;
    view.viewY = ny;
}

}  // namespace

void Room_SetParticleDrawer(const RoomParticleDrawer* drawer) { s_particles = drawer; }

void RoomDraw_Init() {
    g_ApplicationSurfaceEnabled = true;
    g_ApplicationSurfaceDrawEnabled = true;
    g_ApplicationSurfaceInUse = true;
    g_ApplicationSurfaceSavedWidth = g_ApplicationSurfaceSavedHeight = -1;
    g_ApplicationSurfaceResizePending = false;
    g_GUIWidth = g_GUIHeight = -1;
    g_GUIMaximise = false;
    g_GUIMaximiseScaleX = g_GUIMaximiseScaleY = 1;
    g_GUIMaximiseOffsetX = g_GUIMaximiseOffsetY = kGUINoOffset;
    Matrix_SetIdentity(g_GUIInverseMatrix);
    g_InGUIPass = false;
    g_ViewPortScaleX = g_ViewPortScaleY = 1;
    g_DrawingInstance = nullptr;
    Run_SetRoomDrawer(DrawRoom);
}

void Room_PerformDrawEvent(IntRect rect, int32_t type, int32_t subtype) {
    SetCurrentRect(rect);
    bool cleared = false;
    PerformEvent(type, subtype, false, &cleared);
}

bool Room_PerformPreDrawEvent(IntRect rect, int32_t type, int32_t subtype, bool clear) {
    SetCurrentRect(rect);
    bool cleared = false;
    PerformEvent(type, subtype, clear, &cleared);
    return cleared;
}

void Room_DrawByDepth(IntRect rect) { Merge(rect, true, true, true); }
void Room_DrawInstancesAndParticles(IntRect rect) { Merge(rect, false, true, false); }
void Room_DrawInstances() { Merge(g_ViewRegionBounds, false, false, false); }

void DrawTheRoom(IntRect rect) {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_DrawTheRoom);
    CRoom* room = g_CurrentRoom;
    if (room == nullptr) return;
    SetCurrentRect(rect);
    uint32_t flags = g_3DMode ? 2 : 0;
    uint32_t colour = 0;
    if (room->showColour) {
        flags |= 1;
        colour = 0xFF000000u | (uint32_t(room->colour) & 0xFFFFFFu);
    }
    if (flags != 0) ClearScreen(colour, 1.0f, 0, flags | 2 | 4);
    Room_PerformDrawEvent(rect, EVENT_DRAW, DRAW_EVENT_BEGIN);
    if (g_CurrentRoom != room) return;
    D3D_SetDepth(kBackgroundDepth);
    DrawBackgrounds(*room, rect, false);
    if (room->tileCount > 0) Room_DrawByDepth(rect);
    else if (room->active.head != nullptr && ParticleMaxDepth() > kNoParticleDepth)
        Room_DrawInstancesAndParticles(rect);
    else if (room->active.head != nullptr) Room_DrawInstances();
    else Room_DrawByDepth(rect);
    if (g_CurrentRoom != room) return;
    D3D_SetDepth(kForegroundDepth);
    DrawBackgrounds(*room, rect, true);
    D3D_SetDepth(kDrawEndDepth);
    Room_PerformDrawEvent(rect, EVENT_DRAW, DRAW_EVENT_END);
}

void Room_UpdateViews() {
    CRoom* room = g_CurrentRoom;
    if (room == nullptr) return;
    if (!room->viewsEnabled) {
        for (int32_t v = 0; v < kRoomViewSlots; ++v) Window_ClearViewMapping(v);
        g_ViewPortScaleX = g_ViewPortScaleY = 1;
        return;
    }
    for (int32_t v = 0; v < kRoomViewSlots; ++v) {
        RoomView* view = room->views[v];
        if (view != nullptr && view->visible) FollowInstance(*room, *view);
    }
    // In 64 bits: a game may set a port's place and size anywhere in the int range.
    int64_t minX = 999999, maxX = -999999, minY = 999999, maxY = -999999;
    for (int32_t v = 0; v < kRoomViewSlots; ++v) {
        Window_ClearViewMapping(v);
        const RoomView* view = room->views[v];
        if (view == nullptr || !view->visible) continue;
        Window_SetViewMapping(v, float(view->portX), float(view->portY), float(view->portW), float(view->portH),
                              view->viewX, view->viewY, view->viewW, view->viewH, view->angle, view->surface);
        minX = std::min<int64_t>(minX, view->portX);
        maxX = std::max(maxX, int64_t(view->portX) + view->portW);
        minY = std::min<int64_t>(minY, view->portY);
        maxY = std::max(maxY, int64_t(view->portY) + view->portH);
    }
    g_ViewPortScaleX = double(g_ApplicationSurfaceWidth) / double(maxX - minX);
    g_ViewPortScaleY = double(g_ApplicationSurfaceHeight) / double(maxY - minY);
}

void DrawApplicationSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                            bool applyStates) {
    FlushBatch();
    if (Surface_GetTexture(surface) < 0) return;
    float sw = float(Surface_GetWidth(surface)), sh = float(Surface_GetHeight(surface));
    if (applyStates) {
        for (int id : {RS_CULLMODE, RS_ZENABLE, RS_LIGHTING, RS_FOGENABLE, RS_ALPHABLENDENABLE, RS_ALPHATESTENABLE,
                       RS_STENCILENABLE})
            ApplyRenderState(id, 0);
    }
    const Placement at = PlaceSurface(sw, sh, x, y, width, height, keepAspect);
    Surface_DrawStretched(surface, at.x, at.y, at.width, at.height, 0xFFFFFF, 1);
    FlushBatch();
    if (applyStates) g_RenderStateCache.ForceApplyAll();
}

void GUI_ComputeTransform(Matrix& matrix, Matrix& inverse, float& sx, float& sy, float& ox, float& oy) {
    Matrix_SetIdentity(matrix);
    Matrix_SetIdentity(inverse);
    float W = float(BackbufferWidth()), H = float(BackbufferHeight());
    float gw = g_GUIWidth < 0 ? W : float(g_GUIWidth), gh = g_GUIHeight < 0 ? H : float(g_GUIHeight);
    if (!g_GUIMaximise) {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        Window_GetScaleOffset(&left, &top, &right, &bottom);
        sx = g_GUIWidth < 0 ? 1.0f : float(right - left) / gw;
        sy = g_GUIHeight < 0 ? 1.0f : float(bottom - top) / gh;
        ox = -std::floor(float(right - left) * 0.5f);
        oy = -std::floor(float(bottom - top) * 0.5f);
    } else {
        ox = -std::floor(W * 0.5f);
        oy = -std::floor(H * 0.5f);
        if (g_GUIMaximiseOffsetX != kGUINoOffset) ox += g_GUIMaximiseOffsetX;
        if (g_GUIMaximiseOffsetY != kGUINoOffset) oy += g_GUIMaximiseOffsetY;
        sx = g_GUIMaximiseScaleX;
        sy = g_GUIMaximiseScaleY;
    }
    if (sx == 0) sx = 1;
    if (sy == 0) sy = 1;
    matrix.m[0][0] = sx;
    matrix.m[1][1] = sy;
    matrix.m[3][0] = ox;
    matrix.m[3][1] = oy;
    matrix.m[3][2] = 1;
    inverse.m[0][0] = 1 / sx;
    inverse.m[1][1] = 1 / sy;
    inverse.m[3][0] = -(W * 0.5f + ox) / sx;
    inverse.m[3][1] = -(H * 0.5f + oy) / sy;
    inverse.m[3][2] = -1;
}

void GUI_SetProjection() {
    Matrix m;
    float sx = 1, sy = 1, ox = 0, oy = 0;
    GUI_ComputeTransform(m, g_GUIInverseMatrix, sx, sy, ox, oy);
    // Virtual keys are placed on the GUI layer: the input layer's hit test
    // maps pointers through the same transform.
    IO_SetWindowToGuiMatrix(&g_GUIInverseMatrix.m[0][0]);
    SetMatrix(MATRIX_VIEW, m);
    float W = float(BackbufferWidth()), H = float(BackbufferHeight());
    // A GUI size or offset far beyond the window puts the edges beyond
    // 32 bits: they stop at its ends.
    auto edge = [](double d) {
        return std::isnan(d) ? 0 : int32_t(std::clamp(d, double(INT32_MIN), double(INT32_MAX)));
    };
    IntRect rect = {edge(std::floor((-W / 2 - ox) / sx)), edge(std::floor((-H / 2 - oy) / sy)),
                    edge(std::ceil((W / 2 - ox) / sx)), edge(std::ceil((H / 2 - oy) / sy))};
    SetCurrentRect(rect);
}

void GUI_Begin() {
    GR_SetViewport(0, 0, BackbufferWidth(), BackbufferHeight());
    Matrix projection;
    Matrix_BuildOrtho(projection, float(BackbufferWidth()), -float(BackbufferHeight()), 1, 32000);
    SetMatrix(MATRIX_PROJECTION, projection);
    GUI_SetProjection();
}

void DrawRoom() {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_DrawRoom);
    CRoom* room = g_CurrentRoom;
    if (room == nullptr) return;
    ApplicationSurfaceUpkeep();
    const bool useSurface = g_ApplicationSurfaceInUse && Surface_Exists(g_ApplicationSurface);
    // The port scale stays the last layout's through the passes drawn in
    // window pixels: nothing there draws with it, and the mouse builtins
    // read through it, so mouse_x in a pre-draw or post-draw event reads
    // the point it reads in the step.
    WholeBackbuffer();

    bool pendingClear = room->clearDisplay && g_ApplicationSurfaceInUse;
    if (Room_PerformPreDrawEvent(BackbufferRect(), EVENT_DRAW, DRAW_EVENT_PRE, pendingClear)) pendingClear = false;
    if (g_CurrentRoom != room) return;

    // A set that fails leaves the frame drawing into the back buffer.
    const bool targetSet = useSurface && Surface_SetTarget(0, g_ApplicationSurface);
    Room_UpdateViews();
    room->SortTiles();
    if (room->viewsEnabled) {
        DrawViews(*room);
    } else {
        g_CurrentView = 0;
        FlushBatch();
        int32_t w = targetSet ? g_ApplicationSurfaceWidth : BackbufferWidth();
        int32_t h = targetSet ? g_ApplicationSurfaceHeight : BackbufferHeight();
        GR_SetViewport(0, 0, w, h);
        GR_SetViewProjection(0, 0, float(room->width), float(room->height), 0);
        DrawTheRoom(g_ViewRegionBounds);
    }
    if (targetSet) Surface_ResetTarget();

    // Post-draw, into the back buffer in window pixels.
    const uint8_t saved3D = g_3DMode;
    g_3DMode = 0;
    WholeBackbuffer();
    const WindowTransform window = WindowTransform::Now();
    // With no post-draw event to draw over it, the window's clear waits for
    // the application surface, and is left out where the surface covers
    // every pixel it would clear.
    bool clearPending = pendingClear && Surface_StackDepth() == 0 && ObjectEventLists_NoObjectHas(EVENT_DRAW, DRAW_EVENT_POST);
    if (pendingClear && !clearPending) ClearToWindowColour();
    auto clearNow = [&clearPending] {
        if (clearPending) ClearToWindowColour();
        clearPending = false;
    };
    Room_PerformDrawEvent(BackbufferRect(), EVENT_DRAW, DRAW_EVENT_POST);

    if (Surface_StackDepth() != 0) {
        ShowErrorMessage("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
        // The surface stack goes back to the window so the next frame
        // starts balanced, and 3D mode returns as it was.
        Surface_UnwindStack();
        D3D_SetEnabled(saved3D != 0);
        g_CurrentView = 0;
        return;
    }
    if (g_ApplicationSurfaceDrawEnabled && targetSet) {
        if (!CoversBackbuffer(g_ApplicationSurface)) clearNow();
        if (CopyApplicationSurface(g_ApplicationSurface, window)) {
            clearPending = false;
        } else {
            clearNow();
            DrawApplicationSurface(g_ApplicationSurface, 0, 0, float(BackbufferWidth()), float(BackbufferHeight()),
                                   g_KeepAspectRatio, true);
        }
    }
    clearNow();

    // The GUI layer, in 2D whatever the room used.
    const uint8_t savedPerspective = g_GraphicsState.perspective;
    g_3DMode = saved3D;
    D3D_SetEnabled(false);
    D3D_SetDepth(0);
    g_InGUIPass = true;
    GUI_Begin();
    for (int32_t subtype : {DRAW_EVENT_GUI_BEGIN, DRAW_EVENT_GUI, DRAW_EVENT_GUI_END}) {
        GUI_SetProjection();
        IntRect rect = g_ViewRegionBounds;
        Room_PerformDrawEvent(rect, EVENT_DRAW, subtype);
    }
    g_InGUIPass = false;

    DrawCursor();
    D3D_SetEnabled(saved3D != 0);
    g_GraphicsState.perspective = savedPerspective;
    g_CurrentView = 0;
}
