#include "Files/Path/PathTable.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Constants.h"
#include "Files/Code/ScriptError.h"
#include "Files/Runner/PackageReader.h"
#include "Platform/MemoryManager.h"

PathTable g_Paths;

namespace {

constexpr const char* kUndefinedName = "<undefined>";
constexpr const char* kNewPathName = "__newpath%d";
constexpr const char* kAssignToItself = "ERROR: Can not assign a path to itself!";

char* CopyName(const char* text) {
    size_t n = std::strlen(text);
    char* out = static_cast<char*>(MEM_ALLOC(n + 1));
    std::memcpy(out, text, n + 1);
    return out;
}

void Resize(int32_t count) {
    if (count > g_Paths.count) {
        g_Paths.paths = static_cast<CPath**>(MEM_REALLOC(g_Paths.paths, sizeof(CPath*) * size_t(count)));
        g_Paths.names = static_cast<char**>(MEM_REALLOC(g_Paths.names, sizeof(char*) * size_t(count)));
        for (int32_t i = g_Paths.count; i < count; ++i) {
            g_Paths.paths[i] = nullptr;
            g_Paths.names[i] = nullptr;
        }
    }
    g_Paths.count = count;
}

bool InRange(int32_t index) { return index >= 0 && index < g_Paths.count; }

}  // namespace

void Path_Init() {
    Path_FreeAll();
    Code_Constant_SetFinder(ConstantResource::Path, Path_Find);
}

void Path_FreeAll() {
    for (int32_t i = 0; i < g_Paths.count; ++i) {
        MEM_DELETE(g_Paths.paths[i]);
        MEM_FREE(g_Paths.names[i]);
    }
    MEM_FREE(g_Paths.paths);
    MEM_FREE(g_Paths.names);
    g_Paths = PathTable{};
}

namespace {

bool ReadPaths(PackageReader& r, uint64_t body, uint64_t length) {
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the path table")) return false;
    Resize(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0, nameOffset = 0;
        const char* name = nullptr;
        if (!r.U32(entries + 4 * uint64_t(i), offset, "a path offset")) return false;
        if (offset == 0) continue;
        if (!r.U32(offset, nameOffset, "a path entry") || !r.CString(nameOffset, name, "the name of a path"))
            return false;
        CPath* path = MEM_NEW(CPath);
        if (!path->LoadFromChunk(r, offset, int32_t(i))) {
            MEM_DELETE(path);
            return false;
        }
        g_Paths.paths[i] = path;
        MEM_FREE(g_Paths.names[i]);
        g_Paths.names[i] = CopyName(name);
    }
    return true;
}

}  // namespace

bool Path_Load(PackageReader& r, uint64_t body, uint64_t length) {
    Path_FreeAll();
    if (ReadPaths(r, body, length)) return true;
    Path_FreeAll();  // a damaged chunk leaves no half-read table behind
    return false;
}

int32_t Path_Count() { return g_Paths.count; }

bool Path_Exists(int32_t index) { return InRange(index) && g_Paths.paths[index] != nullptr; }

CPath* Path_Data(int32_t index) { return InRange(index) ? g_Paths.paths[index] : nullptr; }

const char* Path_GetName(int32_t index) {
    if (!Path_Exists(index) || g_Paths.names[index] == nullptr) return kUndefinedName;
    return g_Paths.names[index];
}

int32_t Path_Find(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < g_Paths.count; ++i)
        if (g_Paths.paths[i] && g_Paths.names[i] && std::strcmp(g_Paths.names[i], name) == 0) return i;
    return -1;
}

int32_t Path_Add() {
    int32_t index = g_Paths.count;
    Resize(index + 1);
    char name[32];
    std::snprintf(name, sizeof name, kNewPathName, int(index));
    g_Paths.names[index] = CopyName(name);
    g_Paths.paths[index] = MEM_NEW(CPath);
    return index;
}

bool Path_Delete(int32_t index) {
    if (!Path_Exists(index)) return false;
    MEM_DELETE(g_Paths.paths[index]);
    MEM_FREE(g_Paths.names[index]);
    g_Paths.paths[index] = nullptr;
    g_Paths.names[index] = nullptr;
    return true;
}

int32_t Path_Duplicate(int32_t index) {
    if (!Path_Exists(index)) return -1;
    int32_t copy = Path_Add();
    g_Paths.paths[copy]->Assign(*g_Paths.paths[index]);
    return copy;
}

bool Path_Assign(int32_t target, int32_t source) {
    if (!Path_Exists(source) || !InRange(target)) return false;
    if (target == source) {
        ReportScriptError(kAssignToItself, false);
        return false;
    }
    if (g_Paths.paths[target] == nullptr) g_Paths.paths[target] = MEM_NEW(CPath);
    g_Paths.paths[target]->Assign(*g_Paths.paths[source]);
    return true;
}
