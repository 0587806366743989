// The typed engine shared by the binary operator handlers.
#pragma once

#include <cstdint>

struct VMExecContext;

uint8_t* VM_BinaryTyped(int slot, uint32_t word, uint8_t* sp, VMExecContext* context);
// The entry a typed binary operator pushes for a (left, right) pair of entry types.
int VM_BinaryTypedEntry(int slot, int leftType, int rightType);
// add.v.v of two string variables, the right one at sp and the left one
// above it: the joined string takes the left one's place (the caller pops
// the right one's 16 bytes); next is the instruction after the add
// (VMStringJoin.h). False, with nothing changed, for any other pair or a
// join too long, which the handler reports.
bool VM_JoinStringsAt(uint8_t* sp, const uint8_t* next, const VMExecContext* context);
