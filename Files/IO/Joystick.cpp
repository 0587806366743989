#include "Files/IO/Joystick.h"

#include "Host/Input/Input.h"

namespace {

constexpr uint32_t kJoystickOne = 0x1, kJoystickTwo = 0x2, kDetectionDue = 0x10000;
uint32_t s_presence = kDetectionDue;

// Positions below and above these count as pushed.
constexpr uint32_t kLow = 20000, kHigh = 44000;

// The game names its joysticks 1 and 2; 2 is the second, anything else the first.
int32_t Device(int32_t joystick) { return joystick == 2 ? 1 : 0; }

// Event subtypes: left, right, up, down, then buttons 1..8 from the fifth on.
constexpr int32_t kFirstEvent[2] = {16, 31};

void RaiseFor(int32_t device, JoystickEventHandler raise) {
    JoystickReading r;
    if (!Joystick_Read(device, &r)) return;
    int32_t base = kFirstEvent[device];
    if (r.x < kLow) raise(base);
    if (r.x > kHigh) raise(base + 1);
    if (r.y < kLow) raise(base + 2);
    if (r.y > kHigh) raise(base + 3);
    for (int32_t n = 1; n <= 8; ++n)
        if (r.buttons & (1u << (n - 1))) raise(base + 4 + n);
}

}  // namespace

void Joystick_Poll() {
    JoystickReading r;
    s_presence &= ~(kJoystickOne | kJoystickTwo);
    if (Joystick_Read(0, &r)) s_presence |= kJoystickOne;
    if (Joystick_Read(1, &r)) s_presence |= kJoystickTwo;
}

int32_t Joystick_Direction(int32_t joystick) {
    JoystickReading r;
    if (!Joystick_Read(Device(joystick), &r)) return 101;
    int32_t row = r.y < kLow ? 103 : r.y > kHigh ? 97 : 100;
    int32_t column = r.x < kLow ? 0 : r.x > kHigh ? 2 : 1;
    return row + column;
}

void HandleJoystick(JoystickEventHandler raise) {
    if (s_presence & kDetectionDue) {
        s_presence &= ~kDetectionDue;
        Joystick_Poll();
    }
    if (s_presence & kJoystickOne) RaiseFor(0, raise);
    if (s_presence & kJoystickTwo) RaiseFor(1, raise);
}

void Joystick_Reset() { s_presence = kDetectionDue; }
