// CRC-32 (reflected, polynomial 0xEDB88320) as the runner hashes names and
// checks data: start value 0xFFFFFFFF and no final inversion, so a result is
// the bitwise NOT of the usual CRC-32 (zlib's crc32) of the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The 256-entry table. It is a constant, ready before any static
// initialiser runs, so no name can be hashed before it exists.
extern const uint32_t CRC32Table[256];

// Kept for the start-up sequence: the table is already built;
// returns it.
const uint32_t* CRC32_BuildTable();

// null gives 0xFFFFFFFF; otherwise the bytes up to the terminating NUL.
uint32_t CRC32_OfString(const char* text);
uint32_t CRC32_OfData(const void* data, size_t length);
