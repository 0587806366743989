/*
 * Reads extension packages out of a chunk into g_ExtensionPackages and turns them into two tables
 * indexed by function id, through which calls are dispatched. Extension_Reset comes first and
 * installs the name lookup and the preparation step; Extension_Load fills the packages, and
 * Extension_Prepare sizes the tables and defines the library functions. Name lookup walks the
 * packages themselves and so works before preparation, while calls need the tables. The
 * initialisation and finalisation passes share RunPass, and Extension_FreeAll returns everything
 * to the empty state.
 */
#include "Files/Extension/Extension_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Code/Constants.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Extension/DLL_Main.h"
#include "Files/Extension/Extension_Class.h"
#include "Files/Object/Instance.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Runner/PrepareGame.h"
#include "Files/Script/Script_Main.h"
#include "Platform/MemoryManager.h"

ExtensionPackageTable g_ExtensionPackages;
// Largest id among the kept packages, so the per-id tables have one entry more. It is 0 both
// without functions and when the only id is 0.
int32_t g_ExtensionMaxId = 0;

namespace {

// Extension function ids are the editor's running numbers; anything past
// this bound is a damaged chunk (the per-id tables are sized by the largest).
constexpr uint32_t kMaxFunctionId = 99999;
// Packages of this folder belong to another platform's services.
constexpr const char kDroppedFolder[] = "QuibGames";
constexpr size_t kMessageLimit = 1024;

// These are the values of g_ExtensionFunctionKind, not the file kinds of the package format. A
// cleared table entry reads as kKindDll.
constexpr int32_t kKindDll = 0;
constexpr int32_t kKindNoCode = 2;

int32_t* g_ExtensionFunctionKind = nullptr;
int32_t* g_ExtensionDllIndex = nullptr;

// The pointers are nulled because Extension_CallFunction takes a null kind table to mean that
// nothing is prepared.
void FreeIdTables() {
    MEM_FREE(g_ExtensionFunctionKind);
    MEM_FREE(g_ExtensionDllIndex);
    g_ExtensionFunctionKind = g_ExtensionDllIndex = nullptr;
    g_ExtensionMaxId = 0;
}

// Also cleans up after a load that failed halfway, when later slots are still null.
void FreePackages() {
    for (int32_t i = 0; i < g_ExtensionPackages.count; ++i)
        if (g_ExtensionPackages.packages[i]) MEM_DELETE(g_ExtensionPackages.packages[i]);
    MEM_FREE(g_ExtensionPackages.packages);
    g_ExtensionPackages = ExtensionPackageTable{};
}

// A package the passes see: present and not of the dropped folder (the
// name lookup runs while the code is bound, before preparing drops them).
CExtensionPackage* Kept(int32_t index) {
    CExtensionPackage* p = g_ExtensionPackages.packages[index];
    if (!p || (p->folderName && std::strcmp(p->folderName, kDroppedFolder) == 0)) return nullptr;
    return p;
}

template <typename F>
void ForEachFunction(CExtensionPackage* package, F visit) {
    // A visitor that answers true ends the whole walk, not just the current file; searches stop
    // that way, while passes over every function answer false.
    for (int32_t f = 0; f < package->files.count; ++f) {
        CExtensionFile* file = package->files.items[f];
        if (!file) continue;
        for (int32_t k = 0; k < file->functions.count; ++k)
            if (visit(file, file->functions.items[k])) return;
    }
}

// ---- reading the chunk ----

bool ReadText(PackageReader& r, uint64_t at, char*& out, const char* what) {
    // The field holds an offset and the text lies elsewhere in the data, hence two reads.
    uint32_t offset = 0;
    const char* text = nullptr;
    if (!r.U32(at, offset, what) || !r.OptionalCString(offset, text, what)) return false;
    out = VM_StrDup(text);
    return true;
}

// The record holds the name's offset at +0, the id at +4, convention at +8, result type at +12,
// the external name's offset at +16, the argument count at +20 and one 4-byte type per argument
// from +24. Texts go straight into f, so its destructor frees them when a later read fails.
bool ReadFunction(PackageReader& r, uint64_t at, CExtensionFunction* f) {
    uint32_t id = 0, count = 0;
    int32_t convention = 0, resultType = 0;
    // The size of the type list is computed in 64 bits: a count of 1073741825 times 4 would wrap
    // to 4 in 32 bits and pass the check.
    if (!ReadText(r, at, f->name, "an extension function's name") || !r.U32(at + 4, id, "an extension function") ||
        !r.I32(at + 8, convention, "an extension function") || !r.I32(at + 12, resultType, "an extension function") ||
        !ReadText(r, at + 16, f->externalName, "an extension function's external name") ||
        !r.U32(at + 20, count, "an extension function") ||
        !r.Need(at + 24, uint64_t(count) * 4, "an extension function's argument types"))
        return false;
    // Comes before the two checks below because their messages print the name.
    if (!f->name) return r.Fail("an extension function has no name");
    // Keeps each per-id table at 100000 entries or fewer.
    if (id > kMaxFunctionId)
        return r.Fail("the extension function %s has the id %u (at most %u)", f->name, id, kMaxFunctionId);
    if (count > uint32_t(INT32_MAX)) return r.Fail("the extension function %s has too many arguments", f->name);
    f->id = int32_t(id);
    f->convention = convention;
    f->resultType = resultType;
    f->argumentCount = int32_t(count);
    // argumentCount keeps the full count, but only the first 16 types are stored. With 20
    // arguments the last four are not read here and ArgumentType answers real for them.
    for (uint32_t i = 0; i < count && i < kExtensionArgumentSlots; ++i) {
        int32_t type = 0;
        r.I32(at + 24 + 4 * uint64_t(i), type, "an extension function's argument types");
        f->SetArgumentType(int32_t(i), type);
    }
    // The type reads in the loop are not tested one by one; the reader's state answers for them.
    return r.Ok();
}

// The finalisation name precedes the initialisation name in the data, so the order of these reads
// matters.
bool ReadFile(PackageReader& r, uint64_t at, CExtensionFile* file) {
    uint32_t count = 0;
    if (!ReadText(r, at, file->fileName, "an extension file's name") ||
        !ReadText(r, at + 4, file->finalName, "an extension file's finalisation function") ||
        !ReadText(r, at + 8, file->initName, "an extension file's initialisation function") ||
        !r.I32(at + 12, file->kind, "an extension file") || !r.U32(at + 16, count, "an extension file") ||
        !r.Need(at + 20, uint64_t(count) * 4, "an extension file's function table"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        if (!r.U32(at + 20 + 4 * uint64_t(i), offset, "an extension file's function table")) return false;
        CExtensionFunction* f = MEM_NEW(CExtensionFunction);
        // Added before it is read, so the file already owns the record and a failed read frees it
        // along with the package.
        file->functions.Add(f);
        if (!ReadFunction(r, offset, f)) return false;
    }
    return true;
}

bool ReadPackage(PackageReader& r, uint64_t at, CExtensionPackage* p) {
    uint32_t count = 0;
    if (!ReadText(r, at, p->folderName, "an extension package's folder") ||
        !ReadText(r, at + 4, p->name, "an extension package's name") ||
        !ReadText(r, at + 8, p->className, "an extension package's class") ||
        !r.U32(at + 12, count, "an extension package") ||
        !r.Need(at + 16, uint64_t(count) * 4, "an extension package's file table"))
        return false;
    // The slots start out null, so entries with offset 0 stay empty and a package abandoned midway
    // can still be destroyed.
    p->files.Resize(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        if (!r.U32(at + 16 + 4 * uint64_t(i), offset, "an extension package's file table")) return false;
        if (offset == 0) continue;
        p->files.items[i] = MEM_NEW(CExtensionFile);
        if (!ReadFile(r, offset, p->files.items[i])) return false;
    }
    return true;
}

bool ReadPackages(PackageReader& r, uint64_t body, uint64_t length) {
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the extension packages")) return false;
    g_ExtensionPackages.packages =
        static_cast<CExtensionPackage**>(MEM_ALLOC_CLEAR(sizeof(CExtensionPackage*) * (count ? count : 1)));
    // The count is set while all slots are still null, so that FreePackages can walk the table if
    // a package below fails to read.
    g_ExtensionPackages.count = g_ExtensionPackages.capacity = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        if (!r.U32(entries + 4 * uint64_t(i), offset, "the extension packages")) return false;
        if (offset == 0) continue;
        g_ExtensionPackages.packages[i] = MEM_NEW(CExtensionPackage);
        if (!ReadPackage(r, offset, g_ExtensionPackages.packages[i])) return false;
    }
    return true;
}

// ---- hooks ----

bool FindForVM(const char* name, int32_t* id) {
    *id = Extension_FindFunction(name);
    // 0 is a valid id, so only a negative one means not found.
    return *id >= 0;
}

// The VM's hook has no success flag: for an id that Extension_CallFunction refuses, result stays
// as the VM passed it.
void CallForVM(int32_t id, int argc, RValue* args, RValue* result) { Extension_CallFunction(id, argc, args, result); }

// ---- the passes ----

void DefineFunction(const CExtensionFile* file, const CExtensionFunction* f) {
    // Guards the table writes below, as both tables end at g_ExtensionMaxId.
    if (f->id < 0 || f->id > g_ExtensionMaxId) return;
    if (file->kind == kExtensionFileDll) {
        // DLL_DefineFunction takes 17 flag slots. Index 16 lies past the stored types, so
        // ArgumentType answers real and the last flag is 0.
        int32_t strings[kExtensionArgumentSlots + 1];
        for (int32_t i = 0; i <= kExtensionArgumentSlots; ++i) strings[i] = f->ArgumentType(i) == kExtensionTypeString;
        // A failed definition stores -1, and calls to that id then give real 0 instead of stopping
        // the game. If two functions share an id, the later definition replaces the earlier.
        g_ExtensionDllIndex[f->id] =
            DLL_DefineFunction(file->fileName, f->externalName, f->convention == kExtensionConventionCdecl ? 0 : 1,
                               f->argumentCount, strings, f->resultType == kExtensionTypeString);
        g_ExtensionFunctionKind[f->id] = kKindDll;
    } else if (file->kind == kExtensionFileNoCode) {
        // Files of other kinds leave their ids at the table defaults, kKindDll with index -1, so
        // calling them also gives real 0.
        g_ExtensionFunctionKind[f->id] = kKindNoCode;
    }
}

// Runs each file's initialisation or finalisation function: a script of
// that name first, else a function of the same package.
bool RunPass(bool init) {
    // Both passes go through packages and files in the same forward order, and the first failure
    // ends the pass.
    for (int32_t p = 0; p < g_ExtensionPackages.count; ++p) {
        CExtensionPackage* package = Kept(p);
        if (!package) continue;
        for (int32_t k = 0; k < package->files.count; ++k) {
            const CExtensionFile* file = package->files.items[k];
            const char* name = file ? (init ? file->initName : file->finalName) : nullptr;
            if (!name || !*name) continue;
            // The script needs an instance to run in, so a temporary one serves as both self and
            // other; it is made anew for each file and freed below whichever branch ran.
            CInstance* temporary = MEM_NEW(CInstance, 0.0f, 0.0f, 0, 0, false);
            RValue result;
            // Must be set before the call: a function of a file without code leaves the result
            // untouched, and RValue_Free below needs a valid value.
            RValue_InitReal(&result, 0.0);
            bool ok = true;
            int32_t script = Script_Find(name);
            if (script >= 0) {
                if (!Script_Perform(script, temporary, temporary, 0, &result, nullptr)) {
                    ShowErrorMessage(g_LastError && g_LastError->text ? g_LastError->text : "", true);
                    ok = false;
                }
            } else {
                int32_t id = -1;
                // Searches this package only, unlike Extension_FindFunction. If two packages both
                // have a function "init", each runs its own.
                ForEachFunction(package, [&](const CExtensionFile*, const CExtensionFunction* f) {
                    if (f->name && std::strcmp(f->name, name) == 0) id = f->id;
                    return id >= 0;
                });
                // snprintf cuts a long name so that the message fits the buffer with its
                // terminator.
                if (id < 0) {
                    char message[kMessageLimit];
                    std::snprintf(message, sizeof message,
                                  init ? "Could not locate initialization function %s"
                                       : "Could not locate finalization function %s",
                                  name);
                    ShowErrorMessage(message, true);
                    ok = false;
                } else {
                    // The returned flag is not tested, so a function whose library did not load
                    // does not fail the pass.
                    Extension_CallFunction(id, 0, nullptr, &result);
                }
            }
            // Released before the failure return, so both outcomes free the value and the
            // instance.
            RValue_Free(&result);
            QBObjectBase_Free(temporary);
            if (!ok) return false;
        }
    }
    return true;
}

}  // namespace

void Extension_Reset() {
    // Runs before the hooks are installed, because it also clears the VM's call hook;
    // Extension_Prepare sets that one again.
    Extension_FreeAll();
    Function_SetExtensionFinder(FindForVM);
    PrepareGame_SetStep(PREPARE_EXTENSIONS, Extension_Prepare);
}

bool Extension_Load(PackageReader& r, uint64_t body, uint64_t length) {
    // The old packages go first, since ReadPackages overwrites the table pointer without freeing
    // it.
    FreePackages();
    if (ReadPackages(r, body, length)) return true;
    // Drops whatever was read before the failure.
    FreePackages();
    return false;
}

bool Extension_Prepare() {
    // Also resets g_ExtensionMaxId to 0, from which the loop below finds the new maximum.
    FreeIdTables();
    // Needs a loop of its own: the tables can only be sized once the largest id is known, and
    // DefineFunction writes into them. Ids 3 and 7 give a maximum of 7 and tables of 8 entries.
    for (int32_t p = 0; p < g_ExtensionPackages.count; ++p) {
        if (!g_ExtensionPackages.packages[p]) continue;
        CExtensionPackage* package = Kept(p);
        if (!package) {
            MEM_DELETE(g_ExtensionPackages.packages[p]);
            // The slot is nulled rather than closed up, so later walks skip it.
            g_ExtensionPackages.packages[p] = nullptr;
            continue;
        }
        ForEachFunction(package, [](const CExtensionFile*, const CExtensionFunction* f) {
            if (f->id > g_ExtensionMaxId) g_ExtensionMaxId = f->id;
            return false;
        });
    }
    size_t entries = size_t(g_ExtensionMaxId) + 1;
    g_ExtensionFunctionKind = static_cast<int32_t*>(MEM_ALLOC_CLEAR(sizeof(int32_t) * entries));
    g_ExtensionDllIndex = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * entries));
    // -1 rather than 0, because 0 is the index of a real definition; an id that no function uses
    // must not reach it.
    for (size_t i = 0; i < entries; ++i) g_ExtensionDllIndex[i] = -1;
    bool any = false;
    for (int32_t p = 0; p < g_ExtensionPackages.count; ++p) {
        if (CExtensionPackage* package = Kept(p))
            ForEachFunction(package, [&](const CExtensionFile* file, const CExtensionFunction* f) {
                DefineFunction(file, f);
                any = true;
                return false;
            });
    }
    // The any flag settles what a maximum of 0 means: a lone function with id 0 gives a count of
    // 1, no functions at all a count of 0.
    VM_SetExtensionFunctions(CallForVM, any ? g_ExtensionMaxId + 1 : 0);
    return true;
}

int32_t Extension_FindFunction(const char* name) {
    if (!name) return -1;
    for (int32_t p = 0; p < g_ExtensionPackages.count; ++p) {
        CExtensionPackage* package = Kept(p);
        if (!package) continue;
        int32_t id = -1;
        // Reads the records and not the per-id tables, so it can answer before Extension_Prepare
        // has run.
        ForEachFunction(package, [&](const CExtensionFile*, const CExtensionFunction* f) {
            if (f->name && std::strcmp(f->name, name) == 0) id = f->id;
            return id >= 0;
        });
        if (id >= 0) return id;
    }
    return -1;
}

bool Extension_CallFunction(int32_t id, int32_t argc, RValue* args, RValue* result) {
    // The null test covers calls made before preparation or after Extension_FreeAll.
    if (!g_ExtensionFunctionKind || id < 0 || id > g_ExtensionMaxId) return false;
    // An unused id between used ones reads as kKindDll with index -1, so it answers true with real
    // 0 rather than false.
    switch (g_ExtensionFunctionKind[id]) {
    case kKindDll: DLL_CallFunction(g_ExtensionDllIndex[id], argc, args, result); return true;
    // Functions of files without code answer what the caller put in the result.
    case kKindNoCode: return true;
    default: return false;
    }
}

bool Extension_RunInit() { return RunPass(true); }
bool Extension_RunFinal() { return RunPass(false); }

void Extension_FreeAll() {
    // Library definitions are not touched here; they belong to DLL_Main and end with
    // DLL_FreeFunction or DLL_FreeAll.
    FreePackages();
    FreeIdTables();
    VM_SetExtensionFunctions(nullptr, 0);
}
