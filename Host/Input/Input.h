// The input devices beside the window's own messages: the keyboard as it is
// this moment, synthetic key presses, the two legacy joysticks and the four
// gamepad slots, over SDL2's keyboard, joystick and game-controller APIs.
// Nothing outside Host/ calls SDL for them.
#pragma once

#include <cstdint>

// ---- keyboard ----
// Whether the key with this virtual-key code is held this moment, whatever
// the step record says.
bool Input_KeyHeldNow(int32_t virtualKey);
bool Input_NumLockOn();
void Input_SetNumLock(bool on);
// Queues a key press or release that reaches the window procedure like a
// real one, with the next message pump; unknown codes do nothing.
void Input_InjectKey(int32_t virtualKey, bool down);

// ---- legacy joysticks (0 the first, 1 the second) ----
// Positions 0..65535 with 32768 the centre; pov in hundredths of a degree,
// 65535 when the hat is centred.
struct JoystickReading {
    uint32_t x, y, z, r, u, v;
    uint32_t buttons;  // bit n - 1: button n
    uint32_t pov;
};
// Capability bits: the third to sixth axes and a point-of-view hat.
constexpr uint32_t kJoystickHasZ = 0x1, kJoystickHasR = 0x2, kJoystickHasU = 0x4, kJoystickHasV = 0x8,
                   kJoystickHasPov = 0x10;
struct JoystickCaps {
    char name[32];
    int32_t axes, buttons;
    uint32_t caps;
};
bool Joystick_Read(int32_t which, JoystickReading* out);
bool Joystick_Caps(int32_t which, JoystickCaps* out);

// ---- gamepads ----
constexpr int kGamepadSlots = 4;
constexpr int kGamepadButtons = 16;
constexpr int kGamepadAxes = 4;
// One reading of a slot, in the runner's layout: buttons 0..15 are d-pad
// up, down, left, right, start, back, left and right stick press, left and
// right shoulder, left and right trigger (0..255 / 256), A, B, X, Y; axes
// left x, left y, right x, right y in -1..32767/32768, y up positive.
struct GamepadReading {
    float buttons[kGamepadButtons];
    float axes[kGamepadAxes];
};
// Starts the controller subsystem; false when there is none.
bool Gamepad_HostStart();
void Gamepad_HostStop();
// Opens controllers that came since the last scan in free slots; slots
// whose controller went away are closed.
void Gamepad_HostScan();
// False when the slot holds no attached controller.
bool Gamepad_HostRead(int32_t slot, GamepadReading* out);
// The controller's name; null when the slot is empty.
const char* Gamepad_HostName(int32_t slot);
// Motor speeds 0..65535.
void Gamepad_HostRumble(int32_t slot, uint16_t left, uint16_t right);
