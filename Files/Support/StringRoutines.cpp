/*
 * Searches, counts, cuts, deletes and replaces in script strings by code point. The searches
 * compare bytes when ByteSearch allows it and otherwise decode through the UTF8_ routines.
 * Substring bounds come from ScriptText, deletion edits the caller's buffer, and replacement
 * builds a new block through NewText.
 */
#include "Files/Support/StringRoutines.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Files/Code/RValue.h"
#include "Files/Code/RefStringAdopt.h"
#include "Files/Support/TextMeasure.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

namespace {

// Makes a terminated copy that the caller frees; with n == 0 bytes is not read and the result is
// an empty text.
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
    // Turns the address of the match into a character position by decoding up to it: in "éa" the
    // needle "a" lies at byte 2, and one decode gives 1.
    for (const char* p = text; p < found; ++position) UTF8_DecodeChar(&p);
    return position;
}

namespace {

// Whether a search may compare bytes: in an ASCII text every byte is a
// character, and an ASCII needle's characters are its bytes (a needle of
// other bytes may decode to ASCII characters, so it may not).
bool ByteSearch(const char* needle, const ScriptText& text) {
    return text.Ascii() && Text_AllAscii(needle, int64_t(std::strlen(needle)));
}

}  // namespace

int32_t String_PosInText(const char* needle, const ScriptText& text) {
    if (needle == nullptr || text.Text() == nullptr || *needle == '\0') return -1;
    if (!ByteSearch(needle, text)) return String_PosUTF8(needle, text.Text());
    size_t at = std::string_view(text.Text(), size_t(text.Bytes())).find(needle);
    return at == std::string_view::npos ? -1 : int32_t(at);
}

int32_t String_CountInText(const char* needle, const ScriptText& text) {
    if (*needle == '\0') return text.Length();
    int32_t count = 0;
    if (ByteSearch(needle, text)) {
        const std::string_view haystack(text.Text(), size_t(text.Bytes()));
        // Going on at at + 1 instead of past the match is what counts overlaps: "aa" in "aaa" is
        // found at 0 and 1, so 2.
        for (size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1))
            ++count;
        return count;
    }
    for (const char* p = text.Text(); *p;) {
        const char* found = UTF8_Find(p, needle);
        if (found == nullptr) break;
        ++count;
        p = found;
        UTF8_DecodeChar(&p);
    }
    return count;
}

void String_SubstringUTF8(RValue* out, const ScriptText& text, int64_t start, int32_t count) {
    const char* from = text.At(start);
    // Each end is clamped on its own, so a negative start shortens the result: start -2 with count
    // 5 spans characters 0 to 2 of a longer text.
    const size_t n = count > 0 && text.Text() ? size_t(text.At(start + count) - from) : 0;
    RefString* record = RefString_NewOfLength(int32_t(n));
    if (n) std::memcpy(record->text, from, n);
    // Released only after the copy, because out may hold the very string that text reads from.
    RValue_Free(out);
    out->val.str = record;
    out->kind = VALUE_STRING;
}

void String_DeleteWorker(char* text, int32_t index, int32_t count) {
    if (text == nullptr) return;
    int32_t n = UTF8_Length(text);
    if (index < 0 || index >= n || count <= 0) return;
    // Compares with n - index, since index + count could overflow: on "hello", index 3 and count 9
    // give count 2, leaving "hel".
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
    // Freed before the inputs are read, so text, needle and replacement must not point into the
    // old *out.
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
        // Resumes after the match, so inserted text is not searched again: X to - in "aXbX" gives
        // "a-b-" with all, "a-bX" without.
        w = UTF8_Skip(found, needleLength);
        if (!all) {
            result.append(w);
            break;
        }
    }
    *out = appended ? NewText(result.data(), result.size()) : NewText(text, std::strlen(text));
}
