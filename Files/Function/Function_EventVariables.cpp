// Variables whose names the game only knows at run time, global or of
// self, whole or by element. A name not seen before gets a fresh slot.
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Function/Function_Event.h"
#include "Files/Object/Instance.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableNames.h"

namespace {

// One-dimensional [i] is index i; [i, j] is i * 32000 + j.
constexpr int32_t kArrayRowStride = 32000;

// The array index from the arguments at first (count 0, 1 or 2 of them);
// false after reporting an index of 32000 or more.
bool ArrayIndex(RValue* args, int first, int count, int32_t* index) {
    if (count == 0) {
        *index = ARRAY_INDEX_NONE;
        return true;
    }
    int32_t i = QBGetInt32(args, first);
    int32_t j = count == 2 ? QBGetInt32(args, first + 1) : 0;
    if (i >= kArrayRowStride || j >= kArrayRowStride) {
        ReportScriptError("Array index >= 32000", false);
        return false;
    }
    // Negative indices pass to the variable access, which refuses them;
    // the sum is formed in 64 bits so no input overflows it.
    int64_t combined = count == 2 ? int64_t(i) * kArrayRowStride + j : i;
    *index = combined < INT32_MIN ? INT32_MIN : int32_t(combined);
    return true;
}

// Where a variable named at run time lives. Shared-bytecode packages number
// their globals and instance variables by package slot, a space apart from
// the run-time name table, so a name the package knows is addressed by its
// slot, and a name it doesn't know lives in the object's own variable list
// under its run-time id (were that id used as a slot it would alias another
// variable of the package).
struct NamedVariable {
    int32_t id = -1;
    bool listOnly = false;
};

NamedVariable Resolve(RValue* args, bool global, CInstance* self) {
    NamedVariable v;
    const char* name = QBGetString(args, 0);
    if (!name) return v;
    v.id = Variable_GetID(name);
    if (v.id < kVariableIdFirstNamed) return v;
    if (g_SharedBytecode) {
        int32_t slot = global ? Variable_FindGlobalName(name) : Variable_FindInstanceName(name);
        if (slot >= 0) v.id = kVariableIdFirstNamed + slot;
        else v.listOnly = true;
        return v;
    }
    // The code's own variables have cells; a name first seen at run time may
    // lie past them, and then lives in the list too.
    const QBObjectBase* owner = global ? g_GlobalObject : self;
    if (owner && owner->count > 0 && v.id - kVariableIdFirstNamed >= owner->count) v.listOnly = true;
    return v;
}

CVariableList* ListOf(bool global, CInstance* self) {
    if (global) return g_GlobalObject ? g_GlobalObject->properties : nullptr;
    return self ? self->properties : nullptr;
}

bool ReadNamed(const NamedVariable& v, bool global, CInstance* self, int32_t index, RValue* out) {
    if (v.listOnly) {
        CVariableList* list = ListOf(global, self);
        return list && list->GetById(v.id, index, out);
    }
    return global ? GlobalVariable_Get(v.id, index, out) : InstanceVariable_Get(self, v.id, index, out);
}

void WriteNamed(const NamedVariable& v, bool global, CInstance* self, int32_t index, const RValue* value) {
    if (v.listOnly) {
        if (CVariableList* list = ListOf(global, self)) list->SetById(v.id, index, value);
        return;
    }
    if (global) GlobalVariable_Set(v.id, index, value);
    else InstanceVariable_Set(self, v.id, index, value);
}

// Local forms act on self; with no instance as self there is nothing to
// read or write, and the result stays 0.
template <bool Global, int IndexCount>
void Get(RValue& result, CInstance* self, RValue* args) {
    RValue_InitReal(&result, 0);
    NamedVariable v = Resolve(args, Global, self);
    int32_t index;
    if (v.id < 0 || !ArrayIndex(args, 1, IndexCount, &index)) return;
    if (!Global && !self) return;
    RValue value;
    RValue_InitUnset(&value);
    bool ok = ReadNamed(v, Global, self, index, &value);
    if (ok) {
        RValue_Free(&result);
        result = value;
    } else {
        RValue_Free(&value);
    }
}

template <bool Global, int IndexCount>
void Set(RValue& result, CInstance* self, RValue* args) {
    RValue_InitReal(&result, 0);
    NamedVariable v = Resolve(args, Global, self);
    int32_t index;
    if (v.id < 0 || !ArrayIndex(args, 1, IndexCount, &index)) return;
    if (!Global && !self) return;
    WriteNamed(v, Global, self, index, &args[1 + IndexCount]);
}

template <bool Global>
void Exists(RValue& result, CInstance* self, RValue* args) {
    RValue_InitReal(&result, 0);
    NamedVariable v = Resolve(args, Global, self);
    if (v.id < 0 || (!Global && !self)) return;
    RValue value;
    RValue_InitUnset(&value);
    bool ok = ReadNamed(v, Global, self, ARRAY_INDEX_NONE, &value);
    RValue_Free(&value);
    RValue_InitReal(&result, ok ? 1 : 0);
}

}  // namespace

void F_VariableGlobalExists(RValue& r, CInstance* self, CInstance*, int, RValue* args) { Exists<true>(r, self, args); }
void F_VariableGlobalGet(RValue& r, CInstance* self, CInstance*, int, RValue* args) { Get<true, 0>(r, self, args); }
void F_VariableGlobalArrayGet(RValue& r, CInstance* self, CInstance*, int, RValue* args) { Get<true, 1>(r, self, args); }
void F_VariableGlobalArray2Get(RValue& r, CInstance* self, CInstance*, int, RValue* args) { Get<true, 2>(r, self, args); }
void F_VariableGlobalSet(RValue& r, CInstance* self, CInstance*, int, RValue* args) { Set<true, 0>(r, self, args); }
void F_VariableGlobalArraySet(RValue& r, CInstance* self, CInstance*, int, RValue* args) { Set<true, 1>(r, self, args); }
void F_VariableGlobalArray2Set(RValue& r, CInstance* self, CInstance*, int, RValue* args) { Set<true, 2>(r, self, args); }
void F_VariableLocalExists(RValue& r, CInstance* self, CInstance*, int, RValue* args) { Exists<false>(r, self, args); }
void F_VariableLocalGet(RValue& r, CInstance* self, CInstance*, int, RValue* args) { Get<false, 0>(r, self, args); }
void F_VariableLocalArrayGet(RValue& r, CInstance* self, CInstance*, int, RValue* args) { Get<false, 1>(r, self, args); }
void F_VariableLocalArray2Get(RValue& r, CInstance* self, CInstance*, int, RValue* args) { Get<false, 2>(r, self, args); }
void F_VariableLocalSet(RValue& r, CInstance* self, CInstance*, int, RValue* args) { Set<false, 0>(r, self, args); }
void F_VariableLocalArraySet(RValue& r, CInstance* self, CInstance*, int, RValue* args) { Set<false, 1>(r, self, args); }
void F_VariableLocalArray2Set(RValue& r, CInstance* self, CInstance*, int, RValue* args) { Set<false, 2>(r, self, args); }
