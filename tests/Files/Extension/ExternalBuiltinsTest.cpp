// The external_* builtins called in process, with the test library as the
// game folder's "testext.dll": argument kinds the interpreter makes besides
// reals, shared loads, and hostile arguments that must be refused cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Files/Extension/DLL_Main.h"
#include "Files/Extension/Function_External.h"
#include "Files/IO/SaveArea.h"
#include "support/BuiltinCall.h"

namespace {

// Calls the external_* builtins by name against the real test library. The builtins are registered
// once for the suite, while each test points the game directory at the library's folder beforehand
// and frees the loaded libraries afterwards. A test first defines a function, which yields an
// index, and then passes that index to a call builtin.
class ExternalBuiltins : public BuiltinCallTest {
protected:
    static void SetUpTestSuite() {
        Function_FreeAll();
        RegisterExternalFunctions();
    }
    static void TearDownTestSuite() { Function_FreeAll(); }

    void SetUp() override {
        BuiltinCallTest::SetUp();
        std::string library = TEST_EXTENSION_LIBRARY;
        // Keeps the trailing slash of the folder. A path without any slash gives an empty
        // directory, because npos + 1 wraps to 0.
        SaveArea_SetDirectories(library.substr(0, library.rfind('/') + 1).c_str(), "", "");
    }
    void TearDown() override {
        // The tests rely on starting with no definitions: one expects exactly two records, another
        // a first index of 0.
        DLL_FreeAll();
        SaveArea_Reset();
        BuiltinCallTest::TearDown();
    }
};

TEST_F(ExternalBuiltins, WholeNumberAndBoolArgumentsArriveAsTheirValues) {
    // After the two names comes the result type, then one type per argument; 0 is a real and 1 a
    // string.
    V index = Call("external_define3", {"testext.dll", "digits3", 0, 0, 0, 0});
    ASSERT_GE(index.Real(), 0);
    // Each argument becomes one decimal digit, so 4, 2 and true give 421, which checks both the
    // conversion and the order.
    EXPECT_EQ(Call("external_call3", {index, V::Int32(4), V::Int64(2), V::Bool(true)}).Real(), 421);
}

TEST_F(ExternalBuiltins, DefinitionsOfOneLibraryShareOneLoadAndOneFree) {
    V first = Call("external_define0", {"testext.dll", "greet", 1});
    V second = Call("external_define1", {"testext.dll", "digits1", 0, 0});
    ASSERT_EQ(g_ExternalFunctions.count, 2);
    EXPECT_EQ(g_ExternalFunctions.records[0]->module, g_ExternalFunctions.records[1]->module);
    Call("external_free", {"testext.dll"});
    // Freeing clears the module in both records but leaves the records in place, so the old
    // indices can still be passed and answer 0.
    EXPECT_EQ(g_ExternalFunctions.records[0]->module, nullptr);
    EXPECT_EQ(g_ExternalFunctions.records[1]->module, nullptr);
    EXPECT_EQ(Call("external_call1", {second, 5}).Real(), 0);
    EXPECT_EQ(Call("external_call0", {first}).Real(), 0) << "a freed text function answers the real 0";
}

TEST_F(ExternalBuiltins, HostileArgumentsAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    V index = Call("external_define1", {"testext.dll", "digits1", 0, 0});
    // The rows with a NaN or infinite index depend on this being index 0: they read as 0, reach
    // digits1 and answer its argument, 1.
    ASSERT_EQ(index.Real(), 0);
    const std::string longName(5000, 'a');
    struct Case {
        const char* what;
        const char* builtin;
        std::vector<V> args;
        double answer;
    } cases[] = {
        {"a count that is not a number", "external_define", {"testext.dll", "digits0", 0, 0, nan, 0}, 0},
        {"a huge count", "external_define", {"testext.dll", "digits0", 0, 0, 1e300}, 0},
        {"four arguments", "external_define", {"testext.dll", "digits0", 0, 0}, 0},
        {"an absolute path", "external_define0", {"/etc/passwd", "greet", 1}, -1},
        {"a name past the limit", "external_define0", {longName, "greet", 1}, -1},
        {"an entry point past the limit", "external_define0", {"testext.dll", longName, 1}, -1},
        {"an empty entry point", "external_define0", {"testext.dll", "", 1}, -1},
        // Non-finite numbers read as 0, as every number argument does.
        {"an index that is not a number", "external_call", {nan, 1}, 1},
        {"an infinite index", "external_call", {inf, 1}, 1},
        {"an index past the table", "external_call1", {1e10, 1}, 0},
        {"a negative index", "external_call1", {-1, 1}, 0},
        {"an array where a real is wanted", "external_call1", {index, V::Array({1, 2})}, 0},
        {"no index at all", "external_call", {}, 0},
        {"freeing a real", "external_free", {3}, 0},
        {"freeing a name past the limit", "external_free", {longName}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Call(c.builtin, c.args).Real(), c.answer);
        TakeLastError();
    }
    EXPECT_TRUE(s_exitCodes.empty());
    // Also shows that the refused external_free rows did not unload the library.
    EXPECT_EQ(Call("external_call1", {index, 9}).Real(), 9) << "the good definition still works";
}

}  // namespace
