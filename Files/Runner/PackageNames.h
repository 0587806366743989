// How the loader turns the names of the VARI and FUNC chunks into ids. The
// default binding is the variable-name tables (Files/Variable/VariableNames.h):
// builtin variables come from the builtin-variable table, other
// shared-bytecode variables get 100000 + slot, older packages' names get
// their run-time ids; functions are looked up in the builtin-function
// table. Tests may bind names their own way.
#pragma once

#include <cstdint>

struct PackageNameBinding {
    // Shared-bytecode packages: sizes the package's global and instance name tables.
    void (*allocNameTables)(int32_t globals, int32_t instances);
    // Shared-bytecode packages: the id of a VARI entry; negative when unknown.
    int32_t (*setVariableName)(const char* name, int32_t kind, int32_t slot);
    // Older packages: the id of a variable name; negative when unknown.
    int32_t (*variableId)(const char* name);
    // The id of a function name; false when unknown.
    bool (*functionId)(const char* name, int32_t* id);
    // One record of FUNC's locals block: the code's name and its locals' names.
    void (*localNames)(const char* codeName, int32_t count, const char* const* names);
};

// null restores the default binding.
void Package_SetNameBinding(const PackageNameBinding* binding);
const PackageNameBinding& Package_NameBinding();
// Forgets the last package's names, the run-time ones too.
void Package_ResetDefaultNames();
