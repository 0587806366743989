// Tests of the object runtime's standard library: the core objects and the
// standard objects built as start-up builds them, with throws that reach no
// handler kept quiet so that the test can read the thrown value.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Files/Code/ScriptError.h"
#include "Files/javascript/JSBoolean.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSDate.h"
#include "Files/javascript/JSError.h"
#include "Files/javascript/JSJson.h"
#include "Files/javascript/JSMath.h"
#include "Files/javascript/JSNumber.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSString.h"
#include "Files/javascript/JSThrow.h"

namespace jslibrary {

class LibraryTest : public testing::Test {
protected:
    void SetUp() override {
        g_ErrorsNonFatal = true;
        JS_InitCoreObjects();
        // The standard objects alone: unit tests have no global object.
        JS_InitStringObject(nullptr);
        JS_InitMathObject(nullptr);
        JS_InitBooleanObject(nullptr);
        JS_InitErrorObjects(nullptr);
        JS_InitNumberObject(nullptr);
        JS_InitDateObject(nullptr);
        JS_InitJsonObject(nullptr);
    }
    void TearDown() override {
        JS_ClearException();
        JS_FreeCoreObjects();
        g_ErrorsNonFatal = false;
        g_ErrorOccurred = false;
    }
    // "throws " and the thrown value's text; the exception is over after.
    static std::string Thrown() {
        RValue text;
        RValue_InitUnset(&text);
        RValue thrown;
        RValue_Copy(&thrown, &g_JSThrownValue);
        JS_ClearException();
        std::string shown = "throws ";
        if (JS_ToString(text, thrown) == JS_STATUS_OK) shown += RValue_GetString(&text);
        RValue_Free(&text);
        RValue_Free(&thrown);
        return shown;
    }
};

}  // namespace jslibrary
