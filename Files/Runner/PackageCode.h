// The package's code entries (CODE) and string table (STRG), checked once
// when the first pass meets them. Everything here points into the loaded
// package; only the two index arrays are owned.
#pragma once

#include <cstdint>

#include "Files/Runner/PackageReader.h"

struct PackageCodeEntry {
    const char* name;    // null for an empty slot
    uint64_t entry;      // file offset of the entry, 0 for an empty slot
    uint64_t bytecode;   // file offset of the first bytecode byte (the block start when shared)
    int32_t length;      // bytes of bytecode (of the whole block when shared)
    int32_t locals;      // shared-bytecode layout only
    int32_t arguments;   // shared-bytecode layout only
    int32_t blockOffset; // where this entry starts inside its block
};

struct PackageString {
    const char* text;  // inside the package, NUL-terminated
    int32_t length;
};

struct PackageCodeTables {
    bool hasCode = false;  // the package has a CODE chunk
    int32_t codeCount = 0;
    PackageCodeEntry* code = nullptr;
    int32_t stringCount = 0;
    PackageString* strings = nullptr;
    // Merged bytecode ranges, ascending, that reference chains must stay in.
    int32_t rangeCount = 0;
    struct Range { uint64_t start, end; }* ranges = nullptr;
};
extern PackageCodeTables g_PackageCode;

// CODE: checks every entry (name, bytecode inside the file, whole words)
// for the layout of the format version; fills g_PackageCode.code and the
// bytecode ranges, and hands the entries to the code records.
bool Code_ReadTable(PackageReader& reader, uint64_t body, uint32_t length, int32_t version);
// STRG: every record's length word, text and terminating NUL inside the file.
bool Code_ReadStrings(PackageReader& reader, uint64_t body, uint32_t length);
// True when the bytes [offset, offset + bytes) lie inside one bytecode range
// and offset is a whole number of words from its start.
bool Code_InBytecode(uint64_t offset, uint64_t bytes);
void Code_FreeTables();

int32_t Package_StringCount();
// The text of string-table entry index, null outside the table.
const char* Package_String(int32_t index);
