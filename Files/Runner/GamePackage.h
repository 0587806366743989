// The game package as loaded: one memory-manager block holding the whole
// file, and the index of its chunks that the framing check builds. The same
// framing ("FORM", length, chunks) is used by the debug-information file.
#pragma once

#include <cstdint>

#include "Files/Runner/PackageReader.h"

struct PackageChunk {
    uint32_t tag;
    uint32_t length;  // body bytes
    uint64_t body;    // file offset of the body
};

struct GamePackage {
    uint8_t* data = nullptr;  // memory-manager block, registered as a foreign range
    uint64_t size = 0;
    PackageChunk* chunks = nullptr;  // memory-manager block
    int32_t chunkCount = 0;
};

// Checks "FORM" (either byte order), that the FORM length matches the file,
// and that every chunk header and body lies inside it; then indexes the
// chunks in file order. False with the reason in the reader.
bool GamePackage_Frame(GamePackage& package, PackageReader& reader);
// The chunk with that tag, or null.
const PackageChunk* GamePackage_FindChunk(const GamePackage& package, uint32_t tag);
// A block for a file of size bytes, with a NUL after its end: the fix-ups
// patch the package in place, and a patch that lands on a text's terminator
// (in a hostile file whose code overlaps its texts) must still leave every
// text ending inside the block.
uint8_t* GamePackage_AllocBlock(uint64_t size);
// Reads a whole file into one block (GamePackage_AllocBlock) with a single read.
// False (with a message) when it cannot be opened or read.
bool GamePackage_ReadFile(const char* path, uint8_t** data, uint64_t* size, char* error, int errorSize);
// Releases the chunk index and the data; the record is empty afterwards.
void GamePackage_Free(GamePackage& package);
