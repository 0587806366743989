// The device's render-target stack: surfaces push the current target, draw
// into a page and pop back. The GL device has one target slot.
#pragma once

#include <cstdint>

struct TexturePage;

constexpr int32_t kRenderTargetStackSize = 8;
constexpr int32_t kRenderTargetSlotsMax = 4;

extern int32_t g_RenderTargetSlots;
extern int32_t g_RenderTargetDepth;
// The page bound in each slot (null for the back buffer).
extern TexturePage* g_TargetPages[kRenderTargetSlotsMax];

bool PushRenderTarget();
bool PopRenderTarget();
void PopAllRenderTargets();
bool SetRenderTarget(int32_t slot, TexturePage* page);
// Removes a page that is being freed from the stack and the slots; a level
// that held it returns to the back buffer.
void RenderTarget_ForgetPage(TexturePage* page);
