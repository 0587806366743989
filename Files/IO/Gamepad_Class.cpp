/*
 * Keeps a fixed array of controller slots, each holding this step's and the last step's button and
 * axis values. Gamepad_Init builds the slots and must run before the rest is of use; Gamepad_Scan
 * then connects or disconnects them as the host reports names, and Gamepad_Poll copies fresh
 * readings into the connected ones. Queries work only on those stored values, so their answers
 * change with a poll or a disconnect. Script numbers go through Gamepad_MapButton or
 * Gamepad_MapAxis before they reach a slot's query methods.
 */
#include "Files/IO/Gamepad_Class.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Support/DS_Services.h"
#include "Host/Input/Input.h"
#include "Platform/MemoryManager.h"

CGamepad** g_Gamepads = nullptr;
int32_t g_GamepadCount = 0;

namespace {

bool s_supported = false;
bool s_warned = false;

// The package asks for controller support with bit 2 of its gamepad
// options (older packages have every bit set).
bool Enabled() { return s_supported && (g_Gen8Header.gamepadOptions & 4) != 0; }

// Leaves a null array and a zero count, so a second call does nothing and loops over the slots end
// at once.
void FreeSlots() {
    for (int32_t i = 0; i < g_GamepadCount; ++i) MEM_DELETE(g_Gamepads[i]);
    MEM_FREE(g_Gamepads);
    g_Gamepads = nullptr;
    g_GamepadCount = 0;
}

float* NewValues(int32_t count) { return static_cast<float*>(MEM_ALLOC_CLEAR(size_t(count) * sizeof(float))); }

}  // namespace

CGamepad::CGamepad(int32_t index, int32_t buttons, int32_t axes)
    : m_Index(index),
      m_ButtonCount(buttons),
      m_AxisCount(axes),
      m_PreviousButtons(NewValues(buttons)),
      m_Buttons(NewValues(buttons)),
      m_Axes(NewValues(axes)),
      m_PreviousAxes(NewValues(axes)) {
    g_OutputConsole.Output("GAMEPAD: %d axis values (last) at 0x%x\n", axes,
                           unsigned(reinterpret_cast<uintptr_t>(m_PreviousAxes)));
}

CGamepad::~CGamepad() {
    MEM_FREE(m_PreviousButtons);
    MEM_FREE(m_Buttons);
    MEM_FREE(m_Axes);
    MEM_FREE(m_PreviousAxes);
}

// The event is posted only on a change, but the values are cleared on every call with false, so a
// lost pad leaves no button held down.
void CGamepad::SetConnected(bool connected) {
    bool changed = connected != m_Connected;
    m_Connected = connected;
    if (changed) {
        int32_t map = DsMap_Create();
        DsMap_AddString(map, "event_type", connected ? "gamepad discovered" : "gamepad lost");
        DsMap_AddReal(map, "pad_index", m_Index);
        Async_PostEvent(map, kGamepadAsyncEvent);
    }
    if (!m_Connected) ClearValues();
}

void CGamepad::SetDescription(const char* text) {
    if (!text || std::strncmp(text, m_Description, sizeof m_Description) == 0) return;
    std::strncpy(m_Description, text, sizeof m_Description - 1);
    m_Description[sizeof m_Description - 1] = 0;
}

// The old values must be saved before the new ones overwrite them: ButtonPressed and
// ButtonReleased compare the two sets. Both arrays passed in must hold at least as many values as
// the slot counts.
void CGamepad::UpdateValues(const float* buttons, const float* axes) {
    std::memcpy(m_PreviousButtons, m_Buttons, size_t(m_ButtonCount) * sizeof(float));
    std::memcpy(m_PreviousAxes, m_Axes, size_t(m_AxisCount) * sizeof(float));
    std::memcpy(m_Buttons, buttons, size_t(m_ButtonCount) * sizeof(float));
    std::memcpy(m_Axes, axes, size_t(m_AxisCount) * sizeof(float));
}

void CGamepad::ClearValues() {
    std::memset(m_PreviousButtons, 0, size_t(m_ButtonCount) * sizeof(float));
    std::memset(m_Buttons, 0, size_t(m_ButtonCount) * sizeof(float));
    std::memset(m_Axes, 0, size_t(m_AxisCount) * sizeof(float));
    std::memset(m_PreviousAxes, 0, size_t(m_AxisCount) * sizeof(float));
}

// Clamping to 0..1 keeps the product with 65535 in Gamepad_Poll within 16 bits.
void CGamepad::SetVibration(float left, float right) {
    m_LeftMotor = left < 0 ? 0 : left > 1 ? 1 : left;
    m_RightMotor = right < 0 ? 0 : right > 1 ? 1 : right;
}

bool CGamepad::Values(int32_t button, float* current, float* previous) const {
    if (button < 0) return false;
    if ((button & kGamepadAxisAsButton) == 0) {
        if (button >= m_ButtonCount) return false;
        *current = m_Buttons[button];
        *previous = m_PreviousButtons[button];
        return true;
    }
    // Stripping the flag bits leaves the axis index. For example 12289 is 4096 + 8192 + 1, the
    // negative half of axis 1: with a dead zone of 0.2 a reading of -0.8 gives 0.8, and +0.8 gives
    // 0.
    int32_t axis = button & ~(kGamepadAxisAsButton | kGamepadNegativeHalf | 16384);
    if (axis >= m_AxisCount) return false;
    // Only the chosen half of the stick counts, beyond the dead zone.
    auto half = [&](float v) -> float {
        if (button & kGamepadNegativeHalf) return v < -m_DeadZone ? std::fabs(v) : 0.0f;
        return v > m_DeadZone ? v : 0.0f;
    };
    *current = half(m_Axes[axis]);
    *previous = half(m_PreviousAxes[axis]);
    return true;
}

bool CGamepad::ButtonDown(int32_t button) const {
    float current, previous;
    return Values(button, &current, &previous) && current >= m_Threshold;
}

// True only for the step that crosses the threshold: at 0.5, going from 0.4 to 0.6 is a press,
// while staying at 0.6 is not.
bool CGamepad::ButtonPressed(int32_t button) const {
    float current, previous;
    return Values(button, &current, &previous) && current >= m_Threshold && previous < m_Threshold;
}

bool CGamepad::ButtonReleased(int32_t button) const {
    float current, previous;
    return Values(button, &current, &previous) && current < m_Threshold && previous >= m_Threshold;
}

float CGamepad::ButtonValue(int32_t button) const {
    float current, previous;
    return Values(button, &current, &previous) ? current : 0.0f;
}

float CGamepad::AxisValue(int32_t axis) const {
    if (axis < 0) return 0.0f;
    // A button read as an axis gives its stored value, with no dead zone or sign applied.
    if (axis & kGamepadAxisAsButton) {
        int32_t button = axis & ~kGamepadAxisAsButton;
        return button < m_ButtonCount ? m_Buttons[button] : 0.0f;
    }
    float sign = (axis & kGamepadNegated) ? -1.0f : 1.0f;
    axis &= ~kGamepadNegated;
    if (axis >= m_AxisCount) return 0.0f;
    float v = m_Axes[axis];
    if (m_DeadZone > 0) {
        if (std::fabs(v) < m_DeadZone) return 0.0f;
        // Rescales what lies beyond the dead zone so that the output starts at 0 instead of
        // jumping. With a dead zone of 0.2, -0.6 becomes -(0.4 / 0.8) = -0.5, and a negated axis
        // then returns 0.5.
        float scaled = (std::fabs(v) - m_DeadZone) / (1.0f - m_DeadZone);
        v = v >= 0 ? scaled : -scaled;
    }
    return v * sign;
}

void Gamepad_Init() {
    FreeSlots();
    // Has to come before the scan below, which does nothing unless support is known. The slots are
    // made either way, so valid pad indexes still find an object.
    s_supported = Gamepad_HostStart();
    s_warned = false;
    g_Gamepads = static_cast<CGamepad**>(MEM_ALLOC_CLEAR(kGamepadSlots * sizeof(CGamepad*)));
    g_GamepadCount = kGamepadSlots;
    for (int32_t i = 0; i < kGamepadSlots; ++i) g_Gamepads[i] = MEM_NEW(CGamepad, i, kGamepadButtons, kGamepadAxes);
    Gamepad_Scan();
}

bool Gamepad_Supported() { return s_supported; }

void Gamepad_WarnUnsupported() {
    if (s_supported || s_warned) return;
    s_warned = true;
    g_OutputConsole.Output("!!!!! xinput1_3.dll not found. Gamepad support disabled\n");
}

void Gamepad_Scan() {
    if (!Enabled()) return;
    Gamepad_HostScan();
    for (int32_t i = 0; i < g_GamepadCount; ++i) {
        CGamepad* pad = g_Gamepads[i];
        const char* name = Gamepad_HostName(i);
        if (!name) {
            if (pad->Connected()) pad->SetDescription("");
            pad->SetConnected(false);
        } else if (!pad->Connected()) {
            // Only a slot that was unconnected takes the name; a pad that stays connected keeps
            // its description and posts nothing.
            pad->SetConnected(true);
            pad->SetDescription(name);
        }
    }
}

void Gamepad_Poll() {
    if (!Enabled()) return;
    for (int32_t i = 0; i < g_GamepadCount; ++i) {
        CGamepad* pad = g_Gamepads[i];
        if (!pad->Connected()) continue;
        GamepadReading reading;
        // A failed read counts as a lost pad. Polling then skips the slot until a later scan finds
        // it again.
        if (!Gamepad_HostRead(i, &reading)) {
            pad->SetDescription("");
            pad->SetConnected(false);
            continue;
        }
        pad->UpdateValues(reading.buttons, reading.axes);
        Gamepad_HostRumble(i, uint16_t(pad->LeftMotor() * 65535.0f), uint16_t(pad->RightMotor() * 65535.0f));
    }
}

void Gamepad_PostDiscoveredEvents() {
    for (int32_t i = 0; i < g_GamepadCount; ++i) {
        if (!g_Gamepads[i]->Connected()) continue;
        int32_t map = DsMap_Create();
        // Posted directly, since SetConnected stays silent for a pad that is already connected.
        DsMap_AddString(map, "event_type", "gamepad discovered");
        DsMap_AddReal(map, "pad_index", i);
        Async_PostEvent(map, kGamepadAsyncEvent);
    }
}

void Gamepad_Shutdown() {
    FreeSlots();
    Gamepad_HostStop();
}

int32_t Gamepad_MapButton(int32_t, int32_t number) {
    if (number < 32768) return number;
    static const int32_t kSlots[] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    // Numbers from 32769 to 32784 index the table: 32769 gives slot 12 and 32781 gives slot 0.
    // Other numbers from 32768 up fall back to 0, while lower ones were returned unchanged, flag
    // bits included.
    int32_t k = number - 32769;
    return k >= 0 && k < 16 ? kSlots[k] : 0;
}

// Map a number once only: 32786 becomes 32769 (axis 1 with the negate bit), and mapping that again
// would give axis 0.
int32_t Gamepad_MapAxis(int32_t, int32_t number) {
    if (number < 32768) return number;
    switch (number) {
        case 32786: return 1 | kGamepadNegated;
        case 32787: return 2;
        case 32788: return 3 | kGamepadNegated;
        default: return 0;  // 32785, the left stick's x, and anything unknown
    }
}

CGamepad* Gamepad_Get(int32_t pad) { return pad >= 0 && pad < g_GamepadCount ? g_Gamepads[pad] : nullptr; }
