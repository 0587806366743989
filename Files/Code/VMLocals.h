// The locals object of a running piece of code: a script-visible object
// whose cells are its local variables, indexed by VariableId - 100000.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Code/VM.h"
#include "Files/Object/QBObjectBase.h"

// A locals object with cellCount unset cells, from the pool when it has
// one; null for no cells.
VMLocals* VM_NewLocalsObject(int32_t cellCount);
// Releases what the object holds and keeps it for the next run (a bounded
// pool); past the bound it is freed.
void VM_FreeLocalsObject(VMLocals* locals);
// Frees the pooled objects (game end).
void VM_FreeLocalsPool();
int32_t VM_LocalsPoolCount();
// The cell for index, null outside the object.
// One unsigned comparison covers both ends (the interpreter's hot paths).
inline RValue* VM_LocalCell(VMLocals* locals, int32_t index) {
    return locals && static_cast<uint32_t>(index) < static_cast<uint32_t>(locals->count) ? &locals->cells[index]
                                                                                          : nullptr;
}
