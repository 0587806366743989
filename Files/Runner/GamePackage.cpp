/*
 * Reads a file into one block and indexes its chunks. The caller reads the file, puts the block in
 * a GamePackage with a reader over the same bytes, frames it, looks chunks up by tag and frees it
 * at the end. Chunks are kept as file offsets, which are also offsets into the block. A failed
 * framing leaves the data with the caller, who still has to free it.
 */
#include "Files/Runner/GamePackage.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Files/Runner/ChunkTag.h"
#include "Platform/MemoryManager.h"

// Overwrites the index pointer without releasing it, so the package must not hold an index yet.
bool GamePackage_Frame(GamePackage& package, PackageReader& reader) {
    package.chunks = nullptr;
    package.chunkCount = 0;
    uint32_t tag = 0, formLength = 0;
    if (!reader.U32(0, tag, "the FORM tag") || !reader.U32(4, formLength, "the FORM length")) return false;
    if (tag != kTagFORM && tag != kTagFORMSwapped)
        return reader.Fail("it does not begin with \"FORM\" (found \"%s\")", ChunkTag_Text(tag).text);
    // A length that disagrees with the file means a cut or padded file; the
    // chunks cannot be trusted to end where the file does.
    if (uint64_t(formLength) + 8 != reader.Size())
        return reader.Fail("the FORM length %" PRIu32 " does not match the file size %" PRIu64
                           " (expected %" PRIu64 ")",
                           formLength, reader.Size(), reader.Size() >= 8 ? reader.Size() - 8 : 0);

    // Count first, then index: the chunk count is bounded by the file.
    int64_t count = 0;
    // Each step moves at least the 8 header bytes, so empty chunks cannot stall the walk. In a
    // 28-byte file, a chunk at 8 with length 4 leads to 20, and an empty one there leads to 28,
    // the end.
    for (uint64_t at = 8; at < reader.Size();) {
        uint32_t length = 0;
        if (!reader.Need(at, 8, "a chunk header")) return false;
        // The result needs no test, as the whole header was checked just above.
        reader.U32(at + 4, length, "a chunk length");
        if (!reader.Contains(at + 8, length))
            return reader.Fail("chunk \"%s\" at offset %" PRIu64 " claims %" PRIu32
                               " bytes but the file ends %" PRIu64 " bytes after its header",
                               ChunkTag_Text(Package_Load32(reader.Data(), at)).text, at, length,
                               reader.Size() - at - 8);
        at += 8 + uint64_t(length);
        ++count;
    }
    // A file with no chunks is still well framed; its index stays null with a count of 0.
    if (count > 0) {
        package.chunks = static_cast<PackageChunk*>(MEM_ALLOC(size_t(count) * sizeof(PackageChunk)));
        // Repeats the first walk over headers already checked, so plain loads are enough and the
        // index fills exactly count places.
        for (uint64_t at = 8; at < reader.Size();) {
            PackageChunk& c = package.chunks[package.chunkCount++];
            c.tag = Package_Load32(reader.Data(), at);
            c.length = Package_Load32(reader.Data(), at + 4);
            c.body = at + 8;
            at += 8 + uint64_t(c.length);
        }
    }
    return true;
}

// An empty chunk counts as absent, and of several with the same tag the first that is not empty is
// found.
const PackageChunk* GamePackage_FindChunk(const GamePackage& package, uint32_t tag) {
    for (int32_t i = 0; i < package.chunkCount; ++i)
        if (package.chunks[i].tag == tag && package.chunks[i].length > 0) return &package.chunks[i];
    return nullptr;
}

uint8_t* GamePackage_AllocBlock(uint64_t size) {
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(size) + 1));
    block[size] = 0;
    return block;
}

// On success the caller owns the block; on failure data is null, size is 0 and only the error text
// is set.
bool GamePackage_ReadFile(const char* path, uint8_t** data, uint64_t* size, char* error, int errorSize) {
    *data = nullptr;
    *size = 0;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::snprintf(error, size_t(errorSize), "Unable to find game!!: %s", path);
        return false;
    }
    struct stat st{};
    // A directory can also be opened for reading, so the file type is tested before its size is
    // used.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        std::snprintf(error, size_t(errorSize), "Unable to find game!!: %s", path);
        return false;
    }
    uint64_t total = uint64_t(st.st_size);
    // The allocator takes a size_t but stores an int32 size in its header.
    if (total == 0 || total > uint64_t(INT32_MAX) - 64) {
        ::close(fd);
        std::snprintf(error, size_t(errorSize), "The game package \"%s\" is %s", path, total ? "too large" : "empty");
        return false;
    }
    uint8_t* block = GamePackage_AllocBlock(total);
    uint64_t got = 0;
    // One read may deliver less than was asked for, so the loop continues at got until the block
    // is full.
    while (got < total) {
        ssize_t n = ::read(fd, block + got, size_t(total - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += uint64_t(n);
    }
    ::close(fd);
    // Reached after a read error as well as when the file ended before the size fstat gave.
    if (got != total) {
        MEM_FREE(block);
        std::snprintf(error, size_t(errorSize), "FAILED to load File %s", path);
        return false;
    }
    *data = block;
    *size = total;
    return true;
}

void GamePackage_Free(GamePackage& package) {
    if (package.data) {
        // Done before the release, while the address still belongs to this block.
        MemoryManager::UnregisterForeignRange(package.data);
        MEM_FREE(package.data);
    }
    MEM_FREE(package.chunks);
    package = GamePackage{};
}
