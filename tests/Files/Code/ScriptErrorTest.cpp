// Error reports: where, the call stack, the dialog's text, line lookups.
#include <gmock/gmock.h>

#include "Files/Code/Code.h"
#include "Files/Code/ErrStreamConsole.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Platform/MemoryManager.h"
#include "VMTestSupport.h"

namespace {

// Exercises error reporting in steps: the dialog's text, the console buffer, the lookup from a
// bytecode offset to a source line, and whole reports from code that fails. LineTable builds the
// table for the lookup; RunWithLines hangs it on main, and the tests then read the report from
// g_LastError. The dialog text is a block the caller must free, so DialogText copies it into a
// string first.
std::string DialogText(const char* report) {
    char* text = ScriptError_DialogText(report);
    std::string r = text;
    MEM_FREE(text);
    return r;
}

// A CR LF already in the report stays one line end rather than becoming two, while the empty line
// between d and e is kept.
TEST(ScriptErrorDialog, LinesEndInCrLfAndTabsBecomeSevenSpaces) {
    EXPECT_EQ(DialogText("a\tb\nc\r\nd\n\ne"),
              "\r\n___________________________________________\r\na       b\r\nc\r\nd\r\n\r\ne");
}

TEST(ErrStreamConsole, GrowsPastItsFirstCapacity) {
    TErrStreamConsole out;
    std::string piece(10000, 'x');
    for (int i = 0; i < 15; ++i) out.Output("%s", piece.c_str());
    EXPECT_EQ(std::string(out.Text()).size(), 150000u);
}

// Each pair is a bytecode offset and a position in the source text, in ascending order of offset;
// the lookup takes the last entry at or before the offset asked for.
struct LineTable {
    VMBuffer buffer;
    explicit LineTable(std::initializer_list<VMLinePair> pairs) {
        buffer.size = static_cast<int32_t>(pairs.size() * sizeof(VMLinePair));
        buffer.data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(buffer.size)));
        buffer.ownsData = true;
        memcpy(buffer.data, pairs.begin(), static_cast<size_t>(buffer.size));
    }
};

TEST(LineNumbers, CountLinesAndFollowLineDirectives) {
    const char* source = "a = 1;\n#line fileA 20\nfirst;\nsecond;\nthird;";
    LineTable table({{0, 0}, {8, 27}, {16, 34}});
    // Offset 4 falls between the entries at 0 and 8 and gets the first; offset 100 is past them
    // all and gets the last.
    EXPECT_EQ(VM_FindLineEntry(&table.buffer, 4)->position, 0);
    EXPECT_EQ(VM_FindLineEntry(&table.buffer, 100)->position, 34);
    EXPECT_EQ(VM_GetLineNumber(VM_FindLineEntry(&table.buffer, 0), source, nullptr), 1);
    char* file = nullptr;
    // "second;" is the second line after the directive naming line 20.
    EXPECT_EQ(VM_GetLineNumber(VM_FindLineEntry(&table.buffer, 16), source, &file), 21);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file, "fileA");
    MEM_FREE(file);
    // Position 34 is the d of "second;", not its start, yet the whole line comes back without its
    // line feed.
    EXPECT_STREQ(VM_GetSourceLine(VM_FindLineEntry(&table.buffer, 16), source), "second;");
    EXPECT_EQ(VM_GetLineNumber(nullptr, source, nullptr), -1);
    EXPECT_STREQ(VM_GetSourceLine(nullptr, source), "<unknown source line>");
    LineTable late({{8, 0}});
    EXPECT_EQ(VM_FindLineEntry(&late.buffer, 4), nullptr);
    EXPECT_EQ(VM_FindLineEntry(nullptr, 4), nullptr);
}

class Reports : public VMTest {
protected:
    // Runs main with the line table and source text a debug file would give it.
    void RunWithLines(const char* source, const LineTable& table) {
        CCode* main = m_module->Find("main");
        main->lineTable = const_cast<VMBuffer*>(&table.buffer);
        main->source = source;
        Code_Execute(main, nullptr, nullptr, nullptr, 0);
        // The table is a temporary of the calling test, while main lives on in m_module, so the
        // pointer must not outlast the run.
        main->lineTable = nullptr;
    }
};

TEST_F(Reports, CalledFromLinesNameCallerLinesAndText) {
    Load(R"(
.script inner
    push.i 40000
    break -1
    popz.i
.code main
    call.i inner 0
    popz.v
)");
    RunWithLines("x = 1;\ninner();\n", LineTable({{0, 7}}));
    ASSERT_NE(g_LastError, nullptr);
    EXPECT_THAT(g_LastError->text, testing::HasSubstr("\nstack frame is\ninner (line -1)\ncalled from - main (line 2) - inner();\n"));
    EXPECT_THAT(g_LastError->text, testing::HasSubstr("Array index must be < 32000"));
}

TEST_F(Reports, TheFailingLineNamesItsFileAndAnActionFileGivesTheActionNumber) {
    // Drag-and-drop actions compile to one file each, numbered at the end.
    Load(".code main\n    push.i 40000\n    break -1\n    popz.i\n");
    // A directive counts only after a line feed.
    RunWithLines("\n#line csl_Object_obj_a_3 1\nlist[40000] = 1;\n", LineTable({{0, 28}}));
    ASSERT_NE(g_LastError, nullptr);
    EXPECT_THAT(g_LastError->text, testing::HasSubstr("ERROR in\naction number 3\n"));
    EXPECT_THAT(g_LastError->text, testing::HasSubstr("\n at csl_Object_obj_a_3 (line 1) - list[40000] = 1;\n"));
}

TEST_F(Reports, NothingIsShownOnceTheGameIsTerminating) {
    ReportScriptError("first", true);
    ASSERT_NE(g_LastError, nullptr);
    std::string first = g_LastError->text;
    ReportScriptError("second", false);
    EXPECT_EQ(std::string(g_LastError->text), first);
}

TEST_F(Reports, QuietModeOnlyMarks) {
    g_ErrorsNonFatal = true;
    Builtin_Error("%s", "ignored");
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_EQ(g_LastError, nullptr);
}

TEST_F(Reports, LongMessagesAreCut) {
    std::string longText(3000, 'y');
    Builtin_Error("%s", longText.c_str());
    ASSERT_NE(g_LastError, nullptr);
    // 1023 characters and a line feed must be there and a run of 1024 must not, which pins the cut
    // exactly.
    EXPECT_THAT(g_LastError->text, testing::HasSubstr(std::string(1023, 'y') + "\n"));
    EXPECT_THAT(g_LastError->text, testing::Not(testing::HasSubstr(std::string(1024, 'y'))));
}

}  // namespace
