// The global variables over the input state, the package header and the
// running event: what a game reads and what its assignments change.
#include <gmock/gmock.h>

#include "Files/IO/IO_Main.h"
#include "Files/Object/EventPerform.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/PackageHeader.h"
#include "tests/Files/Variable/BuiltinVariablesFixture.h"

namespace worldtest {
namespace {

// The input state and the score flags are globals that outlive a test. The input is cleared on
// both sides of each test and the flags are dropped at the end, so a value assigned in one test
// cannot be read in the next.
class InputVariables : public BuiltinVariablesTest {
protected:
    void SetUp() override {
        BuiltinVariablesTest::SetUp();
        IO_Clear();
    }
    void TearDown() override {
        IO_Clear();
        g_ShowScore = false;
        g_ShowScoreSet = false;
        BuiltinVariablesTest::TearDown();
    }
    // A null instance is enough because the variables written here are global. The text value
    // belongs to this helper, which frees it whether or not the write was accepted.
    static bool WriteText(const char* name, const char* text) {
        RValue value;
        RValue_InitString(&value, text);
        bool ok = Write(name, nullptr, value);
        RValue_Free(&value);
        return ok;
    }
};

TEST_F(InputVariables, LastCharacterKeepsTheFirstByteOfAStringAndIgnoresOtherKinds) {
    IO_SetLastChar(0xE9);  // read back as its UTF-8 bytes
    EXPECT_EQ(Value("keyboard_lastchar", nullptr), "\"\xC3\xA9\"");
    // 0x20AC lies past the two-byte range of UTF-8, so three bytes come back, where 0xE9 above
    // gave two.
    g_IOState.lastChar = 0x20AC;  // as a typed character arrives
    EXPECT_EQ(Value("keyboard_lastchar", nullptr), "\"\xE2\x82\xAC\"");
    ASSERT_TRUE(WriteText("keyboard_lastchar", "xyz"));
    EXPECT_EQ(Value("keyboard_lastchar", nullptr), "\"x\"");
    EXPECT_TRUE(Write("keyboard_lastchar", nullptr, 65.0));  // accepted, changes nothing
    EXPECT_EQ(Value("keyboard_lastchar", nullptr), "\"x\"");
    ASSERT_TRUE(WriteText("keyboard_lastchar", ""));
    EXPECT_EQ(Value("keyboard_lastchar", nullptr), "\"\"");
}

TEST_F(InputVariables, KeyboardStringTakesTextAndEmptiesForOtherKinds) {
    ASSERT_TRUE(WriteText("keyboard_string", "typed \xC3\xA9"));
    EXPECT_EQ(Value("keyboard_string", nullptr), "\"typed \xC3\xA9\"");
    // Unlike keyboard_lastchar, which keeps its value when given a number, this variable accepts
    // the number and loses its text.
    ASSERT_TRUE(Write("keyboard_string", nullptr, 7.0));
    EXPECT_EQ(Value("keyboard_string", nullptr), "\"\"");
}

TEST_F(InputVariables, MouseButtonsAndDisplayFlagsTakeRoundedNumbers) {
    // Halves go to the even neighbour: 2.5 becomes 2, while 2.6 below becomes 3.
    ASSERT_TRUE(Write("mouse_button", nullptr, 2.5));
    EXPECT_EQ(Value("mouse_button", nullptr), "2");
    // IO_GetMouseButton sees the assigned button too, so the assignment changes the input state
    // itself and not a separate copy.
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    ASSERT_TRUE(Write("mouse_lastbutton", nullptr, 2.6));
    EXPECT_EQ(Value("mouse_lastbutton", nullptr), "3");
    EXPECT_FALSE(WriteText("mouse_button", "1"));

    ASSERT_TRUE(Write("show_score", nullptr, 0.4));
    EXPECT_EQ(Value("show_score", nullptr), "0");
    EXPECT_TRUE(g_ShowScoreSet);  // any assignment marks it
    ASSERT_TRUE(Write("show_score", nullptr, 1.0));
    EXPECT_EQ(Value("show_score", nullptr), "1");
    EXPECT_FALSE(WriteText("show_score", "1"));
}

TEST_F(InputVariables, HeaderValuesAndTheRunningEvent) {
    Gen8Header saved = g_Gen8Header;
    g_Gen8Header.debugByte = 0;
    g_Gen8Header.gameId = 4321;
    g_Gen8Header.displayName = nullptr;
    g_Gen8Header.projectName = "proj";
    // debug_mode is the inverse of the header byte: 0 reads as 1, and the 1 set below reads as 0.
    EXPECT_EQ(Value("debug_mode", nullptr), "1");
    EXPECT_EQ(Value("game_id", nullptr), "4321");
    EXPECT_EQ(Value("game_display_name", nullptr), std::string("\"") + kDefaultDisplayName + "\"");
    EXPECT_EQ(Value("game_project_name", nullptr), "\"proj\"");
    EXPECT_EQ(Value("game_guid", nullptr), "\"\"");
    g_Gen8Header.debugByte = 1;
    g_Gen8Header.displayName = "Shown";
    EXPECT_EQ(Value("debug_mode", nullptr), "0");
    EXPECT_EQ(Value("game_display_name", nullptr), "\"Shown\"");
    // Restored before the ASSERT below, which leaves the function at once when it fails.
    g_Gen8Header = saved;

    RValue invalid;
    RValue_InitUnset(&invalid);
    ASSERT_TRUE(BuiltinVariable_Read(BuiltinVariable_Find("pointer_invalid"), nullptr, ARRAY_INDEX_NONE, &invalid));
    EXPECT_EQ(invalid.Kind(), VALUE_PTR);
    EXPECT_EQ(reinterpret_cast<intptr_t>(invalid.val.ptr), -1);

    int32_t type = g_EventType, number = g_EventNumber, object = g_EventObject;
    // Three different values, so that a variable reading the wrong one of these globals would
    // show.
    g_EventType = 3;
    g_EventNumber = 1;
    g_EventObject = 7;
    EXPECT_EQ(Value("event_type", nullptr), "3");
    EXPECT_EQ(Value("event_number", nullptr), "1");
    EXPECT_EQ(Value("event_object", nullptr), "7");
    g_EventType = type;
    g_EventNumber = number;
    g_EventObject = object;
}

TEST_F(InputVariables, TheClockReadsTheDateAndMilliseconds) {
    const char* const fields[] = {"current_year", "current_month", "current_day", "current_weekday",
                                  "current_hour", "current_minute", "current_second"};
    const int low[] = {2020, 1, 1, 0, 0, 0, 0};
    // The 60 leaves room for a leap second. The three arrays are matched by position.
    const int high[] = {9999, 12, 31, 6, 23, 59, 60};
    for (int k = 0; k < 7; ++k) {
        int value = std::stoi(Value(fields[k], nullptr));
        EXPECT_GE(value, low[k]) << fields[k];
        EXPECT_LE(value, high[k]) << fields[k];
    }
    double first = std::stod(Value("current_time", nullptr));
    EXPECT_GE(first, 0.0);
    EXPECT_EQ(first, std::floor(first));  // whole milliseconds
    // Two reads can fall in the same millisecond, so equal values pass and only a step backwards
    // fails.
    EXPECT_GE(std::stod(Value("current_time", nullptr)), first);
}

}  // namespace
}  // namespace worldtest
