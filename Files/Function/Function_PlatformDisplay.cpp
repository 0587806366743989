// The display, GUI-layer and pointer-device builtins of the platform family:
// display density, the GUI layer's size and scaling, the application
// surface switches, the mouse devices and the on-screen virtual keys. They
// keep nothing of their own: the GUI and application-surface settings are
// the room drawer's, the devices and virtual keys the input layer's.
#include <cmath>

#include "Files/Code/Function.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/Graphics/GraphicsBuiltins.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Runner/PackageHeader.h"

namespace {

// No density is read from the display; the desktop's nominal one.
constexpr double kDisplayDpi = 96;

void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }

// These builtins take their arguments as numbers, unchecked.
double Number(int argc, RValue* args, int i) { return i < argc ? RValue_ToReal(&args[i]) : 0.0; }
int32_t Rounded(int argc, RValue* args, int i) { return int32_t(std::lround(Number(argc, args, i))); }

// Used by the virtual-key builtins, which refuse a wrong kind; the other handlers convert whatever
// they get.
bool IsNumber(const RValue& v) {
    const uint32_t kind = v.Kind();
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Guards the window position arrays: each handler here that indexes them passes this test first
// and answers 0 when it fails.
bool ValidDevice(int32_t device) { return device >= 0 && device < kIOMouseDevices; }

int32_t DrawingAreaWidth() {
    int32_t w = 0, h = 0;
    GR_GetBackbufferSize(w, h);
    return w;
}
int32_t DrawingAreaHeight() {
    int32_t w = 0, h = 0;
    GR_GetBackbufferSize(w, h);
    return h;
}

// A change made while the GUI layer is being drawn applies to what is drawn next.
void ApplyGuiChange() {
    // Outside the GUI pass just the settings are stored, because setting the GUI projection there
    // would replace the one in use for other drawing.
    if (g_InGUIPass) GUI_SetProjection();
}

void F_DisplayGetDpi(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, kDisplayDpi); }

void F_DisplaySetGuiSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A negative size is stored as given and then reads as "no size set": the size queries fall
    // back to the drawing area and ToGui stops scaling.
    g_GUIWidth = Real_TruncateToInt32(Number(argc, args, 0));
    g_GUIHeight = Real_TruncateToInt32(Number(argc, args, 1));
    // A fixed size and maximise exclude each other, so setting one puts the settings of the other
    // back to their defaults.
    g_GUIMaximise = false;
    g_GUIMaximiseScaleX = g_GUIMaximiseScaleY = 1;
    g_GUIMaximiseOffsetX = g_GUIMaximiseOffsetY = kGUINoOffset;
    // Has to follow all the assignments, since the projection is rebuilt from them.
    ApplyGuiChange();
    SetReal(result, 0);
}

// Scales and offsets are optional: missing ones keep 1 and "centred".
void F_DisplaySetGuiMaximise(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    g_GUIMaximise = true;
    // Marks the size as unset, which is what the size queries and ToGui test for.
    g_GUIWidth = g_GUIHeight = -1;
    // Defaults are restored before the arguments are read, so values from an earlier call do not
    // linger. Called with the single argument 2, the x scale becomes 2, the y scale is 1 and both
    // offsets stay unset.
    g_GUIMaximiseScaleX = g_GUIMaximiseScaleY = 1;
    g_GUIMaximiseOffsetX = g_GUIMaximiseOffsetY = kGUINoOffset;
    if (argc > 0) g_GUIMaximiseScaleX = float(Number(argc, args, 0));
    if (argc > 1) g_GUIMaximiseScaleY = float(Number(argc, args, 1));
    if (argc > 2) g_GUIMaximiseOffsetX = float(Number(argc, args, 2));
    if (argc > 3) g_GUIMaximiseOffsetY = float(Number(argc, args, 3));
    ApplyGuiChange();
    SetReal(result, 0);
}

void F_DisplayGetGuiWidth(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Without a set size, maximise included, this reports the current drawing area and ignores the
    // maximise scales.
    SetReal(result, g_GUIWidth < 0 ? DrawingAreaWidth() : g_GUIWidth);
}
void F_DisplayGetGuiHeight(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, g_GUIHeight < 0 ? DrawingAreaHeight() : g_GUIHeight);
}

// A device's raw window position on the GUI layer, in single precision:
// the letterbox offset removed and, with a GUI size set, scaled by the GUI
// size over the letterboxed width.
float ToGui(int32_t raw, int32_t offset, int32_t guiSize, int32_t areaSize) {
    // With no GUI size one window pixel is one GUI unit, and just the letterbox offset is taken
    // off.
    if (guiSize < 0) return std::floor(float(raw) - float(offset));
    // Subtracting the offset twice assumes equal bars on both sides. An area of 1000 with offset
    // 100 and a GUI size of 400 gives 400 / 800 = 0.5.
    const float factor = float(guiSize) / (float(areaSize) - 2.0f * float(offset));
    // With those numbers raw 500 gives 250 - 50 = 200 and raw 100 gives 0. Positions in the near
    // bar turn negative, and floor takes them further down: raw 99 gives -0.5 and so -1.
    return std::floor(float(raw) * factor - float(offset) * factor);
}
void F_DeviceMouseXToGui(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The name is also registered without an argument; Number then yields 0, so that form reads
    // device 0.
    const int32_t device = Real_TruncateToInt32(Number(argc, args, 0));
    if (!ValidDevice(device)) return SetReal(result, 0);
    int32_t left = 0, top = 0;
    // Just the near edges are needed for the offset, so null is passed for the far ones.
    Window_GetScaleOffset(&left, &top, nullptr, nullptr);
    SetReal(result, ToGui(g_IOState.windowX[device], left, g_GUIWidth, DrawingAreaWidth()));
}
void F_DeviceMouseYToGui(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t device = Real_TruncateToInt32(Number(argc, args, 0));
    if (!ValidDevice(device)) return SetReal(result, 0);
    int32_t left = 0, top = 0;
    Window_GetScaleOffset(&left, &top, nullptr, nullptr);
    // Uses the height and the top bar, so the vertical scale is worked out on its own and may
    // differ from the horizontal one.
    SetReal(result, ToGui(g_IOState.windowY[device], top, g_GUIHeight, DrawingAreaHeight()));
}

void F_ApplicationSurfaceDrawEnable(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The script's truth rule: anything above 0.5 is on, so 0.5 itself is off.
    g_ApplicationSurfaceDrawEnabled = Number(argc, args, 0) > 0.5;
    SetReal(result, 0);
}
// The size of a surface being switched off is remembered, so switching it
// on again brings back the size the game gave it.
void F_ApplicationSurfaceEnable(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Tests the state before it changes, so it must stay above the assignment. Switching off twice
    // in a row saves the size the first time and leaves it alone the second.
    if (g_ApplicationSurfaceEnabled) {
        g_ApplicationSurfaceSavedWidth = g_ApplicationSurfaceWidth;
        g_ApplicationSurfaceSavedHeight = g_ApplicationSurfaceHeight;
    }
    g_ApplicationSurfaceEnabled = Number(argc, args, 0) > 0.5;
    SetReal(result, 0);
}
void F_ApplicationSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, g_ApplicationSurfaceEnabled ? 1 : 0);
}
void F_ApplicationGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetScaleOffset(&left, &top, &right, &bottom);
    // The window edges become x, y, width and height: left 100 and right 900 give a width of 800.
    ReturnRealArray(result, {double(left), double(top), double(right - left), double(bottom - top)});
}

template <double (*Check)(int32_t button, int32_t device)>
void F_DeviceMouseCheck(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Scripts pass the device first and the button second, while the input layer's checks take the
    // button first, so the two are swapped here.
    SetReal(result, Check(Rounded(argc, args, 1), Rounded(argc, args, 0)));
}
void F_DeviceMouseX(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The device number is not tested here because no array is indexed; Window_GetMouseX receives
    // it as rounded.
    SetReal(result, Window_GetMouseX(Rounded(argc, args, 0)));
}
void F_DeviceMouseY(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, Window_GetMouseY(Rounded(argc, args, 0)));
}
void F_DeviceMouseRawX(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t device = Rounded(argc, args, 0);
    // An unknown device answers 0, which a script cannot tell from a pointer at the window's edge.
    SetReal(result, ValidDevice(device) ? g_IOState.windowX[device] : 0);
}
void F_DeviceMouseRawY(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t device = Rounded(argc, args, 0);
    SetReal(result, ValidDevice(device) ? g_IOState.windowY[device] : 0);
}
// No tilt sensor or keypad exists here.
void F_Zero(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, 0); }

void F_VirtualKeyAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    // Demands exactly five arguments, where most builtins here read a missing one as 0.
    if (argc != 5) return ReportScriptError("Illegal argument count", false);
    for (int i = 0; i < 5; ++i)
        if (!IsNumber(args[i])) return ReportScriptError("Illegal argument type", false);
    // Allocated after all the checks, so a refused call does not use up a slot.
    VirtualKey* key = IO_AllocVirtualKey();
    // With no free slot the result stays 0, which is not a valid handle because handles start at
    // 1.
    if (!key) return;
    key->x = Real_TruncateToInt32(RValue_ToReal(&args[0]));
    key->y = Real_TruncateToInt32(RValue_ToReal(&args[1]));
    key->width = Real_TruncateToInt32(RValue_ToReal(&args[2]));
    key->height = Real_TruncateToInt32(RValue_ToReal(&args[3]));
    key->keyCode = Real_TruncateToInt32(RValue_ToReal(&args[4]));
    // Wrapping sums: the game may pass any numbers.
    key->right = int32_t(uint32_t(key->x) + uint32_t(key->width));
    key->bottom = int32_t(uint32_t(key->y) + uint32_t(key->height));
    // Filled in explicitly so that nothing from an earlier use of the record remains.
    key->u = key->v = key->mouseButton = 0;
    // Assigned, not or-ed, so the shown bit is off and the key stays hidden until
    // virtual_key_show.
    key->flags = kVirtualKeyUsed;
    // The first slot is returned as handle 1, leaving 0 free to mean failure; VirtualKeyOf
    // subtracts the 1 again.
    SetReal(result, key->slot + 1);
}

// The record a handle names, or null after the report; handles are slot + 1.
VirtualKey* VirtualKeyOf(int argc, RValue* args) {
    // The callers set their result to 0 before coming here, so after any of these reports the
    // script gets 0.
    if (argc != 1) {
        ReportScriptError("Illegal argument count", false);
        return nullptr;
    }
    if (!IsNumber(args[0])) {
        ReportScriptError("Illegal argument", false);
        return nullptr;
    }
    // Fractions are dropped before the subtraction: handle 1.9 names slot 0, while 0.5 becomes -1
    // and is refused.
    const double slot = std::trunc(RValue_ToReal(&args[0])) - 1;
    // The range is tested as a double, before the conversion to an integer, so huge values cannot
    // overflow. The negated form also refuses NaN, for which both comparisons are false. The table
    // itself may not exist yet.
    if (!(slot >= 0 && slot < kIOVirtualKeys) || !g_VirtualKeys) {
        ReportScriptError("Illegal virtual key handle", false);
        return nullptr;
    }
    return &g_VirtualKeys[int32_t(slot)];
}
void F_VirtualKeyDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    // IO_FreeVirtualKey takes the slot, not the handle, so the record's own slot number is passed.
    if (VirtualKey* key = VirtualKeyOf(argc, args)) IO_FreeVirtualKey(key->slot);
}
void F_VirtualKeyShow(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    // Adds the one bit and keeps the others, so the record stays marked as used.
    if (VirtualKey* key = VirtualKeyOf(argc, args)) key->flags |= kVirtualKeyShown;
}
void F_VirtualKeyHide(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    // The complement is computed as an int, so it is cut back to 16 bits; clearing with it leaves
    // the used bit in place.
    if (VirtualKey* key = VirtualKeyOf(argc, args)) key->flags &= uint16_t(~kVirtualKeyShown);
}

struct Entry {
    const char* name;
    BuiltinHandler handler;
    // The count declared for the name. The handlers still go by the count they are handed at the
    // call, which lets one handler serve both forms of the GUI mouse builtins.
    int32_t argc;
};

// Registration order is part of the builtin ids. The GUI mouse builtins
// stand twice, first without an argument; a lookup by name finds that one.
const Entry kDisplayInputBuiltins[] = {
    {"display_get_dpi_x", F_DisplayGetDpi, 0},
    {"display_get_dpi_y", F_DisplayGetDpi, 0},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0},
    {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 0},
    {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 0},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1},
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
    {"application_get_position", F_ApplicationGetPosition, 0},
    {"device_mouse_check_button", F_DeviceMouseCheck<IO_CheckMouseButton>, 2},
    {"Quib_MouseCheckButton", F_DeviceMouseCheck<IO_CheckMouseButton>, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheck<IO_CheckMouseButtonPressed>, 2},
    {"Quib_MouseCheckButtonPressed", F_DeviceMouseCheck<IO_CheckMouseButtonPressed>, 2},
    {"device_mouse_check_button_released", F_DeviceMouseCheck<IO_CheckMouseButtonReleased>, 2},
    {"Quib_MouseCheckButtonReleased", F_DeviceMouseCheck<IO_CheckMouseButtonReleased>, 2},
    {"device_mouse_x", F_DeviceMouseX, 1},
    {"Quib_MouseX", F_DeviceMouseX, 1},
    {"device_mouse_y", F_DeviceMouseY, 1},
    {"Quib_MouseY", F_DeviceMouseY, 1},
    {"device_mouse_raw_x", F_DeviceMouseRawX, 1},
    {"Quib_MouseXRaw", F_DeviceMouseRawX, 1},
    {"device_mouse_raw_y", F_DeviceMouseRawY, 1},
    {"Quib_MouseYRaw", F_DeviceMouseRawY, 1},
    {"device_get_tilt_x", F_Zero, 0},
    {"Quib_GetTiltX", F_Zero, 0},
    {"device_get_tilt_y", F_Zero, 0},
    {"Quib_GetTiltY", F_Zero, 0},
    {"device_get_tilt_z", F_Zero, 0},
    {"Quib_GetTiltZ", F_Zero, 0},
    {"device_is_keypad_open", F_Zero, 0},
    {"Quib_IsKeypadOpen", F_Zero, 0},
    {"virtual_key_add", F_VirtualKeyAdd, 5},
    {"Quib_AddVirtualKey", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"Quib_DeleteVirtualKey", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow, 1},
    {"Quib_ShowVirtualKey", F_VirtualKeyShow, 1},
    {"virtual_key_hide", F_VirtualKeyHide, 1},
    {"Quib_HideVirtualKey", F_VirtualKeyHide, 1},
    {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 1},
    {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 1},
};

}  // namespace

void RegisterDisplayInputFunctions() {
    // InitQuibFunctions calls this right after its own table, so these rows take their ids after
    // those.
    for (const Entry& e : kDisplayInputBuiltins) Function_Add(e.name, e.handler, e.argc, true);
}
