// The surface builtins of the graphics group.
#pragma once

#include <cstdint>

// surface_resize of the application surface: the size the room drawer
// gives it when it next draws.
extern int32_t g_ApplicationSurfaceResizeWidth;
extern int32_t g_ApplicationSurfaceResizeHeight;
extern bool g_ApplicationSurfaceResizePending;

void RegisterSurfaceFunctions();
