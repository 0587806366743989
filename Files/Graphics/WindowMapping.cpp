#include "Files/Graphics/WindowMapping.h"

#include <algorithm>
#include <cmath>

#include "Files/Code/RealTruncate.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Runner/PackageHeader.h"

ViewMapping g_ViewMappings[kViewMappings] = {};
int32_t g_WindowClientWidth = 0, g_WindowClientHeight = 0;
bool g_ApplicationSurfaceInUse = false;
double g_ViewPortScaleX = 1.0, g_ViewPortScaleY = 1.0;
bool g_KeepAspectRatio = false;
uint32_t g_WindowColour = 0xFF000000u;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Halfway to even; values outside the int range (or NaN) give 0 rather
// than an undefined conversion.
int32_t RoundEven(double v) {
    double r = std::nearbyint(v);
    return r > -2147483649.0 && r < 2147483648.0 ? int32_t(r) : 0;
}

int32_t Trunc(double v) { return Real_TruncateToInt32(v); }

// A / B, or 0 when B is not positive (a window with no client area).
double Ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

// A size or position scaled by a ratio of two sizes (a port coordinate
// times the port scale, a window position scaled back to the ports or the
// room), cut toward zero to a whole pixel. A result a rounding error short
// of a whole number is that number: the ratio is seldom exact in binary,
// and cutting 63.99999 to 63 would lose a pixel column or move the mouse.
// The drawn viewports and every mouse mapping use it, so they agree.
int32_t TruncateScaled(double value) {
    // Far above the few rounding steps in a scaled coordinate (about 1e-16
    // of it each), far below the smallest fraction a scaled coordinate can
    // truly have (one over a window or port size, against its magnitude).
    constexpr double kRoundingError = 1e-12;
    const double whole = std::nearbyint(value);
    if (std::fabs(value - whole) <= kRoundingError * std::max(1.0, std::fabs(whole))) value = whole;
    // Ports and windows of any size a game can set: a pixel beyond the int
    // range stops at its end.
    return Real_ClampToInt32(value);
}

}  // namespace

int32_t Window_PortToSurfaceX(double portX) { return TruncateScaled(portX * g_ViewPortScaleX); }
int32_t Window_PortToSurfaceY(double portY) { return TruncateScaled(portY * g_ViewPortScaleY); }

void Window_GetScaleOffset(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    const int32_t W = g_DeviceWidth, H = g_DeviceHeight;
    int32_t l = 0, t = 0, r = W, b = H;
    if (g_KeepAspectRatio && g_ApplicationSurfaceInUse && g_ApplicationSurfaceWidth > 0 &&
        g_ApplicationSurfaceHeight > 0) {
        float a = float(g_ApplicationSurfaceWidth) / float(g_ApplicationSurfaceHeight);
        if (float(H) <= float(W) / a) {
            float dw = float(H) * a;
            l = Trunc((float(W) - dw) * 0.5f);
            r = Trunc(float(l) + dw);
        } else {
            float dh = float(g_ApplicationSurfaceHeight) / float(g_ApplicationSurfaceWidth) * float(W);
            t = Trunc((float(H) - dh) * 0.5f);
            b = Trunc(float(t) + dh);
        }
    }
    if (left) *left = l;
    if (top) *top = t;
    if (right) *right = r;
    if (bottom) *bottom = b;
}

void Window_SetViewMapping(int32_t view, float portX, float portY, float portW, float portH, float viewX,
                           float viewY, float viewW, float viewH, float angle, int32_t surface) {
    if (view < 0 || view >= kViewMappings) return;
    g_ViewMappings[view] = {true, viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle, surface};
}

void Window_ClearViewMapping(int32_t view) {
    if (view < 0 || view >= kViewMappings) return;
    g_ViewMappings[view].active = false;
}

bool Window_MapToView(int32_t view, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
    if (view < 0 || view >= kViewMappings) return false;
    const ViewMapping& m = g_ViewMappings[view];
    if (!m.active || m.portW == 0 || m.portH == 0) return false;
    int32_t left = 0, top = 0;
    Window_GetScaleOffset(&left, &top, nullptr, nullptr);
    double sx = g_ViewPortScaleX != 0 ? g_ViewPortScaleX : 1, sy = g_ViewPortScaleY != 0 ? g_ViewPortScaleY : 1;
    // Whole port pixels, told apart in double so that no difference of two
    // ints can overflow.
    const double toPortX = Ratio(g_ApplicationSurfaceWidth, g_WindowClientWidth - 2.0 * left) / sx;
    const double toPortY = Ratio(g_ApplicationSurfaceHeight, g_WindowClientHeight - 2.0 * top) / sy;
    double px = double(TruncateScaled(x * toPortX)) - Trunc(m.portX);
    double py = double(TruncateScaled(y * toPortY)) - Trunc(m.portY);
    double vx = px * m.viewW / m.portW, vy = py * m.viewH / m.portH;
    if (std::fabs(m.angle) < 0.01f) {
        *roomX = RoundEven(m.viewX + vx);
        *roomY = RoundEven(m.viewY + vy);
        return true;
    }
    double dx = vx - m.viewW / 2.0, dy = vy - m.viewH / 2.0, a = -m.angle * kPi / 180.0;
    *roomX = RoundEven(m.viewX + m.viewW / 2.0 + std::cos(a) * dx + std::sin(a) * dy);
    *roomY = RoundEven(m.viewY + m.viewH / 2.0 - std::sin(a) * dx + std::cos(a) * dy);
    return true;
}

namespace {
// Active, among the room's eight views, visible and drawn to no surface of its own.
bool Qualifies(int32_t view) {
    if (view >= kRoomViewSlots || !g_ViewMappings[view].active || !g_CurrentRoom) return false;
    const RoomView* v = g_CurrentRoom->views[view];
    return v && v->visible && v->surface < 0;
}
}  // namespace

void Window_MapToRoom(int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY) {
    int32_t left = 0, top = 0;
    Window_GetScaleOffset(&left, &top, nullptr, nullptr);
    bool any = false;
    for (int32_t v = kViewMappings - 1; v >= 0; --v) {
        if (!Qualifies(v)) continue;
        int32_t rx = 0, ry = 0;
        if (!Window_MapToView(v, wx - left, wy - top, &rx, &ry)) continue;
        any = true;
        *roomX = rx;
        *roomY = ry;
        const ViewMapping& m = g_ViewMappings[v];
        if (m.viewX <= rx && rx < m.viewX + m.viewW && m.viewY <= ry && ry < m.viewY + m.viewH) return;
    }
    if (any) return;
    double rw = g_CurrentRoom ? g_CurrentRoom->width : 1, rh = g_CurrentRoom ? g_CurrentRoom->height : 1;
    double cw = g_CurrentRoom ? g_WindowClientWidth - 2.0 * left : 1, ch = g_CurrentRoom ? g_WindowClientHeight - 2.0 * top : 1;
    *roomX = TruncateScaled((wx - left) * Ratio(rw, cw));
    *roomY = TruncateScaled((wy - top) * Ratio(rh, ch));
}

void Window_MapRoomToPort(int32_t view, float x, float y, int32_t* outX, int32_t* outY) {
    *outX = RoundEven(x);
    *outY = RoundEven(y);
    if (view < 0 || view >= kViewMappings) return;
    const ViewMapping& m = g_ViewMappings[view];
    if (!m.active || m.viewW == 0 || m.viewH == 0) return;
    double dx = (double(x) - m.viewX) * m.portW / m.viewW, dy = (double(y) - m.viewY) * m.portH / m.viewH;
    if (std::fabs(m.angle) < 0.01f) {
        *outX = RoundEven(m.portX + dx);
        *outY = RoundEven(m.portY + dy);
        return;
    }
    double cx = dx - m.portW / 2.0, cy = dy - m.portH / 2.0, a = m.angle * kPi / 180.0;
    *outX = RoundEven(m.portX + m.portW / 2.0 + std::cos(a) * cx + std::sin(a) * cy);
    *outY = RoundEven(m.portY + m.portH / 2.0 - std::sin(a) * cx + std::cos(a) * cy);
}

void Window_GetDeviceMouse(int32_t device, int32_t* x, int32_t* y) {
    *x = *y = 0;
    if (device < 0 || device >= kIOMouseDevices) return;
    int32_t wx = g_IOState.windowX[device], wy = g_IOState.windowY[device];
    if (!g_CurrentRoom) {
        *x = wx;
        *y = wy;
        return;
    }
    Window_MapToRoom(wx, wy, x, y);
}

int32_t Window_GetMouseX(int32_t device) {
    int32_t x = 0, y = 0;
    Window_GetDeviceMouse(device, &x, &y);
    return x;
}

int32_t Window_GetMouseY(int32_t device) {
    int32_t x = 0, y = 0;
    Window_GetDeviceMouse(device, &x, &y);
    return y;
}

namespace {
// Mouse device 0 through one view; a view that maps nothing answers the
// letterbox's left offset in both axes.
void ViewMouse(int32_t view, int32_t* x, int32_t* y) {
    int32_t left = 0, top = 0;
    Window_GetScaleOffset(&left, &top, nullptr, nullptr);
    *x = *y = left;
    Window_MapToView(view, g_IOState.windowX[0] - left, g_IOState.windowY[0] - top, x, y);
}
}  // namespace

int32_t Window_GetViewMouseX(int32_t view) {
    int32_t x, y;
    ViewMouse(view, &x, &y);
    return x;
}

int32_t Window_GetViewMouseY(int32_t view) {
    int32_t x, y;
    ViewMouse(view, &x, &y);
    return y;
}

int32_t Window_GetRawMouseX() { return g_IOState.windowX[0]; }
int32_t Window_GetRawMouseY() { return g_IOState.windowY[0]; }

void Window_SetColour(int32_t colour) { g_WindowColour = (uint32_t(colour) & 0xFFFFFFu) | 0xFF000000u; }
int32_t Window_GetColour() { return int32_t(g_WindowColour & 0xFFFFFFu); }
