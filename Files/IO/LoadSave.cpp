// Whole-file reads and writes through the C library's streams.
#include "Files/IO/LoadSave.h"

#include <cstdio>
#include <string>

#include "Files/IO/SaveArea.h"
#include "Linux/FileSystem.h"
#include "Platform/MemoryManager.h"

namespace {
// Files above this cannot be held in one manager block (nor in a buffer).
constexpr int64_t kLargestFile = 0x7FFFFFFF - 1024;
}

// The size is set to 0 before anything can fail, so each null return leaves 0 in it. An empty file
// still returns a block, so callers tell it from a missing one by the pointer and not by the size.
uint8_t* LoadSave_ReadFile(const char* path, int32_t* size) {
    if (size != nullptr) *size = 0;
    if (path == nullptr || !File_Exists(path)) return nullptr;
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return nullptr;
    int64_t length = -1;
    if (fseeko(f, 0, SEEK_END) == 0) length = ftello(f);
    // A length still at -1 means that seeking or telling failed. The upper bound keeps both the
    // extra byte and the int32_t size in range.
    if (length < 0 || length > kLargestFile || fseeko(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return nullptr;
    }
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(length) + 1));
    size_t got = length > 0 ? fread(block, 1, static_cast<size_t>(length), f) : 0;
    fclose(f);
    // The count actually read is reported, so after a short read the size covers just the bytes
    // that arrived; the cleared block holds zeros behind them.
    if (size != nullptr) *size = static_cast<int32_t>(got);
    return block;
}

bool LoadSave_FileExists(const char* path) { return path != nullptr && File_Exists(path); }

bool LoadSave_WriteResolvedFile(const char* path, const void* bytes, int32_t length) {
    if (path == nullptr || *path == '\0' || length < 0) return false;
    File_CreateDirectoryOfPath(path);
    FILE* f = fopen(path, "wb");
    if (f == nullptr) return false;
    // Length 0 succeeds with null bytes and leaves an empty file, because the open has already
    // truncated it.
    bool ok = length == 0 || (bytes != nullptr && fwrite(bytes, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length));
    // Buffered bytes may reach the disk only in fclose, so a full disk can show up here after
    // every fwrite succeeded.
    if (fclose(f) != 0) ok = false;
    return ok;
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size) {
    return LoadSave_ReadFile(LoadSave_ResolveReadPath(name).c_str(), size);
}
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size) {
    return LoadSave_ReadFile(LoadSave_ResolveSavePath(name).c_str(), size);
}
bool LoadSave_BundleFileExists(const char* name) {
    return LoadSave_FileExists(LoadSave_ResolveReadPath(name).c_str());
}
bool LoadSave_SaveFileExists(const char* name) {
    return LoadSave_FileExists(LoadSave_ResolveSavePath(name).c_str());
}
bool LoadSave_WriteFile(const char* name, const void* bytes, int32_t length) {
    std::string path = LoadSave_ResolveSavePath(name);
    // A refused name resolves to an empty path, which the write turns down before it creates any
    // directory.
    return LoadSave_WriteResolvedFile(path.c_str(), bytes, length);
}
bool LoadSave_DeleteFile(const char* name) {
    std::string path = LoadSave_ResolveSavePath(name);
    return LoadSave_FileExists(path.c_str()) && File_Delete(path.c_str());
}

std::string LoadSave_ResolveExistingPath(const char* name) {
    std::string save = LoadSave_ResolveSavePath(name);
    if (LoadSave_FileExists(save.c_str())) return save;
    std::string read = LoadSave_ResolveReadPath(name);
    if (LoadSave_FileExists(read.c_str())) return read;
    return std::string();
}

void LoadSave_PlatformHook() {}
