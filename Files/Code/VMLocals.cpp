#include "Files/Code/VMLocals.h"

#include "Files/Code/VMStack.h"
#include "Platform/MemoryManager.h"

namespace {

// Locals objects wait here between runs, so that an event or a script call
// takes no heap block once the game is warm. Runs nest only so deep at one
// time; past the bound an object is freed as before.
constexpr int32_t kLocalsPoolLimit = 64;
VMLocals* s_pool = nullptr;
int32_t s_poolCount = 0;

}  // namespace

VMLocals* VM_NewLocalsObject(int32_t cellCount) {
    if (cellCount <= 0 && !g_VMLocalsInLists) return nullptr;
    VMLocals* locals = s_pool;
    if (!locals) return QBObjectBase_Alloc(cellCount, VALUE_UNSET);
    s_pool = locals->poolLink;
    locals->poolLink = nullptr;
    --s_poolCount;
    // A pooled object's cells are all unset already: only cells it grows by
    // are written (a game's every local has a cell, so there may be many).
    if (locals->capacity < cellCount) {
        locals->cells = static_cast<RValue*>(MEM_REALLOC(locals->cells, sizeof(RValue) * size_t(cellCount)));
        for (int32_t i = locals->capacity; i < cellCount; ++i) RValue_InitUnset(&locals->cells[i]);
        locals->capacity = cellCount;
    }
    locals->count = cellCount;
    locals->slotIndex = g_ObjectSlotTable.Add(locals);
    return locals;
}

void VM_FreeLocalsObject(VMLocals* locals) {
    if (locals && s_poolCount < kLocalsPoolLimit && locals->objectKind == OBJECT_KIND_PLAIN) {
        // What the run left in the object goes now, as a freed object's
        // would, and every cell is left unset for the object's next run.
        for (int32_t i = 0; i < locals->capacity; ++i) {
            RValue* cell = &locals->cells[i];
            if (cell->kind == VALUE_UNSET) continue;
            if (VM_KindIsCounted(cell->kind)) VM_ReleaseValue(cell);
            RValue_InitUnset(cell);
        }
        if (locals->properties->Count() > 0) locals->properties->Clear();
        locals->outerScope = nullptr;
        g_ObjectSlotTable.Remove(locals->slotIndex);
        locals->slotIndex = -1;
        locals->poolLink = s_pool;
        s_pool = locals;
        ++s_poolCount;
        return;
    }
    if (locals) QBObjectBase_Free(locals);
    // Past the bound the object went to the object base's own pool, which
    // holds nothing between runs.
    if (!g_VMCurrentContext) QBObjectBase_DrainPool();
}

void VM_FreeLocalsPool() {
    while (VMLocals* locals = s_pool) {
        s_pool = locals->poolLink;
        locals->poolLink = nullptr;
        // Through the object base's pool, which frees it whole.
        QBObjectBase_Free(locals);
    }
    s_poolCount = 0;
    QBObjectBase_DrainPool();
}

int32_t VM_LocalsPoolCount() { return s_poolCount; }
