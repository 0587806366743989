// The mouse-button checks that mouse_check_button and the per-device
// builtins share.
#include "Files/IO/IO_Main.h"

namespace {

// Answers the button codes of the builtins, any and none included, as 0 or 1 by asking one of the
// per-button flag readers of IO_State.cpp, which each entry point passes in as a function.
constexpr int32_t kAnyButton = -1, kNoButton = 0;

double Check(int32_t button, int32_t device, bool (*flag)(int32_t, int32_t)) {
    if (button >= 1 && button <= kIOMouseButtons) return flag(button, device) ? 1 : 0;
    if (button != kAnyButton && button != kNoButton) return 0;
    bool any = false;
    for (int32_t b = 1; b <= kIOMouseButtons; ++b) any = any || flag(b, device);
    // With a flag set, -1 gives 1 and 0 gives 0; with none set, the two answers swap.
    return (button == kAnyButton) == any ? 1 : 0;
}

}  // namespace

double IO_CheckMouseButton(int32_t button, int32_t device) { return Check(button, device, IO_MouseButtonDown); }
double IO_CheckMouseButtonPressed(int32_t button, int32_t device) {
    return Check(button, device, IO_MouseButtonPressed);
}
double IO_CheckMouseButtonReleased(int32_t button, int32_t device) {
    return Check(button, device, IO_MouseButtonReleased);
}
