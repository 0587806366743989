#include "Host/Window/SdlVideoDrivers.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Absolute(const char* path) { return path && path[0] == '/'; }

// As the Wayland library finds its socket: WAYLAND_SOCKET, an absolute
// WAYLAND_DISPLAY, or a name under XDG_RUNTIME_DIR.
bool WaylandReachable() {
    if (std::getenv("WAYLAND_SOCKET")) return true;
    return Absolute(std::getenv("WAYLAND_DISPLAY")) || Absolute(std::getenv("XDG_RUNTIME_DIR"));
}

}  // namespace

void SdlVideo_ChooseDrivers() {
    // The environment's SDL_VIDEODRIVER reads as this hint too.
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) || WaylandReachable()) return;
    // Every other driver, in SDL's own order (it tries a list in turn).
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || std::strcmp(name, "wayland") == 0) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}
