#include "Files/Runner/PackageNames.h"

#include <cstring>

#include "Files/Code/BuiltinVariable.h"
#include "Files/Code/Function.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kBuiltinInstanceKind = -6;
constexpr int32_t kFirstNamedVariableId = 100000;

// Names handed out to an older package, in order of first use.
char** g_Names = nullptr;
int32_t g_NameCount = 0;

void DefaultAllocNameTables(int32_t, int32_t) {}

int32_t DefaultSetVariableName(const char* name, int32_t kind, int32_t slot) {
    if (kind == kBuiltinInstanceKind) return BuiltinVariable_Find(name);
    return kFirstNamedVariableId + slot;
}

int32_t DefaultVariableId(const char* name) {
    if (int32_t builtin = BuiltinVariable_Find(name); builtin >= 0) return builtin;
    for (int32_t i = 0; i < g_NameCount; ++i)
        if (std::strcmp(g_Names[i], name) == 0) return kFirstNamedVariableId + i;
    MemoryManager::ReAllocPtr(reinterpret_cast<void**>(&g_Names), size_t(g_NameCount + 1) * sizeof(char*), __FILE__,
                              __LINE__);
    size_t n = std::strlen(name) + 1;
    g_Names[g_NameCount] = static_cast<char*>(MEM_ALLOC(n));
    std::memcpy(g_Names[g_NameCount], name, n);
    return kFirstNamedVariableId + g_NameCount++;
}

bool DefaultFunctionId(const char* name, int32_t* id) { return Code_Function_Find(name, id); }

void DefaultLocalNames(const char*, int32_t, const char* const*) {}

const PackageNameBinding kDefault = {DefaultAllocNameTables, DefaultSetVariableName, DefaultVariableId,
                                     DefaultFunctionId, DefaultLocalNames};
PackageNameBinding g_Binding = kDefault;

}  // namespace

void Package_SetNameBinding(const PackageNameBinding* binding) { g_Binding = binding ? *binding : kDefault; }

const PackageNameBinding& Package_NameBinding() { return g_Binding; }

void Package_ResetDefaultNames() {
    for (int32_t i = 0; i < g_NameCount; ++i) MEM_FREE(g_Names[i]);
    MEM_FREE(g_Names);
    g_Names = nullptr;
    g_NameCount = 0;
}
