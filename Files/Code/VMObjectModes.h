// The object-runtime and value modes of the operators: operands read as
// values and converted the way the object runtime's language converts them.
#pragma once

#include <cstdint>

struct VMExecContext;

uint8_t* VM_BinaryObject(int slot, uint32_t word, uint8_t* sp, VMExecContext* context);
uint8_t* VM_AddValueMode(uint32_t word, uint8_t* sp, VMExecContext* context);
uint8_t* VM_NegObject(uint32_t word, uint8_t* sp, VMExecContext* context, bool valueMode);
uint8_t* VM_NotObject(uint32_t word, uint8_t* sp, VMExecContext* context, bool valueMode);
