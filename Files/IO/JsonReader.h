// Reads a JSON text as json-c's tokener reads it (its lenient default:
// comments, single quotes, trailing commas, any case of true, false, null,
// NaN and Infinity, nesting up to a depth) without building json-c's tree
// of the whole text: an array or object that ends within a piece of the
// text (256 KB) is read whole by json-c and taken from its small tree; one
// that does not is walked here, each value in it read the same way, and
// every number, string, literal and member name of the walk read by json-c
// (a plain name or string, printable ASCII in double quotes without escapes,
// and a whole number of up to 15 digits are read here, as json-c reads them).
// What is read goes straight to a builder. What reading holds besides what
// the builder makes is one piece's tree at a time and the path down to it,
// where the tree of a whole text of small objects took some 25 times the
// text. JSON.parse and json_decode read through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Code/RValue.h"

// What the reader hands a builder: a value of the text.
struct JsonRead {
    enum Kind : uint8_t { kNull, kScalar, kObject, kArray };
    Kind kind = kNull;
    RValue scalar{};          // kScalar: the value (the builder takes it)
    void* made = nullptr;     // kObject, kArray: what the builder made of it
};

// Makes the values of a text. Objects and arrays are begun, given their
// members or elements in the text's order, and ended; a value the reader
// gives away (a later member of the same name, a text that fails) is
// handed back to be released.
class JsonBuilder {
public:
    virtual ~JsonBuilder() = default;
    virtual void* BeginObject() = 0;
    virtual void* BeginArray() = 0;
    virtual void Member(void* object, const char* name, JsonRead& value) = 0;
    virtual void Element(void* array, JsonRead& value) = 0;
    virtual void EndObject(void* object) = 0;
    virtual void EndArray(void* array) = 0;
    virtual void Release(JsonRead& value) = 0;
};

struct JsonReadResult {
    bool ok = false;
    // Where the tokener stopped: after the value and the blanks and comments
    // behind it (JSON.parse reports a text that goes on from here).
    size_t end = 0;
    JsonRead value;
};

// Reads the text's first value. withTerminator: the text's terminating
// zero is read too (it ends a number or literal at the very end), as
// JSON.parse hands json-c the text; without it such a value is unfinished.
// depthLimit: json-c's depth (nesting beyond it fails). piece: the most
// text json-c reads at once (0: every array and object is walked).
constexpr size_t kJsonReadPiece = 256 * 1024;
JsonReadResult Json_Read(const char* text, size_t length, bool withTerminator, int32_t depthLimit,
                         JsonBuilder& builder, size_t piece = kJsonReadPiece);
