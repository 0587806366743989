// The debugger's wire format: the one checked reader for request bytes and
// the writer that builds replies. Every number is little-endian. A read
// past what arrived never happens: it fails the reader, which then answers
// zeros until the handler gives up on the request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A request: magic, the word 44, the request's whole length, the command.
// A reply: magic, its whole length, the command.
constexpr uint32_t kDebugMagic = 0xBE11C0DE;
constexpr uint32_t kDebugRequestWord = 44;
constexpr uint32_t kDebugRequestHeaderSize = 16;

class DebugReader {
public:
    DebugReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint32_t U32();
    int32_t S32() { return int32_t(U32()); }
    uint64_t U64();
    double F64();
    // A name: a u32 length, then that many bytes (the sender's NUL kept
    // out of the text).
    std::string Name();
    // n bytes into out.
    void Bytes(uint32_t n, std::vector<uint8_t>* out);
    // A count of entries of at least entryBytes each: one that the bytes
    // left cannot hold fails the reader (and answers 0).
    uint32_t Count(size_t entryBytes);

    bool Failed() const { return m_failed; }
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_size - m_pos; }
    const char* Why() const { return m_why; }

private:
    bool Take(size_t n, const char* why);
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_failed = false;
    const char* m_why = "";
};

class DebugWriter {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U32(uint32_t v);
    void S32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v);
    void F64(double v);
    void U64(uint64_t v);
    // u32 length + 1, the bytes, a NUL; null is "<null>".
    void String(const char* text);
    void String(const std::string& text) { String(text.c_str()); }
    // u32 length, the bytes, zeros to the next multiple of 4.
    void BytesPadded(const uint8_t* data, size_t n);
    void Raw(const uint8_t* data, size_t n);
    // A u32 0 to be patched once its value is known; its position.
    size_t Placeholder();
    void Patch(size_t at, uint32_t v);

    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    void Clear() { m_bytes.clear(); }

private:
    std::vector<uint8_t> m_bytes;
};
