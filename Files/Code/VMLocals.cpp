#include "Files/Code/VMLocals.h"

#include "Files/javascript/JSCallObjects.h"
#include "Platform/MemoryManager.h"

// Locals objects wait here between runs, so that an event or a script call
// takes no heap block once the game is warm. Runs nest only so deep at one
// time; past the bound an object is freed as before.
VMLocals* g_VMLocalsPool = nullptr;
int32_t g_VMLocalsPoolCount = 0;
int32_t g_VMLocalsKeepers = 0;
// The codes that keep one, for the pool's release to find.
static CCode* s_keeperCodes[VM_LOCALS_KEEPERS_LIMIT];

bool VM_LetCodeKeepLocals(CCode* code) {
    if (code->keepsLocals || g_VMLocalsKeepers >= VM_LOCALS_KEEPERS_LIMIT) return false;
    code->keepsLocals = true;
    s_keeperCodes[g_VMLocalsKeepers++] = code;
    return true;
}

void VM_DropKeptLocals(CCode* code) {
    if (code->keptLocals) {
        QBObjectBase_Free(code->keptLocals);
        code->keptLocals = nullptr;
        if (!g_VMCurrentContext) QBObjectBase_DrainPool();
    }
    if (!code->keepsLocals) return;
    code->keepsLocals = false;
    for (int32_t i = 0; i < g_VMLocalsKeepers; ++i) {
        if (s_keeperCodes[i] == code) {
            s_keeperCodes[i] = s_keeperCodes[--g_VMLocalsKeepers];
            break;
        }
    }
}

VMLocals* VM_TakeLocalsObjectSlow(int32_t cellCount) {
    if (cellCount <= 0 && !g_VMLocalsInLists) return nullptr;
    if (cellCount < 0) cellCount = 0;
    VMLocals* locals = g_VMLocalsPool;
    if (!locals) {
        locals = QBObjectBase_Alloc(cellCount, VALUE_UNSET);
        g_ObjectSlotTable.Remove(locals->slotIndex);
        locals->slotIndex = -1;
        // From the object base's pool its cells past the count are left
        // undefined: every cell a later run may count in is unset.
        for (int32_t i = cellCount; i < locals->capacity; ++i) RValue_InitUnset(&locals->cells[i]);
        return locals;
    }
    g_VMLocalsPool = locals->poolLink;
    locals->poolLink = nullptr;
    --g_VMLocalsPoolCount;
    // A pooled object's cells are all unset already: only cells it grows by
    // are written (a game's every local has a cell, so there may be many).
    if (locals->capacity < cellCount) {
        locals->cells = static_cast<RValue*>(MEM_REALLOC(locals->cells, sizeof(RValue) * size_t(cellCount)));
        for (int32_t i = locals->capacity; i < cellCount; ++i) RValue_InitUnset(&locals->cells[i]);
        locals->capacity = cellCount;
    }
    locals->count = cellCount;
    return locals;
}

void VM_ExposeLocals(VMLocals* locals) {
    if (!locals) return;
    if (locals->slotIndex < 0) locals->slotIndex = g_ObjectSlotTable.Add(locals);
    if (locals->count > 0 && locals->cells[0].Kind() == VALUE_OBJECT) VM_ExposeObject(locals->cells[0].val.obj);
}

void VM_ExposeObject(QBObjectBase* object) {
    if (!object || object->slotIndex >= 0) return;
    object->slotIndex = g_ObjectSlotTable.Add(object);
    RValue* storage = object->Cell(1);
    if (storage && storage->Kind() == VALUE_OBJECT && storage->val.obj && storage->val.obj->slotIndex < 0)
        storage->val.obj->slotIndex = g_ObjectSlotTable.Add(storage->val.obj);
}

void VM_FreeLocalsObject(VMLocals* locals) {
    if (locals && g_VMLocalsPoolCount < VM_LOCALS_POOL_LIMIT && locals->objectKind == OBJECT_KIND_PLAIN) {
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
        if (locals->slotIndex >= 0) {
            g_ObjectSlotTable.Remove(locals->slotIndex);
            locals->slotIndex = -1;
        }
        locals->poolLink = g_VMLocalsPool;
        g_VMLocalsPool = locals;
        ++g_VMLocalsPoolCount;
        return;
    }
    if (locals) QBObjectBase_Free(locals);
    // Past the bound the object went to the object base's own pool, which
    // holds nothing between runs.
    if (!g_VMCurrentContext) QBObjectBase_DrainPool();
}

void VM_FreeLocalsPool() {
    while (g_VMLocalsKeepers > 0) VM_DropKeptLocals(s_keeperCodes[g_VMLocalsKeepers - 1]);
    while (VMLocals* locals = g_VMLocalsPool) {
        g_VMLocalsPool = locals->poolLink;
        locals->poolLink = nullptr;
        // Through the object base's pool, which frees it whole.
        QBObjectBase_Free(locals);
    }
    g_VMLocalsPoolCount = 0;
    QBObjectBase_DrainPool();
}

void VM_ReleaseActivation(VMLocals* activation, CCode* code) {
    if (!activation) return;
    RValue* callCell = activation->count > 0 ? &activation->cells[0] : nullptr;
    if (callCell && callCell->Kind() == VALUE_OBJECT) {
        QBObjectBase* call = callCell->val.obj;
        if (call && call->slotIndex < 0) JS_RecycleCallObject(call);
        RValue_InitUnset(callCell);
    }
    activation->outerScope = nullptr;
    // Code that ran gave values only to the cells it names.
    if (code) VM_ReleaseLocals(activation, code);
    else VM_FreeLocalsObject(activation);
}
