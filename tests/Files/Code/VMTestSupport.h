// Shared helpers of the virtual-machine tests: builtins that make values of
// every kind, error capture, and running an assembly program.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/RValue.h"
#include "tools/Assembler/Assembler.h"

// Everything a run left behind.
struct VMRunResult {
    std::string value;               // "kind:value" of the result (see VMDescribe)
    std::vector<int> exitCodes;      // exits the error reports asked for
    std::string report;              // the last report shown ("" when none)
    std::string thrown;              // a pending object-runtime throw: "TypeError: msg"
    std::string loadError;           // the assembler's error
};

// "real:2.5", "int32:3", "int64:-1", "bool:1", "string:ab", "undefined", "unset", "array", "ptr".
std::string VMDescribe(const RValue& value);

class VMTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Assembles and runs code "main" (or entry) once.
    VMRunResult Run(const std::string& program, const std::string& entry = "main");
    // Assembles and loads; the module lives until the test ends.
    AsmModule* Load(const std::string& program);
    void ResetErrors();

    AsmModule* m_module = nullptr;
};

// The log the builtin "t_log" appends its arguments to ("a,b;" per call).
extern std::string g_TestLog;
