// Scripts end to end: the script table loaded from a written package,
// compiled while the game is prepared, called from code and from other
// scripts with arguments and results, and run directly.
#include <gtest/gtest.h>

#include "Files/Code/ScriptError.h"
#include "Files/Runner/PrepareGame.h"
#include "Files/Script/Script_Main.h"
#include "support/PackageBytes.h"
#include "support/WorldFixture.h"

namespace {

using namespace packagebytes;
using worldtest::Log;

// Checks the script table by loading small packages written as text. Loading fills the table, and
// Script_Prepare or PrepareGame then attaches the compiled code, which Script_Perform or other
// game code runs. A script's index is its place in the text, so in kGame add2 is 0, twice 1, where
// 2 and the two dups 3 and 4. Calls share g_ScriptArguments and g_ScriptArgCount, and a call has
// to put the caller's values back when it returns.
const char* kGame = R"(
[object obj_thing]
[asm]
.script add2
    push.v builtin.argument0
    push.v builtin.argument1
    add.v.v
    ret.v
; twice(v): add2(v, v), then logs its own argument and count again: the
; nested call must leave them as they were.
.script twice
    push.v builtin.argument0
    push.v builtin.argument0
    call.i add2 2
    push.v builtin.argument_count
    push.v builtin.argument0
    call.i t_log 2
    popz.v
    ret.v
; where(): the self the script runs on.
.script where
    push.v self.x
    ret.v
.script dup
    push.s "first"
    conv.s.v
    ret.v
.script dup
    push.s "second"
    conv.s.v
    ret.v
.code main
    push.d 5
    conv.d.v
    call.i twice 1
    ret.v
)";

class ScriptTest : public worldtest::WorldTest {
protected:
    bool LoadPrepared(const std::string& text) { return LoadGame(text) && Script_Prepare(); }
};

TEST_F(ScriptTest, TableFromThePackage) {
    ASSERT_TRUE(LoadPrepared(kGame)) << Loader_Error();
    EXPECT_EQ(Script_Count(), 5);
    EXPECT_STREQ(Script_GetName(0), "add2");
    // -1 and 5 lie just outside the valid indexes 0 to 4; a lookup there answers with a
    // placeholder name or null.
    EXPECT_STREQ(Script_GetName(-1), "<undefined>");
    EXPECT_STREQ(Script_GetName(5), "<undefined>");
    EXPECT_EQ(Script_Data(5), nullptr);
    EXPECT_EQ(Script_Find("twice"), 1);
    EXPECT_EQ(Script_Find("dup"), 3);  // the lower of two with one name
    EXPECT_EQ(Script_Find("Twice"), -1);
    ASSERT_NE(Script_Data(0)->GetCode(), nullptr);
    EXPECT_STREQ(Script_Data(0)->GetCode()->name, "gml_Script_add2");
    EXPECT_STREQ(Script_Data(0)->GetText(), "");  // a package with code has no text
}

TEST_F(ScriptTest, ScriptsCallScriptsWithArgumentsAndResults) {
    ASSERT_TRUE(LoadPrepared(kGame)) << Loader_Error();
    // main passes 5 to twice, which calls add2(5, 5) and keeps the 10 on the stack while t_log
    // runs. Arguments are pushed last first, so t_log gets argument0 and then the count, and logs
    // 5,1. popz.v drops the answer of t_log, leaving 10 for ret.v.
    EXPECT_EQ(Run("main"), "10");
    EXPECT_EQ(Log(), "5,1;");
    EXPECT_EQ(m_report, "");
}

TEST_F(ScriptTest, PerformReleasesTheArgumentsAndRestoresTheCallersOnes) {
    ASSERT_TRUE(LoadPrepared(kGame)) << Loader_Error();
    // Plays the part of a calling script's one argument, so that the test can see the globals come
    // back to this very array.
    RValue outer[1];
    RValue_InitReal(&outer[0], 99);
    g_ScriptArguments = outer;
    g_ScriptArgCount = 1;

    RValue args[2], result;
    RValue_InitString(&args[0], "ab");
    RValue_InitString(&args[1], "cd");
    RValue_InitUndefined(&result);
    EXPECT_TRUE(Script_Perform(Script_Find("add2"), nullptr, nullptr, 2, &result, args));
    EXPECT_EQ(Describe(result), "\"abcd\"");
    // The call has released both strings and left undefined in their place, so the test frees the
    // result alone.
    EXPECT_EQ(args[0].Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(args[1].Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(g_ScriptArguments, outer);
    EXPECT_EQ(g_ScriptArgCount, 1);
    RValue_Free(&result);

    // One script that does not exist: nothing runs, the arguments stay.
    RValue_InitReal(&args[0], 3);
    EXPECT_FALSE(Script_Perform(-1, nullptr, nullptr, 1, &result, args));
    EXPECT_FALSE(Script_Perform(Script_Count(), nullptr, nullptr, 1, &result, args));
    EXPECT_EQ(args[0].Kind(), VALUE_REAL);
    // outer is a local array, so the globals must not go on pointing at it after the test returns.
    g_ScriptArguments = nullptr;
    g_ScriptArgCount = 0;
}

TEST_F(ScriptTest, PerformRunsOnTheGivenSelf) {
    ASSERT_TRUE(LoadPrepared(kGame)) << Loader_Error();
    CInstance* thing = Spawn("obj_thing", 42, 7);
    RValue result;
    RValue_InitUndefined(&result);
    // where() returns self.x, so the 42 shows that the spawned instance was used; with a count of
    // 0 the argument pointer may be null.
    EXPECT_TRUE(Script_Perform(Script_Find("where"), thing, thing, 0, &result, nullptr));
    EXPECT_EQ(Describe(result), "42");
    RValue_Free(&result);
}

TEST_F(ScriptTest, EmptyScriptRunsNothingAndKeepsItsArguments) {
    ASSERT_TRUE(LoadPrepared(R"(
[code gml_Script_nothing]
[code gml_Script_other]
word 0x9C000000
[script nothing]
code = gml_Script_nothing
[script gone]
empty = true
[script other]
code = gml_Script_other
)")) << Loader_Error();
    EXPECT_EQ(Script_Count(), 3);
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_STREQ(Script_GetName(1), "<undefined>");
    EXPECT_EQ(Script_Find("gone"), -1);
    RValue args[1], result;
    RValue_InitString(&args[0], "kept");
    RValue_InitUndefined(&result);
    // A script without instructions counts as performed, yet its arguments are not released. The
    // string stays with the caller, who frees it below.
    EXPECT_TRUE(Script_Perform(0, nullptr, nullptr, 1, &result, args));
    EXPECT_EQ(args[0].Kind(), VALUE_STRING);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    EXPECT_FALSE(Script_Perform(1, nullptr, nullptr, 1, &result, args));
    RValue_Free(&args[0]);
}

TEST_F(ScriptTest, PreparationIsAStepOfTheGame) {
    ASSERT_TRUE(LoadGame(kGame)) << Loader_Error();
    EXPECT_EQ(Script_Data(0)->GetCode(), nullptr);  // compiled while the game is prepared
    EXPECT_TRUE(PrepareGame());
    ASSERT_NE(Script_Data(0)->GetCode(), nullptr);
    EXPECT_EQ(Run("main"), "10");
}

TEST_F(ScriptTest, PackageWithoutCodeKeepsTheTextAndCannotCompile) {
    ASSERT_TRUE(LoadGame(R"(
[script said]
text = "return 1;"
)")) << Loader_Error();
    ASSERT_TRUE(Script_Exists(0));
    EXPECT_STREQ(Script_Data(0)->GetText(), "return 1;");
    EXPECT_FALSE(Script_Prepare());
    ASSERT_NE(g_LastError, nullptr);
    // rfind with position 0 can match only at the start, which makes this a prefix test; what
    // follows the first line is left open.
    EXPECT_EQ(std::string(g_LastError->text).rfind("COMPILATION ERROR in Script: said\n", 0), 0u) << g_LastError->text;
    EXPECT_TRUE(g_ErrorTerminating);  // shown as fatal
}

// Damaged tables are refused in the loader's words, never read past the file.
TEST_F(ScriptTest, DamagedScriptTablesAreRefused) {
    const char* text = R"(
[script s]
text = "x"
)";
    struct Case {
        const char* what;
        int word;  // word of the SCPT body, counted from 0; -1: the entry's words
        int entryWord;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"count beyond the chunk", 0, 0, 1000, "script table"},
        {"entry outside the file", 1, 0, 0xFFFFFFF0u, "script entry"},
        {"name outside the file", -1, 0, 0xFFFFFFF0u, "name of a script"},
        {"text outside the file", -1, 1, 0xFFFFFFF0u, "text of a script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(WriteFromText(text, bytes, error)) << error;
        size_t body = FindChunk(bytes, "SCPT");
        ASSERT_NE(body, 0u);
        // Word 0 of the body is the count and word 1 the file offset of the first entry. A case
        // with word -1 follows that offset and damages the entry itself: entryWord 0 is its name
        // and 1 its text, so the text case writes 4 bytes past the entry's start.
        size_t at = c.word >= 0 ? body + 4 * size_t(c.word) : Word(bytes, body + 4) + 4 * size_t(c.entryWord);
        SetWord(bytes, at, c.value);
        ExpectLoadRefused(bytes, c.message);
    }
}

}  // namespace
