// Extracting zip archives (libzip) into a directory of the save area.
#pragma once

#include <cstdint>

// Every entry may hold at most this many bytes once extracted, and a whole
// archive four times as much: a small hostile archive cannot fill the disk.
constexpr int64_t ZIP_MAX_ENTRY_SIZE = 256LL * 1024 * 1024;
constexpr int64_t ZIP_MAX_TOTAL_SIZE = 4 * ZIP_MAX_ENTRY_SIZE;

// Extracts every entry of the archive at archivePath into destination (both
// resolved). Entries with absolute names or ".." steps, entries that would
// land outside the destination, entries over the size caps and damaged
// entries that do not read whole are refused and logged; empty entries are
// skipped. Returns the archive's number of entries, whatever became of
// each; 0 when the archive does not open.
int32_t Command_UnzipFile(const char* archivePath, const char* destination);
// The same with other caps.
int32_t Command_UnzipFileCapped(const char* archivePath, const char* destination, int64_t entryCap, int64_t totalCap);
