// The fuzz target's input: code records one after another, each a 32-bit
// little-endian byte length and then its bytes. The first record is the
// code that runs ("main"), the others are scripts 0, 1, 2 ... Whatever does
// not form a whole record is ignored.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

struct VMFuzzRecord {
    const uint8_t* bytes;
    uint32_t length;
};

constexpr size_t kVMFuzzMaxRecords = 8;

inline std::vector<VMFuzzRecord> VMFuzz_Split(const uint8_t* data, size_t size) {
    std::vector<VMFuzzRecord> records;
    size_t at = 0;
    while (records.size() < kVMFuzzMaxRecords && size - at >= 4) {
        uint32_t length;
        memcpy(&length, data + at, 4);
        at += 4;
        if (length > size - at) break;
        records.push_back({data + at, length});
        at += length;
    }
    return records;
}

inline void VMFuzz_Append(std::vector<uint8_t>* out, const std::vector<uint8_t>& bytes) {
    uint32_t length = static_cast<uint32_t>(bytes.size());
    uint8_t header[4];
    memcpy(header, &length, 4);
    out->insert(out->end(), header, header + 4);
    out->insert(out->end(), bytes.begin(), bytes.end());
}
