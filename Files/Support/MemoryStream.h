// CStream: a growable in-memory byte stream: little-endian integers and
// reals, raw bytes, length-prefixed zlib blocks, whole files and
// hexadecimal text. Reads never fail: at or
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
    // The same rule for the 8 bytes of an IEEE double.
    double ReadReal();

    // ---- writing ----
    int64_t WriteBuffer(const void* source, int64_t n);
    int64_t WriteBytes(const void* source, int64_t n) { return WriteBuffer(source, n); }
    void WriteInteger(int32_t v);
    void WriteReal(double v);
    // See the .cpp for the wrap and n = 0 forms.
    int64_t CopyFrom(CStream* source, int64_t n, bool wrap);

    // ---- files and text ----
    // Replaces the content with the whole file, from the save area when it
    // is there, else from beside the game; position 0. A missing file
    // leaves the stream empty and answers false.
    bool LoadFromFile(const char* name);
    // The bytes written so far (up to the position) as uppercase
    // hexadecimal, high nibble first: a new manager text the caller frees,
    // or null when nothing was written. Answers the byte count.
    int64_t ToHexString(char** out) const;
    // Replaces the content with the bytes of a hexadecimal text (either
    // case), position 0. Decoding stops at the first pair that is not two
    // digits, so a trailing odd character or line end is ignored and a
    // damaged text is cut where the damage starts. An empty text leaves the
    // stream as it was.
    void FromHexString(const char* text);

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
