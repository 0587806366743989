// TextBuilder: a growable C text for appending plain and formatted pieces.
// It lives on the C heap (malloc/free), not the memory manager, because
// callers hand its text to C libraries that free it themselves.
#pragma once

#include <cstdarg>
#include <cstdint>

struct TextBuilder {
    char* data;        // terminated after every write; owned
    int32_t capacity;  // bytes allocated
    int32_t length;    // bytes of text, terminator not counted

    void Init();
    void Free();
    void Reserve(int32_t n);
    // Reserves n when fewer than n bytes are free beyond the terminator;
    // returns the end of the text.
    char* EnsureSpace(int32_t n);
    char* Reset();
    void Append(const char* text);
    void AppendFormat(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    int32_t FreeBeyondTerminator() const { return capacity - length - 1; }
    void Resize(int64_t newCapacity);
};
