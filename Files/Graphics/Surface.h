// Surfaces: render-target textures that scripts draw into (between
// Surface_SetTarget and Surface_ResetTarget) and then draw, read or copy
// like images. Ids count up from 0 and are never reused within a run, even
// across a device reset. The application surface, into which the room is
// drawn, is an ordinary surface whose id is g_ApplicationSurface.
//
// Setting slot 0 pushes the viewport, view region, angle, visibility-test
// flag and the four slot ids on the surface stack and one level on the
// device's render-target stack (8 levels); resetting pops both. The stack
// must balance within a frame. Every surface goes when the display is reset
// (GR_ResetDisplay) and at graphics shutdown: scripts then find them gone.
#pragma once

#include <cstdint>

#include "Platform/Hash.h"


struct SurfaceRecord {
    int32_t id;
    int32_t texture;  // -1 after the texture was dropped
    int32_t width, height;  // as asked; the page may be larger
};

extern Hash<SurfaceRecord> g_Surfaces;
extern int32_t g_NextSurfaceId;
// The surface bound in each of the four target slots, -1 for none.
extern int32_t g_SurfaceTargets[4];
// Entries on the surface stack (0 when balanced).
int32_t Surface_StackDepth();

// id < 0: a new surface under the next id; id >= 0: a new texture for an
// existing record (-1 when the id is unknown). Returns the id.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id);
bool Surface_Exists(int32_t id);
SurfaceRecord* Surface_Get(int32_t id);
// The application surface answers the room drawer's size; unknown ids -1.
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
// A width x height block of a surface's pixels from (x, y), the place
// raised to 0 first: the block has the size asked and what lies off the
// surface is clear (0). Null when the surface has no page, nothing of the
// rectangle lies on it, or a side is past the page limit, which no image
// made from a surface may pass.
uint32_t* Surface_ReadRect(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
// Without force the application surface stays (false).
bool Surface_Free(int32_t id, bool force);
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
bool Surface_SetTarget(int32_t slot, int32_t id);
bool Surface_ResetTarget();
// Takes every level of the stack back at once (the frame's end, a display
// reset): the targets, view and viewport the first set saved return.
void Surface_UnwindStack();
// Drops every surface and sets g_ApplicationSurface to 0xFEEEDEAD.
void Surface_FreeAll();
// Forgets every record without touching textures (the texture table is
// being emptied under them).
void Surface_ForgetAll();

// Draws through the textured-quad writers; angles in degrees; colours are
// script colours. False when the surface does not exist.
bool Surface_Draw(int32_t id, float x, float y);
bool Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                     float alpha);
bool Surface_DrawStretched(int32_t id, float x, float y, float width, float height, int32_t colour, float alpha);
bool Surface_DrawPartExt(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, int32_t colour, float alpha);
bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                         float alpha);
bool Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                       float left, float top, float width, float height, int32_t colour, float alpha);

// Installs what other subsystems need of surfaces (buffer_get_surface and
// buffer_set_surface) and the grid drawer; called by the graphics start-up.
void Surface_InstallHooks();
