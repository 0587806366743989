/*
 * Answers the sound builtins by passing them to a table of function pointers that the sound side
 * installs. Two systems can stand behind that table: existence and name go to whichever is active,
 * while discarding, restoring, adding, replacing and deleting work only while the newer one is
 * off. Handlers look the table up on each call, so registration and installation can come in
 * either order. Before installation the queries give fallback answers.
 */
#include "Files/Function/Function_ResourceSounds.h"

#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"

namespace {

// Borrowed, not copied: the installed table has to stay alive as long as builtins can run. Any
// entry in it may be null, so each is tested before its call.
const SoundResourceServices* g_Sounds = nullptr;

// True implies that g_Sounds is set, which is why the branches taken on it use the pointer without
// testing it again.
bool NewAudio() { return g_Sounds && g_Sounds->newAudio && g_Sounds->newAudio(); }
// The older table answers only while the newer system is off.
bool Legacy() { return g_Sounds && !NewAudio(); }

#define SOUND_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)

SOUND_BUILTIN(F_SoundExists) {
    int32_t index = QBGetInt32(args, 0);
    // With the newer system on, a missing audioExists entry answers 0; the older table is not
    // tried instead.
    bool exists = NewAudio() ? g_Sounds->audioExists && g_Sounds->audioExists(index)
                             : g_Sounds && g_Sounds->soundExists && g_Sounds->soundExists(index);
    RValue_InitReal(&result, exists ? 1 : 0);
}

SOUND_BUILTIN(F_SoundGetName) {
    int32_t index = QBGetInt32(args, 0);
    const char* name = nullptr;
    if (NewAudio()) name = g_Sounds->audioGetName ? g_Sounds->audioGetName(index) : nullptr;
    else if (g_Sounds && g_Sounds->soundGetName) name = g_Sounds->soundGetName(index);
    RValue_InitString(&result, name ? name : "<undefined>");
}

// Kind and preload read the older table in either system.
SOUND_BUILTIN(F_SoundGetKind) {
    int32_t index = QBGetInt32(args, 0);
    RValue_InitReal(&result, g_Sounds && g_Sounds->soundKind ? g_Sounds->soundKind(index) : -1);
}

SOUND_BUILTIN(F_SoundGetPreload) {
    int32_t index = QBGetInt32(args, 0);
    RValue_InitReal(&result, g_Sounds && g_Sounds->soundPreload && g_Sounds->soundPreload(index) ? 1 : 0);
}

// Also false while the newer system is on, which turns discard and restore into silent no-ops
// then.
bool LegacyExists(int32_t index) { return Legacy() && g_Sounds->soundExists && g_Sounds->soundExists(index); }

SOUND_BUILTIN(F_SoundDiscard) {
    (void)result;
    int32_t index = QBGetInt32(args, 0);
    if (LegacyExists(index) && g_Sounds->soundDiscard) g_Sounds->soundDiscard(index);
}

SOUND_BUILTIN(F_SoundRestore) {
    (void)result;
    int32_t index = QBGetInt32(args, 0);
    if (LegacyExists(index) && g_Sounds->soundRestore) g_Sounds->soundRestore(index);
}

SOUND_BUILTIN(F_SoundAdd) {
    // With the newer system on, or no table installed, the result is left as the caller set it.
    if (!Legacy()) return;
    const char* file = QBGetString(args, 0);
    int32_t kind = QBGetInt32(args, 1);
    bool preload = QBGetBool(args, 2);
    if (g_Sounds->soundAdd) RValue_InitReal(&result, g_Sounds->soundAdd(file ? file : "", kind, preload));
}

SOUND_BUILTIN(F_SoundReplace) {
    int32_t index = QBGetInt32(args, 0);
    const char* file = QBGetString(args, 1);
    int32_t kind = QBGetInt32(args, 2);
    bool preload = QBGetBool(args, 3);
    // Any failed step answers 0 without an error report, unlike deleting.
    bool replaced = LegacyExists(index) && g_Sounds->soundReplace &&
                    g_Sounds->soundReplace(index, file ? file : "", kind, preload);
    RValue_InitReal(&result, replaced ? 1 : 0);
}

SOUND_BUILTIN(F_SoundDelete) {
    int32_t index = QBGetInt32(args, 0);
    // Has to come before the existence test: LegacyExists is false under the newer system, so each
    // delete would otherwise report an error.
    if (NewAudio()) return;
    if (!LegacyExists(index)) {
        ReportScriptError("Trying to delete non-existing sound.", false);
        RValue_InitReal(&result, 0);
        return;
    }
    RValue_InitReal(&result, g_Sounds->soundDelete && g_Sounds->soundDelete(index) ? 1 : 0);
}

#undef SOUND_BUILTIN

struct SoundRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
    // Handed to Function_Add as its last argument; set for add, replace and delete.
    bool changes;
};

constexpr SoundRegistration kSoundFunctions[] = {
    {"sound_name", F_SoundGetName, 1, false},      {"sound_exists", F_SoundExists, 1, false},
    {"sound_get_name", F_SoundGetName, 1, false},  {"sound_get_kind", F_SoundGetKind, 1, false},
    {"sound_get_preload", F_SoundGetPreload, 1, false}, {"sound_discard", F_SoundDiscard, 1, false},
    {"sound_restore", F_SoundRestore, 1, false},   {"sound_add", F_SoundAdd, 3, true},
    {"sound_replace", F_SoundReplace, 4, true},    {"sound_delete", F_SoundDelete, 1, true},
};

}  // namespace

// Replaces the previous table as a whole; null puts every query back to its fallback answer.
void SoundResource_Install(const SoundResourceServices* services) { g_Sounds = services; }
const SoundResourceServices* SoundResource_Services() { return g_Sounds; }

void RegisterSoundResourceFunctions() {
    for (const SoundRegistration& r : kSoundFunctions) Function_Add(r.name, r.handler, r.argumentCount, r.changes);
}
