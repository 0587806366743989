// The extension packages a game carries: packages of files, each file with
// its initialisation and finalisation functions, the functions game code
// calls by name and its constants. Texts are owned copies; null is "none".
#pragma once

#include <cstdint>

#include "Platform/MemoryManager.h"

// An owned growable array of owned records.
template <typename T>
struct ExtensionArray {
    int32_t capacity = 0;
    T** items = nullptr;
    int32_t count = 0;

    ExtensionArray() = default;
    ExtensionArray(const ExtensionArray&) = delete;
    ExtensionArray& operator=(const ExtensionArray&) = delete;
    ~ExtensionArray() {
        for (int32_t i = 0; i < count; ++i)
            if (items[i]) MEM_DELETE(items[i]);
        MEM_FREE(items);
    }
    // Sizes the array to n empty slots.
    void Resize(int32_t n) {
        items = static_cast<T**>(MEM_ALLOC_CLEAR(sizeof(T*) * size_t(n > 0 ? n : 1)));
        capacity = count = n;
    }
    void Add(T* item) {
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 4;
            items = static_cast<T**>(MEM_REALLOC(items, sizeof(T*) * size_t(capacity)));
        }
        items[count++] = item;
    }
};

constexpr int32_t kExtensionTypeString = 1;
constexpr int32_t kExtensionTypeReal = 2;
constexpr int32_t kExtensionArgumentSlots = 16;
// The file kinds that define their functions.
constexpr int32_t kExtensionFileDll = 1;
constexpr int32_t kExtensionFileNoCode = 4;
// The convention code of cdecl; any other is stdcall.
constexpr int32_t kExtensionConventionCdecl = 12;

class CExtensionFunction {
public:
    CExtensionFunction();
    virtual ~CExtensionFunction();
    CExtensionFunction(const CExtensionFunction&) = delete;
    CExtensionFunction& operator=(const CExtensionFunction&) = delete;

    // Slots beyond the sixteenth are not kept: setting does nothing, reading answers real.
    void SetArgumentType(int32_t index, int32_t type);
    int32_t ArgumentType(int32_t index) const;

    char* name = nullptr;          // what game code calls
    char* externalName = nullptr;  // the entry point in the library
    int32_t convention = 0;
    int32_t id = -1;
    int32_t argumentCount = 0;
    int32_t argumentTypes[kExtensionArgumentSlots];
    int32_t resultType = kExtensionTypeReal;
};

class CExtensionFile {
public:
    CExtensionFile() = default;
    virtual ~CExtensionFile();
    CExtensionFile(const CExtensionFile&) = delete;
    CExtensionFile& operator=(const CExtensionFile&) = delete;

    char* fileName = nullptr;
    int32_t kind = 0;
    char* initName = nullptr;
    char* finalName = nullptr;
    // The package format carries no constants for extension files.
    ExtensionArray<CExtensionFunction> functions;
};

class CExtensionPackage {
public:
    CExtensionPackage() = default;
    virtual ~CExtensionPackage();
    CExtensionPackage(const CExtensionPackage&) = delete;
    CExtensionPackage& operator=(const CExtensionPackage&) = delete;

    char* folderName = nullptr;
    char* name = nullptr;
    char* className = nullptr;
    ExtensionArray<CExtensionFile> files;  // a slot may be empty (offset 0)
};
