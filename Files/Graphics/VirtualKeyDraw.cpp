/*
 * Goes through the key table twice: once to count the shown keys, so that a single allocation
 * holds them all, and once to write two triangles for each. Corners are scaled from GUI units into
 * the window area left between the letterbox margins. The render state is saved before the
 * vertices are requested and restored afterwards, even when the allocation gives nothing.
 */
#include "Files/Graphics/VirtualKeyDraw.h"

#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/RoomDraw.h"

namespace {

bool Shown(const VirtualKey& key) { return (key.flags & kVirtualKeyShown) != 0; }

}  // namespace

void IO_DrawVirtualKeys() {
    if (!g_VirtualKeys) return;
    int32_t shown = 0;
    for (int32_t k = 0; k < kIOVirtualKeys; ++k) shown += Shown(g_VirtualKeys[k]) ? 1 : 0;
    if (shown == 0) return;
    DebugOverlay_SaveRenderState();
    // Six vertices of 24 bytes per key, so three shown keys take 18. The writing loop must skip by
    // the same Shown test as the count, or it would run past this space.
    auto* v = static_cast<VertexPosColourTex*>(AllocVerts(gfx::kTriangleList, nullptr, 24, 6 * shown));
    if (v) {
        int32_t ox = 0, oy = 0, right = 0, bottom = 0;
        Window_GetScaleOffset(&ox, &oy, &right, &bottom);
        const float windowWidth = float(g_DeviceWidth), windowHeight = float(g_DeviceHeight);
        // The GUI layer's size, or the window's while the game has set none.
        const float gw = g_GUIWidth > 0 ? float(g_GUIWidth) : windowWidth;
        const float gh = g_GUIHeight > 0 ? float(g_GUIHeight) : windowHeight;
        // The margin is taken off both sides. With a GUI width of 400, a window of 1000 and ox
        // 100, x 200 becomes 200 / 400 * 800 + 100 = 500.
        auto mapX = [&](int32_t x) { return float(x) / gw * (windowWidth - 2.0f * float(ox)) + float(ox); };
        auto mapY = [&](int32_t y) { return float(y) / gh * (windowHeight - 2.0f * float(oy)) + float(oy); };
        for (int32_t k = 0; k < kIOVirtualKeys; ++k) {
            const VirtualKey& key = g_VirtualKeys[k];
            if (!Shown(key)) continue;
            const float x1 = mapX(key.x), x2 = mapX(key.right), y1 = mapY(key.y), y2 = mapY(key.bottom);
            const VertexPosColourTex corners[6] = {{x1, y1, 0.5f, 0xFFFFFFFF, 0, 0}, {x2, y1, 0.5f, 0xFFFFFFFF, 0, 0},
                                                   {x2, y2, 0.5f, 0xFFFFFFFF, 0, 0}, {x2, y2, 0.5f, 0xFFFFFFFF, 0, 0},
                                                   {x1, y2, 0.5f, 0xFFFFFFFF, 0, 0}, {x1, y1, 0.5f, 0xFFFFFFFF, 0, 0}};
            for (const VertexPosColourTex& corner : corners) *v++ = corner;
        }
    }
    DebugOverlay_RestoreRenderState();
}
