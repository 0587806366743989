/*
 * Keeps the game's scripts in one index-addressed table from loading to shutdown. Script_Reset
 * empties the table and registers Script_Prepare as a preparation step, Script_Load fills it from
 * the package, and Script_Prepare then gives the loaded scripts their code, which Script_Perform
 * needs to have anything to run. A run swaps the shared argument globals for its own and puts them
 * back afterwards. Replacing the table or appending to it also drops the VM's translations,
 * because translated calls are bound to the codes found here.
 */
#include "Files/Script/Script_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMTranslate.h"
#include "Files/Runner/PackageCode.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Runner/PrepareGame.h"
#include "Platform/MemoryManager.h"

// Both the pointer and its text may be null, so readers test the two before use. The reference
// held here is released before another takes its place.
RefString* g_CodeErrorText = nullptr;

namespace {

struct ScriptTable {
    // Counts slots, including the null ones of unused indices.
    int32_t count = 0;
    CScript** scripts = nullptr;
};
ScriptTable g_Scripts;

// Meant for growing: a smaller count would drop script pointers without deleting them. New slots
// are nulled at once, so going from 3 to 4 clears slot 3 alone and a half-finished load leaves no
// stray pointers.
void Resize(int32_t count) {
    g_Scripts.scripts = static_cast<CScript**>(MEM_REALLOC(g_Scripts.scripts, sizeof(CScript*) * size_t(count)));
    for (int32_t i = g_Scripts.count; i < count; ++i) g_Scripts.scripts[i] = nullptr;
    g_Scripts.count = count;
}

// Error texts are bounded so that a chain of failing nested scripts cannot
// grow one without end.
constexpr size_t kErrorTextLimit = 1024;

void PrefixErrorText(const char* name) {
    char text[kErrorTextLimit];
    const char* previous = g_CodeErrorText && g_CodeErrorText->text ? g_CodeErrorText->text : "";
    // Must come before the release below, since previous points into the string being released.
    // With B failing inside A the text reads "In script A:", then "In script B:", then the cause;
    // past 1023 characters the tail is cut and the outermost names survive.
    std::snprintf(text, sizeof text, "In script %s:\n%s", name, previous);
    RefString_ReleaseOrNull(g_CodeErrorText);
    g_CodeErrorText = RefString_New(text);
}

}  // namespace

void Script_Reset() {
    Script_FreeAll();
    PrepareGame_SetStep(PREPARE_SCRIPTS, Script_Prepare);
}

bool Script_Load(PackageReader& r, uint64_t body, uint64_t length) {
    uint32_t count = 0;
    uint64_t entries = 0;
    // A table that fails this check is refused before the old scripts are freed. A failure further
    // down leaves the new table partly filled.
    if (!r.OffsetTable(body, length, count, entries, "the script table")) return false;
    Script_FreeAll();
    if (count == 0) return true;
    Resize(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        if (!r.U32(entries + 4 * uint64_t(i), offset, "a script offset")) return false;
        if (offset == 0) continue;
        CScript* script = MEM_NEW(CScript);
        // Stored before it is loaded, so a script whose entry fails is still owned by the table
        // and deleted by Script_FreeAll.
        g_Scripts.scripts[i] = script;
        if (!script->LoadFromChunk(r, offset, g_PackageCode.hasCode)) return false;
    }
    return true;
}

bool Script_Prepare() {
    for (int32_t i = 0; i < g_Scripts.count; ++i) {
        CScript* script = g_Scripts.scripts[i];
        if (!script || script->Compile(g_PackageCode.hasCode)) continue;
        const char* why = g_CodeErrorText && g_CodeErrorText->text ? g_CodeErrorText->text : "";
        // The fixed wording takes 29 characters, the line break one and the terminator one, 31 in
        // all, so 32 is enough beside the two variable texts.
        size_t size = std::strlen(script->Name()) + std::strlen(why) + 32;
        char* report = static_cast<char*>(MEM_ALLOC(size));
        std::snprintf(report, size, "COMPILATION ERROR in Script: %s\n%s", script->Name(), why);
        ShowErrorMessage(report, true);
        MEM_FREE(report);
        return false;
    }
    return true;
}

int32_t Script_Add(const char* name, CCode* code) {
    // The new script goes after the last slot even when earlier slots are empty: with 5 slots it
    // gets index 5.
    Resize(g_Scripts.count + 1);
    g_Scripts.scripts[g_Scripts.count - 1] = MEM_NEW(CScript, name, code);
    // Calls of this id bound while it had no script yet.
    VM_InvalidateTranslations();
    return g_Scripts.count - 1;
}

int32_t Script_Count() { return g_Scripts.count; }

bool Script_Exists(int32_t index) {
    return index >= 0 && index < g_Scripts.count && g_Scripts.scripts[index] != nullptr;
}

CScript* Script_Data(int32_t index) { return Script_Exists(index) ? g_Scripts.scripts[index] : nullptr; }

const char* Script_GetName(int32_t index) {
    return Script_Exists(index) ? g_Scripts.scripts[index]->Name() : "<undefined>";
}

int32_t Script_Find(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < g_Scripts.count; ++i)
        if (g_Scripts.scripts[i] && std::strcmp(g_Scripts.scripts[i]->Name(), name) == 0) return i;
    return -1;
}

bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args) {
    CScript* script = Script_Data(index);
    if (!script) return false;
    CCode* code = script->GetCode();
    // A script without bytecode (or not compiled) has nothing to run; its
    // arguments stay the caller's.
    if (!code || !code->bytecode || code->bytecode->size == 0) return true;
    RValue* savedArgs = g_ScriptArguments;
    int32_t savedCount = g_ScriptArgCount;
    // Null arguments or a negative count become a count of 0, which also keeps the release loop
    // below from touching args.
    if (!args || argc < 0) argc = 0;
    g_ScriptArguments = args;
    g_ScriptArgCount = argc;
    bool ok = Code_ExecuteScript(code, self, other, result, self != nullptr);
    if (!ok) PrefixErrorText(script->Name());
    // Runs after failure as well as success. It uses the local args and argc, not the globals,
    // which the executed code could have changed.
    for (int i = 0; i < argc; ++i) RValue_Free(&args[i]);
    g_ScriptArguments = savedArgs;
    g_ScriptArgCount = savedCount;
    return ok;
}

void Script_FreeAll() {
    // Emptied before the deletes: nothing a destructor reaches finds a
    // script that is going away.
    ScriptTable old = g_Scripts;
    g_Scripts = ScriptTable{};
    for (int32_t i = 0; i < old.count; ++i) MEM_DELETE(old.scripts[i]);
    MEM_FREE(old.scripts);
    // Script calls are bound to the codes they found in the table.
    VM_InvalidateTranslations();
}

void Script_Shutdown() {
    Script_FreeAll();
    g_CodeErrorText = RefString_ReleaseOrNull(g_CodeErrorText);
}
