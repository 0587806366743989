// Base64 and digests of buffer ranges.
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Support/Base64.h"
#include "Files/Support/MD5.h"
#include "Files/Support/SHA1.h"
#include "Platform/MemoryManager.h"

namespace {

// Feeds a range to a digest: a wrap buffer runs on from its start, any
// other kind is clamped to its content.
template <typename Feed>
void FeedRange(const IBuffer& buffer, int32_t offset, int32_t size, Feed feed) {
    int32_t total = buffer.m_Size;
    // A negative size asks for the buffer's full size: a clamped range then runs from offset to
    // the end, a wrap buffer makes one full lap.
    if (size < 0) size = total;
    if (total <= 0) return;
    if (buffer.m_Type == buffer_wrap) {
        int32_t at = offset % total;
        if (at < 0) at += total;
        int64_t remaining = size;
        // In a wrap buffer the size may exceed the content, and the bytes then repeat. With 8
        // bytes, offset -2 and size 12, at is 6 and the pieces are 2, 8 and 2 bytes.
        while (remaining > 0) {
            int32_t piece = static_cast<int32_t>(remaining < total - at ? remaining : total - at);
            feed(buffer.m_Data + at, piece);
            remaining -= piece;
            at = 0;
        }
        return;
    }
    if (offset > total - 1) offset = total - 1;
    if (offset < 0) offset = 0;
    if (size > total - offset) size = total - offset;
    if (size > 0) feed(buffer.m_Data + offset, size);
}

}  // namespace

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t size) {
    if (out == nullptr) return;
    uint8_t* block = nullptr;
    int32_t length = 0;
    // Both pointers are given, so the call cannot return false; an empty buffer leaves block null
    // and length 0.
    CopyRangeOut(&block, &length, offset, size);
    char* text = static_cast<char*>(MEM_ALLOC(Base64_EncodedSize(static_cast<size_t>(length))));
    Base64_Encode(block, static_cast<size_t>(length), text);
    RValue_SetString(out, text);
    MEM_FREE(text);
    MEM_FREE(block);
}

bool IBuffer::Base64Decode(const char* text, int32_t destinationOffset, int32_t count) {
    if (text == nullptr) return false;
    size_t capacity = Base64_DecodeCapacity(strlen(text));
    // The limit is tested while capacity is still a size_t, ahead of the narrowing to int32_t for
    // CopyRangeIn.
    if (capacity > static_cast<size_t>(BUFFER_MAX_SIZE)) return false;
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(capacity));
    Base64_Decode(text, capacity, block, false);
    CopyRangeIn(block, static_cast<int32_t>(capacity), 0, count, destinationOffset);
    MEM_FREE(block);
    return true;
}

void IBuffer::MD5(RValue* out, int32_t offset, int32_t size) {
    // An empty buffer leaves out as it was, so the caller must have preset it; SHA1 instead writes
    // the digest of no bytes.
    if (out == nullptr || m_Size <= 0) return;
    MD5Context context;
    MD5_Init(&context);
    FeedRange(*this, offset, size, [&](const uint8_t* bytes, int32_t n) { MD5_Update(&context, bytes, static_cast<size_t>(n)); });
    MD5_Final(&context);
    // 32 hex digits for the 16 digest bytes, plus the terminator.
    char hex[33];
    MD5_ToHex(context.digest, hex);
    RValue_SetString(out, hex);
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t size) {
    if (out == nullptr) return;
    SHA1Context context;
    SHA1_Reset(&context);
    FeedRange(*this, offset, size, [&](const uint8_t* bytes, int32_t n) { SHA1_Input(&context, bytes, static_cast<size_t>(n)); });
    SHA1_Result(&context);
    // 40 hex digits for the 20 digest bytes, plus the terminator.
    char hex[41];
    SHA1_ToHex(context.digest, hex);
    RValue_SetString(out, hex);
}
