// Step matchers beside the sequences VMTranslate.cpp fuses: each looks at
// the instruction at offset at and returns its step, or a plain one.
#pragma once

#include <cstdint>

#include "Files/Code/VMTranslate.h"

// push.v / pop.v.v of an array element (VMTranslateElements.cpp).
VMStep VM_MatchElementAccess(const uint8_t* bytes, int32_t length, int32_t at);
// A constant or a local combined with the value on top of the stack, and
// the result's store into a local (VMTranslateArith.cpp).
VMStep VM_MatchStackArith(const uint8_t* bytes, int32_t length, int32_t at);
