// The key codes the runner's input uses (the vk_ constants of the scripts
// name the same numbers). Only the codes the window code itself needs by
// name are listed; the key table maps every other key.
#pragma once

#include <cstdint>

constexpr int32_t VK_BACK = 8;
constexpr int32_t VK_TAB = 9;
constexpr int32_t VK_RETURN = 13;
constexpr int32_t VK_SHIFT = 16;
constexpr int32_t VK_CONTROL = 17;
constexpr int32_t VK_MENU = 18;  // Alt
constexpr int32_t VK_ESCAPE = 27;
constexpr int32_t VK_F4 = 115;
constexpr int32_t VK_LSHIFT = 0xA0;
constexpr int32_t VK_RSHIFT = 0xA1;
constexpr int32_t VK_LCONTROL = 0xA2;
constexpr int32_t VK_RCONTROL = 0xA3;
constexpr int32_t VK_LMENU = 0xA4;
constexpr int32_t VK_RMENU = 0xA5;
