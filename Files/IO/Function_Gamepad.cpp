// The gamepad_* builtins over the slots of Gamepad_Class.
#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/IO/Gamepad_Class.h"

namespace {

// Script-facing gamepad calls are thin handlers: each reads the slot from its first argument, asks
// the CGamepad in that slot, and writes a number or text into result. A slot without a pad is no
// error; the handlers test for null and answer with zero or a null text. The handlers that read
// input, vibrate or set a colour first call Gamepad_WarnUnsupported, while the settings and count
// queries do not. RegisterGamepadFunctions publishes the table of handlers and then calls
// Gamepad_Init.
void Real(RValue& result, double value) { RValue_InitReal(&result, value); }

CGamepad* Pad(RValue* args) { return Gamepad_Get(QBGetInt32(args, 0)); }

// The mapping receives the slot as well as the button number, so both arguments must be in place
// before this is called.
int32_t Button(RValue* args) { return Gamepad_MapButton(QBGetInt32(args, 0), QBGetInt32(args, 1)); }

void F_IsSupported(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, Gamepad_Supported()); }
void F_DeviceCount(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, g_GamepadCount); }

void F_IsConnected(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CGamepad* pad = Pad(args);
    // The null test comes first, so Connected() is reached only through a valid pointer; the bool
    // becomes 1 or 0.
    Real(result, pad && pad->Connected());
}

void F_Description(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CGamepad* pad = Pad(args);
    RValue_SetString(&result, pad ? pad->Description() : nullptr);
}

void F_GetThreshold(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CGamepad* pad = Pad(args);
    Real(result, pad ? pad->Threshold() : 0.0);
}

void F_SetThreshold(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The result is set before the range check, so the early return also leaves a defined 0.
    Real(result, 0);
    float value = QBGetFloat(args, 1);
    // Both ends are accepted: 0 and 1 pass, 1.5 is reported and the pad keeps its old threshold.
    // The check precedes the slot lookup, so a bad value is reported even when the slot is empty.
    if (value < 0 || value > 1) {
        ShowErrorMessage("Button threshold is outside the accepted range", false);
        return;
    }
    if (CGamepad* pad = Pad(args)) pad->SetThreshold(value);
}

void F_GetDeadZone(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CGamepad* pad = Pad(args);
    Real(result, pad ? pad->DeadZone() : 0.0);
}

void F_SetDeadZone(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    Real(result, 0);
    float value = QBGetFloat(args, 1);
    if (value < 0 || value > 1) {
        ShowErrorMessage("Axis dead zone is outside the accepted range", false);
        return;
    }
    if (CGamepad* pad = Pad(args)) pad->SetDeadZone(value);
}

void F_ButtonCount(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CGamepad* pad = Pad(args);
    // Unlike the threshold and dead zone getters, the counts also require a connected pad; a slot
    // whose pad is unplugged gives 0.
    Real(result, pad && pad->Connected() ? pad->ButtonCount() : 0);
}

void F_AxisCount(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CGamepad* pad = Pad(args);
    Real(result, pad && pad->Connected() ? pad->AxisCount() : 0);
}

// The builtins that read or drive a pad say once that there is no support.
template <bool (CGamepad::*query)(int32_t) const>
void F_ButtonQuery(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The query is a template argument, not a runtime one, so each instantiation is a plain
    // function that fits BuiltinHandler and can stand in the table.
    Gamepad_WarnUnsupported();
    CGamepad* pad = Pad(args);
    Real(result, pad && (pad->*query)(Button(args)));
}

void F_ButtonValue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    Gamepad_WarnUnsupported();
    CGamepad* pad = Pad(args);
    Real(result, pad ? pad->ButtonValue(Button(args)) : 0.0f);
}

void F_AxisValue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    Gamepad_WarnUnsupported();
    CGamepad* pad = Pad(args);
    Real(result, pad ? pad->AxisValue(Gamepad_MapAxis(QBGetInt32(args, 0), QBGetInt32(args, 1))) : 0.0f);
}

void F_SetVibration(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    Gamepad_WarnUnsupported();
    Real(result, 0);
    if (CGamepad* pad = Pad(args)) pad->SetVibration(QBGetFloat(args, 1), QBGetFloat(args, 2));
}

void F_SetColour(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    Gamepad_WarnUnsupported();
    Real(result, 0);
    uint32_t c = QBGetUint32(args, 1);
    // Swaps the lowest and third bytes, keeps the middle one and replaces the top byte with 0x01:
    // 0x112233 becomes 0x01332211.
    uint32_t rearranged = 0x01000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    g_OutputConsole.Output("setting pad color to 0x%x\n", rearranged);
}

// Handlers ignore the count they are passed and read fixed argument indexes, so argumentCount must
// cover the highest index used: F_SetVibration reads index 2 and is listed with 3.
struct GamepadRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

const GamepadRegistration kGamepadFunctions[] = {
    {"gamepad_is_supported", F_IsSupported, 0},
    {"gamepad_get_device_count", F_DeviceCount, 0},
    {"gamepad_is_connected", F_IsConnected, 1},
    {"gamepad_get_description", F_Description, 1},
    {"gamepad_get_button_threshold", F_GetThreshold, 1},
    {"gamepad_set_button_threshold", F_SetThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GetDeadZone, 1},
    {"gamepad_set_axis_deadzone", F_SetDeadZone, 2},
    {"gamepad_button_count", F_ButtonCount, 1},
    {"gamepad_button_check", F_ButtonQuery<&CGamepad::ButtonDown>, 2},
    {"gamepad_button_check_pressed", F_ButtonQuery<&CGamepad::ButtonPressed>, 2},
    {"gamepad_button_check_released", F_ButtonQuery<&CGamepad::ButtonReleased>, 2},
    {"gamepad_button_value", F_ButtonValue, 2},
    {"gamepad_axis_count", F_AxisCount, 1},
    {"gamepad_axis_value", F_AxisValue, 2},
    {"gamepad_set_vibration", F_SetVibration, 3},
    {"gamepad_set_color", F_SetColour, 2},
    {"gamepad_set_colour", F_SetColour, 2},
};

}  // namespace

void RegisterGamepadFunctions() {
    for (const GamepadRegistration& entry : kGamepadFunctions)
        Function_Add(entry.name, entry.handler, entry.argumentCount, true);
    Gamepad_Init();
}
