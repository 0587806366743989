#include "Files/Object/QBObjectBase.h"

#include <cstring>

#include "Files/Code/VM.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceSlab.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/VariableNames.h"
#include "Platform/MemoryManager.h"

SlotTable g_ObjectSlotTable = {
    // 128 empty entries before anything runs.
    static_cast<QBObjectBase**>(MEM_ALLOC_CLEAR(sizeof(QBObjectBase*) * 128)), 128, 0, 0};
int32_t g_GCMarkGeneration = 0;

namespace {

QBObjectBase* g_ObjectPool = nullptr;
int32_t g_ObjectPoolCount = 0;

void SetKinds(RValue* cells, int32_t n, uint32_t kind) {
    for (int32_t i = 0; i < n; ++i) cells[i].kind = kind;
}

// Objects are built in manager blocks; a derived object's block starts at
// its most-derived address. Instances may sit in slab slots instead.
void DeleteObject(QBObjectBase* object) {
    if (object->objectKind == OBJECT_KIND_INSTANCE) {
        InstanceSlab_Delete(static_cast<CInstance*>(object));
        return;
    }
    void* block = dynamic_cast<void*>(object);
    object->~QBObjectBase();
    MEM_FREE(block);
}

void MarkValue(const RValue& v, char* markBytes, int32_t length) {
    uint32_t kind = v.Kind();
    if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && v.val.obj) v.val.obj->Mark(markBytes, length);
}

}  // namespace

QBObjectBase::QBObjectBase(int32_t n, uint32_t initialKind) : properties(&m_properties) {
    if (n < 1) return;
    cells = static_cast<RValue*>(MEM_ALLOC_CLEAR(sizeof(RValue) * size_t(n)));
    count = capacity = n;
    SetKinds(cells, n, initialKind);
}

QBObjectBase::~QBObjectBase() {
    for (int32_t i = 0; i < count; ++i) RValue_Free(&cells[i]);
    MEM_FREE(cells);
    cells = nullptr;
    m_properties.Clear();
    count = 0;
}

int32_t SlotTable::AddSearching(QBObjectBase* object) {
    if (count >= capacity) {
        int32_t grown = capacity * 3 / 2;
        if (grown <= capacity) grown = capacity + 1;
        entries = static_cast<QBObjectBase**>(MEM_REALLOC(entries, sizeof(QBObjectBase*) * size_t(grown)));
        capacity = grown;
    }
    for (int32_t k = 0, i = hint; k < capacity; ++k, i = (i + 1) % capacity) {
        if (entries[i]) continue;
        entries[i] = object;
        ++count;
        hint = i;
        return i;
    }
    ++count;
    return -1;
}

QBObjectBase* QBObjectBase_Alloc(int32_t n, uint32_t initialKind) {
    QBObjectBase* object = g_ObjectPool;
    if (!object) {
        object = MEM_NEW(QBObjectBase, n, initialKind);
    } else {
        g_ObjectPool = object->poolLink;
        object->poolLink = nullptr;
        --g_ObjectPoolCount;
        if (n < 0) n = 0;
        if (object->capacity < n) {
            object->cells = static_cast<RValue*>(MEM_REALLOC(object->cells, sizeof(RValue) * size_t(n)));
            object->capacity = n;
        }
        object->count = n;
        if (initialKind != VALUE_UNDEFINED) SetKinds(object->cells, n, initialKind);
    }
    object->slotIndex = g_ObjectSlotTable.Add(object);
    return object;
}

void QBObjectBase_Free(QBObjectBase* object) {
    if (!object) return;
    g_ObjectSlotTable.Remove(object->slotIndex);
    object->slotIndex = -1;
    if (object->objectKind != OBJECT_KIND_PLAIN) {
        DeleteObject(object);
        return;
    }
    // Every cell the object ever had is released: a reuse with a smaller
    // count must not hide a reference in the cells beyond it.
    for (int32_t i = 0; i < object->capacity; ++i) RValue_Free(&object->cells[i]);
    if (object->properties->Count() > 0) object->properties->Clear();
    object->outerScope = nullptr;
    object->poolLink = g_ObjectPool;
    g_ObjectPool = object;
    ++g_ObjectPoolCount;
}

void QBObjectBase_DrainPool() {
    while (QBObjectBase* object = g_ObjectPool) {
        g_ObjectPool = object->poolLink;
        // The destructor releases count cells; a pooled object's are all undefined.
        object->count = object->capacity;
        DeleteObject(object);
    }
    g_ObjectPoolCount = 0;
}

int32_t QBObjectBase_PoolCount() { return g_ObjectPoolCount; }

void QBObjectBase::Mark(char* markBytes, int32_t length) {
    if (markGeneration >= g_GCMarkGeneration) return;
    markGeneration = g_GCMarkGeneration;
    if (slotIndex >= 0 && slotIndex < length) markBytes[slotIndex] = 1;
    for (int32_t i = 0; i < count; ++i) MarkValue(cells[i], markBytes, length);
    if (properties->Count() == 0) return;
    for (CVariableListNode* n = properties->First(); n; n = n->next) {
        const RValue& v = n->value;
        if (v.Kind() == VALUE_OBJECT && v.val.obj) v.val.obj->Mark(markBytes, length);
    }
}

bool QBObjectBase::IsExtensible() const {
    // The object runtime keeps "[[Extensible]]" as a named property.
    CVariableListNode* node = properties->FindByName("[[Extensible]]");
    if (!node || node->value.Kind() == VALUE_UNSET) return true;
    return RValue_ToReal(&node->value) != 0.0;
}

RValue* QBObjectBase::FindOrCreateProperty(const char* name) {
    int32_t slot = Variable_FindSlotForObject(this, name);
    // The object runtime's own objects keep their element storage in cell
    // 1: a name with that slot is a named property there.
    bool storageCell = slot == 1 && g_ObjectRuntimeMode && objectKind == OBJECT_KIND_PLAIN && this != g_GlobalObject;
    if (slot >= 0 && slot < count && !storageCell) return &cells[slot];
    CVariableListNode* node = properties->FindByName(name);
    if (!node) {
        node = CVariableList::AllocNodeByName(name);
        properties->LinkNode(node);
    }
    return &node->value;
}

RValue* QBObjectBase::PropertyForWrite(const char* name, uint32_t flags) {
    if (!IsExtensible()) return nullptr;
    RValue* cell = FindOrCreateProperty(name);
    RValue_Free(cell);
    cell->flags = flags;
    return cell;
}

void QBObjectBase::AddPropertyObject(const char* name, QBObjectBase* object, uint32_t flags) {
    if (RValue* c = PropertyForWrite(name, flags)) c->val.obj = object, c->kind = VALUE_OBJECT;
}
void QBObjectBase::AddPropertyReal(const char* name, double value, uint32_t flags) {
    if (RValue* c = PropertyForWrite(name, flags)) c->val.real = value, c->kind = VALUE_REAL;
}
void QBObjectBase::AddPropertyString(const char* name, const char* value, uint32_t flags) {
    if (RValue* c = PropertyForWrite(name, flags)) c->val.str = RefString_New(value), c->kind = VALUE_STRING;
}
void QBObjectBase::AddPropertyPointer(const char* name, void* value, uint32_t flags) {
    if (RValue* c = PropertyForWrite(name, flags)) c->val.ptr = value, c->kind = VALUE_PTR;
}
void QBObjectBase::AddPropertyValue(const char* name, const RValue* value, uint32_t flags) {
    RValue* c = PropertyForWrite(name, flags);
    if (!c) return;
    RValue_Copy(c, value);
    c->flags = flags;
}
