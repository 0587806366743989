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
// The same, from the operand decoders there: the operator of an add, sub,
// mul or div (any mode) with a variable on the left and the given type on
// the right (0 to 3 in that order, -1 for none); the local cell push.l.v or
// push.v local.x at at pushes (-1: none); the size of a constant push at
// at (push.d, push.i or the 16-bit immediate; 0: none) with its value and
// the type it is pushed as; the local cell a plain pop.v.v at at stores
// into (-1: none).
int VM_StackOperator(uint32_t word, uint32_t right);
int32_t VM_MatchLocalPush(const uint8_t* bytes, int32_t length, int32_t at);
int32_t VM_MatchConstantPush(const uint8_t* bytes, int32_t length, int32_t at, double* constant, uint32_t* type);
int32_t VM_MatchLocalStore(const uint8_t* bytes, int32_t length, int32_t at);
// The argument index (argument0..15) push.v at at reads, -1 for none
// (VMTranslate.cpp).
int32_t VM_MatchArgumentPush(const uint8_t* bytes, int32_t length, int32_t at);
// A local pushed and negated at once (VMTranslateArith.cpp).
VMStep VM_MatchLocalNegate(const uint8_t* bytes, int32_t length, int32_t at);
// An element of a local array combined with an operand, and where the
// result goes (VMTranslateElementArith.cpp).
VMStep VM_MatchElementArith(const uint8_t* bytes, int32_t length, int32_t at);
// Makes each push that a second push follows, both steps of their own, one
// STEP_PUSH_PAIR step (VMTranslatePushes.cpp); steps holds every word's
// step as matched.
void VM_PairPushes(const uint8_t* bytes, int32_t length, VMStep* steps);
// Makes each STEP_ARG_STORE_LOCAL whose argument nothing else in the code
// reads, and which runs at most once a call, a STEP_ARG_MOVE_LOCAL
// (VMTranslateMoves.cpp).
void VM_MarkArgumentMoves(const uint8_t* bytes, int32_t length, VMStep* steps);
