/*
 * Decodes little-endian integers, texts and offset tables from a byte block that it points to but
 * does not own. Reads go through Need, which tests the range and also refuses once m_error holds a
 * message, so that buffer links all calls. Texts come back as pointers into the block, which must
 * outlive them.
 */
#include "Files/Runner/PackageReader.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// A null block gets size 0, so a read of one byte or more fails before touching it.
PackageReader::PackageReader(const uint8_t* data, uint64_t size, const char* what)
    : m_data(data), m_size(data ? size : 0), m_what(what) {
    m_error[0] = 0;
}

bool PackageReader::Fail(const char* format, ...) {
    if (m_error[0] != 0) return false;
    int used = std::snprintf(m_error, sizeof m_error, "The %s is damaged: ", m_what);
    // snprintf returns the length it wanted; if the lead alone fills the buffer, m_error + used
    // would point past its end.
    if (used < 0 || size_t(used) >= sizeof m_error) return false;
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_error + used, sizeof m_error - size_t(used), format, args);
    va_end(args);
    return false;
}

bool PackageReader::Refuse(const char* format, ...) {
    if (m_error[0] != 0) return false;
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_error, sizeof m_error, format, args);
    va_end(args);
    // Ok() judges by the first character, so an empty message would pass for success.
    if (m_error[0] == 0) std::snprintf(m_error, sizeof m_error, "The %s was refused", m_what);
    return false;
}

bool PackageReader::Need(uint64_t offset, uint64_t length, const char* what) {
    if (!Ok()) return false;
    if (Contains(offset, length)) return true;
    return Fail("%s at offset %" PRIu64 " runs past the end of the file (%" PRIu64 " bytes)", what, offset, m_size);
}

bool PackageReader::NeedAligned(uint64_t offset, uint64_t length, uint64_t alignment, const char* what) {
    if (!Need(offset, length, what)) return false;
    // The address counts, not the offset: in a block at address 4, offset 4 is aligned to 8 but
    // offset 8 is not.
    if ((reinterpret_cast<uintptr_t>(m_data) + offset) % alignment == 0) return true;
    return Fail("%s at offset %" PRIu64 " is not aligned to %" PRIu64 " bytes", what, offset, alignment);
}

bool PackageReader::U8(uint64_t offset, uint8_t& out, const char* what) {
    if (!Need(offset, 1, what)) return false;
    out = m_data[offset];
    return true;
}

bool PackageReader::U16(uint64_t offset, uint16_t& out, const char* what) {
    if (!Need(offset, 2, what)) return false;
    out = uint16_t(m_data[offset] | m_data[offset + 1] << 8);
    return true;
}

bool PackageReader::U32(uint64_t offset, uint32_t& out, const char* what) {
    if (!Need(offset, 4, what)) return false;
    out = Package_Load32(m_data, offset);
    return true;
}

bool PackageReader::I32(uint64_t offset, int32_t& out, const char* what) {
    uint32_t u;
    if (!U32(offset, u, what)) return false;
    out = int32_t(u);
    return true;
}

bool PackageReader::U64(uint64_t offset, uint64_t& out, const char* what) {
    uint32_t lo, hi;
    // With 6 bytes left the low half reads, the high half fails naming offset + 4, and out stays
    // unchanged.
    if (!U32(offset, lo, what) || !U32(offset + 4, hi, what)) return false;
    out = uint64_t(hi) << 32 | lo;
    return true;
}

bool PackageReader::CString(uint64_t offset, const char*& out, const char* what) {
    // One byte inside the file guarantees offset < m_size, so the search length below cannot wrap.
    if (!Need(offset, 1, what)) return false;
    const void* end = std::memchr(m_data + offset, 0, size_t(m_size - offset));
    if (end == nullptr) return Fail("%s at offset %" PRIu64 " has no terminating NUL inside the file", what, offset);
    out = reinterpret_cast<const char*>(m_data + offset);
    return true;
}

bool PackageReader::OptionalCString(uint64_t offset, const char*& out, const char* what) {
    out = nullptr;
    // Ok() rather than true, so an absent text does not hide an earlier failure.
    if (offset == 0) return Ok();
    return CString(offset, out, what);
}

bool PackageReader::OffsetTable(uint64_t body, uint64_t length, uint32_t& count, uint64_t& entries,
                                const char* what) {
    count = 0;
    entries = body + 4;
    if (!Need(body, length, what)) return false;
    if (length < 4) return Fail("%s at offset %" PRIu64 " is too short for its count", what, body);
    uint32_t n = Package_Load32(m_data, body);
    // Dividing the room avoids overflow: length 12 has room for 2 entries, so a count of 3 fails.
    // Spare bytes are accepted.
    if (uint64_t(n) > (length - 4) / 4)
        return Fail("%s at offset %" PRIu64 " claims %" PRIu32 " entries but has room for %" PRIu64, what, body, n,
                    (length - 4) / 4);
    count = n;
    return true;
}
