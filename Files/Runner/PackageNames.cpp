#include "Files/Runner/PackageNames.h"

#include "Files/Code/Function.h"
#include "Files/Variable/VariableNames.h"

namespace {

bool DefaultFunctionId(const char* name, int32_t* id) { return Code_Function_Find(name, id); }

// The variable-name tables bind the names; they keep the package's names
// for messages and the run-time names for the life of the process.
const PackageNameBinding kDefault = {Variable_AllocNameTables, Variable_SetName, Variable_GetID, DefaultFunctionId,
                                     Variable_AddLocalNames};
PackageNameBinding g_Binding = kDefault;

}  // namespace

void Package_SetNameBinding(const PackageNameBinding* binding) { g_Binding = binding ? *binding : kDefault; }

const PackageNameBinding& Package_NameBinding() { return g_Binding; }

// Ids only have to stay stable while one package is loaded: a package
// loaded after this one binds its code afresh.
void Package_ResetDefaultNames() {
    Variable_FreePackageNames();
    Variable_FreeRunTimeNames();
}
