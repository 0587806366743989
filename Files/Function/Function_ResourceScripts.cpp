// The script builtins of the resource family: whether a script exists, its
// name and its source text (only a package without compiled code has one).
#include "Files/Code/Function.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Script/Script_Main.h"

namespace {

void F_ScriptExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, Script_Exists(QBGetInt32(args, 0)) ? 1 : 0);
}

void F_ScriptGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitString(&result, Script_GetName(QBGetInt32(args, 0)));
}

void F_ScriptGetText(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CScript* script = Script_Data(QBGetInt32(args, 0));
    RValue_InitString(&result, script ? script->GetText() : "");
}

struct ScriptRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

// script_execute follows these in the family; the interpreter's own
// builtins register it.
constexpr ScriptRegistration kScriptFunctions[] = {
    {"script_name", F_ScriptGetName, 1},
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_get_text", F_ScriptGetText, 1},
};

}  // namespace

void RegisterScriptResourceFunctions() {
    for (const ScriptRegistration& r : kScriptFunctions) Function_Add(r.name, r.handler, r.argumentCount, false);
}
