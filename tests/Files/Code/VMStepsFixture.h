// A fixture for tests of the pre-decoded steps: runs a program through the
// steps and again word by word, and expects the same of both.
#pragma once

#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBreakpoints.h"
#include "Files/Code/VMTranslate.h"
#include "VMTestSupport.h"

class Translation : public VMTest {
protected:
    // Runs the program twice: through the steps, then word by word (armed
    // breakpoints turn the steps off; this one sits outside any code).
    void ExpectSameAsPlain(const std::string& program, const char* expectedValue = nullptr) {
        // Both runs start from the same branch count, so that a message
        // pump sees the same turns.
        g_VMBranchCount = 0;
        g_TestLog.clear();
        VMRunResult stepped = Run(program);
        ASSERT_EQ(stepped.loadError, "");
        ResetErrors();
        std::string steppedLog = g_TestLog;
        g_TestLog.clear();
        uint32_t outside = 0;
        VM_AddBreakpoint(reinterpret_cast<uint8_t*>(&outside));
        VM_ArmBreakpoints();
        g_VMBranchCount = 0;
        VMRunResult plain = Run(program);
        VM_ClearBreakpoints();
        ResetErrors();
        EXPECT_EQ(stepped.value, plain.value) << program;
        EXPECT_EQ(stepped.report, plain.report) << program;
        EXPECT_EQ(stepped.exitCodes, plain.exitCodes) << program;
        EXPECT_EQ(stepped.thrown, plain.thrown) << program;
        EXPECT_EQ(steppedLog, g_TestLog) << program;
        if (expectedValue) {
            EXPECT_EQ(stepped.value, expectedValue) << program;
        }
    }

    std::vector<VMStep> Steps(const char* name) {
        const VMBuffer* bytecode = m_module->Find(name)->bytecode;
        std::vector<VMStep> steps(static_cast<size_t>(bytecode->size / 4 + 1));
        VM_TranslateSteps(bytecode->data, bytecode->size, steps.data());
        return steps;
    }
};
