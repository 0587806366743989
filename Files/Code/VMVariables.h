// The variable forms of push and pop (a ".v" first type).
#pragma once

#include <cstdint>

struct VMExecContext;

uint8_t* VM_PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* VM_PopVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
// The delete form (pushes whether the variable went) and the declare form
// of a local (pushes nothing).
uint8_t* VM_DeleteOrDeclare(uint32_t word, int t2, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
