#include "Files/Support/TextHelpers.h"

#include "Files/Support/Utf8.h"

int32_t String_HashToNewline(char* text) {
    if (text == nullptr) return 0;
    const char* read = text;
    char* write = text;
    char* lastWritten = nullptr;  // start of the last code point written
    uint16_t previous = 0;
    int32_t count = 0;
    while (*read) {
        const char* start = read;
        uint16_t c = UTF8_DecodeChar(&read);
        if (c == '#') {
            if (previous == '\\' && lastWritten != nullptr) {
                // "\#" is a literal '#': it takes the backslash's place.
                write = lastWritten;
                *write++ = '#';
            } else {
                lastWritten = write;
                *write++ = '\r';
                ++count;
            }
        } else {
            // The write position must stay behind the read position: a
            // sequence cut short by the terminator would re-encode longer
            // than it was, so such bytes are kept as they were.
            lastWritten = write;
            if (UTF8_EncodedLength(c) <= read - start) {
                UTF8_EncodeChar(&write, c);
            } else {
                while (start < read) *write++ = *start++;
            }
            ++count;
        }
        previous = c;
    }
    *write = '\0';
    return count;
}
