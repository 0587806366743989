// Calls builtins the way the interpreter does: by name from the
// builtin-function table, with the current function name set, the result
// cleared to the real 0 and argument values the caller owns. The fixture
// records error reports and exit requests instead of ending the process.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "support/ScriptValue.h"

// The handler registered under that name; nullptr when there is none.
BuiltinHandler FindBuiltin(const char* name);

// The builtin's result, called with that self and other; a missing builtin
// fails the test and answers 0.
V CallBuiltin(const char* name, const std::vector<V>& args = {}, CInstance* self = nullptr,
              CInstance* other = nullptr);

class BuiltinCallTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static V Call(const char* name, const std::vector<V>& args = {}) { return CallBuiltin(name, args); }

    // The last error report's text ("" when none), cleared by reading. The
    // reporter releases the previous report before keeping a new one, so an
    // empty report always stands in its place while a test runs.
    static std::string TakeLastError();
    // Whether the last report holds the message (reports add a header).
    static bool Reported(const char* message) { return TakeLastError().find(message) != std::string::npos; }

    // The exit codes the error reports asked for, in order.
    static inline std::vector<int> s_exitCodes;
};
