// The four gamepad slots: discovery, the per-step poll and the value
// queries the gamepad_* builtins read. The controllers themselves are the
// Host's (Host/Input); a slot's position is the pad index games use.
#pragma once

#include <cstdint>

class CGamepad {
public:
    CGamepad(int32_t index, int32_t buttons, int32_t axes);
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    bool Connected() const { return m_Connected; }
    // Posts "gamepad discovered" or "gamepad lost" when the state changes;
    // an unconnected slot reads all zeros.
    void SetConnected(bool connected);
    void SetDescription(const char* text);
    const char* Description() const { return m_Description; }
    void UpdateValues(const float* buttons, const float* axes);
    void ClearValues();
    void SetVibration(float left, float right);
    float LeftMotor() const { return m_LeftMotor; }
    float RightMotor() const { return m_RightMotor; }

    int32_t ButtonCount() const { return m_ButtonCount; }
    int32_t AxisCount() const { return m_AxisCount; }
    float Threshold() const { return m_Threshold; }
    void SetThreshold(float value) { m_Threshold = value; }
    float DeadZone() const { return m_DeadZone; }
    void SetDeadZone(float value) { m_DeadZone = value; }

    // On a button number already mapped (Gamepad_MapButton).
    bool ButtonDown(int32_t button) const;
    bool ButtonPressed(int32_t button) const;
    bool ButtonReleased(int32_t button) const;
    float ButtonValue(int32_t button) const;
    // On an axis number already mapped (Gamepad_MapAxis).
    float AxisValue(int32_t axis) const;

private:
    // The current and previous value of a button number; false when the
    // number names nothing.
    bool Values(int32_t button, float* current, float* previous) const;

    int32_t m_Index;
    bool m_Connected = false;
    int32_t m_ButtonCount, m_AxisCount;
    float *m_PreviousButtons, *m_Buttons, *m_Axes, *m_PreviousAxes;
    float m_Threshold = 0.5f, m_DeadZone = 0.0f;
    float m_LeftMotor = 0.0f, m_RightMotor = 0.0f;
    char m_Description[512] = {};
};

// Button numbers with this bit name an axis used as a button (low 12 bits);
// 8192 picks its negative half.
constexpr int32_t kGamepadAxisAsButton = 4096;
constexpr int32_t kGamepadNegativeHalf = 8192;
constexpr int32_t kGamepadNegated = 32768;
constexpr int32_t kGamepadAsyncEvent = 75;

extern CGamepad** g_Gamepads;
extern int32_t g_GamepadCount;

void Gamepad_Init();
bool Gamepad_Supported();
// Logs, once per run, that there is no controller support.
void Gamepad_WarnUnsupported();
// Discovery: at start-up and on every device-change message.
void Gamepad_Scan();
// The step's poll of the connected slots (the input stage).
void Gamepad_Poll();
// A restarted game hears of every controller again.
void Gamepad_PostDiscoveredEvents();
void Gamepad_Shutdown();
int32_t Gamepad_MapButton(int32_t pad, int32_t number);
int32_t Gamepad_MapAxis(int32_t pad, int32_t number);
// The slot of a valid pad index, else null.
CGamepad* Gamepad_Get(int32_t pad);

void RegisterGamepadFunctions();
