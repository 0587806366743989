// Zip extraction: every entry is checked before a byte is written.
#include "Files/IO/ZipExtract.h"

#include <zip.h>

#include <string>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "Linux/FileSystem.h"
#include "Platform/MemoryManager.h"

namespace {

enum class EntryRead { Whole, Unreadable, TooLarge };

// Reads an entry whole into *bytes (null unless whole). The size in the
// directory is not trusted: one byte more than the cap is asked for, so
// that an entry that lies about its size is caught.
EntryRead ReadEntry(zip_t* archive, zip_uint64_t index, int64_t cap, uint8_t** out, int32_t* size) {
    *out = nullptr;
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (entry == nullptr) return EntryRead::Unreadable;
    // Never more than the cap and one byte is held.
    size_t limit = static_cast<size_t>(cap) + 1;
    size_t capacity = limit < 64 * 1024 ? limit : 64 * 1024;
    uint8_t* bytes = static_cast<uint8_t*>(MEM_ALLOC(capacity));
    int64_t total = 0;
    while (true) {
        if (static_cast<size_t>(total) == capacity) {
            if (capacity == limit) {
                total = cap + 1;
                break;
            }
            capacity = capacity * 2 < limit ? capacity * 2 : limit;
            bytes = static_cast<uint8_t*>(MEM_REALLOC(bytes, capacity));
        }
        zip_int64_t got = zip_fread(entry, bytes + total, capacity - static_cast<size_t>(total));
        if (got < 0) total = -1;
        if (got <= 0) break;
        total += got;
        if (total > cap) break;
    }
    zip_fclose(entry);
    if (total < 0 || total > cap) {
        MEM_FREE(bytes);
        return total < 0 ? EntryRead::Unreadable : EntryRead::TooLarge;
    }
    *out = bytes;
    *size = static_cast<int32_t>(total);
    return EntryRead::Whole;
}

}  // namespace

int32_t Command_UnzipFile(const char* archivePath, const char* destination) {
    return Command_UnzipFileCapped(archivePath, destination, ZIP_MAX_ENTRY_SIZE, ZIP_MAX_TOTAL_SIZE);
}

int32_t Command_UnzipFileCapped(const char* archivePath, const char* destination, int64_t entryCap, int64_t totalCap) {
    int error = 0;
    zip_t* archive = archivePath != nullptr && *archivePath != '\0' ? zip_open(archivePath, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr || destination == nullptr || *destination == '\0') {
        if (archive != nullptr) zip_close(archive);
        g_OutputConsole.Output("Unable to open %s for decompression", archivePath != nullptr ? archivePath : "");
        return 0;
    }
    int64_t budget = totalCap;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    // The result is the archive's entry count: entries refused or skipped
    // below are entries all the same.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        std::string target = Path_JoinInside(destination, name);
        if (target.empty()) {
            g_OutputConsole.Output("UNZIP: refusing entry '%s' outside the destination\n", name != nullptr ? name : "");
            continue;
        }
        // Empty entries (directories among them) write nothing; the files
        // below a directory make it when they are written.
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
            stat.size == 0)
            continue;
        int32_t size = 0;
        int64_t cap = budget < entryCap ? budget : entryCap;
        uint8_t* bytes = nullptr;
        const EntryRead read = ReadEntry(archive, static_cast<zip_uint64_t>(i), cap, &bytes, &size);
        // Half an entry is never written: a damaged one is refused whole.
        if (read == EntryRead::Unreadable) {
            g_OutputConsole.Output("read underflow detected\n");
            continue;
        }
        if (read == EntryRead::TooLarge) {
            g_OutputConsole.Output("UNZIP: refusing entry '%s': too large\n", name);
            continue;
        }
        budget -= size;
        if (!LoadSave_WriteResolvedFile(target.c_str(), bytes, size))
            g_OutputConsole.Output("UNZIP: Failed to write compressed file entry :o");
        MEM_FREE(bytes);
    }
    zip_close(archive);
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}
