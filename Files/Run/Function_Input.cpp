// The keyboard, mouse and joystick builtins: keyboard and mouse answers
// from the step record, joystick answers from the Host's devices read at
// the call, and the few that reach the keyboard as it is this moment.
#include <cmath>

#include "Files/Code/Function.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/Joystick.h"
#include "Files/Run/InputBuiltins.h"
#include "Files/Run/MessagePump.h"
#include "Host/Input/Input.h"
#include "Host/Window/VirtualKeyCodes.h"

namespace {

// Codes 0 and 1 are questions about the whole keyboard, not keys, so the codes KeyCheck looks up
// singly start at 2.
constexpr int32_t kNoKey = 0, kAnyKey = 1;
constexpr int32_t kAnyButton = -1;
constexpr int32_t kNumLock = 144;

// Handlers also pass a bool here; it converts to 1 for true and 0 for false.
void Real(RValue& result, double value) { RValue_InitReal(&result, value); }

// These builtins take their argument as a number as it stands.
double Number(RValue* args, int i) { return args[i].Kind() == VALUE_REAL ? args[i].val.real : QBGetReal(args, i); }
// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t Rounded(RValue* args, int i) { return int32_t(std::lround(Number(args, i))); }
// Joystick numbers: 2 is the second joystick, anything else the first.
int32_t JoystickOf(RValue* args) { return Number(args, 0) == 2 ? 1 : 0; }

// One rule for the held, pressed and released checks; flag is the step-record query that tells
// them apart. The answer is 1 or 0.
double KeyCheck(int32_t key, bool (*flag)(int32_t)) {
    if (key == kNoKey || key == kAnyKey) {
        bool any = false;
        // Stops at the first key whose flag is set, since one is enough to settle both questions.
        for (int32_t k = 0; k < kIOKeyCount && !any; ++k) any = flag(k);
        // For kAnyKey the left side is true, so the answer is 1 when some key has the flag. For
        // kNoKey it is false, so the answer is 1 when no key has it.
        return (key == kAnyKey) == any ? 1 : 0;
    }
    // The range test comes first, so flag is not called for a negative code or one past the table;
    // those answer 0.
    return key >= 2 && key < kIOKeyCount && flag(key) ? 1 : 0;
}

void F_KeyboardCheck(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, KeyCheck(QBGetInt32(a, 0), IO_KeyDown)); }
void F_KeyboardCheckPressed(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    Real(r, KeyCheck(QBGetInt32(a, 0), IO_KeyPressed));
}
void F_KeyboardCheckReleased(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    Real(r, KeyCheck(QBGetInt32(a, 0), IO_KeyReleased));
}
// Asks for the key as it is at the call, not the step record, so the answer may change within one
// step. Codes 0 and 1 get no special treatment here.
void F_KeyboardCheckDirect(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    Real(r, Input_KeyHeldNow(QBGetInt32(a, 0)));
}
void F_KeyboardGetNumlock(RValue& r, CInstance*, CInstance*, int, RValue*) {
    // On and not held, as the toggle state reads.
    Real(r, Input_NumLockOn() && !Input_KeyHeldNow(kNumLock));
}
void F_KeyboardSetNumlock(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    Real(r, 0);
    bool wanted = Number(a, 0) >= 0.5;
    // The state is set only when it differs from the wanted one. An argument of 0.5 or more means
    // on.
    if (wanted != Input_NumLockOn()) Input_SetNumLock(wanted);
}
void F_KeyboardKeyPress(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    Real(r, 0);
    // Injects the press alone; the release is a separate call, made by keyboard_key_release.
    Input_InjectKey(Rounded(a, 0), true);
}
void F_KeyboardKeyRelease(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    Real(r, 0);
    Input_InjectKey(Rounded(a, 0), false);
}
void F_KeyboardSetMap(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    Real(r, 0);
    IO_SetKeyMap(QBGetInt32(a, 0), QBGetInt32(a, 1));
}
void F_KeyboardGetMap(RValue& r, CInstance*, CInstance*, int, RValue* a) { Real(r, IO_GetKeyMap(QBGetInt32(a, 0))); }
void F_KeyboardUnsetMap(RValue& r, CInstance*, CInstance*, int, RValue*) {
    Real(r, 0);
    IO_ResetKeyMap();
}
void F_KeyboardClear(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    Real(r, 0);
    // Waiting messages are handled before the key is cleared. In the other order, a press still
    // waiting could set the key again right after the clear.
    ProcessMessages();
    IO_ClearKey(QBGetInt32(a, 0));
}
void F_KeyboardWait(RValue& r, CInstance*, CInstance*, int, RValue*) {
    // The script stays in this call until the wait returns; only then is the result written.
    Run_WaitForKey();
    Real(r, 0);
}

void F_MouseCheckButton(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    Real(r, IO_CheckMouseButton(QBGetInt32(a, 0), 0));
}
void F_MouseCheckButtonPressed(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    Real(r, IO_CheckMouseButtonPressed(QBGetInt32(a, 0), 0));
}
void F_MouseCheckButtonReleased(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    // This check rounds its argument with Rounded, while the two checks above read it through
    // QBGetInt32.
    Real(r, IO_CheckMouseButtonReleased(Rounded(a, 0), 0));
}
void F_MouseWheelUp(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, IO_MouseWheelUp(0)); }
void F_MouseWheelDown(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, IO_MouseWheelDown(0)); }
void F_MouseClear(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    Real(r, 0);
    // As in keyboard_clear, waiting messages are handled before anything is cleared.
    ProcessMessages();
    int32_t button = QBGetInt32(a, 0);
    if (button == kAnyButton) {
        // Button numbers start at 1, so the loop includes kIOMouseButtons itself.
        for (int32_t b = 1; b <= kIOMouseButtons; ++b) IO_ClearMouseButton(b, 0);
    } else if (button >= 1 && button <= kIOMouseButtons) {
        // Only numbers from 1 to kIOMouseButtons get here; 0 and other numbers out of range clear
        // nothing.
        IO_ClearMouseButton(button, 0);
    }
}
void F_MouseWait(RValue& r, CInstance*, CInstance*, int, RValue*) {
    Run_WaitForMouseButton();
    Real(r, 0);
}
void F_IoClear(RValue& r, CInstance*, CInstance*, int, RValue*) {
    Real(r, 0);
    ProcessMessages();
    IO_Clear();
}
void F_IoHandle(RValue& r, CInstance*, CInstance*, int, RValue*) {
    // The result is written before the messages are pumped; the pump is the whole effect of this
    // builtin.
    Real(r, 0);
    ProcessMessages();
}
void F_Nothing(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, 0); }

void F_JoystickExists(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    JoystickReading reading;
    // The reading is thrown away: a joystick exists when it can be read at this moment.
    Real(r, Joystick_Read(JoystickOf(a), &reading));
}
void F_JoystickDirection(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    // JoystickOf gives an index of 0 or 1, while Joystick_Direction is called with a number
    // counted from 1, hence the + 1.
    Real(r, Joystick_Direction(JoystickOf(a) + 1));
}
void F_JoystickName(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    JoystickCaps caps;
    // When the capabilities cannot be read, the answer is a string value without text.
    RValue_SetString(&r, Joystick_Caps(JoystickOf(a), &caps) ? caps.name : nullptr);
}
void F_JoystickAxes(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    JoystickCaps caps;
    Real(r, Joystick_Caps(JoystickOf(a), &caps) ? caps.axes : 0);
}
void F_JoystickButtons(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    JoystickCaps caps;
    Real(r, Joystick_Caps(JoystickOf(a), &caps) ? caps.buttons : 0);
}
void F_JoystickHasPov(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    JoystickCaps caps;
    // The caps field counts only after a successful query, so the query stands first in the
    // condition.
    Real(r, Joystick_Caps(JoystickOf(a), &caps) && caps.caps != 0);
}
void F_JoystickCheckButton(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    JoystickReading reading;
    int32_t n = Rounded(a, 1);
    // The range test keeps the shift between 0 and 31, and the read must succeed before
    // reading.buttons is used. Button 3 tests bit 2, the mask 4.
    bool down = n >= 1 && n <= 32 && Joystick_Read(JoystickOf(a), &reading) && (reading.buttons & (1u << (n - 1)));
    Real(r, down);
}
// A position 0..65535 as about -1..1.
template <uint32_t JoystickReading::*axis>
void F_JoystickPos(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    // The axis is a template argument, so one body serves six builtins. A raw 0 gives -1, 32767
    // gives 0 and 65535 gives just over 1; a joystick that cannot be read gives 0, the same as a
    // centred axis.
    JoystickReading reading;
    Real(r, Joystick_Read(JoystickOf(a), &reading) ? double(reading.*axis) / 32767.0 - 1.0 : 0.0);
}
void F_JoystickPov(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    JoystickReading reading;
    if (!Joystick_Read(JoystickOf(a), &reading)) return Real(r, -1);
    // The raw value is in hundredths of a degree: 9000 gives 90. Anything above 36000 answers -1,
    // as a failed read does, so 65535 (655.35 degrees) gives -1 while 36000 itself still gives
    // 360.
    double degrees = double(reading.pov) / 100.0;
    Real(r, degrees > 360 ? -1 : degrees);
}

// A row's count must cover the arguments its handler reads. Function ids follow registration
// order, so a row put in the middle shifts the ids of those after it.
const BuiltinRow kInputFunctions[] = {
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_clear", F_KeyboardClear, 1},
    {"keyboard_wait", F_KeyboardWait, 0},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
    {"mouse_clear", F_MouseClear, 1},
    {"mouse_wait", F_MouseWait, 0},
    {"io_clear", F_IoClear, 0},
    {"io_handle", F_IoHandle, 0},
    // Double clicks are not told apart here: the setting has nothing to change.
    {"device_mouse_dbclick_enable", F_Nothing, 0},
    {"browser_input_capture", F_Nothing, 1},
    {"joystick_exists", F_JoystickExists, 1},
    {"joystick_direction", F_JoystickDirection, 1},
    {"joystick_name", F_JoystickName, 1},
    {"joystick_axes", F_JoystickAxes, 1},
    {"joystick_buttons", F_JoystickButtons, 1},
    {"joystick_has_pov", F_JoystickHasPov, 1},
    {"joystick_check_button", F_JoystickCheckButton, 2},
    {"joystick_xpos", F_JoystickPos<&JoystickReading::x>, 1},
    {"joystick_ypos", F_JoystickPos<&JoystickReading::y>, 1},
    {"joystick_zpos", F_JoystickPos<&JoystickReading::z>, 1},
    {"joystick_rpos", F_JoystickPos<&JoystickReading::r>, 1},
    {"joystick_upos", F_JoystickPos<&JoystickReading::u>, 1},
    {"joystick_vpos", F_JoystickPos<&JoystickReading::v>, 1},
    {"joystick_pov", F_JoystickPov, 1},
};

}  // namespace

// Called last by RegisterInteractionFunctions, so these rows get their ids after the rest of the
// interaction family.
void RegisterInputFunctions() { AddBuiltinRows(kInputFunctions, false); }
