// The opaque handles that stand in for addresses on the debugger's wire.
// The debugger only echoes them; each is checked when it comes back, so no
// request can name memory the game does not hold at that moment.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CCode;
class QBObjectBase;

// A code record's bytecode: the record's code index + 1 in the high word,
// a byte offset in the low word. Breakpoints come back as such a handle
// plus an instruction's offset.
uint64_t Debug_CodeHandle(const CCode* code);
// The record and offset of a handle; false unless it names an instruction
// of a live code record.
bool Debug_ResolveInstruction(uint64_t handle, CCode** code, int32_t* offset);

// The handle of an array, object or pointer value. An object is named by
// its slot in the object table (with a check of which object held it); an
// array by a hash of its identity; a pointer by a handle nothing resolves.
uint64_t Debug_ValueHandle(const RValue* value);
// The registered object a handle names now, or null.
QBObjectBase* Debug_ResolveObject(uint64_t handle);
// The array a handle names among the values the game can reach now (its
// globals, every script object, the containers, the arguments and locals of
// every call frame of every run, and the arrays inside them), or null.
const RefArray* Debug_ResolveArray(uint64_t handle);
