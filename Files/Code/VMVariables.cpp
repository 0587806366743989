// Variable access: push and pop with a variable operand, push.l, push.g,
// push.b. Locals, builtin variables and the script arguments are served
// here; instance and global variables belong to the world model, and the
// object runtime's scopes to the object runtime: until they exist those
// forms report a script error and end the run.
#include <cstring>

#include "Files/Code/BuiltinVariable.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMLocals.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMVariables.h"

namespace {

constexpr const char* kUnknownObject = "<unknown_object>";

struct Access {
    int32_t instance;
    int32_t id;
    int32_t index;
    bool fromImmediate;
};

// Decodes the operand and pops what the operand says comes from the stack:
// the array index first (top), then the instance specifier.
uint8_t* Decode(uint32_t word, const uint8_t* operand, uint8_t* sp, Access* a) {
    a->instance = VM_IMMEDIATE16(word);
    a->index = ARRAY_INDEX_NONE;
    a->id = -1;
    a->fromImmediate = true;
    if (!VM_HAS_OPERAND(word)) return sp;
    uint32_t op = VM_Read<uint32_t>(operand);
    if (!(op & VAR_NO_INDEX)) {
        a->index = VM_Read<int32_t>(sp);
        sp += 4;
    }
    if (!(op & VAR_INSTANCE_IMMEDIATE)) {
        a->instance = VM_Read<int32_t>(sp);
        a->fromImmediate = false;
        sp += 4;
    }
    if (op & VAR_INSTANCE_ID) a->instance += 100000;
    a->id = static_cast<int32_t>(op & VAR_ID_MASK);
    return sp;
}

bool IsBuiltinId(int32_t id) { return id >= 0 && id < BuiltinVariable_Count(); }
bool ServesBuiltin(int32_t instance) {
    return instance == INSTANCE_SELF || instance == INSTANCE_OTHER || instance == INSTANCE_BUILTIN;
}
CInstance* InstanceFor(const VMExecContext* context, int32_t instance) {
    return instance == INSTANCE_OTHER ? context->other : context->self;
}

void ReportMissingWorld(VMExecContext* context, const Access& a) {
    VM_Error(context, "Variable %s in scope %d needs instances, globals or the object runtime, which this runner does not have yet",
             VM_VariableName(context, a.instance, a.id), a.instance);
    VM_AbortRun(context);
}

uint8_t* PushValue(uint8_t* sp, const RValue& v) {
    sp -= 16;
    VM_StoreValue(sp, v);
    return sp;
}

}  // namespace

uint8_t* VM_PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    Access a;
    sp = Decode(word, operand, sp, &a);
    RValue out;
    RValue_InitUnset(&out);
    g_ArrayIndexError.flag = false;
    bool found = false;
    int32_t instance = a.instance;
    RValue* cell = (a.id >= 100000) ? VM_LocalCell(context->locals, a.id - 100000) : nullptr;
    if (instance == INSTANCE_LOCAL_OR_SELF) instance = cell ? INSTANCE_LOCAL : INSTANCE_SELF;
    if (instance == INSTANCE_LOCAL) {
        found = cell && RValue_ArrayGet(&out, cell, a.index);
    } else if (ServesBuiltin(instance) && IsBuiltinId(a.id)) {
        found = BuiltinVariable_Get(a.id)->getter(InstanceFor(context, instance), a.index, &out);
    } else if (instance == INSTANCE_UNSET) {
        found = true;
    } else {
        ReportMissingWorld(context, a);
        RValue_Free(&out);
        RValue_InitUndefined(&out);
        return PushValue(sp, out);
    }
    if (!found) {
        const char* name = VM_VariableName(context, a.instance, a.id);
        if (g_ArrayIndexError.flag) {
            VM_Error(context, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                     g_ArrayIndexError.row, g_ArrayIndexError.column, g_ArrayIndexError.rowCount,
                     g_ArrayIndexError.rowLength, a.instance, name, a.id, a.index);
        } else {
            VM_Error(context, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", a.instance, name, a.id, a.index);
        }
        RValue_Free(&out);
        RValue_InitUndefined(&out);
    } else if (out.Kind() == VALUE_UNSET && !g_ObjectRuntimeMode) {
        VM_Error(context, "Variable %s.%s(%d, %d) not set before reading it.", kUnknownObject,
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
    bool storable = t2 <= VM_STRING && t2 != VM_FLOAT;
    if (!storable) {
        VM_Error(context, (t2 == VM_DELETE || t2 == VM_DECLARE)
                              ? "Pop :: delete and declare need the object runtime, which this runner does not have yet"
                              : "Pop :: Execution Engine");
        VM_AbortRun(context);
        return sp;
    }
    if (t1 == VM_INT) {
        sp = popValue(sp);
        sp = Decode(word, operand, sp, &a);
    } else {
        sp = Decode(word, operand, sp, &a);
        sp = popValue(sp);
    }
    if (VM_HAS_OPERAND(word) && (VM_Read<uint32_t>(operand) & VAR_CLEAR_CONFIGURABLE))
        value.flags &= ~static_cast<uint32_t>(VALUE_FLAG_CONFIGURABLE);

    g_ArrayIndexError.flag = false;
    int32_t instance = a.instance;
    RValue* cell = (a.id >= 100000) ? VM_LocalCell(context->locals, a.id - 100000) : nullptr;
    if (instance == INSTANCE_LOCAL_OR_SELF) instance = cell ? INSTANCE_LOCAL : INSTANCE_SELF;
    bool stored = false;
    const char* name = VM_VariableName(context, a.instance, a.id);
    if (instance == INSTANCE_LOCAL) {
        if (cell) {
            if (a.index == ARRAY_INDEX_NONE) RValue_Assign(cell, &value);
            else RValue_ArraySet(cell, &value, a.index);
            stored = !g_ArrayIndexError.flag;
        }
    } else if (ServesBuiltin(instance) && IsBuiltinId(a.id)) {
        const BuiltinVariable* variable = BuiltinVariable_Get(a.id);
        stored = variable->canSet && variable->setter(InstanceFor(context, instance), a.index, &value);
    } else if (instance == INSTANCE_ALL || instance == INSTANCE_NOONE ||
               (instance < 0 && instance != INSTANCE_SELF && instance != INSTANCE_OTHER && instance != INSTANCE_GLOBAL &&
                instance != INSTANCE_BUILTIN && (instance > INSTANCE_MEMBER || instance < INSTANCE_ARGUMENT_SCOPE))) {
        VM_Error(context, "Pop :: Execution Error - Variable references invalid object (%d).%s", a.instance, name);
        RValue_Free(&value);
        return sp;
    } else {
        ReportMissingWorld(context, a);
        RValue_Free(&value);
        return sp;
    }
    if (!stored) {
        if (g_ArrayIndexError.flag) {
            VM_Error(context, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                     g_ArrayIndexError.row, g_ArrayIndexError.column, g_ArrayIndexError.rowCount,
                     g_ArrayIndexError.rowLength, a.instance, name, a.id, a.index);
        } else {
            VM_Error(context, "Pop :: Execution Error - Variable set failed %s - read only variable?", name);
        }
    }
    RValue_Free(&value);
    return sp;
}

uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    int32_t id = static_cast<int32_t>(VM_Read<uint32_t>(operand) & VAR_ID_MASK);
    const RValue* cell = VM_LocalCell(context->locals, id - 100000);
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
    Access a = {INSTANCE_GLOBAL, static_cast<int32_t>(VM_Read<uint32_t>(operand) & VAR_ID_MASK), ARRAY_INDEX_NONE, true};
    ReportMissingWorld(context, a);
    RValue undefined;
    RValue_InitUndefined(&undefined);
    return PushValue(sp, undefined);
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
