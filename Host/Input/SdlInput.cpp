// The input devices over SDL2.
#include <SDL.h>

#include <cstring>

#include "Host/Input/Input.h"
#include "Host/Window/KeyTable.h"

namespace {

// The side-specific Shift, Control and Alt codes have no entry of their own.
SDL_Keycode SideKey(int32_t vk) {
    // SDLK_UNKNOWN sends KeyOf on to the key table.
    switch (vk) {
        case 160: return SDLK_LSHIFT;
        case 161: return SDLK_RSHIFT;
        case 162: return SDLK_LCTRL;
        case 163: return SDLK_RCTRL;
        case 164: return SDLK_LALT;
        case 165: return SDLK_RALT;
        default: return SDLK_UNKNOWN;
    }
}

// Tries the side-specific keys first, then the table. The key is meaningful only when this returns
// true.
bool KeyOf(int32_t vk, SDL_Keycode* out) {
    *out = SideKey(vk);
    return *out != SDLK_UNKNOWN || KeyTable_FindVirtual(vk, out);
}

// Covers the legacy joysticks as well as the gamepads: both need the subsystems that
// Gamepad_HostStart brings up.
bool s_gamepadsStarted = false;
// Indexed by slot, null when free. A controller keeps its slot for as long as it stays attached.
SDL_GameController* s_pads[kGamepadSlots] = {};
SDL_Joystick* s_joysticks[2] = {};

// The legacy joysticks are the first two devices SDL lists, opened on
// first use and again after they were unplugged.
SDL_Joystick* OpenJoystick(int32_t which) {
    if (which < 0 || which > 1 || !s_gamepadsStarted) return nullptr;
    // A reference, so closing and opening below update the stored handle.
    SDL_Joystick*& joystick = s_joysticks[which];
    // The handle of an unplugged device stays non-null, so it must be closed and cleared before
    // the device can be opened again.
    if (joystick && !SDL_JoystickGetAttached(joystick)) {
        SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    if (!joystick && which < SDL_NumJoysticks()) joystick = SDL_JoystickOpen(which);
    // Refreshes the device state here, so a reading does not depend on when events were last
    // pumped.
    if (joystick) SDL_JoystickUpdate();
    return joystick;
}

uint32_t Position(SDL_Joystick* joystick, int axis) {
    // An axis the device lacks reads as centred.
    if (axis >= SDL_JoystickNumAxes(joystick)) return 32768;
    // Shifts SDL's signed range to an unsigned one: -32768 becomes 0, 0 becomes 32768 and 32767
    // becomes 65535.
    return uint32_t(int32_t(SDL_JoystickGetAxis(joystick, axis)) + 32768);
}

// Uses the first hat only. Angles run clockwise from up, so right, at 90 degrees, is 9000.
uint32_t Pov(SDL_Joystick* joystick) {
    if (SDL_JoystickNumHats(joystick) < 1) return 65535;
    switch (SDL_JoystickGetHat(joystick, 0)) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return 65535;
    }
}

bool SlotOwns(SDL_JoystickID id) {
    // Compares instance ids, which stay with a device while it is connected; device indices shift
    // as others come and go.
    for (SDL_GameController* pad : s_pads)
        if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) return true;
    return false;
}

float Stick(SDL_GameController* pad, SDL_GameControllerAxis axis, bool flip) {
    // Held in 32 bits for the flip: negating -32768 gives 32768, one past the top of the range, so
    // that value becomes 32767 instead. Unflipped, -32768 gives exactly -1.
    int32_t v = SDL_GameControllerGetAxis(pad, axis);
    // The runner's sticks count up as positive; SDL's count down.
    if (flip) v = v == -32768 ? 32767 : -v;
    return float(v) * (1.0f / 32768.0f);
}

float Trigger(SDL_GameController* pad, SDL_GameControllerAxis axis) {
    int32_t v = SDL_GameControllerGetAxis(pad, axis);
    if (v < 0) v = 0;
    // The integer division makes steps of 1/256: a full pull of 32767 gives 255/256, and 16384
    // gives 127/256. A trigger therefore never reaches 1.
    return float(v * 255 / 32767) * (1.0f / 256.0f);
}

}  // namespace

bool Input_KeyHeldNow(int32_t virtualKey) {
    SDL_Keycode key;
    if (!SDL_WasInit(SDL_INIT_EVENTS) || !KeyOf(virtualKey, &key)) return false;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // The state array is indexed by scancode, the key's physical place, so the key is first
    // translated through the current layout. SDL updates the array as events are pumped.
    SDL_Scancode scancode = SDL_GetScancodeFromKey(key);
    return state && int(scancode) < count && state[scancode] != 0;
}

bool Input_NumLockOn() { return SDL_WasInit(SDL_INIT_EVENTS) && (SDL_GetModState() & KMOD_NUM) != 0; }

void Input_SetNumLock(bool on) {
    // Changes the modifier state SDL keeps for this program, leaving the other modifier bits as
    // they were.
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Keymod mod = SDL_GetModState();
    SDL_SetModState(SDL_Keymod(on ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
}

void Input_InjectKey(int32_t virtualKey, bool down) {
    SDL_Keycode key;
    if (!SDL_WasInit(SDL_INIT_EVENTS) || !KeyOf(virtualKey, &key)) return;
    // SDL copies the event into its queue, so a local is enough. Pushing it does not alter SDL's
    // keyboard state, so Input_KeyHeldNow does not see an injected key.
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
}

// On failure the reading is left untouched.
bool Joystick_Read(int32_t which, JoystickReading* out) {
    SDL_Joystick* joystick = OpenJoystick(which);
    if (!joystick) return false;
    out->x = Position(joystick, 0);
    out->y = Position(joystick, 1);
    out->z = Position(joystick, 2);
    out->r = Position(joystick, 3);
    out->u = Position(joystick, 4);
    out->v = Position(joystick, 5);
    out->buttons = 0;
    int buttons = SDL_JoystickNumButtons(joystick);
    // The mask has 32 bits, so further buttons are dropped.
    for (int i = 0; i < buttons && i < 32; ++i)
        if (SDL_JoystickGetButton(joystick, i)) out->buttons |= 1u << i;
    out->pov = Pov(joystick);
    return true;
}

bool Joystick_Caps(int32_t which, JoystickCaps* out) {
    SDL_Joystick* joystick = OpenJoystick(which);
    if (!joystick) return false;
    const char* name = SDL_JoystickName(joystick);
    // Zero filling and copying at most 31 characters keep the name terminated even when it is cut.
    std::memset(out->name, 0, sizeof out->name);
    if (name) std::strncpy(out->name, name, sizeof out->name - 1);
    out->axes = SDL_JoystickNumAxes(joystick);
    out->buttons = SDL_JoystickNumButtons(joystick);
    out->caps = 0;
    const uint32_t axisBits[] = {kJoystickHasZ, kJoystickHasR, kJoystickHasU, kJoystickHasV};
    // The first two axes have no bit, hence the offset: a device with 4 axes gets the Z and R
    // bits, 0x3.
    for (int i = 2; i < out->axes && i < 6; ++i) out->caps |= axisBits[i - 2];
    if (SDL_JoystickNumHats(joystick) > 0) out->caps |= kJoystickHasPov;
    return true;
}

bool Gamepad_HostStart() {
    if (s_gamepadsStarted) return true;
    // A game whose window is not in front still reads its controllers.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL returns 0 on success. After a failure the flag stays false, so a later call tries again.
    s_gamepadsStarted = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    return s_gamepadsStarted;
}

void Gamepad_HostStop() {
    if (!s_gamepadsStarted) return;
    // Handles are closed before the subsystems that own them shut down, and cleared so that a
    // later start begins with empty slots.
    for (SDL_GameController*& pad : s_pads) {
        if (pad) SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    for (SDL_Joystick*& joystick : s_joysticks) {
        if (joystick) SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    s_gamepadsStarted = false;
}

void Gamepad_HostScan() {
    if (!s_gamepadsStarted) return;
    SDL_JoystickUpdate();
    // Departed controllers are closed first, so their slots can be filled in this same scan.
    for (SDL_GameController*& pad : s_pads) {
        if (pad && !SDL_GameControllerGetAttached(pad)) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    }
    int count = SDL_NumJoysticks();
    for (int device = 0; device < count; ++device) {
        // Skips devices SDL has no controller mapping for, and those already in a slot, which
        // would otherwise take a second one.
        if (!SDL_IsGameController(device) || SlotOwns(SDL_JoystickGetDeviceInstanceID(device))) continue;
        // Takes the lowest free slot; with all four in use the device is passed over. If opening
        // fails the slot stays null, and the next scan tries again.
        for (SDL_GameController*& pad : s_pads) {
            if (pad) continue;
            pad = SDL_GameControllerOpen(device);
            break;
        }
    }
}

bool Gamepad_HostRead(int32_t slot, GamepadReading* out) {
    if (slot < 0 || slot >= kGamepadSlots || !s_pads[slot]) return false;
    SDL_GameController* pad = s_pads[slot];
    SDL_GameControllerUpdate();
    // Checked after the update, which may have found the controller gone. The slot itself is freed
    // by the next scan.
    if (!SDL_GameControllerGetAttached(pad)) return false;
    // The order is that of GamepadReading's buttons. The two invalid entries hold places 10 and 11
    // for the triggers, which SDL reports as axes and which are filled in after the loop.
    static const SDL_GameControllerButton kButtons[kGamepadButtons] = {
        SDL_CONTROLLER_BUTTON_DPAD_UP,       SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_DPAD_LEFT,
        SDL_CONTROLLER_BUTTON_DPAD_RIGHT,    SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_LEFTSTICK,     SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
        SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID,    SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_A,             SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y};
    for (int i = 0; i < kGamepadButtons; ++i)
        out->buttons[i] = kButtons[i] == SDL_CONTROLLER_BUTTON_INVALID ? 0.0f
                          : SDL_GameControllerGetButton(pad, kButtons[i]) ? 1.0f
                                                                          : 0.0f;
    out->buttons[10] = Trigger(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    out->buttons[11] = Trigger(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    out->axes[0] = Stick(pad, SDL_CONTROLLER_AXIS_LEFTX, false);
    out->axes[1] = Stick(pad, SDL_CONTROLLER_AXIS_LEFTY, true);
    out->axes[2] = Stick(pad, SDL_CONTROLLER_AXIS_RIGHTX, false);
    out->axes[3] = Stick(pad, SDL_CONTROLLER_AXIS_RIGHTY, true);
    return true;
}

const char* Gamepad_HostName(int32_t slot) {
    if (slot < 0 || slot >= kGamepadSlots || !s_pads[slot]) return nullptr;
    const char* name = SDL_GameControllerName(s_pads[slot]);
    // An attached controller without a name gives an empty string, so null still means an empty
    // slot.
    return name ? name : "";
}

void Gamepad_HostRumble(int32_t slot, uint16_t left, uint16_t right) {
    // The duration is in milliseconds, so if the polls stop the motors stop within a second.
    if (slot < 0 || slot >= kGamepadSlots || !s_pads[slot]) return;
    // Each poll renews it, so it lasts until the game sets it to 0.
    SDL_GameControllerRumble(s_pads[slot], left, right, 1000);
}
