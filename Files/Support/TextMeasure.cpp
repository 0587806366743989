/*
 * Answers length and position questions about script text, from cached data for long strings and
 * by direct decoding for short ones. The ScriptText constructor picks the way. For a long string
 * TextMeasure_Of scans just the bytes added since the last call, and the character marks wait
 * until Length or At needs them. The measure hangs on the record, so successive ScriptText objects
 * over one record share it.
 */
#include "Files/Support/TextMeasure.h"

#include <cstring>

#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

bool Text_AllAscii(const char* text, int64_t bytes) {
    int64_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        // Tests the top bit of eight bytes at once; the memcpy allows an unaligned address. Eleven
        // bytes take one such step and three single ones.
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < bytes; ++i)
        if (static_cast<unsigned char>(text[i]) & 0x80) return false;
    return true;
}

namespace {

// Returns the measure to its just-made state but keeps the block itself, since the record still
// points to it.
void Forget(TextMeasure* measure) {
    MEM_FREE(measure->marks);
    MEM_FREE(measure->units);
    std::memset(measure, 0, sizeof *measure);
    measure->ascii = true;
}

// Counts the characters of the first `bytes` bytes on from the last mark
// (every character before it, and where each starts, stays as it was: the
// text only ever grows at its end), marking every kMarkStride-th start.
void MarkCharacters(TextMeasure* measure, const char* text) {
    // Starts again at the last mark, which the loop then writes anew: with 3 marks k is 2, and
    // counting resumes at character 32 from marks[2].
    int32_t k = measure->markCount > 0 ? measure->markCount - 1 : 0;
    int32_t characters = k * kMarkStride;
    const char* p = text + (measure->markCount > 0 ? measure->marks[k] : 0);
    const char* end = text + measure->bytes;
    measure->markCount = k;
    // Every character's first byte lies before the zero byte at `end`,
    // which the decoder never steps over.
    while (p < end) {
        if (characters % kMarkStride == 0) {
            size_t needed = sizeof(int32_t) * size_t(measure->markCount + 1);
            if (MemoryManager::BlockSize(measure->marks) < needed)
                measure->marks = static_cast<int32_t*>(
                    MemoryManager::ReAllocGeometric(measure->marks, needed, __FILE__, __LINE__));
            measure->marks[measure->markCount++] = int32_t(p - text);
        }
        UTF8_DecodeChar(&p);
        ++characters;
    }
    measure->characters = characters;
    measure->markedBytes = measure->bytes;
}

}  // namespace

TextMeasure* TextMeasure_Of(RefString* record) {
    TextMeasure* measure = record->measure;
    if (measure == nullptr) {
        measure = static_cast<TextMeasure*>(MEM_ALLOC(sizeof(TextMeasure)));
        std::memset(measure, 0, sizeof *measure);
        measure->ascii = true;
        record->measure = measure;
    }
    if (measure->length == record->length) return measure;
    if (measure->length > record->length) Forget(measure);  // never shrinks; measured again if it did
    const int32_t from = measure->length;
    const char* added = record->text + from;
    const int32_t n = record->length - from;
    // Extends bytes only if no zero byte was met before: with one at 280 in a 300-byte text, bytes
    // stays 280 however much is appended.
    if (measure->bytes == from) measure->bytes = from + int32_t(strnlen(added, size_t(n)));
    measure->ascii = measure->ascii && Text_AllAscii(added, n);
    measure->length = record->length;
    return measure;
}

void TextMeasure_Free(TextMeasure* measure) {
    if (measure == nullptr) return;
    MEM_FREE(measure->marks);
    MEM_FREE(measure->units);
    MEM_FREE(measure);
}

ScriptText::ScriptText(const RValue* value) {
    if (value->Kind() != VALUE_STRING || value->val.str == nullptr || value->val.str->text == nullptr) return;
    RefString* record = value->val.str;
    m_text = record->text;
    if (record->length < kMeasuredBytes) {
        m_bytes = int32_t(strnlen(m_text, size_t(record->length > 0 ? record->length : 0)));
        return;
    }
    m_measure = TextMeasure_Of(record);
    m_bytes = m_measure->bytes;
}

bool ScriptText::Ascii() const {
    return m_measure == nullptr ? Text_AllAscii(m_text, m_bytes) : m_measure->ascii;
}

int32_t ScriptText::Length() const {
    if (m_measure == nullptr) return UTF8_Length(m_text);
    if (m_measure->ascii) return m_bytes;
    if (m_measure->marks == nullptr || m_measure->markedBytes != m_bytes) MarkCharacters(m_measure, m_text);
    return m_measure->characters;
}

const char* ScriptText::At(int64_t p) const {
    if (m_text == nullptr) return "";
    if (p < 0) p = 0;
    // A character takes at least one byte, so clamping to m_bytes loses nothing and keeps the cast
    // within int32.
    if (m_measure == nullptr) return UTF8_Skip(m_text, p > m_bytes ? m_bytes : int32_t(p));
    // Length() has to run before the marks are indexed below, because for non-ASCII text it also
    // builds them.
    if (p >= Length()) return m_text + m_bytes;
    if (m_measure->ascii) return m_text + p;
    // Character 37 starts from marks[2], which is character 32, and decodes 5 more.
    const char* at = m_text + m_measure->marks[p / kMarkStride];
    for (int64_t skip = p % kMarkStride; skip > 0; --skip) UTF8_DecodeChar(&at);
    return at;
}
