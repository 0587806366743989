// How the builtin fuzz target reads its input, shared with its seed writer
// so both sides agree on every byte. An input is a short sequence of calls:
//   call:     index (2 bytes, little-endian, into the callable list)
//             [count byte, for builtins that take any number]
//             self byte (which instance of the room is self; other is the next)
//             one argument per counted argument (a kind byte of
//             kArgMissing ends the call's own)
//   argument: kind byte (ArgumentKind), then the kind's value bytes
#pragma once

#include <cstdint>
#include <limits>

namespace builtinfuzz {

enum ArgumentKind : uint8_t {
    ARG_SMALL,       // 1 byte: a signed real in -128..127
    ARG_REAL,        // 8 bytes: any double, NaN and infinities among them
    ARG_EDGE,        // 1 byte: a number from the edge table below
    ARG_TEXT,        // length byte, then that many bytes
    ARG_LONG_TEXT,   // 1 byte: (byte % 16 + 1) * 256 copies of 'x' (the text
                     // searches are quadratic: longer ones take seconds)
    ARG_UNDEFINED,   // nothing
    ARG_INT32,       // 4 bytes
    ARG_INT64,       // 8 bytes
    ARG_BOOL,        // 1 byte
    ARG_ARRAY,       // 1 byte: 0..3 small reals and a text, as a 1-d array
    ARG_INSTANCE,    // 1 byte: the id of a live instance, or of a destroyed one
    ARG_PTR,         // nothing: a null pointer value
    ARG_EARLIER,     // 1 byte: the result of an earlier call of this input
    ARG_KIND_COUNT,
};

// A kind byte of this value (outside the kinds, which are read modulo
// their count; no byte else changes meaning) ends the call's own
// arguments: this and the later ones of the registered count are
// undefined, as the interpreter fills a short call.
constexpr uint8_t kArgMissing = 0xFF;

// Numbers that sit on the edges of what builtins convert or index with.
constexpr double kEdgeNumbers[] = {
    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(), 0.0, -0.0, 0.5, -1.0, 1e300, -1e300, 2147483647.0, 2147483648.0, -2147483649.0, 4294967296.0,
    9007199254740993.0, 1e18, -1e18, 1e-300, 16777217.0, 100000.0, 100001.0, 1e9,
};
constexpr int kEdgeCount = int(sizeof kEdgeNumbers / sizeof kEdgeNumbers[0]);

// Bounds of an input, so that no input runs for long.
constexpr int kMaxCalls = 16;
constexpr int kMaxVariadicArguments = 16;

}  // namespace builtinfuzz
