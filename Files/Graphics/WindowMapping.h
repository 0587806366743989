// From window positions back to the room: the letterbox rectangle, one
// mapping record per view that the room drawer fills each frame, and the
// room position of each mouse device (mouse_x, mouse_y, device_mouse_x,
// window_view_mouse_get_x ...). Also the window colour.
//
// Rounding here is to the nearest integer with halves going to the even
// neighbour. Degenerate sizes (a zero client area, a zero-sized view or
// port) map nothing instead of dividing by zero.
#pragma once

#include <cstdint>

constexpr int32_t kViewMappings = 32;

struct ViewMapping {
    bool active;
    float viewX, viewY, viewW, viewH;  // room coordinates
    float portX, portY, portW, portH;  // pixels of the application surface
    float angle;                       // degrees
    int32_t surface;                   // the view's own surface, -1 for none
};

extern ViewMapping g_ViewMappings[kViewMappings];

// Inputs kept for the mapping: the window's client size (the window
// procedure keeps it current), whether the room is drawn through the
// application surface, the port scale the room drawer applies, and the
// keep-aspect option of the graphics start-up.
extern int32_t g_WindowClientWidth, g_WindowClientHeight;
extern bool g_ApplicationSurfaceInUse;
// Application-surface size over the visible ports' extent, 1 while views
// are off. Kept in double precision: a single-precision 64 / 200 times 200
// is a hair under 64.
extern double g_ViewPortScaleX, g_ViewPortScaleY;
extern bool g_KeepAspectRatio;

// Where a port coordinate lands on the application surface, in whole
// pixels: a product a rounding error short of a whole number is that
// number, so the drawn viewports and the mouse mappings agree.
int32_t Window_PortToSurfaceX(double portX);
int32_t Window_PortToSurfaceY(double portY);

extern uint32_t g_WindowColour;  // ARGB, 0xFF000000 at start

// The letterbox in back-buffer pixels.
void Window_GetScaleOffset(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
void Window_SetViewMapping(int32_t view, float portX, float portY, float portW, float portH, float viewX,
                           float viewY, float viewW, float viewH, float angle, int32_t surface);
void Window_ClearViewMapping(int32_t view);
// A position relative to the letterbox's top-left through one view; false
// (outputs untouched) when the view maps nothing.
bool Window_MapToView(int32_t view, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
// Through whichever view shows the position (the highest-index view that
// contains it, else the lowest-index qualifying view), else scaled to the
// room.
void Window_MapToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
void Window_MapRoomToPort(int32_t view, float roomX, float roomY, int32_t* x, int32_t* y);
// Mouse devices 0..9 in room coordinates; others read (0, 0).
void Window_GetDeviceMouse(int32_t device, int32_t* x, int32_t* y);
int32_t Window_GetMouseX(int32_t device);
int32_t Window_GetMouseY(int32_t device);
// Mouse device 0 through one view; a view that maps nothing answers the
// letterbox offset (0 without letterboxing).
int32_t Window_GetViewMouseX(int32_t view);
int32_t Window_GetViewMouseY(int32_t view);
int32_t Window_GetRawMouseX();
int32_t Window_GetRawMouseY();

void Window_SetColour(int32_t colour);
int32_t Window_GetColour();
