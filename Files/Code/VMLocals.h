// The locals object of a running piece of code: its local variables as
// cells indexed by VariableId - 100000. Kept behind these few calls so the
// script-visible object base can take the storage over.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

struct VMLocals {
    int32_t count;
    RValue* cells;  // count cells, unset until assigned
};

// A locals object with cellCount unset cells; null for no cells.
VMLocals* VM_NewLocalsObject(int32_t cellCount);
void VM_FreeLocalsObject(VMLocals* locals);
// The cell for index, null outside the object.
inline RValue* VM_LocalCell(VMLocals* locals, int32_t index) {
    if (!locals || index < 0 || index >= locals->count) return nullptr;
    return &locals->cells[index];
}
