/*
 * Tracks which page each target slot draws into and keeps a fixed-depth stack of earlier bindings.
 * SetRenderTarget and PopRenderTarget draw the waiting vertices before they rebind, so those land
 * in the old target, while PushRenderTarget only records. A null page stands for the back buffer
 * throughout.
 */
#include "Files/Graphics_API/RenderTargetStack.h"

#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Graphics_API/VertexBatcher.h"

int32_t g_RenderTargetSlots = 1;
int32_t g_RenderTargetDepth = 0;
TexturePage* g_TargetPages[kRenderTargetSlotsMax] = {};

namespace {
struct RenderTargetLevel {
    TexturePage* pages[kRenderTargetSlotsMax];
};
RenderTargetLevel g_RenderTargetStack[kRenderTargetStackSize];

// Callers check the device first. A page is marked as drawn into even when the bind fails.
bool BindSlot0(TexturePage* page) {
    if (!page) return g_D3DDevice->SetRenderTarget(0);
    if (!page->texture) SetupD3DTexture(page);
    bool ok = page->texture && g_D3DDevice->SetRenderTarget(page->texture);
    page->flags |= kPageDrawnInto;
    return ok;
}
}  // namespace

bool SetRenderTarget(int32_t slot, TexturePage* page) {
    if (!g_D3DDevice) return false;
    FlushBatch();
    if (page && g_CreateTexturesOnDemand && !page->texture) SetupD3DTexture(page);
    if (slot < 0 || slot >= g_RenderTargetSlots) return false;
    if (page && !page->renderTarget) return false;
    bool ok = BindSlot0(page);
    g_TargetPages[slot] = page;
    if (page) page->flags |= kPageDrawnInto;
    return ok;
}

bool PushRenderTarget() {
    if (g_RenderTargetDepth >= kRenderTargetStackSize) return false;
    RenderTargetLevel& level = g_RenderTargetStack[g_RenderTargetDepth];
    // Slots not in use are saved as null, so no stale page pointer stays in the level.
    for (int32_t s = 0; s < kRenderTargetSlotsMax; ++s) level.pages[s] = s < g_RenderTargetSlots ? g_TargetPages[s] : nullptr;
    ++g_RenderTargetDepth;
    return true;
}

bool PopRenderTarget() {
    if (!g_D3DDevice || g_RenderTargetDepth <= 0) return false;
    FlushBatch();
    // The level is used up even if the rebind below fails.
    --g_RenderTargetDepth;
    RenderTargetLevel& level = g_RenderTargetStack[g_RenderTargetDepth];
    for (int32_t s = 0; s < g_RenderTargetSlots; ++s) {
        g_TargetPages[s] = level.pages[s];
        if (s == 0 && !BindSlot0(level.pages[s])) return false;
    }
    return true;
}

void PopAllRenderTargets() {
    while (g_RenderTargetDepth > 0)
        if (!PopRenderTarget()) {
            // Without a device nothing can be rebound; the levels are dropped.
            g_RenderTargetDepth = 0;
            for (TexturePage*& p : g_TargetPages) p = nullptr;
        }
}

// The depth stays unchanged, so pushes and pops still pair up; a cleared level simply binds the
// back buffer when popped.
void RenderTarget_ForgetPage(TexturePage* page) {
    if (!page) return;
    for (int32_t d = 0; d < g_RenderTargetDepth; ++d)
        for (TexturePage*& p : g_RenderTargetStack[d].pages)
            if (p == page) p = nullptr;
    for (int32_t s = 0; s < kRenderTargetSlotsMax; ++s)
        if (g_TargetPages[s] == page) {
            g_TargetPages[s] = nullptr;
            if (s == 0 && g_D3DDevice) g_D3DDevice->SetRenderTarget(0);
        }
}
