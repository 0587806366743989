// Bytecode is outside input: every code record is checked before it runs.
// The verifier follows every path from the start offset and proves that each
// instruction lies whole inside the code, every branch lands on an
// instruction, every function, script, string and variable reference is
// inside its table, and every instruction finds on the stack the entries it
// pops (by type) without reaching below its frame.
#pragma once

#include <cstddef>
#include <cstdint>

class CCode;

// The entries a code leaves on its stack where it ends: offset of the ret
// or exit (the code's length for its end), then the types from the top.
struct VMLeftovers {
    int32_t count;  // records that follow
    // records: int32 offset, int32 n, n type bytes padded to a multiple of 4
};
// The types left at offset, or null; n receives their number.
const uint8_t* VM_LeftoversAt(const CCode* code, int32_t offset, int32_t* n);

struct VMVerifyLimits {
    int32_t builtinCount = 0;
    int32_t scriptCount = 0;
    int32_t extensionCount = 0;
    int32_t stringCount = 0;
    int32_t builtinVariableCount = 0;
    int32_t localsCount = 0;  // cells of the locals object the code runs with
    bool localsInLists = false;  // locals without a cell live in the object's list
};
// The limits of the tables as they stand now, for a code record.
VMVerifyLimits VM_CurrentVerifyLimits(const CCode* code);

// True when the code is sound; otherwise error receives the reason.
// With record set, the leftover lists are kept on the code record.
bool VM_VerifyCode(const CCode* code, const VMVerifyLimits& limits, char* error, size_t errorSize,
                   CCode* record = nullptr);
// Verifies a record once and remembers the outcome; a record that fails is
// reported ("Code %s failed verification: %s") and never runs.
bool VM_EnsureVerified(CCode* code);
