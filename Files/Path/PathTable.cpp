/*
 * Keeps the paths in g_Paths, one slot per index, and reaches them by index or name. Path_Load
 * empties the table and lets ReadPaths fill it from a package chunk; Path_Add, Path_Duplicate and
 * Path_Assign make paths at run time. Path_Init must run before path names resolve as constants.
 */
#include "Files/Path/PathTable.h"

#include "Files/Code/Constants.h"
#include "Files/Code/ScriptError.h"
#include "Files/Runner/PackageReader.h"
#include "Platform/MemoryManager.h"

PathTable g_Paths;

namespace {

constexpr const char* kNewPathPrefix = "__newpath";
constexpr const char* kAssignToItself = "ERROR: Can not assign a path to itself!";

bool ReadPaths(PackageReader& r, uint64_t body, uint64_t length) {
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the path table")) return false;
    g_Paths.Grow(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0, nameOffset = 0;
        const char* name = nullptr;
        // Offsets are 4 bytes each, so the one for path 3 lies 12 bytes past entries.
        if (!r.U32(entries + 4 * uint64_t(i), offset, "a path offset")) return false;
        // Offset 0 means no path: the slot stays null and later paths keep their indexes.
        if (offset == 0) continue;
        if (!r.U32(offset, nameOffset, "a path entry") || !r.CString(nameOffset, name, "the name of a path"))
            return false;
        // The path enters the table only once it has loaded whole; until then it must be freed
        // here on failure.
        CPath* path = MEM_NEW(CPath);
        if (!path->LoadFromChunk(r, offset, int32_t(i))) {
            MEM_DELETE(path);
            return false;
        }
        g_Paths.items[i] = path;
        g_Paths.SetName(int32_t(i), name);
    }
    return true;
}

}  // namespace

void Path_Init() {
    Path_FreeAll();
    Code_Constant_SetFinder(ConstantResource::Path, Path_Find);
}

void Path_FreeAll() { g_Paths.FreeAll(); }

bool Path_Load(PackageReader& r, uint64_t body, uint64_t length) {
    Path_FreeAll();
    if (ReadPaths(r, body, length)) return true;
    Path_FreeAll();  // a damaged chunk leaves no half-read table behind
    return false;
}

int32_t Path_Count() { return g_Paths.count; }

bool Path_Exists(int32_t index) { return g_Paths.Exists(index); }

CPath* Path_Data(int32_t index) { return g_Paths.Data(index); }

const char* Path_GetName(int32_t index) { return g_Paths.Name(index); }

int32_t Path_Find(const char* name) { return g_Paths.Find(name); }

int32_t Path_Add() { return g_Paths.Append(MEM_NEW(CPath), kNewPathPrefix); }

bool Path_Delete(int32_t index) {
    if (!Path_Exists(index)) return false;
    g_Paths.Empty(index);
    return true;
}

int32_t Path_Duplicate(int32_t index) {
    if (!Path_Exists(index)) return -1;
    // Both slots are read after the add, so no pointer into items is held across it.
    int32_t copy = Path_Add();
    g_Paths.items[copy]->Assign(*g_Paths.items[index]);
    return copy;
}

bool Path_Assign(int32_t target, int32_t source) {
    // The source must exist, but the target need only be in range: an empty slot gets a new path
    // below.
    if (!Path_Exists(source) || !g_Paths.InRange(target)) return false;
    if (target == source) {
        ReportScriptError(kAssignToItself, false);
        return false;
    }
    if (g_Paths.items[target] == nullptr) g_Paths.items[target] = MEM_NEW(CPath);
    g_Paths.items[target]->Assign(*g_Paths.items[source]);
    return true;
}
