// The video drivers SDL may try as it starts its video subsystem.
#pragma once

// Called before every start of SDL's video subsystem. Where the Wayland
// library cannot reach a compositor for want of XDG_RUNTIME_DIR (no
// WAYLAND_SOCKET, no absolute WAYLAND_DISPLAY), SDL is not let to try it:
// the library would print an error on the standard error of a run that has
// no use for it (a headless run, or one with no display that goes on
// offscreen). A driver the user chose (SDL_VIDEODRIVER) is left alone.
void SdlVideo_ChooseDrivers();
