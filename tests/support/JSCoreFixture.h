// Unit tests over the object runtime's core objects alone, with throws that
// reach no handler kept quiet so that the process goes on and the test can
// look at what was thrown.
#pragma once

#include <gtest/gtest.h>

#include "Files/Code/ScriptError.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSThrow.h"

class JSCoreTest : public testing::Test {
protected:
    void SetUp() override {
        g_ErrorsNonFatal = true;
        JS_InitCoreObjects();
    }
    void TearDown() override {
        JS_ClearException();
        JS_FreeCoreObjects();
        g_ErrorsNonFatal = false;
        g_ErrorOccurred = false;
    }
};
