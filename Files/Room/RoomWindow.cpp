/*
 * Sizes the window from the current room, or from the far edges of its visible views, capped to
 * the display.
 */
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/DisplayModes.h"
#include "Files/Room/RoomTable.h"

void Room_ResizeWindow() {
    const CRoom* room = g_CurrentRoom;
    if (!room) return;
    int32_t w = room->width, h = room->height;
    if (room->viewsEnabled) {
        // The views' ports decide the window; an empty set still gets 8 x 8.
        w = h = 8;
        for (const RoomView* v : room->views) {
            if (!v || !v->visible) continue;
            // Summed in 64 bits so a far port cannot overflow: portX 320 with portW 320 raises w
            // to 640.
            if (int64_t(v->portX) + v->portW > w) w = int32_t(int64_t(v->portX) + v->portW);
            if (int64_t(v->portY) + v->portH > h) h = int32_t(int64_t(v->portY) + v->portH);
        }
    }
    int32_t displayW = GetDisplayWidth(), displayH = GetDisplayHeight();
    // A display size of 0 or less sets no cap.
    if (displayW > 0 && w > displayW) w = displayW;
    if (displayH > 0 && h > displayH) h = displayH;
    Window_TakeRoomSize(w, h);
}
