#include "Files/javascript/JSStringUnits.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "Files/Code/RefStringAdopt.h"
#include "Files/Support/TextMeasure.h"
#include "Files/javascript/JSUTF16.h"
#include "Platform/MemoryManager.h"

namespace {

RefString* g_AsciiUnitStrings[128] = {};
std::unordered_map<uint16_t, RefString*>& OtherUnitStrings() {
    static std::unordered_map<uint16_t, RefString*> strings;
    return strings;
}

// The units of a UTF-8 text (never more than its bytes: a four-byte code
// point is two units, every other sequence, good or bad, one); their count.
// lastStart, when given, receives where the last code point began and
// unitsBeforeLast how many units came before it.
int64_t Decode(const char* text, int64_t bytes, uint16_t* out, int32_t* lastStart = nullptr,
               int64_t* unitsBeforeLast = nullptr) {
    UTF8Cursor cursor;
    cursor.Init(text, bytes);
    int64_t n = 0;
    while (!cursor.AtEnd()) {
        if (lastStart) {
            *lastStart = int32_t(cursor.position - text);
            *unitsBeforeLast = n;
        }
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

// The units of a long text that is not all ASCII, kept with its measure. A
// text that grew since is decoded on from its last code point, the only
// one whose reading the new bytes can change (a sequence the old end cut
// short).
void MeasureUnits(TextMeasure* measure, const RefString* record) {
    if (measure->units != nullptr && measure->unitBytes == record->length) return;
    size_t needed = sizeof(uint16_t) * size_t(record->length);
    if (MemoryManager::BlockSize(measure->units) < needed)
        measure->units = static_cast<uint16_t*>(MemoryManager::ReAllocGeometric(measure->units, needed, __FILE__, __LINE__));
    const int32_t from = measure->unitBytes > 0 ? measure->lastStart : 0;
    const int64_t before = measure->unitBytes > 0 ? measure->unitsBeforeLast : 0;
    int32_t lastStart = 0;
    int64_t unitsBeforeLast = 0;
    int64_t n = Decode(record->text + from, record->length - from, measure->units + before, &lastStart, &unitsBeforeLast);
    measure->unitCount = before + n;
    measure->lastStart = from + lastStart;
    measure->unitsBeforeLast = before + unitsBeforeLast;
    measure->unitBytes = record->length;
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
        TextMeasure* measure = TextMeasure_Of(record);
        if (!measure->ascii) {
            MeasureUnits(measure, record);
            m_length = measure->unitCount;
            m_units = measure->units;
        }
    } else if (!Text_AllAscii(m_text, m_length)) {
        m_length = Decode(m_text, m_length, m_shortUnits);
        m_units = m_shortUnits;
    }
}

int64_t JS_StringUnitCount(const RValue& text) {
    const RefString* record = text.Kind() == VALUE_STRING ? text.val.str : nullptr;
    if (!record || !record->text || record->length <= 0) return 0;
    if (record->length < kMeasuredBytes && Text_AllAscii(record->text, record->length)) return record->length;
    return JSStringUnits(text).Length();
}

JSStringUnits::~JSStringUnits() {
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
    for (RefString*& s : g_AsciiUnitStrings) s = RefString_ReleaseOrNull(s);
    for (auto& entry : OtherUnitStrings()) RefString_Release(entry.second);
    OtherUnitStrings().clear();
}
