/*
 * Reads and builds binary debug messages whose integers are little-endian on any host, as they are
 * moved byte by byte. The reader checks each length before touching the data. The first failure
 * sticks: later reads yield zero or empty and the first reason is kept, so a caller can read
 * several fields and test once. The writer appends to one growing buffer.
 */
#include "Files/Debug/DebugWire.h"

#include <cstring>

bool DebugReader::Take(size_t n, const char* why) {
    if (m_failed) return false;
    // Subtracting keeps a huge n from wrapping, as m_pos + n could; this relies on m_pos never
    // passing m_size.
    if (n > m_size - m_pos) {
        m_failed = true;
        m_why = why;
        return false;
    }
    return true;
}

uint32_t DebugReader::U32() {
    if (!Take(4, "truncated")) return 0;
    const uint8_t* p = m_data + m_pos;
    m_pos += 4;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t DebugReader::U64() {
    // Two statements fix the order: the low half comes first on the wire.
    const uint64_t low = U32();
    const uint64_t high = U32();
    return low | (high << 32);
}

double DebugReader::F64() {
    const uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::string DebugReader::Name() {
    const uint32_t n = U32();
    if (!Take(n, "name longer than the request")) return {};
    std::string text(reinterpret_cast<const char*>(m_data + m_pos), n);
    m_pos += n;
    // The sender counts its NUL; the text ends at the first one.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

void DebugReader::Bytes(uint32_t n, std::vector<uint8_t>* out) {
    out->clear();
    if (!Take(n, "block longer than the request")) return;
    out->assign(m_data + m_pos, m_data + m_pos + n);
    m_pos += n;
}

uint32_t DebugReader::Count(size_t entryBytes) {
    const uint32_t n = U32();
    if (m_failed) return 0;
    // Bounds the count before a caller loops or allocates by it. The 64-bit product cannot wrap:
    // 0x40000000 entries of 4 bytes stay 2^32, not 0.
    if (entryBytes > 0 && uint64_t(n) * entryBytes > Remaining()) {
        m_failed = true;
        m_why = "count larger than the request";
        return 0;
    }
    return n;
}

void DebugWriter::U32(uint32_t v) {
    for (int b = 0; b < 4; ++b) m_bytes.push_back(uint8_t(v >> (8 * b)));
}

void DebugWriter::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void DebugWriter::F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U64(bits);
}

void DebugWriter::U64(uint64_t v) {
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
}

void DebugWriter::String(const char* text) {
    if (!text) text = "<null>";
    const size_t n = std::strlen(text);
    U32(uint32_t(n + 1));
    Raw(reinterpret_cast<const uint8_t*>(text), n + 1);
}

void DebugWriter::BytesPadded(const uint8_t* data, size_t n) {
    U32(uint32_t(n));
    Raw(data, n);
    // The length written excludes the padding: n = 5 adds 3 zeros, n = 8 none.
    for (size_t pad = (4 - n % 4) % 4; pad > 0; --pad) m_bytes.push_back(0);
}

void DebugWriter::Raw(const uint8_t* data, size_t n) {
    if (n > 0) m_bytes.insert(m_bytes.end(), data, data + n);
}

size_t DebugWriter::Placeholder() {
    const size_t at = m_bytes.size();
    U32(0);
    return at;
}

void DebugWriter::Patch(size_t at, uint32_t v) {
    // An offset without four bytes already written is ignored.
    if (at + 4 > m_bytes.size()) return;
    for (int b = 0; b < 4; ++b) m_bytes[at + size_t(b)] = uint8_t(v >> (8 * b));
}
