// Buffers to and from files in the save area and the bundle.
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

bool IBuffer::Save(const char* fileName, int32_t offset, int32_t size) {
    uint8_t* block = nullptr;
    int32_t length = 0;
    if (!CopyRangeOut(&block, &length, offset, size)) return false;
    bool written = LoadSave_WriteFile(fileName, block, length);
    MEM_FREE(block);
    return written;
}

bool IBuffer::Load(const char* fileName, int32_t sourceOffset, int32_t count, int32_t destinationOffset) {
    if (fileName == nullptr) return false;
    // Downloads go through the HTTP builtins, never through a file load.
    if (strncmp(fileName, "http://", 7) == 0 || strncmp(fileName, "https://", 8) == 0) return false;
    int32_t size = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave_SaveFileExists(fileName)) bytes = LoadSave_ReadSaveFile(fileName, &size);
    else if (LoadSave_BundleFileExists(fileName)) bytes = LoadSave_ReadBundleFile(fileName, &size);
    if (bytes == nullptr) return false;
    // An empty file leaves the buffer as it is.
    if (size > 0) CopyRangeIn(bytes, size, sourceOffset, count, destinationOffset);
    MEM_FREE(bytes);
    return true;
}
