// Variable access: push and pop with a variable operand, push.l, push.g,
// push.b. The instance specifier of the operand selects where the variable
// lives; the lookups themselves are the world model's (VariableAccess.h).
// Members and elements of object-runtime values, and the delete and
// declare forms, go through the object runtime's property operations.
#include <cstdio>
#include <cstring>

#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMLocals.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMVariables.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/VariableNames.h"
#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSElements.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSPrimitiveThis.h"
#include "Files/javascript/JSProperty.h"
#include "Files/javascript/JSThrow.h"

namespace {

struct Access {
    int32_t instance;
    int32_t id;
    int32_t index;
};

// Decodes the operand and pops what the operand says comes from the stack:
// the array index first (top), then the instance specifier.
uint8_t* Decode(uint32_t word, const uint8_t* operand, uint8_t* sp, Access* a) {
    a->instance = VM_IMMEDIATE16(word);
    a->index = ARRAY_INDEX_NONE;
    a->id = -1;
    if (!VM_HAS_OPERAND(word)) return sp;
    uint32_t op = VM_Read<uint32_t>(operand);
    if (!(op & VAR_NO_INDEX)) {
        a->index = VM_Read<int32_t>(sp);
        sp += 4;
    }
    if (!(op & VAR_INSTANCE_IMMEDIATE)) {
        a->instance = VM_Read<int32_t>(sp);
        sp += 4;
    }
    // Wraps like the 32-bit value it is: the id comes from the stack.
    if (op & VAR_INSTANCE_ID) a->instance = int32_t(uint32_t(a->instance) + 100000u);
    // The member and element forms pop their target (and key) only when the
    // instruction itself names them, as the verifier counts the stack. A
    // number from the stack or an id that lands on one names no instance:
    // taken as the form, it would pop entries that are not there.
    if ((!(op & VAR_INSTANCE_IMMEDIATE) || (op & VAR_INSTANCE_ID)) &&
        (a->instance == INSTANCE_MEMBER || a->instance == INSTANCE_ELEMENT))
        a->instance = INSTANCE_NOONE;
    a->id = static_cast<int32_t>(op & VAR_ID_MASK);
    return sp;
}

CInstance* InstanceFor(const VMExecContext* context, int32_t instance) {
    return instance == INSTANCE_OTHER ? context->other : context->self;
}

// The object a member or element form works on; null after a throw.
QBObjectBase* TargetObject(VMExecContext* context, const Access& a, const RValue& target, RValue* wrapped) {
    if (target.Kind() == VALUE_OBJECT && target.val.obj) return target.val.obj;
    if (target.Kind() == VALUE_UNSET || target.Kind() == VALUE_UNDEFINED) {
        char text[512];
        snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", Variable_TargetObjectName(a.instance),
                 VM_VariableName(context, a.instance, a.id), a.id, a.index);
        if (target.Kind() == VALUE_UNSET) JS_ThrowReferenceError(text);
        else JS_ThrowTypeError(text);
        return nullptr;
    }
    RValue_InitUndefined(wrapped);
    if (F_JS_ToObject(*wrapped, target) != JS_STATUS_OK || wrapped->Kind() != VALUE_OBJECT) {
        JS_ThrowTypeError("unable to convert to object");
        return nullptr;
    }
    return wrapped->val.obj;
}

// The key of an element form as a property name. A whole number (the
// usual key) is written here as the language writes it, with no string
// made for it.
class KeyName {
public:
    KeyName() { RValue_InitUnset(&m_text); }
    ~KeyName() { RValue_Free(&m_text); }
    KeyName(const KeyName&) = delete;
    KeyName& operator=(const KeyName&) = delete;
    // False after a throw.
    bool Of(const RValue& key) {
        if (key.Kind() == VALUE_REAL && WholeDigits(key.val.real)) return true;
        if (JS_ToString(m_text, key) == JS_STATUS_OK && m_text.Kind() == VALUE_STRING) {
            m_name = RValue_GetString(&m_text);
            return true;
        }
        if (!JS_ExceptionPending()) JS_ThrowTypeError("could not convert array-style access key to a string");
        return false;
    }
    const char* Text() const { return m_name; }

private:
    RValue m_text;
    const char* m_name = nullptr;
    char m_digits[24];
    // Whole numbers below 10^15 in size have no other form (-0 is "0").
    bool WholeDigits(double d) {
        if (!(d > -1e15 && d < 1e15) || d != static_cast<double>(static_cast<int64_t>(d))) return false;
        int64_t n = static_cast<int64_t>(d);
        char* end = m_digits + sizeof m_digits - 1;
        char* p = end;
        *p = '\0';
        uint64_t u = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (n < 0) *--p = '-';
        m_name = p;
        return true;
    }
};

// World instances answer no [[GetOwnProperty]]: their variables are the
// stored property of the name (a builtin variable's accessor runs its getter
// on the instance), else the instance's cell for the id.
bool InstanceMemberGet(QBObjectBase* o, int32_t id, const char* name, RValue* out) {
    if (o->objectKind != OBJECT_KIND_INSTANCE || !name || JS_IsInternalName(name)) return false;
    if (CVariableListNode* node = o->properties->FindByName(name); node && node->value.Kind() != VALUE_UNSET) {
        if (JS_IsAccessorObject(node->value)) {
            RValue accessor = node->value;
            JS_CallGetter(o, *out, accessor);
        } else {
            RValue_Copy(out, &node->value);
        }
        out->flags = 0;
        return true;
    }
    RValue* cell = id >= kVariableIdFirstNamed ? o->Cell(id - kVariableIdFirstNamed) : nullptr;
    if (!cell || cell->Kind() == VALUE_UNSET) return false;
    RValue_Copy(out, cell);
    out->flags = 0;
    return true;
}

// A member: the property of the variable's name, else, for slot 0 (the
// "prototype" cell, which has no name of its own), the cell along the chain.
// Cell 1 holds element storage and is never a member.
void MemberGet(QBObjectBase* o, int32_t id, const char* name, RValue* out) {
    if (InstanceMemberGet(o, id, name, out)) return;
    // An array's "length", while it is the array's own: what its getter gives.
    if (name && std::strcmp(name, "length") == 0)
        if (JSElementStorage* elements = JS_ArrayCountedElements(o)) {
            RValue_InitReal(out, elements->count);
            return;
        }
    RValue found;
    JS_Get(o, found, name);
    if (found.Kind() == VALUE_UNSET && id == kVariableIdFirstNamed) {
        int32_t steps = 0;
        for (QBObjectBase* p = o; p && steps < 100000; p = JS_PrototypeOf(p), ++steps)
            if (RValue* cell = p->Cell(id - kVariableIdFirstNamed); cell && cell->Kind() != VALUE_UNSET) {
                found = *cell;
                break;
            }
    }
    RValue_Copy(out, &found);
    out->flags = 0;
}

void MemberSet(QBObjectBase* o, int32_t id, const char* name, const RValue& value) {
    if (id == kVariableIdFirstNamed) {
        RValue* cell = o->Cell(0);
        if (!cell) return;
        uint32_t flags = cell->Kind() == VALUE_UNSET ? 6u : cell->flags;
        RValue copy;
        RValue_Copy(&copy, &value);
        RValue_Free(cell);
        *cell = copy;
        cell->flags = flags;
        return;
    }
    // A world instance's builtin variable is an accessor property: its
    // setter takes the value, with the instance as this.
    if (o->objectKind == OBJECT_KIND_INSTANCE && name && !JS_IsInternalName(name))
        if (CVariableListNode* node = o->properties->FindByName(name); node && JS_IsAccessorObject(node->value)) {
            RValue accessor = node->value;
            JS_CallSetter(o, value, accessor);
            return;
        }
    JS_Put(o, value, name, false);
}

// A whole index within an array's elements, else -1.
int64_t ElementIndex(const JSElementStorage* elements, const RValue& key) {
    if (key.Kind() != VALUE_REAL) return -1;
    double d = key.val.real;
    if (!(d >= 0 && d < elements->count)) return -1;
    int64_t index = static_cast<int64_t>(d);
    return static_cast<double>(index) == d ? index : -1;
}

bool ElementGet(QBObjectBase* o, const RValue& target, const RValue& key, RValue* out) {
    // An array is told by its element storage, without a name looked up.
    if (JSElementStorage* elements = JS_ArrayElements(o)) {
        if (int64_t index = ElementIndex(elements, key); index >= 0) {
            RValue_Copy(out, &elements->cells[index]);
            out->flags = 0;
            return true;
        }
        RValue found;
        RValue_InitUnset(&found);
        if (key.Kind() != VALUE_STRING && JS_ArrayGetOwnProperty(target, key, found)) {
            RValue_Copy(out, &found);
            out->flags = 0;
            return true;
        }
    }
    KeyName name;
    if (!name.Of(key)) return false;
    MemberGet(o, -1, name.Text(), out);
    return true;
}

void ElementSet(QBObjectBase* o, const RValue& target, const RValue& key, const RValue& value) {
    if (JSElementStorage* elements = JS_ArrayElements(o); elements && key.Kind() != VALUE_STRING) {
        if (key.Kind() == VALUE_REAL && key.val.real >= 0 && key.val.real < 9007199254740992.0 &&
            key.val.real == static_cast<double>(static_cast<int64_t>(key.val.real)))
            JS_ArrayStorageSet(elements, static_cast<int64_t>(key.val.real), value);
        else
            JS_ArrayPutByKey(target, key, value);
        return;
    }
    KeyName name;
    if (!name.Of(key)) return;
    JS_Put(o, value, name.Text(), false);
}

// A member or element read on a string, number or boolean: answered as an
// object of it would answer, without making one (one per read, held until
// the collector runs, made a walk over a long text cost memory by the
// character).
bool PrimitiveRead(VMExecContext* context, const Access& a, const RValue& target, const RValue& key, RValue* out) {
    uint32_t targetKind = target.Kind();
    if (targetKind != VALUE_STRING && targetKind != VALUE_REAL && targetKind != VALUE_INT32 &&
        targetKind != VALUE_INT64 && targetKind != VALUE_BOOL)
        return false;
    if (a.instance == INSTANCE_MEMBER)
        return a.id != kVariableIdFirstNamed &&
               JS_PrimitiveReadMember(target, VM_VariableName(context, a.instance, a.id), out);
    // Keys that become names without running a script.
    uint32_t kind = key.Kind();
    if (kind != VALUE_STRING && kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64) return false;
    KeyName name;
    if (!name.Of(key)) return false;
    return JS_PrimitiveReadMember(target, name.Text(), out);
}

uint8_t* PushValue(uint8_t* sp, const RValue& v) {
    sp -= 16;
    VM_StoreValue(sp, v);
    return sp;
}

// Locals objects outwards from the running one: the first level that holds
// the variable, in its cell or else its list. Every locals object has a cell
// for every local id, so a cell never assigned (unset) is passed over: a
// closure's own cell for its maker's local stays unset, and the maker's
// value lies further out. With no level holding it, the first cell or list
// entry that exists still takes a store.
RValue* OutwardVariable(VMLocals* locals, int32_t id) {
    RValue* firstFound = nullptr;
    for (QBObjectBase* o = locals; o; o = o->outerScope) {
        RValue* cell = id >= kVariableIdFirstNamed ? o->Cell(id - kVariableIdFirstNamed) : nullptr;
        if (cell && cell->Kind() != VALUE_UNSET) return cell;
        CVariableListNode* node = o->properties->FindById(id);
        if (node && node->value.Kind() != VALUE_UNSET) return &node->value;
        if (!firstFound) firstFound = cell ? cell : node ? &node->value : nullptr;
    }
    return firstFound;
}

// An argument of an enclosing call: id bits 8-15 levels out, then cell
// bits 0-7 of the arguments object that the call object keeps in cell 1.
RValue* ArgumentScopeCell(VMLocals* locals, int32_t id) {
    QBObjectBase* o = locals;
    for (int32_t level = (id >> 8) & 0xFF; o && level > 0; --level) o = o->outerScope;
    RValue* call = o ? o->Cell(0) : nullptr;
    if (!call || call->Kind() != VALUE_OBJECT || !call->val.obj) return nullptr;
    RValue* arguments = call->val.obj->Cell(1);
    if (!arguments || arguments->Kind() != VALUE_OBJECT || !arguments->val.obj) return nullptr;
    return arguments->val.obj->Cell(id & 0xFF);
}

// The locals object's cell, or its list when it has no cells.
bool LocalGet(VMLocals* locals, RValue* cell, const Access& a, RValue* out) {
    if (cell) return RValue_ArrayGet(out, cell, a.index);
    if (locals && locals->count == 0) return locals->properties->GetById(a.id, a.index, out);
    return false;
}

bool LocalSet(VMLocals* locals, RValue* cell, const Access& a, const RValue* value) {
    if (cell) {
        RValue_ArraySet(cell, value, a.index);
        return !g_ArrayIndexError.flag;
    }
    if (locals && locals->count == 0) {
        locals->properties->SetById(a.id, a.index, value);
        return !g_ArrayIndexError.flag;
    }
    return false;
}

}  // namespace

uint8_t* VM_PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    Access a;
    sp = Decode(word, operand, sp, &a);
    RValue out;
    RValue_InitUnset(&out);
    g_ArrayIndexError.flag = false;
    g_VariableInstanceMissing = false;
    bool found = false;
    int32_t instance = a.instance;
    RValue* cell = a.id >= kVariableIdFirstNamed ? VM_LocalCell(context->locals, a.id - kVariableIdFirstNamed) : nullptr;
    if (instance == INSTANCE_LOCAL_OR_SELF) instance = cell ? INSTANCE_LOCAL : INSTANCE_SELF;
    if (instance == INSTANCE_BUILTIN) instance = GlobalVar_IsDeclared(a.id) ? INSTANCE_GLOBAL : INSTANCE_SELF;
    switch (instance) {
    case INSTANCE_SELF:
    case INSTANCE_OTHER: found = InstanceVariable_Get(InstanceFor(context, instance), a.id, a.index, &out); break;
    case INSTANCE_NOONE: g_VariableInstanceMissing = true; break;
    case INSTANCE_GLOBAL: found = GlobalVariable_Get(a.id, a.index, &out); break;
    case INSTANCE_LOCAL: found = LocalGet(context->locals, cell, a, &out); break;
    case INSTANCE_SCOPE: found = ScopeVariable_Get(a.id, a.index, &out); break;
    case INSTANCE_OUTWARD:
        if (RValue* v = OutwardVariable(context->locals, a.id)) found = RValue_ArrayGet(&out, v, a.index);
        break;
    case INSTANCE_ARGUMENT_SCOPE:
        if (RValue* v = ArgumentScopeCell(context->locals, a.id)) found = RValue_ArrayGet(&out, v, a.index);
        break;
    case INSTANCE_UNSET: found = true; break;
    case INSTANCE_MEMBER:
    case INSTANCE_ELEMENT: {
        RValue target = VM_Read<RValue>(sp), key, wrapped;
        sp += 16;
        RValue_InitUndefined(&key);
        RValue_InitUndefined(&wrapped);
        if (instance == INSTANCE_ELEMENT) {
            key = VM_Read<RValue>(sp);
            sp += 16;
        }
        RValue_InitUndefined(&out);
        if (PrimitiveRead(context, a, target, key, &out)) {
        } else if (QBObjectBase* o = TargetObject(context, a, target, &wrapped)) {
            if (instance == INSTANCE_MEMBER) MemberGet(o, a.id, VM_VariableName(context, a.instance, a.id), &out);
            else ElementGet(o, target, key, &out);
        }
        RValue_Free(&target);
        RValue_Free(&key);
        if (out.Kind() == VALUE_UNSET) RValue_InitUndefined(&out);
        if (a.index != ARRAY_INDEX_NONE && out.Kind() == VALUE_ARRAY) {
            RValue element;
            RValue_InitUndefined(&element);
            RValue_ArrayGet(&element, &out, a.index);
            RValue_Free(&out);
            out = element;
        }
        return PushValue(sp, out);
    }
    default:
        if (instance == INSTANCE_ALL || instance >= 0) found = TargetVariable_Get(instance, a.id, a.index, &out);
        break;
    }
    if (!found) {
        const char* name = VM_VariableName(context, a.instance, a.id);
        if (g_ArrayIndexError.flag) {
            VM_Error(context, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                     g_ArrayIndexError.row, g_ArrayIndexError.column, g_ArrayIndexError.rowCount,
                     g_ArrayIndexError.rowLength, a.instance, name, a.id, a.index);
        } else if (g_VariableInstanceMissing) {
            VM_Error(context, "Unable to find any instance for object index '%d' name '%s'", a.instance,
                     Object_GetName(a.instance));
        } else {
            int32_t shown = a.instance == INSTANCE_SELF && context->self ? context->self->i_id : a.instance;
            VM_Error(context, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, name, a.id, a.index);
        }
        RValue_Free(&out);
        RValue_InitUndefined(&out);
    } else if (out.Kind() == VALUE_UNSET && !g_ObjectRuntimeMode) {
        VM_Error(context, "Variable %s.%s(%d, %d) not set before reading it.", Variable_TargetObjectName(a.instance),
                 VM_VariableName(context, a.instance, a.id), a.id, a.index);
        RValue_InitUndefined(&out);
    }
    return PushValue(sp, out);
}

uint8_t* VM_PopVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    int t1 = static_cast<int>(VM_TYPE1(word)), t2 = static_cast<int>(VM_TYPE2(word));
    RValue value;
    RValue_InitUndefined(&value);
    Access a;
    auto popValue = [&](uint8_t* p) -> uint8_t* {
        switch (t2) {
        case VM_DOUBLE: RValue_InitReal(&value, VM_Read<double>(p)); return p + 8;
        case VM_INT: RValue_InitReal(&value, VM_Read<int32_t>(p)); return p + 4;
        case VM_LONG: RValue_InitReal(&value, static_cast<double>(VM_Read<int64_t>(p))); return p + 8;
        case VM_BOOL: RValue_InitBool(&value, VM_Read<int32_t>(p) != 0); return p + 4;
        case VM_VARIABLE: value = VM_Read<RValue>(p); return p + 16;
        case VM_STRING:
            value.val.v64 = 0;
            value.val.str = VM_Read<RefString*>(p);
            value.flags = 0;
            value.kind = VALUE_STRING;
            return p + 8;
        default: return p;
        }
    };
    if (t2 == VM_DELETE || t2 == VM_DECLARE) return VM_DeleteOrDeclare(word, t2, sp, operand, context);
    bool storable = t2 <= VM_STRING && t2 != VM_FLOAT;
    if (!storable) {
        VM_Error(context, "Pop :: Execution Engine");
        VM_AbortRun(context);
        return sp;
    }
    RValue target, key;
    RValue_InitUndefined(&target);
    RValue_InitUndefined(&key);
    auto popTarget = [&](uint8_t* p) -> uint8_t* {
        if (a.instance != INSTANCE_MEMBER && a.instance != INSTANCE_ELEMENT) return p;
        target = VM_Read<RValue>(p);
        p += 16;
        if (a.instance == INSTANCE_ELEMENT) {
            key = VM_Read<RValue>(p);
            p += 16;
        }
        return p;
    };
    if (t1 == VM_INT) {
        sp = popValue(sp);
        sp = popTarget(Decode(word, operand, sp, &a));
    } else {
        sp = popTarget(Decode(word, operand, sp, &a));
        sp = popValue(sp);
    }
    if (VM_HAS_OPERAND(word) && (VM_Read<uint32_t>(operand) & VAR_CLEAR_CONFIGURABLE))
        value.flags &= ~static_cast<uint32_t>(VALUE_FLAG_CONFIGURABLE);
    // Looked up only when needed: the name tables are searched by text.
    auto name = [&] { return VM_VariableName(context, a.instance, a.id); };
    if (g_ObjectRuntimeMode && value.Kind() == VALUE_UNSET) {
        char text[256];
        snprintf(text, sizeof text, "Attempting to set variable %s to an invalid value", name());
        RValue_Free(&target);
        RValue_Free(&key);
        JS_ThrowReferenceError(text);
        return sp;
    }

    g_ArrayIndexError.flag = false;
    g_VariableInstanceMissing = false;
    int32_t instance = a.instance;
    RValue* cell = a.id >= kVariableIdFirstNamed ? VM_LocalCell(context->locals, a.id - kVariableIdFirstNamed) : nullptr;
    if (instance == INSTANCE_LOCAL_OR_SELF) instance = cell ? INSTANCE_LOCAL : INSTANCE_SELF;
    if (instance == INSTANCE_BUILTIN) instance = GlobalVar_IsDeclared(a.id) ? INSTANCE_GLOBAL : INSTANCE_SELF;
    bool stored = false;
    switch (instance) {
    case INSTANCE_SELF:
    case INSTANCE_OTHER: stored = InstanceVariable_Set(InstanceFor(context, instance), a.id, a.index, &value); break;
    case INSTANCE_GLOBAL: stored = GlobalVariable_Set(a.id, a.index, &value); break;
    case INSTANCE_LOCAL: stored = LocalSet(context->locals, cell, a, &value); break;
    case INSTANCE_SCOPE:
        ScopeVariable_Set(a.id, a.index, &value);
        stored = !g_ArrayIndexError.flag;
        break;
    case INSTANCE_OUTWARD:
        if (RValue* v = OutwardVariable(context->locals, a.id)) {
            RValue_ArraySet(v, &value, a.index);
            stored = !g_ArrayIndexError.flag;
        }
        break;
    case INSTANCE_ARGUMENT_SCOPE:
        if (RValue* v = ArgumentScopeCell(context->locals, a.id)) {
            RValue_ArraySet(v, &value, a.index);
            stored = !g_ArrayIndexError.flag;
        } else {
            VM_Error(context, "Unable to find any instance for argument scope '%d / %d'", a.id & 0xFF, (a.id >> 8) & 0xFF);
            RValue_Free(&value);
            return sp;
        }
        break;
    case INSTANCE_MEMBER:
    case INSTANCE_ELEMENT: {
        RValue wrapped;
        if (QBObjectBase* o = TargetObject(context, a, target, &wrapped)) {
            if (instance == INSTANCE_MEMBER) MemberSet(o, a.id, name(), value);
            else ElementSet(o, target, key, value);
        }
        RValue_Free(&target);
        RValue_Free(&key);
        RValue_Free(&value);
        return sp;
    }
    default:
        if (instance < 0) {
            VM_Error(context, "Pop :: Execution Error - Variable references invalid object (%d).%s", a.instance, name());
            RValue_Free(&value);
            return sp;
        }
        stored = TargetVariable_Set(instance, a.id, a.index, &value);
        break;
    }
    // A store that found no instance has reported that already.
    if (!stored && !g_VariableInstanceMissing) {
        if (g_ArrayIndexError.flag) {
            VM_Error(context, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                     g_ArrayIndexError.row, g_ArrayIndexError.column, g_ArrayIndexError.rowCount,
                     g_ArrayIndexError.rowLength, a.instance, name(), a.id, a.index);
        } else if (BuiltinVariable_TakesString(a.id) && value.Kind() != VALUE_STRING) {
            // Not read-only: it refused the kind of value.
            VM_Error(context, "Pop :: Execution Error - Variable set failed %s - the variable takes a string", name());
        } else {
            VM_Error(context, "Pop :: Execution Error - Variable set failed %s - read only variable?", name());
        }
    }
    RValue_Free(&value);
    return sp;
}

const RValue* VM_PlainStoreCell(const uint8_t* at, const VMExecContext* context) {
    const int64_t offset = at - context->codeBytes;
    if (offset < 0 || offset + 8 > context->codeLength) return nullptr;
    const uint32_t word = VM_Read<uint32_t>(at);
    if (VM_SLOT(word) != SLOT_POP || VM_TYPE1(word) != VM_VARIABLE || VM_TYPE2(word) != VM_VARIABLE ||
        !VM_HAS_OPERAND(word))
        return nullptr;
    const uint32_t op = VM_Read<uint32_t>(at + 4);
    if (!(op & VAR_NO_INDEX) || !(op & VAR_INSTANCE_IMMEDIATE) || (op & VAR_INSTANCE_ID)) return nullptr;
    const int32_t id = static_cast<int32_t>(op & VAR_ID_MASK);
    if (id < kVariableIdFirstNamed) return nullptr;
    // The store's own choice of place (VM_PopVariable).
    int32_t instance = VM_IMMEDIATE16(word);
    RValue* cell = VM_LocalCell(context->locals, id - kVariableIdFirstNamed);
    if (instance == INSTANCE_LOCAL_OR_SELF) instance = cell ? INSTANCE_LOCAL : INSTANCE_SELF;
    if (instance == INSTANCE_BUILTIN) instance = GlobalVar_IsDeclared(id) ? INSTANCE_GLOBAL : INSTANCE_SELF;
    switch (instance) {
    case INSTANCE_LOCAL: return cell;
    case INSTANCE_SELF:
    case INSTANCE_OTHER: {
        CInstance* target = InstanceFor(context, instance);
        return target && target->count > 0 ? target->Cell(id - kVariableIdFirstNamed) : nullptr;
    }
    case INSTANCE_GLOBAL:
        return g_GlobalObject && g_GlobalObject->count > 0 ? g_GlobalObject->Cell(id - kVariableIdFirstNamed) : nullptr;
    default: return nullptr;
    }
}

uint8_t* VM_DeleteOrDeclare(uint32_t word, int t2, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    Access a;
    sp = Decode(word, operand, sp, &a);
    RValue target, key;
    RValue_InitUndefined(&target);
    RValue_InitUndefined(&key);
    if (a.instance == INSTANCE_MEMBER || a.instance == INSTANCE_ELEMENT) {
        target = VM_Read<RValue>(sp);
        sp += 16;
        if (a.instance == INSTANCE_ELEMENT) {
            key = VM_Read<RValue>(sp);
            sp += 16;
        }
    }
    RValue* cell = a.id >= kVariableIdFirstNamed ? VM_LocalCell(context->locals, a.id - kVariableIdFirstNamed) : nullptr;
    if (t2 == VM_DECLARE) {
        if (a.id != kVariableIdFirstNamed && cell) {
            RValue_Free(cell);
            RValue_InitUndefined(cell);
        } else if (a.id != kVariableIdFirstNamed && context->locals && context->locals->count == 0) {
            RValue undefined;
            RValue_InitUndefined(&undefined);
            context->locals->properties->SetById(a.id, ARRAY_INDEX_NONE, &undefined);
        }
        RValue_Free(&target);
        RValue_Free(&key);
        return sp;
    }
    RValue answer;
    RValue_InitBool(&answer, false);
    if (a.instance == INSTANCE_MEMBER || a.instance == INSTANCE_ELEMENT) {
        if (target.Kind() == VALUE_UNSET) {
            JS_ThrowReferenceError("Cannot find variable to delete");
        } else if (QBObjectBase* o = JS_ObjectOf(target)) {
            KeyName name;
            if (a.instance == INSTANCE_MEMBER) JS_Delete(o, answer, VM_VariableName(context, a.instance, a.id), false);
            else if (name.Of(key)) JS_Delete(o, answer, name.Text(), false);
        } else {
            RValue_InitBool(&answer, true);
        }
    } else if (a.instance == INSTANCE_SCOPE) {
        RValue_InitBool(&answer, ScopeVariable_Delete(a.id, a.index));
    } else if (a.instance == INSTANCE_OUTWARD) {
        if (RValue* v = OutwardVariable(context->locals, a.id); v && (v->flags & VALUE_FLAG_CONFIGURABLE)) {
            RValue_Free(v);
            RValue_InitUndefined(v);
            RValue_InitBool(&answer, true);
        }
    } else if (a.instance == INSTANCE_LOCAL || a.instance == INSTANCE_LOCAL_OR_SELF) {
        RValue_InitBool(&answer, cell && cell->Kind() == VALUE_UNDEFINED);
    }
    RValue_Free(&target);
    RValue_Free(&key);
    return PushValue(sp, answer);
}

uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    int32_t id = static_cast<int32_t>(VM_Read<uint32_t>(operand) & VAR_ID_MASK);
    const RValue* cell = VM_LocalCell(context->locals, id - kVariableIdFirstNamed);
    sp -= 16;
    if (!cell || cell->Kind() == VALUE_UNSET) {
        VM_Error(context, "local variable %s(%d, %d) not set before reading it.",
                 VM_VariableName(context, INSTANCE_LOCAL, id), id, ARRAY_INDEX_NONE);
        RValue undefined;
        RValue_InitUndefined(&undefined);
        VM_Write(sp, undefined);
        return sp;
    }
    VM_CopyValueTo(sp, cell);
    return sp;
}

uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    int32_t id = static_cast<int32_t>(VM_Read<uint32_t>(operand) & VAR_ID_MASK);
    const RValue* cell = g_GlobalObject && id >= kVariableIdFirstNamed ? g_GlobalObject->Cell(id - kVariableIdFirstNamed) : nullptr;
    RValue undefined;
    RValue_InitUndefined(&undefined);
    sp -= 16;
    if (!cell) {
        // The package sizes the global object so that compiled ids fit; an
        // id past it is damaged code, never a read outside the cells.
        VM_Error(context, "DoPushGlobal :: variable index is out of range %d max is %d", id - kVariableIdFirstNamed,
                 g_GlobalObject ? g_GlobalObject->count : 0);
        VM_Write(sp, undefined);
    } else if (cell->Kind() == VALUE_UNSET) {
        VM_Error(context, "global variable %s(%d, %d) not set before reading it.",
                 VM_VariableName(context, INSTANCE_GLOBAL, id), id, ARRAY_INDEX_NONE);
        VM_Write(sp, undefined);
    } else {
        VM_CopyValueTo(sp, cell);
    }
    return sp;
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    int32_t id = static_cast<int32_t>(VM_Read<uint32_t>(operand) & VAR_ID_MASK);
    RValue out;
    RValue_InitReal(&out, 0.0);
    if (id >= BuiltinVariable_Count()) {
        VM_Error(context, "DoPushBuiltin :: variable index is out of range %d max is %d", id, BuiltinVariable_Count());
    } else if (!BuiltinVariable_Get(id)->getter(nullptr, ARRAY_INDEX_NONE, &out)) {
        VM_Error(context, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", INSTANCE_BUILTIN,
                 BuiltinVariable_GetName(id), id, ARRAY_INDEX_NONE);
    }
    return PushValue(sp, out);
}
