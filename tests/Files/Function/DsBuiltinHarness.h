// The ds_* builtins called by name, with their family registered once per
// process; every test leaves the container tables empty.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_DataStructures.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Support/DS_Tables.h"
#include "support/BuiltinCall.h"
#include "tests/Files/Support/DsTestValues.h"

namespace dstest {

// What a builtin reports for an id that names no container.
inline const char* const kNoIndex = "Data structure with index does not exist.";

class DsBuiltinTest : public BuiltinCallTest {
protected:
    static void SetUpTestSuite() {
        if (!FindBuiltin("ds_exists")) RegisterDataStructureFunctions();
    }

    void TearDown() override {
        BuiltinCallTest::TearDown();
        DsTables_FreeAll();
    }

    static bool IsUndefined(const V& v) { return v.Kind() == VALUE_UNDEFINED; }
};

}  // namespace dstest
