// The one table from SDL's keys to the runner's virtual-key codes.
#pragma once

#include <SDL.h>

#include <cstdint>

struct KeyTableEntry {
    SDL_Keycode sdl;
    int32_t vk;
    bool right;        // the right-hand (extended) key of a pair
    char16_t control;  // the control character the key types (0: none); text input gives no such character
};

// The entry of an SDL key; false for a key the runner does not know.
bool KeyTable_Find(SDL_Keycode key, KeyTableEntry* out);
// The first SDL key that gives this virtual-key code; false for none.
bool KeyTable_FindVirtual(int32_t vk, SDL_Keycode* out);
