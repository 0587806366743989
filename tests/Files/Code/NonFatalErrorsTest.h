// Value-code tests whose errors are reported non-fatally, so that the
// erring code carries on and the test can look at what it did.
#pragma once

#include <gtest/gtest.h>

#include "Files/Code/ScriptError.h"

class NonFatalErrorsTest : public testing::Test {
protected:
    void SetUp() override {
        m_savedNonFatal = g_ErrorsNonFatal;
        g_ErrorsNonFatal = true;
        g_ErrorOccurred = false;
    }
    void TearDown() override {
        g_ErrorsNonFatal = m_savedNonFatal;
        g_ErrorOccurred = false;
    }
    bool m_savedNonFatal = false;
};
