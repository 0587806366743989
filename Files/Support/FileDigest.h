// Digests of whole files, read in chunks to the end of the file: the size is
// never narrowed, so files beyond 4 GiB are digested whole.
#pragma once

#include <cstdint>

// False when the file cannot be opened or read.
bool FileDigest_MD5(const char* path, uint8_t out[16]);
bool FileDigest_SHA1(const char* path, uint32_t out[5]);
