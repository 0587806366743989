#include "Files/javascript/JSStringUnits.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "Files/Code/RefStringAdopt.h"
#include "Files/javascript/JSUTF16.h"
#include "Platform/MemoryManager.h"

// A long text measured once, shared by the readers of the same string
// record; it holds a reference to the record, so the record (and so the
// text) is the same for as long as the measure lives.
struct JSMeasuredText {
    int32_t references;  // the kept list's and each reader's
    RefString* record;
    int64_t length;
    uint16_t* units;  // null: every byte is ASCII
};

namespace {

// The long texts measured last; a new one takes the place of the oldest.
constexpr int32_t kKept = 8;
JSMeasuredText* g_Kept[kKept] = {};
int32_t g_NextKept = 0;

RefString* g_AsciiUnitStrings[128] = {};
std::unordered_map<uint16_t, RefString*>& OtherUnitStrings() {
    static std::unordered_map<uint16_t, RefString*> strings;
    return strings;
}

bool AllAscii(const char* text, int64_t bytes) {
    int64_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < bytes; ++i)
        if (static_cast<unsigned char>(text[i]) & 0x80) return false;
    return true;
}

// The units of a UTF-8 text (never more than its bytes: a four-byte code
// point is two units, every other sequence, good or bad, one); their count.
int64_t Decode(const char* text, int64_t bytes, uint16_t* out) {
    UTF8Cursor cursor;
    cursor.Init(text, bytes);
    int64_t n = 0;
    while (!cursor.AtEnd()) {
        uint32_t c = cursor.Next();
        if (c >= 0x10000) {
            out[n++] = static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out[n++] = static_cast<uint16_t>(c);
        }
    }
    return n;
}

void Release(JSMeasuredText* measured) {
    if (!measured || --measured->references > 0) return;
    RefString_Release(measured->record);
    MEM_FREE(measured->units);
    MEM_FREE(measured);
}

JSMeasuredText* MeasureLong(RefString* record) {
    for (JSMeasuredText* kept : g_Kept) {
        if (kept && kept->record == record) {
            ++kept->references;
            return kept;
        }
    }
    auto* measured = static_cast<JSMeasuredText*>(MEM_ALLOC(sizeof(JSMeasuredText)));
    measured->references = 2;
    measured->record = RefString_AddRef(record);
    measured->units = nullptr;
    measured->length = record->length;
    if (!AllAscii(record->text, record->length)) {
        measured->units = static_cast<uint16_t*>(MEM_ALLOC(sizeof(uint16_t) * size_t(record->length)));
        measured->length = Decode(record->text, record->length, measured->units);
    }
    Release(g_Kept[g_NextKept]);
    g_Kept[g_NextKept] = measured;
    g_NextKept = (g_NextKept + 1) % kKept;
    return measured;
}

}  // namespace

JSStringUnits::JSStringUnits(const RValue& text) {
    RefString* record = text.Kind() == VALUE_STRING ? text.val.str : nullptr;
    if (!record || !record->text || record->length <= 0) return;
    // The reader keeps the text it reads, whatever becomes of the value.
    m_record = RefString_AddRef(record);
    m_text = record->text;
    m_length = record->length;
    if (record->length >= kShort) {
        m_measured = MeasureLong(record);
        m_length = m_measured->length;
        m_units = m_measured->units;
    } else if (!AllAscii(m_text, m_length)) {
        m_length = Decode(m_text, m_length, m_shortUnits);
        m_units = m_shortUnits;
    }
}

JSStringUnits::~JSStringUnits() {
    Release(m_measured);
    if (m_record) RefString_Release(m_record);
}

void JSStringUnits::Slice(RValue& result, int64_t start, int64_t count) const {
    if (start < 0) start = 0;
    if (start > m_length) start = m_length;
    int64_t end = count > m_length - start ? m_length : start + (count > 0 ? count : 0);
    if (m_units) {
        JS_UTF16ToUTF8(m_units, m_length, result, start, end - start);
        return;
    }
    char* block = static_cast<char*>(MEM_ALLOC(size_t(end - start) + 1));
    std::memcpy(block, m_text + start, size_t(end - start));
    block[end - start] = '\0';
    RValue_Free(&result);
    RValue_InitUndefined(&result);
    result.val.str = RefString_Adopt(block, static_cast<int32_t>(end - start));
    result.kind = VALUE_STRING;
}

bool JSStringUnits::SameAt(const JSStringUnits& needle, int64_t at) const {
    if (Ascii() && needle.Ascii()) return std::memcmp(m_text + at, needle.m_text, size_t(needle.m_length)) == 0;
    for (int64_t j = 0; j < needle.m_length; ++j)
        if (At(at + j) != needle.At(j)) return false;
    return true;
}

int64_t JSStringUnits::IndexOf(const JSStringUnits& needle, int64_t from) const {
    if (from < 0) from = 0;
    if (needle.m_length == 0) return from < m_length ? from : m_length;
    if (from >= m_length) return -1;
    if (Ascii() && needle.Ascii()) {
        size_t at = std::string_view(m_text, size_t(m_length))
                        .find(std::string_view(needle.m_text, size_t(needle.m_length)), size_t(from));
        return at == std::string_view::npos ? -1 : static_cast<int64_t>(at);
    }
    for (int64_t p = from; p + needle.m_length <= m_length; ++p)
        if (SameAt(needle, p)) return p;
    return -1;
}

int64_t JSStringUnits::LastIndexOf(const JSStringUnits& needle, int64_t from) const {
    int64_t start = from < m_length - needle.m_length ? from : m_length - needle.m_length;
    for (int64_t k = start; k >= 0; --k)
        if (SameAt(needle, k)) return k;
    return -1;
}

RefString* JS_UnitString(uint16_t unit) {
    RefString*& slot = unit < 128 ? g_AsciiUnitStrings[unit] : OtherUnitStrings()[unit];
    if (!slot) {
        char bytes[4];
        // Unit 0 ends a text where it stands: its string is the empty one.
        int32_t n = unit == 0 ? 0 : JS_EncodeUTF8(unit, bytes);
        char* block = static_cast<char*>(MEM_ALLOC(size_t(n) + 1));
        std::memcpy(block, bytes, size_t(n));
        block[n] = '\0';
        slot = RefString_Adopt(block, n);
    }
    return slot;
}

void JS_FreeStringUnits() {
    for (JSMeasuredText*& kept : g_Kept) {
        Release(kept);
        kept = nullptr;
    }
    g_NextKept = 0;
    for (RefString*& s : g_AsciiUnitStrings) s = RefString_ReleaseOrNull(s);
    for (auto& entry : OtherUnitStrings()) RefString_Release(entry.second);
    OtherUnitStrings().clear();
}
