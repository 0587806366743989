// The two legacy joysticks: presence, the keypad-style direction and the
// step's joystick event stage. Readings come from the Host (Host/Input).
#pragma once

#include <cstdint>

// Detection: sets the presence of each joystick. On every device change
// and at the first joystick stage.
void Joystick_Poll();
// The numeric-keypad code of joystick 1 or 2's direction; 101 (the centre)
// when it cannot be read.
int32_t Joystick_Direction(int32_t joystick);
// The joystick stage of the step: raises the held direction and button
// events through the handler given (the world's joystick event).
using JoystickEventHandler = void (*)(int32_t subtype);
void HandleJoystick(JoystickEventHandler raise);
// Back to "detection due" (a new run).
void Joystick_Reset();
