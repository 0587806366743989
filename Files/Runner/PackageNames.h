// How the loader turns the names of the VARI and FUNC chunks into ids. The
// variable-name tables install their own binding when they exist; until
// then the default binding stands in: builtin variables come from the
// builtin-variable table, other shared-bytecode variables get 100000 + slot,
// older packages number their other names in order of first use, and
// functions are looked up in the builtin-function table.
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
// Forgets what the default binding numbered for the last package.
void Package_ResetDefaultNames();
