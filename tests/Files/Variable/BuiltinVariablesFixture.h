// The world fixture with the real builtin-variable families and the
// miscellaneous builtins registered in place of the stand-ins, and helpers
// that write a game whose code assigns and reads those variables.
#pragma once

#include <string>

#include "Files/Function/Function_Event.h"
#include "Files/Variable/BuiltinVariables.h"
#include "tests/support/WorldFixture.h"

namespace worldtest {

// ".code NAME": assigns VALUE to SCOPE.VAR (at INDEX when given) and
// returns what reading it back gives.
inline std::string AssignAndRead(const std::string& name, const std::string& var, const std::string& value,
                                 int index = -1, const char* scope = "self") {
    std::string target = std::string(scope) + "." + var;
    std::string idx = index >= 0 ? "    push.i " + std::to_string(index) + "\n" : "";
    std::string ref = index >= 0 ? target + "[]" : target;
    return ".code " + name + "\n    push.d " + value + "\n    conv.d.v\n" + idx + "    pop.v.v " + ref + "\n" + idx +
           "    push.v " + ref + "\n    ret.v\n";
}
// ".code NAME": returns SCOPE.VAR.
inline std::string AsmRead(const std::string& name, const std::string& var, const char* scope = "self") {
    return ".code " + name + "\n    push.v " + scope + "." + var + "\n    ret.v\n";
}

class BuiltinVariablesTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        BuiltinVariable_Init();
        RegisterMiscFunctions();
    }

    // The variable's value read through the table, as the fixture's text.
    static std::string Value(const char* name, CInstance* instance, int32_t index = ARRAY_INDEX_NONE) {
        RValue out;
        RValue_InitUnset(&out);
        bool ok = BuiltinVariable_Read(BuiltinVariable_Find(name), instance, index, &out);
        std::string text = ok ? Describe(out) : "failed";
        RValue_Free(&out);
        return text;
    }
    // Assigns the value through the table, as the setter takes it.
    static bool Write(const char* name, CInstance* instance, const RValue& value) {
        return BuiltinVariable_Write(BuiltinVariable_Find(name), instance, ARRAY_INDEX_NONE, &value);
    }
    static bool Write(const char* name, CInstance* instance, double value) {
        RValue number;
        RValue_InitReal(&number, value);
        return Write(name, instance, number);
    }
};

}  // namespace worldtest
