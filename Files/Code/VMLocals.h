// The locals object of a running piece of code: a script-visible object
// whose cells are its local variables, indexed by VariableId - 100000.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Code/VM.h"
#include "Files/Object/QBObjectBase.h"

// A locals object with cellCount unset cells; null for no cells.
VMLocals* VM_NewLocalsObject(int32_t cellCount);
void VM_FreeLocalsObject(VMLocals* locals);
// The cell for index, null outside the object.
inline RValue* VM_LocalCell(VMLocals* locals, int32_t index) { return locals ? locals->Cell(index) : nullptr; }
