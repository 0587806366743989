/*
 * Translates between SDL keys and virtual-key codes in both directions. Letters and digits are
 * computed from their character ranges, and other keys come from a linear scan of one constant
 * table. The first matching row wins, so row order decides the answer wherever two SDL keys share
 * a code.
 */
#include "Host/Window/KeyTable.h"

#include "Host/Window/VirtualKeyCodes.h"

namespace {

// Letters and digits are not listed: SDL names them by their lower-case
// character and the key codes by their upper-case one (see KeyTable_Find).
const KeyTableEntry kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK, false, 8},
    {SDLK_TAB, VK_TAB, false, 9},
    {SDLK_RETURN, VK_RETURN, false, 13},
    {SDLK_KP_ENTER, VK_RETURN, true, 13},
    {SDLK_LSHIFT, VK_SHIFT, false, 0},
    {SDLK_RSHIFT, VK_SHIFT, true, 0},
    {SDLK_LCTRL, VK_CONTROL, false, 0},
    {SDLK_RCTRL, VK_CONTROL, true, 0},
    {SDLK_LALT, VK_MENU, false, 0},
    {SDLK_RALT, VK_MENU, true, 0},
    {SDLK_PAUSE, 19, false, 0},
    {SDLK_CAPSLOCK, 20, false, 0},
    {SDLK_ESCAPE, VK_ESCAPE, false, 27},
    {SDLK_SPACE, 32, false, 0},
    {SDLK_PAGEUP, 33, true, 0},
    {SDLK_PAGEDOWN, 34, true, 0},
    {SDLK_END, 35, true, 0},
    {SDLK_HOME, 36, true, 0},
    {SDLK_LEFT, 37, true, 0},
    {SDLK_UP, 38, true, 0},
    {SDLK_RIGHT, 39, true, 0},
    {SDLK_DOWN, 40, true, 0},
    {SDLK_PRINTSCREEN, 44, true, 0},
    {SDLK_INSERT, 45, true, 0},
    {SDLK_DELETE, 46, true, 0},
    {SDLK_LGUI, 91, true, 0},
    {SDLK_RGUI, 92, true, 0},
    {SDLK_APPLICATION, 93, true, 0},
    {SDLK_KP_0, 96, false, 0},
    {SDLK_KP_1, 97, false, 0},
    {SDLK_KP_2, 98, false, 0},
    {SDLK_KP_3, 99, false, 0},
    {SDLK_KP_4, 100, false, 0},
    {SDLK_KP_5, 101, false, 0},
    {SDLK_KP_6, 102, false, 0},
    {SDLK_KP_7, 103, false, 0},
    {SDLK_KP_8, 104, false, 0},
    {SDLK_KP_9, 105, false, 0},
    {SDLK_KP_MULTIPLY, 106, false, 0},
    {SDLK_KP_PLUS, 107, false, 0},
    {SDLK_KP_MINUS, 109, false, 0},
    {SDLK_KP_PERIOD, 110, false, 0},
    {SDLK_KP_DIVIDE, 111, true, 0},
    {SDLK_F1, 112, false, 0},
    {SDLK_F2, 113, false, 0},
    {SDLK_F3, 114, false, 0},
    {SDLK_F4, VK_F4, false, 0},
    {SDLK_F5, 116, false, 0},
    {SDLK_F6, 117, false, 0},
    {SDLK_F7, 118, false, 0},
    {SDLK_F8, 119, false, 0},
    {SDLK_F9, 120, false, 0},
    {SDLK_F10, 121, false, 0},
    {SDLK_F11, 122, false, 0},
    {SDLK_F12, 123, false, 0},
    {SDLK_NUMLOCKCLEAR, 144, true, 0},
    {SDLK_SCROLLLOCK, 145, false, 0},
    {SDLK_SEMICOLON, 186, false, 0},
    {SDLK_EQUALS, 187, false, 0},
    {SDLK_COMMA, 188, false, 0},
    {SDLK_MINUS, 189, false, 0},
    {SDLK_PERIOD, 190, false, 0},
    {SDLK_SLASH, 191, false, 0},
    {SDLK_BACKQUOTE, 192, false, 0},
    {SDLK_LEFTBRACKET, 219, false, 0},
    {SDLK_BACKSLASH, 220, false, 0},
    {SDLK_RIGHTBRACKET, 221, false, 0},
    {SDLK_QUOTE, 222, false, 0},
};

}  // namespace

// SDLK_d (100) gives 100 - 97 + 65 = 68, which is 'D'; SDLK_5 (53) lies below SDLK_a and stays 53.
// Such keys report right as false and control as 0. When false is returned, *out is untouched.
bool KeyTable_Find(SDL_Keycode key, KeyTableEntry* out) {
    // Letters and digits: the key code is the upper-case character.
    if ((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9)) {
        *out = {key, key >= SDLK_a ? int32_t(key - SDLK_a + 'A') : int32_t(key), false, 0};
        return true;
    }
    // Each SDL key has a single row, so row order does not affect this direction.
    for (const KeyTableEntry& entry : kKeys) {
        if (entry.sdl == key) {
            *out = entry;
            return true;
        }
    }
    return false;
}

// Reverses the letter shift: 68 ('D') gives 97 + 3 = 100, SDLK_d. Only upper-case codes count as
// letters, because lower-case character values overlap other keys: 97 is keypad 1 here, not 'a'.
bool KeyTable_FindVirtual(int32_t vk, SDL_Keycode* out) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        *out = vk >= 'A' ? SDL_Keycode(SDLK_a + (vk - 'A')) : SDL_Keycode(vk);
        return true;
    }
    // Shared codes give the row listed first: VK_SHIFT finds the left shift and VK_RETURN the main
    // return key, never the keypad's. A right-hand key therefore does not survive a round trip,
    // and reordering those rows would change the result.
    for (const KeyTableEntry& entry : kKeys) {
        if (entry.vk == vk) {
            *out = entry.sdl;
            return true;
        }
    }
    return false;
}
