// CStream: a growable in-memory byte stream: little-endian integers, raw
// bytes and length-prefixed zlib blocks. Reads never fail: at or
// past the end they answer zero, false or null. Positions never leave the
// data: seeks and reads keep 0 <= position <= size.
#pragma once

#include <cstddef>
#include <cstdint>

class CStream {
public:
    explicit CStream(int64_t n = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    uint8_t* GetData() const { return m_data; }
    int64_t GetSize() const { return m_size; }
    int64_t GetPosition() const { return m_position; }
    bool IsForeign() const { return m_foreign; }
    // Clamped to 0..size.
    void SetPosition(int64_t p);
    // origin 0 start, 1 current, 2 end; any other origin leaves the position.
    // The result is clamped to 0..size and returned.
    int64_t Seek(int64_t offset, int origin);
    // Frees owned data; size 0 (the position is clamped with it).
    void Free();
    // Free, then delete a stream made with MEM_NEW.
    static void Delete(CStream* stream);

    // ---- reading ----
    int64_t ReadBuffer(void* destination, int64_t n);
    int64_t Read(void* destination, int64_t n) { return ReadBuffer(destination, n); }
    // Fewer bytes left than the value needs: the bytes that remain are read
    // as the low bytes of the value and the position moves to the end.
    int32_t ReadInteger();

    // ---- writing ----
    int64_t WriteBuffer(const void* source, int64_t n);
    int64_t WriteBytes(const void* source, int64_t n) { return WriteBuffer(source, n); }
    void WriteInteger(int32_t v);
    // See the .cpp for the wrap and n = 0 forms.
    int64_t CopyFrom(CStream* source, int64_t n, bool wrap);

private:
    bool Grow(int64_t needed);  // room for `needed` more bytes at the position
    int64_t Remaining() const { return m_size - m_position; }

    bool m_foreign = false;
    int64_t m_size = 0;
    int64_t m_position = 0;
    uint8_t* m_data = nullptr;
};

// Upper bound on what one compressed block may inflate to.
constexpr int64_t kStreamMaxInflatedSize = int64_t(1) << 30;

// Reads a compressed block at the stream's position: a new stream (caller
// deletes) with the inflated bytes at position 0, or null on failure.
CStream* ZDecompressStream(CStream* source, int64_t maxInflated = kStreamMaxInflatedSize);
