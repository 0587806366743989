// The runner options of section "Windows" against the switches that win over them.
#include "RunTestSupport.h"

#include "Files/IO/IniFile.h"
#include "Files/Run/RunnerOptions.h"

namespace {

using RunnerOptionsTest = RunTest;

// One row: the ini text, the switches given beside it, and the four values expected once both were
// read. A row that sets no margin expects 10.
struct Case {
    const char* ini;
    CommandLineArgs args;
    int32_t method;
    bool alternate, onDemand;
    int32_t margin;
};

TEST_F(RunnerOptionsTest, FileOptionsAndTheSwitchesThatWin) {
    const Case cases[] = {
        {"[Windows]\nVertexBufferMethod=2\n", {}, 2, false, false, 10},
        {"[Windows]\nVertexBufferMethod=1\n", {}, 1, false, false, 10},
        {"[Windows]\nVertexBufferMethod=7\n", {}, 0, false, false, 10},
        {"[Windows]\nVertexBufferMethod=2\n", {"-multivb"}, 1, false, false, 10},
        {"[Windows]\nVertexBufferMethod=0\n", {"-novb"}, 2, false, false, 10},
        {"", {"-novb", "-multivb"}, 2, false, false, 10},
        {"[Windows]\nSleepMargin=-5\n", {}, 0, false, false, 0},
        {"[Windows]\nSleepMargin=4\n", {"-sleepmargin", "12"}, 0, false, false, 12},
        {"[Windows]\nSleepMargin=\n", {}, 0, false, false, 10},
        {"[Windows]\nAlternateSyncMethod=0\n", {"-manualvsync"}, 0, true, false, 10},
        {"[Windows]\nAlternateSyncMethod=1\nCreateTexturesOnDemand=3\n", {}, 0, true, true, 10},
        {"[DEFAULT]\nSleepMargin=1\n", {}, 0, false, false, 10},
    };
    for (const Case& c : cases) {
        // The framework runs SetUp and TearDown once for the whole test, so the loop repeats them
        // by hand to give each row a fresh fixture.
        TearDown();
        SetUp();
        // A switch of an earlier run in this process leaves nothing behind.
        CommandLineArgs earlier = {"-novb"};
        ParseCommandLine(&earlier);
        CommandLineArgs args = c.args;
        ParseCommandLine(&args);
        CIniFile* ini = MEM_NEW(CIniFile, nullptr, false);
        ini->SetText(c.ini);
        // The switches are parsed before the file is read, so the reader must not overwrite what
        // they set: SleepMargin=4 with -sleepmargin 12 ends as 12.
        RunnerForm_ReadWindowsOptions(ini);
        MEM_DELETE(ini);
        EXPECT_EQ(g_VertexBufferMethod, c.method) << c.ini;
        EXPECT_EQ(g_AlternateSync, c.alternate) << c.ini;
        EXPECT_EQ(g_CreateTexturesOnDemand, c.onDemand) << c.ini;
        EXPECT_EQ(Timing_GetSleepMargin(), c.margin) << c.ini;
    }
    RunnerForm_ReadWindowsOptions(nullptr);
    EXPECT_EQ(RunnerForm_AskGameFile(), nullptr);
}

}  // namespace

#include "Files/Code/Function.h"
#include "Files/Function/Function_DataStructures.h"
#include "Files/Run/ReleaseMode.h"

namespace {

// The selector below is a lambda without captures, so it can only report through a static. It
// starts true, so the first false must come from the selector call.
bool s_vertexChecks = true;

TEST(ReleaseModeTest, SwitchesTheGridAccessorsAndTheRenderersByName) {
    // Another test of this binary may have registered the builtins already.
    int32_t id = -1;
    // Taken before registering, so the test frees the table at its end only if it found it empty.
    bool emptyTable = Function_Count() == 0;
    if (!Code_Function_Find("ds_grid_set", &id)) RegisterDataStructureFunctions();
    ASSERT_TRUE(Code_Function_Find("ds_grid_set", &id));
    BuiltinHandler checked = Function_Get(id)->handler;
    Runner_SetVertexAccessorSelector([](bool on) { s_vertexChecks = on; });
    Runner_SetReleaseMode(false);
    EXPECT_FALSE(g_CheckedAccess);
    EXPECT_FALSE(s_vertexChecks);
    // The mode switch puts another handler under the same id; passing true brings back the very
    // pointer read before the first switch.
    EXPECT_NE(Function_Get(id)->handler, checked);
    Runner_SetReleaseMode(true);
    EXPECT_TRUE(g_CheckedAccess);
    EXPECT_TRUE(s_vertexChecks);
    EXPECT_EQ(Function_Get(id)->handler, checked);
    Runner_SetVertexAccessorSelector(nullptr);
    if (emptyTable) Function_FreeAll();
}

}  // namespace
