/*
 * Digests a file by reading it in 64 KiB chunks and handing each chunk to a running hash context,
 * so memory use does not grow with the file. The MD5 and SHA-1 functions share one read loop and
 * differ in the callback they pass; each writes out only after the whole file was read without
 * error.
 */
#include "Files/Support/FileDigest.h"

#include <cstdio>

#include "Files/Support/MD5.h"
#include "Files/Support/SHA1.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr size_t kChunk = 1 << 16;

// Feeds every byte of the file to consume; false on an open or read error.
template <typename Consume>
bool FileDigest_ReadAll(const char* path, Consume consume) {
    if (path == nullptr) return false;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    uint8_t* chunk = static_cast<uint8_t*>(MEM_ALLOC(kChunk));
    size_t n;
    while ((n = std::fread(chunk, 1, kChunk, f)) > 0) consume(chunk, n);
    // fread gives 0 both at the end of the file and on an error, so ferror tells them apart; an
    // empty file counts as success.
    bool ok = !std::ferror(f);
    MEM_FREE(chunk);
    std::fclose(f);
    return ok;
}

}  // namespace

bool FileDigest_MD5(const char* path, uint8_t out[16]) {
    MD5Context context;
    MD5_Init(&context);
    if (!FileDigest_ReadAll(path, [&](const uint8_t* bytes, size_t n) { MD5_Update(&context, bytes, n); }))
        return false;
    MD5_Final(&context);
    for (int i = 0; i < 16; ++i) out[i] = context.digest[i];
    return true;
}

bool FileDigest_SHA1(const char* path, uint32_t out[5]) {
    SHA1Context context;
    SHA1_Reset(&context);
    if (!FileDigest_ReadAll(path, [&](const uint8_t* bytes, size_t n) { SHA1_Input(&context, bytes, n); }))
        return false;
    if (!SHA1_Result(&context)) return false;
    for (int i = 0; i < 5; ++i) out[i] = context.digest[i];
    return true;
}
