// The value record of saved games and data-structure files: the kind word,
// then the payload of reals, strings and arrays. Records are outside input,
// so reading checks every count against the bytes that remain.
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RValue.h"
#include "Platform/MemoryManager.h"

namespace {

// Arrays nest at most this deep in a record. Deeper arrays (and arrays that
// contain themselves) are written as empty arrays; deeper records are refused.
constexpr int32_t kMaxNesting = 64;

void WriteInt32(IBuffer* buffer, int32_t n) {
    RValue number;
    RValue_InitReal(&number, n);
    buffer->Write(buffer_s32, &number);
}

// The record has no payload for int32, int64 and bool: written as such,
// their numbers would be lost. They are written as the real of the same
// number, which every reader of the format takes back whole (an int64 to
// 53 bits).
bool WriteNumberAsReal(const RValue* value, IBuffer* buffer) {
    RValue number;
    switch (value->Kind()) {
    case VALUE_INT32: RValue_InitReal(&number, value->val.v32); break;
    case VALUE_INT64: RValue_InitReal(&number, static_cast<double>(value->val.v64)); break;
    case VALUE_BOOL: RValue_InitReal(&number, value->val.real != 0 ? 1.0 : 0.0); break;
    default: return false;
    }
    WriteInt32(buffer, VALUE_REAL);
    buffer->Write(buffer_f64, &number);
    return true;
}

void SerialiseAt(const RValue* value, IBuffer* buffer, int32_t depth) {
    if (WriteNumberAsReal(value, buffer)) return;
    WriteInt32(buffer, static_cast<int32_t>(value->kind));
    switch (value->Kind()) {
    case VALUE_REAL:
        buffer->Write(buffer_f64, value);
        break;
    case VALUE_STRING:
        // A string without a record is written as the empty text.
        buffer->Write(buffer_string, value);
        break;
    case VALUE_ARRAY: {
        const RefArray* array = value->val.arr;
        // The innermost array a reader accepts is written without its rows.
        if (array == nullptr || depth + 1 >= kMaxNesting) {
            WriteInt32(buffer, 0);
            break;
        }
        WriteInt32(buffer, array->rowCount);
        for (int32_t r = 0; r < array->rowCount; ++r) {
            const ArrayRow& row = array->rows[r];
            WriteInt32(buffer, row.length);
            for (int32_t c = 0; c < row.length; ++c) SerialiseAt(&row.items[c], buffer, depth + 1);
        }
        break;
    }
    default:
        break;
    }
}

// Reads a record with a byte budget: what the buffer can hold ahead of the
// read position (the whole ring for a wrap buffer, whose reads run on from
// the start). Every field read pays for itself, and every count must be
// covered by four bytes per item it announces, so neither the work nor the
// memory can outgrow the buffer, whatever the bytes say.
struct RecordReader {
    IBuffer* buffer;
    int64_t budget;

    bool Pay(int64_t bytes) {
        budget -= bytes;
        return budget >= 0;
    }
    bool Affords(int32_t count) const { return count >= 0 && count <= budget / 4; }

    bool ReadInt32(int32_t* n) {
        if (!Pay(4)) return false;
        RValue number;
        RValue_InitReal(&number, 0.0);
        if (buffer->Read(buffer_s32, &number) != BUFFER_OK) return false;
        *n = static_cast<int32_t>(number.val.real);
        return true;
    }
    bool ReadReal(RValue* value) {
        RValue_InitReal(value, 0.0);
        return Pay(8) && buffer->Read(buffer_f64, value) == BUFFER_OK;
    }
    bool ReadText(RValue* value) {
        RValue_InitUndefined(value);
        if (buffer->Read(buffer_string, value) != BUFFER_OK) return false;
        const RefString* text = value->val.str;
        return Pay(static_cast<int64_t>(text->length) + 1);
    }
};

bool KnownKind(uint32_t kind) { return kind <= VALUE_ITERATOR || kind == VALUE_UNSET; }

// value holds nothing on entry; on failure it may hold a partly read value,
// which the caller releases.
bool DeserialiseAt(RValue* value, RecordReader& reader, int32_t depth) {
    int32_t word;
    if (!reader.ReadInt32(&word)) return false;
    uint32_t kindWord = static_cast<uint32_t>(word);
    uint32_t kind = kindWord & KIND_MASK;
    if (!KnownKind(kind)) return false;
    switch (kind) {
    case VALUE_REAL:
        if (!reader.ReadReal(value)) return false;
        value->kind = kindWord;
        return true;
    case VALUE_STRING:
        if (!reader.ReadText(value)) return false;
        value->kind = kindWord;
        return true;
    case VALUE_ARRAY: {
        if (depth >= kMaxNesting) return false;
        int32_t rowCount;
        if (!reader.ReadInt32(&rowCount) || !reader.Affords(rowCount)) return false;
        value->val.v64 = 0;
        value->flags = 0;
        value->kind = kindWord;
        RefArray* array = RefArray_New(value);
        value->val.arr = array;
        if (rowCount == 0) return true;
        array->rows = static_cast<ArrayRow*>(MEM_ALLOC_CLEAR(sizeof(ArrayRow) * static_cast<size_t>(rowCount)));
        array->rowCount = rowCount;
        for (int32_t r = 0; r < rowCount; ++r) {
            int32_t length;
            if (!reader.ReadInt32(&length) || !reader.Affords(length)) return false;
            if (length == 0) continue;
            ArrayRow& row = array->rows[r];
            // Zero-filled items are reals 0: safe to release if reading stops early.
            row.items = static_cast<RValue*>(MEM_ALLOC_CLEAR(sizeof(RValue) * static_cast<size_t>(length)));
            row.length = length;
            for (int32_t c = 0; c < length; ++c) {
                if (!DeserialiseAt(&row.items[c], reader, depth + 1)) return false;
            }
        }
        return true;
    }
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
    case VALUE_ITERATOR:
        // Addresses do not survive a save; a record cannot make one live.
        RValue_InitUndefined(value);
        return true;
    default:
        // Payload-free kinds (and int32, int64 and bool from records that
        // did not carry their number): the kind word alone.
        value->val.v64 = 0;
        value->flags = 0;
        value->kind = kindWord;
        return true;
    }
}

}  // namespace

void RValue_Serialise(const RValue* value, IBuffer* buffer) { SerialiseAt(value, buffer, 0); }

bool RValue_Deserialise(RValue* value, IBuffer* buffer) {
    RValue_Free(value);
    int64_t ahead = static_cast<int64_t>(buffer->m_Size) - buffer->m_Position;
    RecordReader reader{buffer, buffer->m_Type == buffer_wrap ? buffer->m_Size : (ahead < 0 ? 0 : ahead)};
    if (DeserialiseAt(value, reader, 0)) return true;
    RValue_Free(value);
    return false;
}
