#include "Files/javascript/JSCallObjects.h"

#include "Files/Code/VMLocals.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Variable/VariableNames.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSPrimitiveThis.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint32_t kWC = VALUE_FLAG_WRITABLE | VALUE_FLAG_CONFIGURABLE;
constexpr uint32_t kEWC = kWC | VALUE_FLAG_ENUMERABLE;

// Calls nest only so deep at one time; past the bound an object is freed.
constexpr int32_t kSpareLimit = 64;
QBObjectBase* s_spares[kSpareLimit];
int32_t s_spareCount = 0;

QBObjectBase* StorageOf(QBObjectBase* call) {
    RValue* cell = call->Cell(1);
    return cell && cell->Kind() == VALUE_OBJECT ? cell->val.obj : nullptr;
}

// Where the object keeps an own property, as defining one puts it: the
// cell of a name with a property slot, else the named entry; null when the
// object has none.
RValue* StoredProperty(QBObjectBase* object, const char* name) {
    if (RValue* cell = JS_PropertyCell(object, name)) return cell;
    CVariableListNode* node = object->properties->FindByName(name);
    return node ? &node->value : nullptr;
}

void Unregister(QBObjectBase* object) {
    g_ObjectSlotTable.Remove(object->slotIndex);
    object->slotIndex = -1;
}

void FreeCallObject(QBObjectBase* call) {
    if (QBObjectBase* storage = StorageOf(call)) QBObjectBase_Free(storage);
    QBObjectBase_Free(call);
}

// A spare made over for this call, or null when it is not as made.
QBObjectBase* Reuse(QBObjectBase* call, QBObjectBase* function, int32_t declared, int argc, RValue* args) {
    QBObjectBase* storage = StorageOf(call);
    RValue* length = StoredProperty(call, "length");
    RValue* callee = StoredProperty(call, "callee");
    if (!storage || !length || !callee) return nullptr;
    RValue_Free(length);
    RValue_InitReal(length, argc);
    length->flags = kWC;
    RValue_Free(callee);
    RValue_InitObject(callee, function);
    callee->flags = kWC;
    int32_t cells = JS_ArgumentCells(declared, argc);
    if (storage->capacity < cells) {
        storage->cells = static_cast<RValue*>(MEM_REALLOC(storage->cells, sizeof(RValue) * size_t(cells)));
        storage->capacity = cells;
    }
    storage->count = cells;
    for (int32_t i = 0; i < cells; ++i) {
        if (i < argc) {
            RValue_Copy(&storage->cells[i], &args[i]);
            storage->cells[i].flags = kEWC;
        } else {
            RValue_InitUndefined(&storage->cells[i]);
        }
    }
    return call;
}

}  // namespace

QBObjectBase* JS_NewCallObject(QBObjectBase* function, int32_t declared, int argc, RValue* args, bool shared) {
    if (argc < 0) argc = 0;
    // A call of no function has no "callee": it is made afresh.
    while (!shared && function && s_spareCount > 0) {
        QBObjectBase* call = s_spares[--s_spareCount];
        if (Reuse(call, function, declared, argc, args)) return call;
        FreeCallObject(call);
    }
    RValue made;
    RValue_InitUndefined(&made);
    JS_CreateArgumentsObject(made, function, argc, args, false);
    QBObjectBase* call = made.val.obj;
    if (!shared) {
        if (QBObjectBase* storage = StorageOf(call)) Unregister(storage);
        Unregister(call);
    }
    return call;
}

void JS_RecycleCallObject(QBObjectBase* call) {
    if (!call) return;
    QBObjectBase* storage = StorageOf(call);
    if (!storage || s_spareCount >= kSpareLimit) {
        FreeCallObject(call);
        return;
    }
    for (int32_t i = 0; i < storage->count; ++i) RValue_Free(&storage->cells[i]);
    s_spares[s_spareCount++] = call;
}

void JS_ExposeThis(QBObjectBase* object, BuiltinHandler routine) {
    if (!object || object->slotIndex >= 0 || object->objectKind != OBJECT_KIND_PLAIN) return;
    if (JS_IsLentThis(object)) {
        if (!JS_ReadsThisOnly(routine)) JS_KeepLentThis(object);
        return;
    }
    if (JS_HasClass(object, "Arguments")) VM_ExposeObject(object);
}

void JS_FreeSpareCallObjects() {
    while (s_spareCount > 0) FreeCallObject(s_spares[--s_spareCount]);
}
