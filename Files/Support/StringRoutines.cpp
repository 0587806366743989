#include "Files/Support/StringRoutines.h"

#include <cstring>
#include <string>

#include "Files/Code/RValue.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

namespace {

char* NewText(const char* bytes, size_t n) {
    char* text = static_cast<char*>(MEM_ALLOC(n + 1));
    if (n) std::memcpy(text, bytes, n);
    text[n] = '\0';
    return text;
}

}  // namespace

char* Value_ToNewString(const RValue* value) { return RValue_ToText(value); }

int32_t String_PosUTF8(const char* needle, const char* text) {
    if (needle == nullptr || text == nullptr || *needle == '\0') return -1;
    const char* found = UTF8_Find(text, needle);
    if (found == nullptr) return -1;
    int32_t position = 0;
    for (const char* p = text; p < found; ++position) UTF8_DecodeChar(&p);
    return position;
}

void String_SubstringUTF8(char** out, const char* text, int32_t start, int32_t count) {
    MEM_FREE(*out);
    *out = nullptr;
    if (text == nullptr) text = "";
    const char* from = UTF8_Skip(text, start < 0 ? 0 : start);
    const char* to = UTF8_Skip(from, count < 0 ? 0 : count);
    *out = NewText(from, size_t(to - from));
}

void String_DeleteWorker(char* text, int32_t index, int32_t count) {
    if (text == nullptr) return;
    int32_t n = UTF8_Length(text);
    if (index < 0 || index >= n || count <= 0) return;
    if (count > n - index) count = n - index;
    char* write = const_cast<char*>(UTF8_Skip(text, index));
    const char* read = UTF8_Skip(write, count);
    // The code points after the removed ones are decoded and encoded again
    // over them; a sequence that would grow is copied as it stands, so the
    // write position never passes the read position.
    while (*read) {
        const char* start = read;
        uint16_t c = UTF8_DecodeChar(&read);
        if (UTF8_EncodedLength(c) <= read - start) {
            UTF8_EncodeChar(&write, c);
        } else {
            while (start < read) *write++ = *start++;
        }
    }
    *write = '\0';
}

void String_ReplaceWorker(char** out, const char* text, const char* needle, const char* replacement, bool all) {
    MEM_FREE(*out);
    *out = nullptr;
    if (text == nullptr) {
        *out = NewText("", 0);
        return;
    }
    if (replacement == nullptr) replacement = "";
    std::string result;
    bool appended = false;
    const char* w = text;
    int32_t needleLength = needle ? UTF8_Length(needle) : 0;
    while (*w) {
        const char* found = (needle && *needle) ? UTF8_Find(w, needle) : nullptr;
        if (found == nullptr) {
            result.append(w);
            appended = true;
            w += std::strlen(w);
            break;
        }
        result.append(w, size_t(found - w));
        result.append(replacement);
        appended = true;
        w = UTF8_Skip(found, needleLength);
        if (!all) {
            result.append(w);
            break;
        }
    }
    *out = appended ? NewText(result.data(), result.size()) : NewText(text, std::strlen(text));
}
