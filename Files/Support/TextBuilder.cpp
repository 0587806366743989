#include "Files/Support/TextBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/MemoryManager.h"

namespace {
// Capacities are int32; growth beyond this is treated as running out of memory.
constexpr int64_t kMaxCapacity = INT32_MAX;
}  // namespace

void TextBuilder::Init() {
    data = nullptr;
    capacity = 0;
    length = 0;
}

void TextBuilder::Free() {
    std::free(data);
    Init();
}

void TextBuilder::Resize(int64_t newCapacity) {
    if (newCapacity > kMaxCapacity) OutOfMemoryHandler(newCapacity);
    char* block = static_cast<char*>(std::malloc(size_t(newCapacity)));
    if (block == nullptr) OutOfMemoryHandler(newCapacity);
    if (data) std::memcpy(block, data, size_t(capacity));
    else block[0] = '\0';
    std::free(data);
    data = block;
    capacity = int32_t(newCapacity);
}

void TextBuilder::Reserve(int32_t n) {
    int64_t grown = int64_t(capacity ? capacity : n) * 3 / 2;
    if (grown < int64_t(n) + length) grown = (int64_t(n) + length) * 3 / 2;
    if (grown < 2) grown = 2;
    Resize(grown);
}

char* TextBuilder::EnsureSpace(int32_t n) {
    if (FreeBeyondTerminator() < n) Reserve(n);
    return data + length;
}

char* TextBuilder::Reset() {
    length = 0;
    if (data) data[0] = '\0';
    return data;
}

void TextBuilder::Append(const char* text) {
    if (text == nullptr) return;
    size_t m = std::strlen(text);
    if (int64_t(m) + length + 1 > kMaxCapacity) OutOfMemoryHandler(int64_t(m) + length + 1);
    if (FreeBeyondTerminator() < int64_t(m) + 1) Reserve(int32_t(m + 1));
    std::memcpy(data + length, text, m + 1);
    length += int32_t(m);
}

void TextBuilder::AppendFormat(const char* format, va_list args) {
    int32_t f = int32_t(std::strlen(format));
    int32_t want = f > 16 ? f : 16;
    if (FreeBeyondTerminator() < want) Reserve(want);
    data[length] = '\0';
    for (;;) {
        int32_t room = capacity - length - 1;
        va_list copy;
        va_copy(copy, args);
        // vsnprintf counts the terminator in its size; room excludes it.
        int written = std::vsnprintf(data + length, size_t(room) + 1, format, copy);
        va_end(copy);
        if (written < 0) {  // a bad format: the text stays as it was
            data[length] = '\0';
            return;
        }
        if (written <= room) {
            length += written;
            data[length] = '\0';
            return;
        }
        // Too small: the partial output is dropped and the text grows by half
        // again, at least to the size the formatter asked for, so the next
        // pass always fits.
        data[length] = '\0';
        int64_t e = int64_t(capacity) + int64_t(f > 32 ? f : 32) * 3 / 2;
        int64_t grown = int64_t(capacity ? capacity : e) * 3 / 2;
        if ((e + length) * 3 / 2 > grown) grown = (e + length) * 3 / 2;
        if (grown < int64_t(length) + written + 1) grown = int64_t(length) + written + 1;
        Resize(grown);
    }
}

void TextBuilder::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormat(format, args);
    va_end(args);
}
