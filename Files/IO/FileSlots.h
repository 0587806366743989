// The id tables of the binary and text file builtins.
#pragma once

#include <cstdint>

struct LoadSaveFile;

// Ids 1 to 31 are handed out; slot 0 is never used by id.
constexpr int32_t FILE_SLOT_COUNT = 32;

constexpr int32_t BINARY_FILE_READ = 0;
constexpr int32_t BINARY_FILE_WRITE = 1;
constexpr int32_t BINARY_FILE_READ_WRITE = 2;

struct BinaryFileSlot {
    char* name;      // owned: the resolved path
    char* savePath;  // owned: where the file is written (file_bin_rewrite of any mode)
    int32_t mode;
    LoadSaveFile* file;
    bool inUse;
};

constexpr int32_t TEXT_FILE_CLOSED = 0;
constexpr int32_t TEXT_FILE_READ = 1;
constexpr int32_t TEXT_FILE_WRITE = 2;

struct TextFileSlot {
    char* name;  // owned: the resolved path
    LoadSaveFile* file;
    int32_t mode;
};

extern BinaryFileSlot g_BinaryFiles[FILE_SLOT_COUNT];
extern TextFileSlot g_TextFiles[FILE_SLOT_COUNT];

// Closes every binary and text file, writing back the writable ones.
void FileSlots_CloseAll();
