/*
 * Keeps the builtin variables in a fixed array filled from the front, where an entry's place is
 * the index that reads and writes use. Registration appends, a name is resolved by scanning, and
 * access by index goes through a bounds check before the entry's function is called. Freeing
 * empties the array, and registration then starts again at index 0.
 */
#include "Files/Variable/BuiltinVariable.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code.h"
#include "Files/Variable/VariableAccess.h"
#include "Platform/MemoryManager.h"

namespace {
BuiltinVariable s_table[BUILTIN_VARIABLE_MAX];
int32_t s_count = 0;
}  // namespace

void BuiltinVariable_Register(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter,
                              bool takesString) {
    if (s_count >= BUILTIN_VARIABLE_MAX) {
        MessageBox_ShowUtf8("INTERNAL ERROR: Adding too many variables");
        return;
    }
    BuiltinVariable& entry = s_table[s_count];
    // The table owns its names: the slot's former one is released and a copy stored, and a null
    // name becomes an empty one.
    MEM_FREE(entry.name);
    entry.name = VM_StrDup(name ? name : "");
    entry.getter = getter;
    entry.setter = setter;
    entry.canSet = setter != nullptr;
    entry.takesString = takesString;
    ++s_count;
}

int32_t BuiltinVariable_Find(const char* name) {
    if (!name) return -1;
    // The match is exact and case-sensitive; if a name is registered twice, the lower index is
    // found.
    for (int32_t i = 0; i < s_count; ++i)
        if (strcmp(s_table[i].name, name) == 0) return i;
    return -1;
}

const char* BuiltinVariable_GetName(int32_t index) {
    if (index < 0 || index >= s_count) return "<unknown built-in variable>";
    return s_table[index].name;
}

int32_t BuiltinVariable_Count() { return s_count; }

bool BuiltinVariable_TakesString(int32_t index) {
    const BuiltinVariable* v = BuiltinVariable_Get(index);
    return v != nullptr && v->takesString;
}

const BuiltinVariable* BuiltinVariable_Get(int32_t index) {
    return index >= 0 && index < s_count ? &s_table[index] : nullptr;
}

void BuiltinVariables_Free() {
    // The cached id refers to a place in the table, so it must not outlive the entries.
    g_BuiltinArgument0 = -1;
    for (BuiltinVariable& entry : s_table) {
        MEM_FREE(entry.name);
        entry = BuiltinVariable{};
    }
    s_count = 0;
    GlobalVarFlags_Free();
}

void BuiltinVariable_DumpNames() {
    FILE* f = std::fopen("vnames.txt", "wt");
    if (!f) return;
    for (int32_t i = 0; i < s_count; ++i) std::fprintf(f, "%s%s\n", s_table[i].name, s_table[i].canSet ? "" : "*");
    std::fclose(f);
}

bool BuiltinVariable_Read(int32_t index, CInstance* instance, int32_t arrayIndex, RValue* out) {
    const BuiltinVariable* v = BuiltinVariable_Get(index);
    // A bad index or a missing getter gives false before out is touched.
    return v && v->getter && v->getter(instance, arrayIndex, out);
}

bool BuiltinVariable_Write(int32_t index, CInstance* instance, int32_t arrayIndex, const RValue* value) {
    const BuiltinVariable* v = BuiltinVariable_Get(index);
    return v && v->canSet && v->setter && v->setter(instance, arrayIndex, value);
}
