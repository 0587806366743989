// The binary text form of stacks, queues, lists, priority queues and grids:
// a little-endian byte stream (a header number, the counts, serialised
// values) built in a memory stream and written as uppercase hexadecimal.
// Games have stored these texts, so every byte is fixed. Texts to read come
// from files and the network: the memory stream decodes them and
// DsFormReader reads them, bounding every count by what remains, accepting
// only the kinds a text can carry and refusing anything cut short.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Support/MemoryStream.h"

// Header numbers of the binary forms.
constexpr int32_t DS_FORM_STACK = 101;
constexpr int32_t DS_FORM_QUEUE = 201;
constexpr int32_t DS_FORM_LIST = 301;
constexpr int32_t DS_FORM_PRIORITY = 501;
constexpr int32_t DS_FORM_GRID = 601;

// Arrays inside arrays deeper than this are refused on reading and written
// as undefined, so neither side recurses without bound.
constexpr int32_t DS_FORM_MAX_NESTING = 64;

class DsFormWriter {
public:
    explicit DsFormWriter(int32_t header) { Int32(header); }

    void Int32(int32_t v) { m_stream.WriteInteger(v); }
    void Real(double v) { m_stream.WriteReal(v); }
    void Value(const RValue* value) { Value(value, 0); }
    void Values(const RValue* values, int32_t n);
    // The bytes as uppercase hexadecimal: a new manager text the caller frees.
    char* ToHex() const;

private:
    void Value(const RValue* value, int32_t depth);
    CStream m_stream;
};

class DsFormReader {
public:

    // Decodes the hexadecimal text and reads the header: false for a null or
    // empty text or another container's header.
    bool Begin(const char* text, int32_t header);
    bool Int32(int32_t* v);
    // A count of values still to come: not negative and no more than the
    // remaining bytes could hold (every value takes at least 4).
    bool Count(int32_t* v);
    // Reads n values into zero-filled slots. On failure the slots are
    // released (left undefined) and false is returned.
    bool Values(RValue* slots, int32_t n, bool legacy);
    size_t Remaining() const { return size_t(m_stream.GetSize() - m_stream.GetPosition()); }

private:
    bool Real(double* v);
    bool Text(RValue* out);
    bool Value(RValue* out, bool legacy, int32_t depth);
    bool ArrayValue(RValue* out, int32_t depth);
    CStream m_stream;
};
