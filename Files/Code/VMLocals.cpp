#include "Files/Code/VMLocals.h"

#include "Platform/MemoryManager.h"

VMLocals* VM_NewLocalsObject(int32_t cellCount) {
    if (cellCount <= 0) return nullptr;
    // One block: the record followed by its cells.
    size_t bytes = sizeof(VMLocals) + sizeof(RValue) * static_cast<size_t>(cellCount);
    VMLocals* locals = static_cast<VMLocals*>(MEM_ALLOC(bytes));
    locals->count = cellCount;
    locals->cells = reinterpret_cast<RValue*>(locals + 1);
    for (int32_t i = 0; i < cellCount; ++i) RValue_InitUnset(&locals->cells[i]);
    return locals;
}

void VM_FreeLocalsObject(VMLocals* locals) {
    if (!locals) return;
    for (int32_t i = 0; i < locals->count; ++i) RValue_Free(&locals->cells[i]);
    MEM_FREE(locals);
}
