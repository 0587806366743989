#include "Files/Variable/VariableAccess.h"

#include "Files/Buffer/BufferInt32.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Runner/PackageFixups.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/VariableNames.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSObject.h"
#include "Platform/MemoryManager.h"

QBObjectBase* g_GlobalObject = nullptr;
QBObjectBase* g_ScopeChain = nullptr;
bool g_VariableInstanceMissing = false;

namespace {

constexpr int32_t kBuiltinIdLimit = 10000;
constexpr int32_t kGlobalVarFlagsAtStart = 10000;
constexpr uint32_t kAllPropertyFlags = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;

uint8_t* g_GlobalVarFlags = nullptr;
int32_t g_GlobalVarFlagCount = 0;

bool Counts(const CInstance* i) { return i && !i->i_marked && !i->i_deactivated; }

// The cell of a named id in an object with cells; null for a builtin id,
// an id between the builtin and the named ranges, or a slot past the cells.
RValue* CellFor(QBObjectBase* object, int32_t id) {
    if (!object || id < kVariableIdFirstNamed) return nullptr;
    return object->Cell(id - kVariableIdFirstNamed);
}

// The cell a scope access by id reaches in one object of the chain. Code
// names a variable of the chain by its instance-name id; the global
// object keeps its variables by global slot, so there the id goes through
// its name to the global slot (none: the variable lives in the list).
RValue* ScopeCell(QBObjectBase* object, int32_t id) {
    if (object == g_GlobalObject) return object->Cell(Variable_GlobalSlotForScopeId(id));
    return CellFor(object, id);
}

// An unset global or scope variable named like a builtin function reads as
// a function object carrying the builtin.
bool FunctionObjectFor(const char* name, RValue* out) {
    int32_t fid = -1;
    if (!Code_Function_Find(name, &fid) || fid < 0 || fid >= FUNCTION_ID_SCRIPT_BASE) return false;
    const BuiltinFunction* f = Function_Get(fid);
    if (!f) return false;
    QBObjectBase* object = QBObjectBase_Alloc(0, VALUE_UNDEFINED);
    object->AddPropertyPointer(JS_CALL_CPP, reinterpret_cast<void*>(f->handler), 0);
    JS_MarkBuiltin(object, fid);
    RValue_Free(out);
    RValue_InitObject(out, object);
    return true;
}

// The first object of the chain that holds a set value for the id: its
// cell, else its list node found by name.
RValue* ScopeHolder(int32_t id, QBObjectBase** holder, CVariableListNode** node) {
    const char* name = Variable_GetName(nullptr, INSTANCE_SCOPE, id);
    for (QBObjectBase* o = g_ScopeChain; o; o = o->outerScope) {
        if (RValue* cell = ScopeCell(o, id); cell && cell->Kind() != VALUE_UNSET) {
            *holder = o;
            *node = nullptr;
            return cell;
        }
        if (CVariableListNode* n = o->properties->FindByName(name); n && n->value.Kind() != VALUE_UNSET) {
            *holder = o;
            *node = n;
            return &n->value;
        }
    }
    return nullptr;
}

// A store that keeps the cell's property flags; a cell unset before gets all three.
void StoreKeepingFlags(RValue* cell, const RValue* value, int32_t arrayIndex) {
    bool wasUnset = cell->Kind() == VALUE_UNSET;
    uint32_t flags = cell->flags;
    RValue_ArraySet(cell, value, arrayIndex);
    cell->flags = wasUnset ? kAllPropertyFlags : flags;
}

// An object of the object runtime standing as self (a with over an object
// value) keeps no cell for an instance variable but "prototype" (cell 1
// holds its elements): the variable is its property of that name, in its
// list, as the object's property operations find it.
bool ByName(const CInstance* object, int32_t id) {
    return object->objectKind == OBJECT_KIND_PLAIN && object != g_GlobalObject && id != kVariableIdFirstNamed &&
           (id == kVariableIdFirstNamed + 1 || id - kVariableIdFirstNamed >= object->count);
}

RValue* PropertyFor(CInstance* object, int32_t id, bool make) {
    const char* name = Variable_GetName(nullptr, INSTANCE_SELF, id);
    CVariableListNode* node = object->properties->FindByName(name);
    if (!node && make) {
        node = CVariableList::AllocNodeByName(name);
        RValue_InitUnset(&node->value);
        object->properties->LinkNode(node);
    }
    return node ? &node->value : nullptr;
}

}  // namespace

void GlobalObject_Create(int32_t cells) {
    GlobalObject_Free();
    g_GlobalObject = QBObjectBase_Alloc(cells, VALUE_UNSET);
    g_GlobalObject->outerScope = nullptr;
    g_ScopeChain = g_GlobalObject;
}

void GlobalObject_Free() {
    if (g_GlobalObject) QBObjectBase_Free(g_GlobalObject);
    // Game end: nothing waits in the pool for a run.
    if (!g_VMCurrentContext) QBObjectBase_DrainPool();
    g_GlobalObject = nullptr;
    g_ScopeChain = nullptr;
}

bool InstanceVariable_Get(CInstance* instance, int32_t id, int32_t arrayIndex, RValue* out) {
    if (id < kBuiltinIdLimit) return BuiltinVariable_Read(id, instance, arrayIndex, out);
    if (!instance || id < kVariableIdFirstNamed) return false;
    if (instance->count > 0) {
        RValue* cell = ByName(instance, id) ? PropertyFor(instance, id, false) : CellFor(instance, id);
        return cell && RValue_ArrayGet(out, cell, arrayIndex);
    }
    return instance->properties->GetById(id, arrayIndex, out);
}

bool InstanceVariable_Set(CInstance* instance, int32_t id, int32_t arrayIndex, const RValue* value) {
    if (id < kBuiltinIdLimit) return BuiltinVariable_Write(id, instance, arrayIndex, value);
    if (!instance || id < kVariableIdFirstNamed) return false;
    if (instance->count > 0) {
        if (ByName(instance, id)) {
            g_ArrayIndexError.flag = false;
            StoreKeepingFlags(PropertyFor(instance, id, true), value, arrayIndex);
            return !g_ArrayIndexError.flag;
        }
        RValue* cell = CellFor(instance, id);
        if (!cell) return false;
        g_ArrayIndexError.flag = false;
        RValue_ArraySet(cell, value, arrayIndex);
        return !g_ArrayIndexError.flag;
    }
    instance->properties->SetById(id, arrayIndex, value);
    return !g_ArrayIndexError.flag;
}

bool InstanceVariable_GetById(int32_t instanceId, int32_t id, int32_t arrayIndex, RValue* out) {
    CInstance* instance = InstanceTable_FindById(instanceId);
    // A deactivated instance still answers when addressed by its id.
    if (instance && !instance->i_marked) return InstanceVariable_Get(instance, id, arrayIndex, out);
    g_VariableInstanceMissing = true;
    return false;
}

bool ObjectVariable_Get(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out) {
    if (CObject* o = ObjectTable_Find(objectIndex)) {
        for (auto* n = o->allInstances.First(); n; n = n->next)
            if (Counts(n->item)) return InstanceVariable_Get(n->item, id, arrayIndex, out);
    }
    for (InstanceChangeList* list : {&g_ObjectChangedInstances, &g_ActivationChangedInstances}) {
        for (int32_t i = 0; i < list->Count(); ++i) {
            CInstance* instance = list->Get(i);
            if (Counts(instance) && instance->i_objindex == objectIndex)
                return InstanceVariable_Get(instance, id, arrayIndex, out);
        }
    }
    g_VariableInstanceMissing = true;
    return false;
}

bool TargetVariable_Get(int32_t target, int32_t id, int32_t arrayIndex, RValue* out) {
    g_VariableInstanceMissing = false;
    if (target == INSTANCE_ALL) {
        if (CInstanceList* active = Instance_ActiveList())
            for (CInstance* i = active->head; i; i = i->next)
                if (Counts(i)) return InstanceVariable_Get(i, id, arrayIndex, out);
    } else if (target >= kVariableIdFirstNamed) {
        return InstanceVariable_GetById(target, id, arrayIndex, out);
    } else if (target >= 0) {
        return ObjectVariable_Get(target, id, arrayIndex, out);
    }
    g_VariableInstanceMissing = true;
    return false;
}

bool TargetVariable_Set(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value) {
    bool result = false, wrote = false;
    auto write = [&](CInstance* i) {
        result = InstanceVariable_Set(i, id, arrayIndex, value);
        wrote = true;
    };
    if (target == INSTANCE_ALL) {
        if (CInstanceList* active = Instance_ActiveList())
            for (CInstance* i = active->head; i; i = i->next)
                if (Counts(i)) write(i);
    } else if (target >= kVariableIdFirstNamed) {
        CInstance* i = InstanceTable_FindById(target);
        if (i && !i->i_marked) write(i);
    } else if (target >= 0) {
        if (CObject* o = ObjectTable_Find(target))
            for (auto* n = o->allInstances.First(); n; n = n->next)
                if (Counts(n->item)) write(n->item);
        for (int32_t k = 0; k < g_ObjectChangedInstances.Count(); ++k) {
            CInstance* i = g_ObjectChangedInstances.Get(k);
            if (Counts(i) && i->i_objindex == target) write(i);
        }
    } else {
        return false;
    }
    if (!wrote) {
        // Marked too, so that the interpreter does not report the store a second time.
        g_VariableInstanceMissing = true;
        Builtin_Error("Unable to find any instance for object index '%d'", target);
    }
    return wrote && result;
}

const char* Variable_TargetObjectName(int32_t target) {
    if (target == INSTANCE_ALL) {
        if (CInstanceList* active = Instance_ActiveList())
            for (CInstance* i = active->head; i; i = i->next)
                if (Counts(i)) return Object_GetName(i->i_objindex);
        g_VariableInstanceMissing = true;
    } else if (target >= 0 && target < kVariableIdFirstNamed) {
        return Object_GetName(target);
    } else if (target >= kVariableIdFirstNamed) {
        CInstance* i = InstanceTable_FindById(target);
        if (i && !i->i_marked) return Object_GetName(i->i_objindex);
    }
    return "<unknown_object>";
}

bool GlobalVariable_Get(int32_t id, int32_t arrayIndex, RValue* out) {
    if (!g_GlobalObject) return false;
    if (g_GlobalObject->count == 0) return g_GlobalObject->properties->GetById(id, arrayIndex, out);
    RValue* cell = CellFor(g_GlobalObject, id);
    if (!cell) return false;
    bool result = RValue_ArrayGet(out, cell, arrayIndex);
    if (out->Kind() != VALUE_UNSET) return result;
    const char* name = Variable_GetName(nullptr, INSTANCE_GLOBAL, id);
    if (CVariableListNode* node = g_GlobalObject->properties->FindByName(name)) {
        // A counted copy: the list may drop its node while the reader still
        // holds the value.
        RValue_Free(out);
        RValue_Copy(out, &node->value);
        return true;
    }
    if (FunctionObjectFor(name, out)) return true;
    return result;
}

bool GlobalVariable_Set(int32_t id, int32_t arrayIndex, const RValue* value) {
    if (!g_GlobalObject) return false;
    g_ArrayIndexError.flag = false;
    if (g_GlobalObject->count == 0) {
        g_GlobalObject->properties->SetById(id, arrayIndex, value);
        return !g_ArrayIndexError.flag;
    }
    RValue* cell = CellFor(g_GlobalObject, id);
    if (!cell) return false;
    StoreKeepingFlags(cell, value, arrayIndex);
    return !g_ArrayIndexError.flag;
}

void GlobalVarFlags_Init() {
    GlobalVarFlags_Free();
    g_GlobalVarFlags = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(kGlobalVarFlagsAtStart));
    g_GlobalVarFlagCount = kGlobalVarFlagsAtStart;
}

void GlobalVarFlags_Free() {
    MEM_FREE(g_GlobalVarFlags);
    g_GlobalVarFlags = nullptr;
    g_GlobalVarFlagCount = 0;
}

int32_t GlobalVarFlags_Count() { return g_GlobalVarFlagCount; }

void GlobalVarFlags_Set(int32_t slot, bool declared) {
    if (slot >= 0 && slot < g_GlobalVarFlagCount) g_GlobalVarFlags[slot] = declared ? 1 : 0;
}

bool GlobalVar_IsDeclared(int32_t id) {
    int32_t slot = id - kVariableIdFirstNamed;
    return slot >= 0 && slot < g_GlobalVarFlagCount && g_GlobalVarFlags[slot] != 0;
}

bool ScopeVariable_Get(int32_t id, int32_t arrayIndex, RValue* out) {
    RValue_Free(out);
    RValue_InitUnset(out);
    const char* name = Variable_GetName(nullptr, INSTANCE_SCOPE, id);
    for (QBObjectBase* o = g_ScopeChain; o; o = o->outerScope) {
        if (RValue* cell = ScopeCell(o, id)) {
            RValue_ArrayGet(out, cell, arrayIndex);
            if (out->Kind() != VALUE_UNSET) return true;
        }
        if (CVariableListNode* n = o->properties->FindByName(name); n && n->value.Kind() != VALUE_UNSET) {
            RValue_Free(out);
            RValue_Copy(out, &n->value);  // counted: see GlobalVariable_Get
            return true;
        }
    }
    return FunctionObjectFor(name, out);
}

void ScopeVariable_Set(int32_t id, int32_t arrayIndex, const RValue* value) {
    QBObjectBase* holder = nullptr;
    CVariableListNode* node = nullptr;
    RValue* target = ScopeHolder(id, &holder, &node);
    if (!target) {
        QBObjectBase* head = g_ScopeChain;
        if (!head) return;
        if (head->count > 0) {
            if (RValue* cell = ScopeCell(head, id)) {
                StoreKeepingFlags(cell, value, arrayIndex);
            } else if (head == g_GlobalObject) {
                // A name the game has no global of: the global object's
                // list, by name, where scope reads and members find it.
                CVariableListNode* node = head->properties->FindByName(Variable_GetName(nullptr, INSTANCE_SCOPE, id));
                if (!node) {
                    node = CVariableList::AllocNodeByName(Variable_GetName(nullptr, INSTANCE_SCOPE, id));
                    head->properties->LinkNode(node);
                    RValue_InitUnset(&node->value);
                }
                StoreKeepingFlags(&node->value, value, arrayIndex);
            }
        } else {
            head->properties->SetById(id, arrayIndex, value);
        }
        return;
    }
    StoreKeepingFlags(target, value, arrayIndex);
}

bool ScopeVariable_Delete(int32_t id, int32_t) {
    QBObjectBase* holder = nullptr;
    CVariableListNode* node = nullptr;
    RValue* target = ScopeHolder(id, &holder, &node);
    if (!target) return true;
    if (!(target->flags & VALUE_FLAG_CONFIGURABLE)) return false;
    if (node) {
        holder->properties->RemoveNode(node);
    } else {
        RValue_Free(target);
        RValue_InitUnset(target);
    }
    return true;
}

void GlobalVariables_Save(IBuffer* buffer) {
    int32_t n = g_VariableGlobalCount;
    Buffer_WriteInt32(buffer, n);
    for (int32_t i = 0; i < n; ++i) {
        RValue* cell = g_GlobalObject ? g_GlobalObject->Cell(i) : nullptr;
        RValue unset;
        RValue_InitUnset(&unset);
        RValue_Serialise(cell ? cell : &unset, buffer);
    }
    Buffer_WriteInt32(buffer, g_GlobalVarFlagCount);
    for (int32_t i = 0; i < g_GlobalVarFlagCount; ++i) Buffer_WriteInt32(buffer, g_GlobalVarFlags[i]);
}

bool GlobalVariables_Load(IBuffer* buffer) {
    int32_t saved = 0;
    if (!Buffer_ReadInt32(buffer, &saved) || saved < 0) return false;
    if (saved != g_VariableGlobalCount) Builtin_Error("Save game format has changed");
    // Where the load goes on after that error, every saved value is read so
    // the flags after them are read in step; the globals both games have
    // take their saved values and the others keep theirs.
    for (int32_t i = 0; i < saved; ++i) {
        RValue value;
        RValue_InitUndefined(&value);
        if (!RValue_Deserialise(&value, buffer)) return false;
        RValue* cell = g_GlobalObject && i < g_VariableGlobalCount ? g_GlobalObject->Cell(i) : nullptr;
        if (cell) {
            RValue_Free(cell);
            *cell = value;
        } else {
            RValue_Free(&value);
        }
    }
    int32_t n = 0;
    if (!Buffer_ReadInt32(buffer, &n) || n < 0 || n > buffer->m_Size) return false;
    GlobalVarFlags_Free();
    if (n > 0) {
        g_GlobalVarFlags = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(size_t(n)));
        g_GlobalVarFlagCount = n;
    }
    for (int32_t i = 0; i < n; ++i) {
        int32_t flag = 0;
        if (!Buffer_ReadInt32(buffer, &flag)) return false;
        GlobalVarFlags_Set(i, flag != 0);
    }
    return true;
}
