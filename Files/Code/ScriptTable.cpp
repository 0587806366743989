/*
 * Keeps the scripts in one growing array where a script's position is its index, and runs them by
 * that index. Script_Add appends, the lookups by index go through Script_Exists, and
 * Script_Perform puts the arguments in the interpreter's globals around a run. The table owns its
 * CScript objects, which own a copy of their name and their code, so Script_FreeAll releases all
 * of it and indices start again at 0.
 */
#include "Files/Code/ScriptTable.h"

#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Code/VM.h"
#include "Platform/MemoryManager.h"

namespace {
CScript** s_scripts = nullptr;
int32_t s_count = 0;
}  // namespace

CScript::CScript(const char* name, CCode* code) : m_name(VM_StrDup(name ? name : "")), m_code(code) {}

CScript::~CScript() {
    MEM_FREE(m_name);
    MEM_DELETE(m_code);
}

int32_t Script_Add(const char* name, CCode* code) {
    s_scripts = static_cast<CScript**>(MEM_REALLOC(s_scripts, sizeof(CScript*) * (s_count + 1)));
    s_scripts[s_count] = MEM_NEW(CScript, name, code);
    return s_count++;
}

int32_t Script_Count() { return s_count; }
bool Script_Exists(int32_t index) { return index >= 0 && index < s_count && s_scripts[index]; }
CScript* Script_Data(int32_t index) { return Script_Exists(index) ? s_scripts[index] : nullptr; }
const char* Script_GetName(int32_t index) { return Script_Exists(index) ? s_scripts[index]->Name() : "<undefined>"; }

int32_t Script_Find(const char* name) {
    if (!name) return -1;
    // With duplicate names the lowest index wins.
    for (int32_t i = 0; i < s_count; ++i)
        if (s_scripts[i] && strcmp(s_scripts[i]->Name(), name) == 0) return i;
    return -1;
}

void Script_FreeAll() {
    for (int32_t i = 0; i < s_count; ++i) MEM_DELETE(s_scripts[i]);
    MEM_FREE(s_scripts);
    s_scripts = nullptr;
    s_count = 0;
}

bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args) {
    CScript* script = Script_Data(index);
    if (!script) return false;
    CCode* code = script->GetCode();
    // A script without bytecode counts as performed: true is returned and result stays as the
    // caller set it.
    if (!code || !code->bytecode || code->bytecode->size == 0) return true;
    // Scripts can nest, so the outer script's arguments are put back after the run.
    RValue* savedArgs = g_ScriptArguments;
    int32_t savedCount = g_ScriptArgCount;
    g_ScriptArguments = args;
    g_ScriptArgCount = args ? argc : 0;
    bool ok = Code_ExecuteScript(code, self, other, result, self != nullptr);
    for (int i = 0; args && i < argc; ++i) RValue_Free(&args[i]);
    g_ScriptArguments = savedArgs;
    g_ScriptArgCount = savedCount;
    return ok;
}
