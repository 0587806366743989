// The variable forms of push and pop (a ".v" first type).
#pragma once

#include <cstdint>

struct RValue;
struct VMExecContext;

uint8_t* VM_PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* VM_PopVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
// The delete form (pushes whether the variable went) and the declare form
// of a local (pushes nothing).
uint8_t* VM_DeleteOrDeclare(uint32_t word, int t2, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
// The cell that the instruction at `at` would store a whole value into,
// when it is a pop.v.v whose operand names a local, instance or global
// variable outright (no index, no instance taken from the stack) that has
// a cell; null for any other instruction or store. Nothing is changed.
const RValue* VM_PlainStoreCell(const uint8_t* at, const VMExecContext* context);
