// Writing and checked reading of the binary container text form.
#include "Files/Support/DS_TextFormat.h"

#include <cstring>

#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

// ---- writing ----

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
        m_stream.WriteBuffer(text, n);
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
    char* text = nullptr;
    m_stream.ToHexString(&text);
    return text;
}

// ---- reading ----

namespace {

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

bool DsFormReader::Begin(const char* text, int32_t header) {
    if (text == nullptr) return false;
    m_stream.FromHexString(text);
    int32_t got = 0;
    return Int32(&got) && got == header;
}

// Reads refuse what is cut short rather than take the stream's zeros: a
// short text is a damaged one, and the container keeps what it had.
bool DsFormReader::Int32(int32_t* v) {
    if (Remaining() < 4) return false;
    *v = m_stream.ReadInteger();
    return true;
}

bool DsFormReader::Real(double* v) {
    if (Remaining() < 8) return false;
    *v = m_stream.ReadReal();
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

// A length and that many bytes, made into a string value (an empty one for
// a length of 0), or passed over when out is null.
bool DsFormReader::Text(RValue* out) {
    int32_t n = 0;
    if (!Int32(&n) || n < 0 || static_cast<size_t>(n) > Remaining()) return false;
    if (out == nullptr) {
        m_stream.Seek(n, 1);
        return true;
    }
    char* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(n) + 1));
    m_stream.ReadBuffer(text, n);
    text[n] = '\0';
    RValue_InitString(out, text);
    MEM_FREE(text);
    return true;
}

// On failure `out` is left holding nothing to release (undefined, or a
// partly filled array that has been released).
bool DsFormReader::Value(RValue* out, bool legacy, int32_t depth) {
    RValue_InitUndefined(out);
    int32_t word = 0;
    if (!Int32(&word)) return false;
    if (legacy) {
        double real = 0;
        if (!Real(&real)) return false;
        if (word == VALUE_STRING) return Text(out);
        if (!Text(nullptr)) return false;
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
    case VALUE_STRING:
        return Text(out);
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
