// The surface builtins of the graphics group. surface_resize of the
// application surface is carried out by the room drawer (RoomDraw.h) when
// it next draws.
#pragma once

void RegisterSurfaceFunctions();
