/*
 * Turns variable names into ids and back, a named variable's id being 100000 plus its slot in a
 * table. Which table answers depends on g_SharedBytecode: without it one run-time table, grown as
 * names turn up, serves globals and instance variables alike; with it the loader first sizes the
 * package tables and then names their slots, and locals are kept per code name. Searches build
 * their lookup aids on demand, so a change to a table's names has to drop or extend those aids.
 */
#include "Files/Variable/VariableNames.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Files/Code/VM.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/VariableAccess.h"
#include "Platform/MemoryManager.h"

namespace {

// The same value as kVariableIdFirstNamed in the header; the two must change together.
constexpr int32_t kFirstId = 100000;
constexpr const char* kUnknown = "<unknown variable>";

// Owns the array and its strings; a null entry is a slot without a name. There is no destructor,
// so Free must be called, and a realloc may move the plain fields, as Variable_AddLocalNames lets
// it.
struct NameTable {
    int32_t count = 0;
    char** names = nullptr;

    void Free() {
        for (int32_t i = 0; i < count; ++i) MEM_FREE(names[i]);
        MEM_FREE(names);
        names = nullptr;
        count = 0;
    }
    // Drops the names held before. The slots start out null, which Find and At rely on until a
    // name is set.
    void Size(int32_t n) {
        Free();
        if (n <= 0) return;
        names = static_cast<char**>(MEM_ALLOC_CLEAR(sizeof(char*) * size_t(n)));
        count = n;
    }
    int32_t Find(const char* name) const {
        // A null name ends the loop at once and gives -1; of two equal names the lower slot is
        // found.
        for (int32_t i = 0; name && i < count; ++i)
            if (names[i] && std::strcmp(names[i], name) == 0) return i;
        return -1;
    }
    const char* At(int32_t i) const { return i >= 0 && i < count ? names[i] : nullptr; }
};

// A table searched by name at run time, with an index by text (the first
// slot of each name) made when a search needs it: the object runtime looks
// a property's name up at every access that misses its object's list. The
// index refers to the names' own blocks.
struct IndexedNameTable : NameTable {
    static constexpr int32_t kLookAlong = 16;
    mutable std::unordered_map<std::string_view, int32_t> index;
    mutable bool indexed = false;
    // The first bytes the names begin with: most names a search misses (an
    // object's integer keys, "0", "1", ...) begin with none of them.
    mutable uint64_t firstBytes[4] = {};
    mutable bool noted = false;

    // The first-byte bits stay as they are here: Find wipes them before it notes the names again.
    void Forget() const {
        index.clear();
        indexed = false;
        noted = false;
    }
    // One bit per possible first byte, 256 in four words: 'a' is 97, so it sets bit 33 of word 1.
    void Note(const char* name) const {
        const auto b = static_cast<unsigned char>(name[0]);
        firstBytes[b >> 6] |= uint64_t(1) << (b & 63);
    }
    // Hides NameTable::Free and does not override it: freed through a NameTable reference, the
    // table would keep index entries that view released strings.
    void Free() {
        NameTable::Free();
        Forget();
    }
    // Forget is needed here because NameTable::Size calls its own Free, not the one above.
    void Size(int32_t n) {
        Forget();
        NameTable::Size(n);
    }
    int32_t Find(const char* name) const {
        if (!name || count == 0) return -1;
        if (!noted) {
            std::memset(firstBytes, 0, sizeof firstBytes);
            for (int32_t i = 0; i < count; ++i)
                if (names[i]) Note(names[i]);
            noted = true;
        }
        const auto first = static_cast<unsigned char>(name[0]);
        // A clear bit proves that no name begins with this byte, so the search ends without
        // hashing; a set bit proves nothing yet.
        if (!(firstBytes[first >> 6] >> (first & 63) & 1)) return -1;
        // A few names are found sooner by a look along them than by hashing.
        if (count <= kLookAlong) return NameTable::Find(name);
        if (!indexed) {
            index.reserve(size_t(count));
            // emplace leaves an existing entry alone, so of equal names the lowest slot stays, as
            // in NameTable::Find.
            for (int32_t i = 0; i < count; ++i)
                if (names[i]) index.emplace(std::string_view(names[i]), i);
            indexed = true;
        }
        auto it = index.find(std::string_view(name));
        return it == index.end() ? -1 : it->second;
    }
};

struct LocalNames {
    char* codeName;
    NameTable names;
};

IndexedNameTable g_InstanceVariableNames;
IndexedNameTable g_PackageGlobalNames;
IndexedNameTable g_PackageInstanceNames;
LocalNames* g_CodeLocalNames = nullptr;
// The global slot of each instance slot's name (-1: none), made when first asked.
std::vector<int32_t> g_GlobalSlotOfInstanceSlot;
int32_t g_CodeLocalNameCount = 0;

// The pointer leads into g_CodeLocalNames, which may move when Variable_AddLocalNames grows it, so
// it must not be kept across that call. Of records with the same code name the first wins.
const NameTable* LocalNamesOf(const char* codeName) {
    if (!codeName) return nullptr;
    for (int32_t i = 0; i < g_CodeLocalNameCount; ++i)
        if (g_CodeLocalNames[i].codeName && std::strcmp(g_CodeLocalNames[i].codeName, codeName) == 0)
            return &g_CodeLocalNames[i].names;
    return nullptr;
}

const char* LocalName(const char* codeName, int32_t index) {
    const NameTable* names = LocalNamesOf(codeName);
    return names ? names->At(index) : nullptr;
}

}  // namespace

int32_t Variable_FindInstanceVarId(const char* name) {
    int32_t i = g_InstanceVariableNames.Find(name);
    return i < 0 ? -1 : kFirstId + i;
}

int32_t Variable_FindOrAddInstanceName(const char* name) {
    // Find answers -1 for null, so a null name left as it is would never be found again.
    if (!name) name = "";
    if (int32_t id = Variable_FindInstanceVarId(name); id >= 0) return id;
    IndexedNameTable& t = g_InstanceVariableNames;
    MemoryManager::ReAllocPtr(reinterpret_cast<void**>(&t.names), sizeof(char*) * size_t(t.count + 1), __FILE__,
                              __LINE__);
    t.names[t.count] = VM_StrDup(name);
    // The index refers to the names' own blocks, which stay where they are.
    if (t.indexed) t.index.emplace(std::string_view(t.names[t.count]), t.count);
    // Without its first-byte bit the new name would be turned away by Find, and the next call
    // would add it a second time.
    if (t.noted) t.Note(t.names[t.count]);
    // The id takes the count before it rises: the first name gets 100000, the next 100001.
    return kFirstId + t.count++;
}

int32_t Variable_RunTimeNameCount() { return g_InstanceVariableNames.count; }

int32_t Variable_GetID(const char* name) {
    int32_t builtin = BuiltinVariable_Find(name);
    return builtin >= 0 ? builtin : Variable_FindOrAddInstanceName(name);
}

// Has to come before Variable_SetName, which stores no name at an index beyond the sizes given
// here.
void Variable_AllocNameTables(int32_t globalCount, int32_t instanceCount) {
    g_PackageGlobalNames.Size(globalCount);
    g_PackageInstanceNames.Size(instanceCount);
}

int32_t Variable_SetName(const char* name, int32_t instanceKind, int32_t index) {
    if (instanceKind == INSTANCE_BUILTIN) return BuiltinVariable_Find(name);
    IndexedNameTable* table = instanceKind == INSTANCE_GLOBAL ? &g_PackageGlobalNames
                       : instanceKind == INSTANCE_SELF ? &g_PackageInstanceNames
                                                       : nullptr;
    if (table && index >= 0 && index < table->count && name) {
        // The index may view the block released here, so Forget must follow before the next
        // search.
        MEM_FREE(table->names[index]);
        table->names[index] = VM_StrDup(name);
        table->Forget();
        g_GlobalSlotOfInstanceSlot.clear();
    }
    // The id is returned even where no name was stored, as for a local: index 5 gives 100005.
    return kFirstId + index;
}

void Variable_AddLocalNames(const char* codeName, int32_t count, const char* const* names) {
    MemoryManager::ReAllocPtr(reinterpret_cast<void**>(&g_CodeLocalNames),
                              sizeof(LocalNames) * size_t(g_CodeLocalNameCount + 1), __FILE__, __LINE__);
    LocalNames& record = g_CodeLocalNames[g_CodeLocalNameCount++];
    record.codeName = VM_StrDup(codeName ? codeName : "");
    // The grown memory may hold anything, and Size begins by freeing what the table holds, so the
    // table must be emptied first.
    record.names = NameTable{};
    record.names.Size(count);
    // Runs to the table's own count, which stays 0 when the count passed in is negative.
    for (int32_t i = 0; i < record.names.count; ++i) record.names.names[i] = VM_StrDup(names[i] ? names[i] : "");
}

int32_t Variable_FindGlobalName(const char* name) { return g_PackageGlobalNames.Find(name); }
int32_t Variable_FindInstanceName(const char* name) { return g_PackageInstanceNames.Find(name); }

int32_t Variable_GlobalSlotOfName(const char* name) {
    if (g_SharedBytecode) return g_PackageGlobalNames.Find(name);
    // Older packages number globals and instance variables in one table.
    int32_t i = g_InstanceVariableNames.Find(name);
    return i < 0 ? -1 : i;
}

// With shared bytecode the step goes through the name: id 100007 is instance slot 7, and if that
// slot's name has global slot 2, the result is 2. Without it the slot is already the global one.
int32_t Variable_GlobalSlotForScopeId(int32_t id) {
    const int32_t slot = id - kFirstId;
    if (slot < 0) return -1;
    if (!g_SharedBytecode) return slot;
    if (slot >= g_PackageInstanceNames.count) return -1;
    // Only a change of size shows here, so whatever renames a slot must clear the vector, as
    // Variable_SetName does. An instance slot without a name gets -1.
    if (g_GlobalSlotOfInstanceSlot.size() != size_t(g_PackageInstanceNames.count)) {
        g_GlobalSlotOfInstanceSlot.assign(size_t(g_PackageInstanceNames.count), -1);
        for (int32_t i = 0; i < g_PackageInstanceNames.count; ++i)
            g_GlobalSlotOfInstanceSlot[size_t(i)] = g_PackageGlobalNames.Find(g_PackageInstanceNames.At(i));
    }
    return g_GlobalSlotOfInstanceSlot[size_t(slot)];
}

int32_t Variable_FindSlotForObject(const QBObjectBase* object, const char* name) {
    // The global object's cells are the global variables, whatever the
    // mode: were a name given its instance slot there, it would share the
    // cell of the global that has that number as its global slot.
    if (object && object == g_GlobalObject) return Variable_GlobalSlotOfName(name);
    return Variable_FindInstanceName(name);
}

// A builtin name wins in whatever scope is asked for. Without shared bytecode the kind plays no
// part, as one table holds the names.
int32_t Variable_FindIdInScope(const char* codeName, int32_t instanceKind, const char* name) {
    const int32_t builtin = BuiltinVariable_Find(name);
    if (builtin >= 0) return builtin;
    if (!g_SharedBytecode) return Variable_FindInstanceVarId(name);
    int32_t slot = -1;
    if (instanceKind == INSTANCE_GLOBAL) {
        slot = g_PackageGlobalNames.Find(name);
    } else if (instanceKind == INSTANCE_LOCAL || instanceKind == INSTANCE_OUTWARD) {
        const NameTable* locals = LocalNamesOf(codeName);
        slot = locals ? locals->Find(name) : -1;
    } else if (instanceKind != INSTANCE_BUILTIN) {
        slot = g_PackageInstanceNames.Find(name);
    }
    return slot >= 0 ? kFirstId + slot : -1;
}

// The text belongs to the table (or is the fixed unknown text), so it lasts until the slot is
// renamed or the table freed; a caller that keeps it longer needs a copy.
const char* Variable_GetName(const char* codeName, int32_t instanceKind, int32_t id) {
    if (id < kFirstId) return BuiltinVariable_GetName(id);
    int32_t index = id - kFirstId;
    const char* name = nullptr;
    if (!g_SharedBytecode) {
        name = g_InstanceVariableNames.At(index);
    } else if (instanceKind == INSTANCE_GLOBAL) {
        name = g_PackageGlobalNames.At(index);
    } else if (instanceKind == INSTANCE_LOCAL || instanceKind == INSTANCE_OUTWARD) {
        name = LocalName(codeName, index);
    } else if (instanceKind == INSTANCE_SELF || instanceKind == INSTANCE_MEMBER || instanceKind == INSTANCE_SCOPE ||
               instanceKind > kFirstId) {
        name = g_PackageInstanceNames.At(index);
    }
    return name ? name : kUnknown;
}

// Leaves the run-time table alone. Each record's strings go before the array they are reached
// through, and the count returns to 0 so that the next load appends from the start.
void Variable_FreePackageNames() {
    g_PackageGlobalNames.Free();
    g_PackageInstanceNames.Free();
    g_GlobalSlotOfInstanceSlot.clear();
    for (int32_t i = 0; i < g_CodeLocalNameCount; ++i) {
        MEM_FREE(g_CodeLocalNames[i].codeName);
        g_CodeLocalNames[i].names.Free();
    }
    MEM_FREE(g_CodeLocalNames);
    g_CodeLocalNames = nullptr;
    g_CodeLocalNameCount = 0;
}

// Numbering starts again at 100000 afterwards, so an id kept from before could come to name
// another variable.
void Variable_FreeRunTimeNames() { g_InstanceVariableNames.Free(); }

void Code_Variable_Shutdown() {}


// Counts slots, named or not, so a walk up to it must expect null from Variable_PackageNameAt.
int32_t Variable_PackageNameCount(bool global) {
    return global ? g_PackageGlobalNames.count : g_PackageInstanceNames.count;
}

const char* Variable_PackageNameAt(bool global, int32_t slot) {
    return (global ? g_PackageGlobalNames : g_PackageInstanceNames).At(slot);
}
