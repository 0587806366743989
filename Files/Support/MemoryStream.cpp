/*
 * Keeps a byte stream in one memory block that is either owned or borrowed from another stream,
 * and inflates length-prefixed zlib blocks through such streams. Reads and writes share one
 * position; writes go through Grow, which enlarges the block or replaces a borrowed one with a
 * private copy. Size is the extent of the block, so after growth it can exceed the bytes written,
 * and the position marks where writing stopped. ZDecompressStream wraps the compressed bytes in a
 * borrowing stream and collects the output in a second one.
 */
#include "Files/Support/MemoryStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

// A stream's bytes live in one manager block, whose size is an int32.
constexpr int64_t kMaxStreamSize = int64_t(INT32_MAX) - 64;
constexpr int kZChunk = 16384;

// The product is formed in size_t, as two uInt factors could overflow 32 bits.
voidpf Stream_ZAlloc(voidpf, uInt items, uInt size) { return MEM_ALLOC(size_t(items) * size); }
void Stream_ZFree(voidpf, voidpf address) { MEM_FREE(address); }

}  // namespace

// A size of zero or less, or one above the limit, gives an empty stream without a block. Otherwise
// the content starts as zeros with the position at 0.
CStream::CStream(int64_t n) {
    if (n > 0 && n <= kMaxStreamSize) {
        m_data = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(size_t(n)));
        m_size = n;
    }
}

CStream::~CStream() { Free(); }

void CStream::SetPosition(int64_t p) { m_position = std::clamp<int64_t>(p, 0, m_size); }

// With size 10 and position 4, Seek(-6, 1) asks for -2 and lands on 0.
int64_t CStream::Seek(int64_t offset, int origin) {
    switch (origin) {
        case 0: SetPosition(offset); break;
        case 1: SetPosition(m_position + offset); break;
        case 2: SetPosition(m_size + offset); break;
        default: break;
    }
    return m_position;
}

void CStream::Free() {
    // A borrowed block belongs to the stream it came from, so it is only forgotten here.
    if (!m_foreign) MEM_FREE(m_data);
    m_data = nullptr;
    m_foreign = false;
    m_size = 0;
    m_position = 0;
}

void CStream::Delete(CStream* stream) { MEM_DELETE(stream); }

bool CStream::Grow(int64_t needed) {
    if (needed <= Remaining()) return true;
    int64_t want = m_position + needed;
    if (want > kMaxStreamSize) return false;
    // At least doubling keeps the number of reallocations low over many small writes. With size
    // 100 and position 90, 20 more bytes need 110 and the size becomes 200.
    int64_t newSize = std::min(std::max(2 * m_size, want), kMaxStreamSize);
    if (m_foreign) {
        // Writing into borrowed memory takes a private copy first.
        uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(size_t(newSize)));
        if (m_size > 0) std::memcpy(copy, m_data, size_t(m_size));
        m_data = copy;
        m_foreign = false;
    } else {
        m_data = static_cast<uint8_t*>(MEM_REALLOC(m_data, size_t(newSize)));
    }
    m_size = newSize;
    return true;
}

// ---- reading ----

int64_t CStream::ReadBuffer(void* destination, int64_t n) {
    if (destination == nullptr || n <= 0) return 0;
    int64_t take = std::min(Remaining(), n);
    if (take <= 0) return 0;
    std::memcpy(destination, m_data + m_position, size_t(take));
    m_position += take;
    return take;
}

int32_t CStream::ReadInteger() {
    // The bytes start as zero, so a short read leaves the high ones zero: with only 34 12
    // (hexadecimal) left, the result is 0x1234.
    uint8_t bytes[4] = {};
    ReadBuffer(bytes, 4);
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24);
}

double CStream::ReadReal() {
    uint8_t bytes[8] = {};
    ReadBuffer(bytes, 8);
    uint64_t u = 0;
    // Goes from the last byte down, so the first byte in the stream ends up lowest whatever the
    // machine's byte order.
    for (int i = 7; i >= 0; --i) u = u << 8 | bytes[i];
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

// ---- writing ----

int64_t CStream::WriteBuffer(const void* source, int64_t n) {
    if (source == nullptr || n <= 0) return 0;
    // A write is all or nothing: if the room cannot be made, nothing is stored and the position
    // stays. ReadBuffer, by contrast, may hand over fewer bytes than asked.
    if (!Grow(n)) return 0;
    std::memmove(m_data + m_position, source, size_t(n));
    m_position += n;
    return n;
}

void CStream::WriteInteger(int32_t v) {
    uint32_t u = uint32_t(v);
    uint8_t bytes[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    WriteBuffer(bytes, 4);
}

void CStream::WriteReal(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(u >> (8 * i));
    WriteBuffer(bytes, 8);
}

// n != 0 and wrap: this stream borrows the source's next n bytes (clamped to
// what the source holds) without copying; its position is set to their end.
// n != 0, no wrap: copies up to n bytes from the source's position.
// n == 0: copies the source's whole content from its start.
// The source's position advances past what was asked for (clamped to its end).
int64_t CStream::CopyFrom(CStream* source, int64_t n, bool wrap) {
    if (n == 0) {
        source->SetPosition(0);
        int64_t copied = WriteBuffer(source->m_data, source->m_size);
        source->SetPosition(source->m_size);
        return copied;
    }
    if (n < 0) return 0;
    int64_t available = std::min(n, source->Remaining());
    int64_t taken;
    if (wrap) {
        // The old content is released before borrowing. The source's block must stay in place
        // while this stream uses it, so the source must not be freed or grown meanwhile. The
        // position starts at the end: a reader has to move it back first, and a write made at once
        // leads Grow to take a private copy.
        Free();
        m_foreign = true;
        m_data = source->m_data + source->m_position;
        m_size = available;
        m_position = available;
        taken = available;
    } else {
        taken = WriteBuffer(source->m_data + source->m_position, available);
    }
    source->SetPosition(source->m_position + n);
    return taken;
}

// ---- files and text ----

bool CStream::LoadFromFile(const char* name) {
    Free();
    int32_t size = 0;
    uint8_t* data = nullptr;
    if (LoadSave_SaveFileExists(name)) data = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name)) data = LoadSave_ReadBundleFile(name, &size);
    else return false;
    // The reader's block becomes the stream's storage.
    m_data = data;
    // Size follows the block, so it is 0 when the reader gave none.
    m_size = data ? size : 0;
    return true;
}

int64_t CStream::ToHexString(char** out) const {
    static const char kDigits[] = "0123456789ABCDEF";
    // The position is used rather than the size, which may include room not yet written.
    if (m_position <= 0) {
        *out = nullptr;
        return m_position;
    }
    char* text = static_cast<char*>(MEM_ALLOC(size_t(2 * m_position + 1)));
    for (int64_t i = 0; i < m_position; ++i) {
        text[2 * i] = kDigits[m_data[i] >> 4];
        text[2 * i + 1] = kDigits[m_data[i] & 15];
    }
    text[2 * m_position] = '\0';
    *out = text;
    return m_position;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// The pairs are counted before anything is freed or allocated. The terminator is not a hex digit,
// so the scan stops there without looking past it. "4A6" gives the single byte 0x4A, while a text
// such as "xy" empties the stream.
void CStream::FromHexString(const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    int64_t pairs = 0;
    while (pairs < kMaxStreamSize && HexDigit(text[2 * pairs]) >= 0 && HexDigit(text[2 * pairs + 1]) >= 0) ++pairs;
    Free();
    if (pairs == 0) return;
    m_data = static_cast<uint8_t*>(MEM_ALLOC(size_t(pairs)));
    for (int64_t i = 0; i < pairs; ++i) m_data[i] = uint8_t(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
    m_size = pairs;
}

// ---- zlib blocks ----

namespace {

bool Stream_InitZ(z_stream* z) {
    // Zeroing also sets next_in and avail_in, which inflateInit looks at, and the opaque pointer,
    // which both allocator callbacks ignore.
    std::memset(z, 0, sizeof *z);
    z->zalloc = Stream_ZAlloc;
    z->zfree = Stream_ZFree;
    return true;
}

// Inflates from the input's position into output; false on a data error,
// a truncated stream, or output beyond maxInflated.
bool Stream_Inflate(CStream* input, CStream* output, int64_t maxInflated) {
    z_stream z;
    Stream_InitZ(&z);
    if (inflateInit(&z) != Z_OK) return false;
    uint8_t out[kZChunk];
    int result = Z_OK;
    int64_t total = 0;
    do {
        int64_t remaining = input->GetSize() - input->GetPosition();
        if (remaining <= 0) {
            result = Z_DATA_ERROR;  // the input ended before the zlib stream did
            break;
        }
        uInt chunk = uInt(std::min<int64_t>(remaining, kZChunk));
        z.next_in = input->GetData() + input->GetPosition();
        z.avail_in = chunk;
        // Input that fits one chunk can inflate to many, so the output is drained until inflate
        // leaves part of the buffer unused.
        do {
            z.next_out = out;
            z.avail_out = kZChunk;
            result = inflate(&z, Z_NO_FLUSH);
            // These two are folded into the data error so that both loops stop on them.
            if (result == Z_NEED_DICT || result == Z_STREAM_ERROR) result = Z_DATA_ERROR;
            if (result == Z_DATA_ERROR || result == Z_MEM_ERROR) break;
            int64_t produced = kZChunk - z.avail_out;
            total += produced;
            // The limit is checked before the write, so output receives at most maxInflated bytes.
            // A short write means the stream could not grow.
            if (total > maxInflated || output->WriteBuffer(out, produced) != produced) {
                result = Z_DATA_ERROR;
                break;
            }
        } while (z.avail_out == 0 && result != Z_STREAM_END);
        // Moves past only the bytes inflate consumed; what it left is offered again in the next
        // pass or stays unread after the end of the zlib stream.
        input->Seek(int64_t(chunk - z.avail_in), 1);
        // A buffer error with no input left just means that more is needed. With input still
        // waiting it means no progress, and the loop would not end.
        if (result == Z_BUF_ERROR && z.avail_in > 0) result = Z_DATA_ERROR;
    } while (result != Z_STREAM_END && result != Z_DATA_ERROR && result != Z_MEM_ERROR);
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

}  // namespace

CStream* ZDecompressStream(CStream* source, int64_t maxInflated) {
    // The block starts with a 4-byte little-endian count of its compressed bytes. A count of zero
    // or less gives null with just the prefix consumed.
    int32_t n = source->ReadInteger();
    g_OutputConsole.Output("ZDecompressStream %d\n", n);
    if (n <= 0) return nullptr;
    CStream* wrapper = MEM_NEW(CStream);
    // Borrowing avoids a copy and limits inflating to this block. It also moves the source past
    // the block, so the source's position is the same whether or not inflating succeeds.
    wrapper->CopyFrom(source, n, true);
    wrapper->SetPosition(0);
    CStream* inflated = MEM_NEW(CStream);
    bool ok = Stream_Inflate(wrapper, inflated, maxInflated);
    // The wrapper only borrows, so deleting it leaves the source's bytes alone.
    CStream::Delete(wrapper);
    if (!ok) {
        CStream::Delete(inflated);
        return nullptr;
    }
    g_OutputConsole.Output("Done ZDecompressStream\n");
    inflated->SetPosition(0);
    return inflated;
}
