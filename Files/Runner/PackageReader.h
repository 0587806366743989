// The one checked reader for the bytes of a game package or debug file.
// Every read is bounds-checked in 64-bit arithmetic against the file; the
// first failure is kept as a message in the loader's own words, and every
// later read fails too, so a reader can chain reads and test once.
#pragma once

#include <cstdint>

class PackageReader {
public:
    // what names the file in messages ("game package", "debug file").
    PackageReader(const uint8_t* data, uint64_t size, const char* what = "game package");

    const uint8_t* Data() const { return m_data; }
    uint64_t Size() const { return m_size; }
    bool Ok() const { return m_error[0] == 0; }
    const char* Error() const { return m_error; }

    // True when [offset, offset + length) lies inside the file.
    bool Contains(uint64_t offset, uint64_t length) const {
        return offset <= m_size && length <= m_size - offset;
    }

    // Each returns false (recording "what" and the offset) when the bytes
    // are not all inside the file.
    bool Need(uint64_t offset, uint64_t length, const char* what);
    // As Need, and the bytes start on a multiple of alignment in memory:
    // records that are used in place (page entries) are read as structs.
    bool NeedAligned(uint64_t offset, uint64_t length, uint64_t alignment, const char* what);
    bool U8(uint64_t offset, uint8_t& out, const char* what);
    bool U16(uint64_t offset, uint16_t& out, const char* what);
    bool U32(uint64_t offset, uint32_t& out, const char* what);
    bool I32(uint64_t offset, int32_t& out, const char* what);
    bool U64(uint64_t offset, uint64_t& out, const char* what);
    // A NUL-terminated text that starts at offset and ends inside the file.
    bool CString(uint64_t offset, const char*& out, const char* what);
    // As CString, but an offset of 0 (the package's "none") gives null.
    bool OptionalCString(uint64_t offset, const char*& out, const char* what);
    // {count, count x uint32 offset} at the start of a chunk body: the count
    // must fit in the body. entries receives the offset of the first entry.
    bool OffsetTable(uint64_t body, uint64_t length, uint32_t& count, uint64_t& entries, const char* what);

    // Records a failure (the first one wins) and returns false.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // As Fail, for a well-formed package the runner cannot accept: the text
    // stands as given, without the "damaged" lead.
    bool Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    const uint8_t* m_data;
    uint64_t m_size;
    const char* m_what;
    char m_error[1536];  // room for a reason and a file's path in `what`
};

// Little-endian stores into the loaded package (the fix-ups patch in place);
// callers have checked the range through the reader.
inline uint32_t Package_Load32(const uint8_t* data, uint64_t offset) {
    const uint8_t* p = data + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Package_Store32(uint8_t* data, uint64_t offset, uint32_t value) {
    uint8_t* p = data + offset;
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}
inline void Package_Store16(uint8_t* data, uint64_t offset, uint16_t value) {
    data[offset] = uint8_t(value);
    data[offset + 1] = uint8_t(value >> 8);
}
