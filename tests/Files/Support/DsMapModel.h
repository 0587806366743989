// A map's iteration order worked out apart from the map: a key's hash is
// the CRC-32 that zlib computes, without its final inversion, of a string
// key's text or of a real key's 8 bytes; its bucket is that hash AND
// (count - 1); entries go bucket by bucket, in insertion order within one.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"

namespace dsmodel {

inline uint32_t KeyHash(const RValue* key) {
    if (key->Kind() == VALUE_STRING) {
        const char* text = RValue_GetString(key);
        const size_t length = text != nullptr ? std::strlen(text) : 0;
        return ~uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text != nullptr ? text : ""), uInt(length)));
    }
    uint8_t bytes[8];
    std::memcpy(bytes, &key->val.real, 8);
    return ~uint32_t(crc32(0, bytes, 8));
}

// The bucket of a key in a map of that many buckets (at least 1).
inline uint32_t Bucket(const RValue* key, uint32_t buckets) { return KeyHash(key) & (buckets - 1); }

// Entries named by their keys' descriptions, with each key's bucket, in
// insertion order: the same entries in iteration order.
struct Entry {
    std::string key;
    uint32_t bucket;
};
inline std::vector<std::string> IterationOrder(const std::vector<Entry>& inserted) {
    std::vector<Entry> order = inserted;
    std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) { return a.bucket < b.bucket; });
    std::vector<std::string> keys;
    for (const Entry& e : order) keys.push_back(e.key);
    return keys;
}

}  // namespace dsmodel
