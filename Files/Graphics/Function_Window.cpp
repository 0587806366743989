// The window family of the graphics builtins.
#include "Files/Code/Function.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/WindowMapping.h"
#include "Platform/MemoryManager.h"

namespace {

// The getters answer through this one helper, so integers and booleans alike reach the script as
// reals.
void Real(RValue& r, double v) { RValue_InitReal(&r, v); }

// Settings a window of this platform does not have: accepted, answered 0.
void F_NoEffect(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_Zero(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, 0); }
// A constant: window_set_visible is bound to F_NoEffect, so no call of that builtin can change
// this answer.
void F_GetVisible(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, 1); }

// The handlers read their arguments by position and do not look at the count they are given. The
// count in the handler's row of kWindowFunctions must therefore cover the highest index read here.
void F_SetFullscreen(RValue&, CInstance*, CInstance*, int, RValue* a) { Window_SetFullscreen(QBGetBool(a, 0)); }
void F_GetFullscreen(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Window_GetFullscreen()); }
void F_SetCaption(RValue&, CInstance*, CInstance*, int, RValue* a) { Window_SetCaption(QBGetString(a, 0)); }
void F_GetCaption(RValue& r, CInstance*, CInstance*, int, RValue*) {
    const char* caption = Window_GetCaption();
    // The test keeps a null caption pointer from reaching RValue_SetString, so the script gets a
    // string in both cases.
    RValue_SetString(&r, caption ? caption : "");
}
void F_SetCursor(RValue&, CInstance*, CInstance*, int, RValue* a) { Window_SetCursor(QBGetInt32(a, 0)); }
void F_GetCursor(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Window_GetCursor()); }
void F_SetColour(RValue&, CInstance*, CInstance*, int, RValue* a) { Window_SetColour(QBGetInt32(a, 0)); }
void F_GetColour(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Window_GetColour()); }
void F_SetMinWidth(RValue&, CInstance*, CInstance*, int, RValue* a) { Window_SetMinWidth(QBGetInt32(a, 0)); }
void F_SetMaxWidth(RValue&, CInstance*, CInstance*, int, RValue* a) { Window_SetMaxWidth(QBGetInt32(a, 0)); }
void F_SetMinHeight(RValue&, CInstance*, CInstance*, int, RValue* a) { Window_SetMinHeight(QBGetInt32(a, 0)); }
void F_SetMaxHeight(RValue&, CInstance*, CInstance*, int, RValue* a) { Window_SetMaxHeight(QBGetInt32(a, 0)); }
// Setters such as this one leave the result as the caller prepared it; only the getters write to
// it.
void F_SetPosition(RValue&, CInstance*, CInstance*, int, RValue* a) {
    Window_SetPosition(QBGetInt32(a, 0), QBGetInt32(a, 1));
}
void F_SetSize(RValue&, CInstance*, CInstance*, int, RValue* a) { Window_SetSize(QBGetInt32(a, 0), QBGetInt32(a, 1)); }
void F_SetRectangle(RValue&, CInstance*, CInstance*, int, RValue* a) {
    Window_SetRectangle(QBGetInt32(a, 0), QBGetInt32(a, 1), QBGetInt32(a, 2), QBGetInt32(a, 3));
}
void F_Center(RValue&, CInstance*, CInstance*, int, RValue*) { Window_Center(); }
void F_GetX(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Window_GetX()); }
void F_GetY(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Window_GetY()); }
void F_GetWidth(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Window_GetWidth()); }
void F_GetHeight(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Window_GetHeight()); }

// Answers either the number 0 or an array, so a script has to tell the two apart before it indexes
// the result. The array is flat: field f of display d is at 8 * d + f, so the second display
// starts at index 8.
void F_GetVisibleRects(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    double* records = nullptr;
    int32_t count =
        Window_GetVisibleRects(QBGetInt32(a, 0), QBGetInt32(a, 1), QBGetInt32(a, 2), QBGetInt32(a, 3), &records);
    if (count <= 0) return Real(r, 0);
    // One row of 8 reals per display.
    RValue_Free(&r);
    // The old value has just been freed, so the result can be rebuilt by hand as an array that has
    // no storage yet; RefArray_SetElement supplies it. Setting the kind without clearing the value
    // first would leave stale bits to be taken for an array pointer.
    r.val.v64 = 0;
    r.flags = 0;
    r.kind = VALUE_ARRAY;
    // Runs from the last index down, so the first store already needs the full length and the
    // later ones fit inside it. With 2 displays it stores 15 first and 0 last.
    for (int32_t i = 8 * count - 1; i >= 0; --i) {
        RValue v;
        RValue_InitReal(&v, records[i]);
        RefArray_SetElement(&r, &v, i);
    }
    // The records buffer belongs to this function once it has been filled. The reals were copied
    // into the array above, so it can go now.
    MEM_FREE(records);
}

void F_MouseGetX(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Window_GetRawMouseX()); }
void F_MouseGetY(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Window_GetRawMouseY()); }
void F_MouseSet(RValue&, CInstance*, CInstance*, int, RValue* a) {
    Window_SetMousePosition(QBGetInt32(a, 0), QBGetInt32(a, 1));
}
// The argument picks the view whose mouse position is wanted, unlike the raw reading above, which
// takes none.
void F_ViewMouseGetX(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    Real(r, Window_GetViewMouseX(QBGetInt32(a, 0)));
}
void F_ViewMouseGetY(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    Real(r, Window_GetViewMouseY(QBGetInt32(a, 0)));
}
// The script passes no argument here; the 0 is fixed by this handler.
void F_ViewsMouseGetX(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Window_GetMouseX(0)); }
void F_ViewsMouseGetY(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Window_GetMouseY(0)); }

struct WindowRow {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

// Two names may share a handler: the color and colour spellings do, so they cannot drift apart.
// Names bound to F_NoEffect stay registered, so scripts that call them still find a builtin.
const WindowRow kWindowFunctions[] = {
    {"window_set_visible", F_NoEffect, 1},       {"window_get_visible", F_GetVisible, 0},
    {"window_set_fullscreen", F_SetFullscreen, 1}, {"window_get_fullscreen", F_GetFullscreen, 0},
    {"window_set_showborder", F_NoEffect, 1},    {"window_get_showborder", F_Zero, 0},
    {"window_set_showicons", F_NoEffect, 1},     {"window_get_showicons", F_Zero, 0},
    {"window_set_stayontop", F_NoEffect, 1},     {"window_get_stayontop", F_Zero, 0},
    {"window_set_sizeable", F_NoEffect, 1},      {"window_get_sizeable", F_Zero, 0},
    {"window_set_caption", F_SetCaption, 1},     {"window_get_caption", F_GetCaption, 0},
    {"window_set_cursor", F_SetCursor, 1},       {"window_get_cursor", F_GetCursor, 0},
    {"window_set_color", F_SetColour, 1},        {"window_set_colour", F_SetColour, 1},
    {"window_get_color", F_GetColour, 0},        {"window_get_colour", F_GetColour, 0},
    {"window_set_min_width", F_SetMinWidth, 1},  {"window_set_max_width", F_SetMaxWidth, 1},
    {"window_set_min_height", F_SetMinHeight, 1}, {"window_set_max_height", F_SetMaxHeight, 1},
    {"window_set_position", F_SetPosition, 2},   {"window_set_size", F_SetSize, 2},
    {"window_set_rectangle", F_SetRectangle, 4}, {"window_center", F_Center, 0},
    {"window_default", F_NoEffect, 0},           {"window_get_x", F_GetX, 0},
    {"window_get_y", F_GetY, 0},                 {"window_get_width", F_GetWidth, 0},
    {"window_get_height", F_GetHeight, 0},       {"window_get_visible_rects", F_GetVisibleRects, 4},
    {"window_mouse_get_x", F_MouseGetX, 0},      {"window_mouse_get_y", F_MouseGetY, 0},
    {"window_mouse_set", F_MouseSet, 2},         {"window_view_mouse_get_x", F_ViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_ViewMouseGetY, 1}, {"window_view_mouse_set", F_NoEffect, 3},
    {"window_views_mouse_get_x", F_ViewsMouseGetX, 0}, {"window_views_mouse_get_y", F_ViewsMouseGetY, 0},
    {"window_views_mouse_set", F_NoEffect, 2},
};

}  // namespace

// The handlers are local to this file, so scripts reach them only through this loop. A new window
// builtin needs a handler and a row in the table, and nothing here changes.
void RegisterWindowFunctions() {
    for (const WindowRow& row : kWindowFunctions) Function_Add(row.name, row.handler, row.argumentCount, false);
}
