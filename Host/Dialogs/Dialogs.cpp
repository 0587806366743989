#include "Host/Dialogs/Dialogs.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The offscreen and dummy video drivers have no way to show a box; asking
// them would only fail after a delay.
bool CanShowBoxes() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver == nullptr) return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    return SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0;
}

}  // namespace

int Dialogs_ShowMessage(const char* utf8Text, const char* utf8Caption) {
    if (!CanShowBoxes()) return 0;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, utf8Caption ? utf8Caption : "",
                                    utf8Text ? utf8Text : "", nullptr) == 0
               ? 1
               : 0;
}

void Dialogs_ShowFatalMessage(const char* utf8Text, const char* utf8Caption) {
    if (!CanShowBoxes()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, utf8Caption, utf8Text, nullptr);
}
