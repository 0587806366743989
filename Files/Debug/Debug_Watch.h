// The debugger's watches: expressions the debugger compiled to bytecode,
// with the names only the runner can resolve, run against the stopped game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"

struct DebugWatch {
    uint32_t id = 0;
    std::string text;
    std::vector<uint8_t> bytecode;
    struct Reference {
        std::string name;
        std::vector<uint32_t> offsets;
    };
    std::vector<Reference> variables;
    std::vector<Reference> functions;
    std::vector<std::string> strings;
    std::vector<uint32_t> stringOffsets;
};

// Patches the references into the bytecode, verifies it and runs it with
// the stopped code's self, other and locals. *out receives the value, or
// the string "Unable to evaluate" when the watch cannot be patched,
// verified or run, or is asked for off the main thread.
void Debug_EvaluateWatch(DebugWatch& watch, RValue* out);
// True while a watch runs: a break word it meets is no stop for the debugger.
bool Debug_EvaluatingWatch();
// Frees the stand-in instance of watches made without a running script.
void Debug_FreeWatchScratch();
