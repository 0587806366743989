// Variable names and ids, and the builtin-variable table they start from.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Files/Runner/PackageHeader.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/VariableNames.h"

namespace {

// Checks how variable names turn into numbers and back, first for builtin variables, then for
// names met at run time or set in package tables. Each test starts from the four builtins that the
// fixture registers with these stub accessors, which do nothing but report success and, on
// reading, give 1. Builtin ids are small table indices while other names get ids from 100000 up,
// so the two ranges stay apart here. The tables outlive a test, so the fixture frees them
// afterwards.
bool Get(CInstance*, int32_t, RValue* out) {
    RValue_InitReal(out, 1);
    return true;
}
bool Set(CInstance*, int32_t, const RValue*) { return true; }

class VariableNames : public testing::Test {
protected:
    // Registration order fixes the indices the tests expect: "x" is 0, the two spellings 1 and 2,
    // "fps" 3. The null setter is what makes "fps" read-only.
    void SetUp() override {
        BuiltinVariable_Register("x", Get, Set);
        BuiltinVariable_Register("background_colour", Get, Set);
        BuiltinVariable_Register("background_color", Get, Set);
        BuiltinVariable_Register("fps", Get, nullptr);
    }
    // Also resets the flag that PackageTablesNameByKind turns on; names left over would shift the
    // ids the next test expects to start at 100000.
    void TearDown() override {
        g_SharedBytecode = false;
        Variable_FreePackageNames();
        Variable_FreeRunTimeNames();
        BuiltinVariables_Free();
    }
};

TEST_F(VariableNames, BuiltinTableFindsExactNamesOnly) {
    EXPECT_EQ(BuiltinVariable_Find("x"), 0);
    EXPECT_EQ(BuiltinVariable_Find("X"), -1);
    EXPECT_EQ(BuiltinVariable_Find("background_colour"), 1);
    EXPECT_EQ(BuiltinVariable_Find("background_color"), 2);
    EXPECT_STREQ(BuiltinVariable_GetName(-1), "<unknown built-in variable>");
    EXPECT_STREQ(BuiltinVariable_GetName(BuiltinVariable_Count()), "<unknown built-in variable>");
    RValue v;
    RValue_InitReal(&v, 3);
    EXPECT_TRUE(BuiltinVariable_Write(0, nullptr, ARRAY_INDEX_NONE, &v));
    EXPECT_FALSE(BuiltinVariable_Write(3, nullptr, ARRAY_INDEX_NONE, &v));  // read-only
    EXPECT_FALSE(BuiltinVariable_Write(4, nullptr, ARRAY_INDEX_NONE, &v));  // no such entry
}

TEST_F(VariableNames, NameDumpMarksReadOnlyVariables) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/runner-vnames-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The dump is read back by a relative name, so the working directory moves to the scratch one
    // first.
    ASSERT_EQ(chdir(dir), 0);
    BuiltinVariable_DumpNames();
    std::ifstream in("vnames.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "x\nbackground_colour\nbackground_color\nfps*\n");
    std::remove("vnames.txt");
    ASSERT_EQ(chdir(cwd), 0);
    rmdir(dir);
}

TEST_F(VariableNames, RunTimeIdsAreStableAndBuiltinsWin) {
    EXPECT_EQ(Variable_GetID("x"), 0);
    EXPECT_EQ(Variable_FindInstanceVarId("x"), -1);  // nothing was added
    int32_t hp = Variable_GetID("hp");
    EXPECT_EQ(hp, 100000);
    EXPECT_EQ(Variable_GetID("mp"), 100001);
    EXPECT_EQ(Variable_GetID("hp"), hp);
    EXPECT_EQ(Variable_FindInstanceVarId("never"), -1);
    EXPECT_STREQ(Variable_GetName(nullptr, -1, 100001), "mp");
    EXPECT_STREQ(Variable_GetName(nullptr, -1, 100002), "<unknown variable>");
}

TEST_F(VariableNames, PackageTablesNameByKind) {
    g_SharedBytecode = true;
    Variable_AllocNameTables(4, 2);
    const char* globals[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Variable_SetName(globals[i], -5, i), 100000 + i);
    // The same id as global "b": slot 1 exists in both tables, and the kind (-5 or -1) decides
    // which name it means.
    EXPECT_EQ(Variable_SetName("hp", -1, 1), 100001);
    EXPECT_EQ(Variable_SetName("x", -6, -6), 0);
    EXPECT_EQ(Variable_SetName("nope", -6, -6), -1);
    EXPECT_EQ(Variable_SetName("far", -1, 9), 100009);  // past the table: nothing stored
    const char* locals[] = {"i", "j"};
    Variable_AddLocalNames("gml_Script_s", 2, locals);

    EXPECT_STREQ(Variable_GetName(nullptr, -5, 100002), "c");
    EXPECT_STREQ(Variable_GetName(nullptr, -5, 100003), "<unknown variable>");  // the fourth slot has no name
    EXPECT_STREQ(Variable_GetName(nullptr, -1, 100001), "hp");
    EXPECT_STREQ(Variable_GetName(nullptr, 100005, 100001), "hp");  // an instance id
    EXPECT_STREQ(Variable_GetName(nullptr, -2, 100001), "<unknown variable>");
    EXPECT_STREQ(Variable_GetName("gml_Script_s", -7, 100001), "j");
    EXPECT_STREQ(Variable_GetName("gml_Script_other", -7, 100001), "<unknown variable>");
    EXPECT_STREQ(Variable_GetName(nullptr, -1, 100009), "<unknown variable>");
    // The find functions answer the bare slot, without the 100000 that ids carry.
    EXPECT_EQ(Variable_FindGlobalName("b"), 1);
    EXPECT_EQ(Variable_FindInstanceName("hp"), 1);
    EXPECT_EQ(Variable_FindInstanceName("a"), -1);
}

}  // namespace
