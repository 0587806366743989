// The typed engine shared by the binary operator handlers.
#pragma once

#include <cstdint>

struct VMExecContext;

uint8_t* VM_BinaryTyped(int slot, uint32_t word, uint8_t* sp, VMExecContext* context);
// The entry a typed binary operator pushes for a (left, right) pair of entry types.
int VM_BinaryTypedEntry(int slot, int leftType, int rightType);
