// The math, date and secure-map builtins called by name, with their
// families registered once per process, outside every test's block count.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/DateBuiltins.h"
#include "Files/Function/DsMapSecureBuiltins.h"
#include "Files/Function/MathBuiltins.h"
#include "Files/Run/RunnerFlags.h"
#include "support/BuiltinCall.h"

class BuiltinTest : public BuiltinCallTest {
protected:
    static void SetUpTestSuite() {
        if (!FindBuiltin("abs")) RegisterMathFunctions();
        if (!FindBuiltin("date_current_datetime")) RegisterDateFunctions();
        if (!FindBuiltin("ds_map_secure_save")) RegisterDsMapSecureFunctions();
    }
};
