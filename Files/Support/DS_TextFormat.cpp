// Writing and checked reading of the binary container text form.
#include "Files/Support/DS_TextFormat.h"

#include <cstring>

#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

// ---- writing ----

DsFormWriter::~DsFormWriter() { MEM_FREE(m_data); }

void DsFormWriter::Bytes(const void* data, size_t n) {
    if (n == 0) return;
    if (m_size + n > m_capacity) {
        size_t grown = m_capacity * 2 > m_size + n ? m_capacity * 2 : m_size + n + 64;
        m_data = static_cast<uint8_t*>(MEM_REALLOC(m_data, grown));
        m_capacity = grown;
    }
    memcpy(m_data + m_size, data, n);
    m_size += n;
}

// The format is little-endian, as is every machine this builds for.
void DsFormWriter::Int32(int32_t v) { Bytes(&v, 4); }
void DsFormWriter::Real(double v) { Bytes(&v, 8); }

void DsFormWriter::Values(const RValue* values, int32_t n) {
    for (int32_t i = 0; i < n; ++i) Value(&values[i], 0);
}

void DsFormWriter::Value(const RValue* value, int32_t depth) {
    uint32_t word = value->kind;
    // A marked child id keeps its number: it is written as the plain real
    // it is (the mark, an ownership, does not survive a text anyway).
    if ((word & KIND_MASK) == VALUE_REAL && (word & VALUE_MARK_BITS) != 0) word = VALUE_REAL;
    if (word == VALUE_ARRAY && depth >= DS_FORM_MAX_NESTING) word = VALUE_UNDEFINED;
    Int32(static_cast<int32_t>(word));
    switch (word) {
    case VALUE_REAL:
        Real(value->val.real);
        break;
    case VALUE_STRING: {
        const char* text = value->val.str != nullptr ? value->val.str->text : nullptr;
        int32_t n = text != nullptr ? static_cast<int32_t>(strlen(text)) : 0;
        Int32(n);
        Bytes(text, static_cast<size_t>(n));
        break;
    }
    case VALUE_ARRAY: {
        const RefArray* array = value->val.arr;
        int32_t rows = array != nullptr ? array->rowCount : 0;
        Int32(rows);
        for (int32_t r = 0; r < rows; ++r) {
            const ArrayRow& row = array->rows[r];
            Int32(row.length);
            for (int32_t c = 0; c < row.length; ++c) Value(&row.items[c], depth + 1);
        }
        break;
    }
    default:
        break;
    }
}

char* DsFormWriter::ToHex() const {
    static const char kDigits[] = "0123456789ABCDEF";
    char* text = static_cast<char*>(MEM_ALLOC(m_size * 2 + 1));
    for (size_t i = 0; i < m_size; ++i) {
        text[2 * i] = kDigits[m_data[i] >> 4];
        text[2 * i + 1] = kDigits[m_data[i] & 15];
    }
    text[m_size * 2] = '\0';
    return text;
}

// ---- reading ----

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Kinds a text may name. Kinds that carry a live reference (pointer,
// object, iterator, vectors, accessors) come back undefined: the text holds
// only their kind word.
bool KindFromText(uint32_t word, uint32_t* kind) {
    uint32_t low = word & KIND_MASK;
    switch (low) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        *kind = low;
        return true;
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_MATRIX:
    case VALUE_ACCESSOR:
    case VALUE_ITERATOR:
    case VALUE_UNSET:
        *kind = VALUE_UNDEFINED;
        return true;
    default:
        return false;
    }
}

}  // namespace

DsFormReader::~DsFormReader() { MEM_FREE(m_data); }

bool DsFormReader::Begin(const char* text, int32_t header) {
    if (text == nullptr) return false;
    // Decoding stops at the first pair that is not two hexadecimal digits:
    // a trailing odd character or line end is ignored, and a text damaged in
    // the middle is cut there (and then found short by the reads).
    size_t pairs = 0;
    while (text[2 * pairs] != '\0' && text[2 * pairs + 1] != '\0' && HexDigit(text[2 * pairs]) >= 0 &&
           HexDigit(text[2 * pairs + 1]) >= 0) {
        ++pairs;
    }
    if (pairs == 0) return false;
    m_data = static_cast<uint8_t*>(MEM_ALLOC(pairs));
    for (size_t i = 0; i < pairs; ++i) {
        m_data[i] = static_cast<uint8_t>(HexDigit(text[2 * i]) * 16 + HexDigit(text[2 * i + 1]));
    }
    m_size = pairs;
    m_pos = 0;
    int32_t got = 0;
    return Int32(&got) && got == header;
}

bool DsFormReader::Int32(int32_t* v) {
    if (Remaining() < 4) return false;
    memcpy(v, m_data + m_pos, 4);
    m_pos += 4;
    return true;
}

bool DsFormReader::Real(double* v) {
    if (Remaining() < 8) return false;
    memcpy(v, m_data + m_pos, 8);
    m_pos += 8;
    return true;
}

bool DsFormReader::Count(int32_t* v) {
    return Int32(v) && *v >= 0 && static_cast<size_t>(*v) <= Remaining() / 4;
}

bool DsFormReader::Values(RValue* slots, int32_t n, bool legacy) {
    for (int32_t i = 0; i < n; ++i) {
        if (!Value(&slots[i], legacy, 0)) {
            for (int32_t j = 0; j <= i; ++j) DsSlot_Release(&slots[j]);
            return false;
        }
    }
    return true;
}

namespace {

bool MakeString(RValue* out, const uint8_t* bytes, int32_t n) {
    char* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(n) + 1));
    if (n > 0) memcpy(text, bytes, static_cast<size_t>(n));
    text[n] = '\0';
    RValue_InitString(out, text);
    MEM_FREE(text);
    return true;
}

}  // namespace

// On failure `out` is left holding nothing to release (undefined, or a
// partly filled array that has been released).
bool DsFormReader::Value(RValue* out, bool legacy, int32_t depth) {
    RValue_InitUndefined(out);
    int32_t word = 0;
    if (!Int32(&word)) return false;
    if (legacy) {
        double real = 0;
        int32_t n = 0;
        if (!Real(&real) || !Int32(&n) || n < 0 || static_cast<size_t>(n) > Remaining()) return false;
        const uint8_t* bytes = m_data + m_pos;
        m_pos += static_cast<size_t>(n);
        if (word == VALUE_STRING) return MakeString(out, bytes, n);
        if (word == VALUE_REAL) RValue_InitReal(out, real);
        return true;
    }
    switch (static_cast<uint32_t>(word)) {
    case VALUE_REAL: {
        double real = 0;
        if (!Real(&real)) return false;
        RValue_InitReal(out, real);
        return true;
    }
    case VALUE_STRING: {
        int32_t n = 0;
        if (!Int32(&n) || n < 0 || static_cast<size_t>(n) > Remaining()) return false;
        const uint8_t* bytes = m_data + m_pos;
        m_pos += static_cast<size_t>(n);
        return MakeString(out, bytes, n);
    }
    case VALUE_ARRAY:
        return ArrayValue(out, depth);
    default: {
        uint32_t kind = 0;
        if (!KindFromText(static_cast<uint32_t>(word), &kind)) return false;
        // Only the kind word is stored: the payload is zero and no mark
        // comes back.
        out->val.v64 = 0;
        out->kind = kind;
        return true;
    }
    }
}

bool DsFormReader::ArrayValue(RValue* out, int32_t depth) {
    int32_t rows = 0;
    if (depth >= DS_FORM_MAX_NESTING || !Count(&rows)) return false;
    RefArray* array = RefArray_New(out);
    out->val.v64 = 0;
    out->val.arr = array;
    out->kind = VALUE_ARRAY;
    if (rows > 0) {
        array->rows = static_cast<ArrayRow*>(MEM_ALLOC_CLEAR(sizeof(ArrayRow) * static_cast<size_t>(rows)));
        array->rowCount = rows;
    }
    for (int32_t r = 0; r < rows; ++r) {
        int32_t length = 0;
        if (!Count(&length)) {
            RValue_Free(out);
            return false;
        }
        ArrayRow& row = array->rows[r];
        row.items = DsSlots_New(length);
        row.length = length;
        for (int32_t c = 0; c < length; ++c) {
            if (!Value(&row.items[c], false, depth + 1)) {
                RValue_Free(out);
                return false;
            }
        }
    }
    return true;
}
