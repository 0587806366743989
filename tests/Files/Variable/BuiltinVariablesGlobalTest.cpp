/*
 * Runs small assembled scripts that assign and read the global builtin variables, then checks the
 * returned text, the log, the error report and the room itself. The game text is built once per
 * test from fixed scripts and from ones generated out of the case table, and the tests call them
 * by name. The fixture supplies a bare room and resets the process-wide state around each test,
 * because variables such as lives, captions and the working directory outlive a single script.
 */
#include <gmock/gmock.h>

#include <vector>

#include "Files/Object/Instance.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/RunState.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "tests/Files/Variable/BuiltinVariablesFixture.h"

using testing::HasSubstr;

namespace worldtest {
namespace {

struct GlobalCase {
    const char* var;
    int index;  // -1: no index
    const char* value;
    const char* expected;  // read back with the same index
};

// Assignments read back as the rounding and flag rules of each variable say.
const std::vector<GlobalCase>& Cases() {
    // Whole-number variables round halves to the even neighbour: 2.5 gives 2, 3.5 gives 4 and
    // 100.5 gives 100. Flags differ at one half, where room_persistent and show_lives read 0 but
    // error_occurred reads 1. The view position keeps its fraction while the port position is
    // rounded, and the transition variables ignore what is assigned.
    static const std::vector<GlobalCase> cases = {
        {"score", -1, "2.5", "2"},
        {"score", -1, "3.5", "4"},
        {"lives", -1, "-0.5", "0"},
        {"room_speed", -1, "0.6", "1"},
        {"room_persistent", -1, "0.5", "0"},
        {"room_persistent", -1, "1.5", "1"},
        {"room_width", -1, "100.5", "100"},
        {"background_showcolour", -1, "0.7", "1"},
        {"background_visible", 9, "1", "1"},
        {"background_x", 2, "1.25", "1.25"},
        {"background_blend", 7, "-1", "-1"},
        {"view_xview", 3, "2.75", "2.75"},
        {"view_xport", 3, "2.5", "2"},
        {"view_object", 0, "4.6", "5"},
        {"transition_kind", -1, "3", "0"},
        {"transition_steps", -1, "9", "0"},
        {"cursor_sprite", -1, "2.5", "2"},
        {"show_lives", -1, "0.5", "0"},
        {"error_occurred", -1, "0.5", "1"},
        {"keyboard_key", -1, "65.4", "65"},
    };
    return cases;
}

// Script names carry the row number, "case0", "case1" and so on. The test rebuilds the same names,
// so both must count through the table in the same way.
std::string AssignAndReadCases() {
    std::string g;
    for (size_t k = 0; k < Cases().size(); ++k)
        g += AssignAndRead("case" + std::to_string(k), Cases()[k].var, Cases()[k].value, Cases()[k].index,
                           "builtin");
    return g;
}

std::string Game() {
    // Arguments are pushed last first: call_two pushes 2 and then 1, so 1 is the first argument.
    // An array access takes its index from the top of the stack, so write_past pushes the value
    // before the index 3. The two object events only log their name, which makes each firing
    // countable.
    std::string g = R"([object obj]
event other 6 = on_lives
event other 9 = on_health
[asm]
.code on_lives
    push.s "lives"
    conv.s.v
    call.i t_log 1
    popz.v
.code on_health
    push.s "health"
    conv.s.v
    call.i t_log 1
    popz.v
.script two_args
    push.v builtin.argument_count
    push.v builtin.argument5
    call.i t_log 2
    popz.v
    push.i 5
    push.v builtin.argument[]
    ret.v
.script write_past
    push.d 1
    conv.d.v
    push.i 3
    pop.v.v builtin.argument[]
.code call_two
    push.d 2
    conv.d.v
    push.d 1
    conv.d.v
    call.i two_args 2
    ret.v
.code call_write_past
    push.d 2
    conv.d.v
    push.d 1
    conv.d.v
    call.i write_past 2
    ret.v
.code speed_zero
    push.d 0.4
    conv.d.v
    pop.v.v builtin.room_speed
.code caption_real
    push.d 3
    conv.d.v
    pop.v.v builtin.caption_score
.code caption_text
    push.s "Points: "
    conv.s.v
    pop.v.v builtin.caption_score
    push.v builtin.caption_score
    ret.v
.code error_last_real
    push.d 3
    conv.d.v
    pop.v.v builtin.error_last
.code instance_id_last
    push.v builtin.instance_count
    conv.v.i
    push.v builtin.instance_id[]
    ret.v
.code instance_id_first
    push.i 0
    push.v builtin.instance_id[]
    ret.v
.code colour_twins
    push.d 255
    conv.d.v
    pop.v.v builtin.background_colour
    push.v builtin.background_color
    ret.v
)";
    g += AssignAndReadCases();
    g += AsmRead("read_undefined", "undefined", "builtin") + AsmRead("read_null", "null", "builtin") +
         AsmRead("read_pointer_null", "pointer_null", "builtin");
    // Makes one script for each of twelve pairs of variable and value. A leading minus becomes 'm'
    // in the name, so "-0.1" for health is run as set_health_m0.1.
    for (const char* v : {"lives", "health"})
        for (const char* value : {"3", "0", "-1", "0.4", "-0.1", "100"})
            g += AssignAndRead(std::string("set_") + v + "_" + (value[0] == '-' ? std::string("m") + (value + 1) : value),
                               v, value, -1, "builtin");
    return g;
}

class GlobalVariables : public BuiltinVariablesTest {
protected:
    // The families must be cleared before the base set-up, because that is where the table is
    // filled. The event defaults are then reset so that each test starts with the same lives and
    // health; the health check relies on 100.
    void SetUp() override {
        // The table as this folder's families fill it: a game started
        // earlier in this process installed the physics and platform ones.
        BuiltinVariable_SetPhysicsFamily(nullptr);
        BuiltinVariable_SetPlatformFamily(nullptr);
        BuiltinVariablesTest::SetUp();
        Run_InitEventDefaults();
        ASSERT_TRUE(LoadGame(Game()) && Script_Prepare());
        m_room = MEM_NEW(CRoom);
        // The room is made here and not entered through the game. The room variables act on
        // whatever this global points to.
        g_CurrentRoom = m_room;
    }
    // The global is cleared before the room is deleted, so it never points to freed memory.
    // Captions and the working directory are reset because they would otherwise carry over into
    // the next test.
    void TearDown() override {
        g_CurrentRoom = nullptr;
        MEM_DELETE(m_room);
        GameCaptions_Free();
        Run_InitEventDefaults();
        BuiltinVariable_ResetWorkingDirectory();
        BuiltinVariablesTest::TearDown();
    }
    CRoom* m_room = nullptr;
};

TEST_F(GlobalVariables, AssignmentsReadBackByTheirRules) {
    for (size_t k = 0; k < Cases().size(); ++k) {
        const GlobalCase& c = Cases()[k];
        EXPECT_EQ(Run(("case" + std::to_string(k)).c_str()), c.expected) << c.var << " = " << c.value;
        EXPECT_EQ(m_report, "") << c.var;
    }
    // Indices outside 0..7 address slot 0.
    EXPECT_TRUE(m_room->backgrounds[0]->visible);
    EXPECT_EQ(m_room->backgrounds[2]->x, 1.25f);
    EXPECT_EQ(m_room->views[3]->portX, 2);
    EXPECT_EQ(m_room->views[0]->followedObject, 5);
}

TEST_F(GlobalVariables, LivesAndHealthEventsFireOnlyOnTheCrossing) {
    // An instance has to exist to receive the events.
    Spawn("obj");
    Run("set_lives_3");
    Run("set_lives_0");
    // Lives are already 0, so going to -1 crosses nothing and logs nothing more.
    Run("set_lives_m1");
    EXPECT_EQ(Log(), "lives;");
    Log().clear();
    Run("set_health_0.4");  // from 100: still above 0
    EXPECT_EQ(Log(), "");
    // Health goes from 0.4 to -0.1 and fires once; the step from -0.1 to 0 that follows does not.
    // Only after a return to 100 can the event fire again.
    EXPECT_EQ(Run("set_health_m0.1"), "-0.1");
    Run("set_health_0");
    EXPECT_EQ(Log(), "health;");
    Run("set_health_100");
    Run("set_health_0");
    EXPECT_EQ(Log(), "health;health;");
}

TEST_F(GlobalVariables, ArgumentNumberedReadsUndefinedWhileTheArrayFormIsFatal) {
    Run("call_two");
    // The log is written before the script reaches the array read at index 5, so it shows that the
    // numbered form gave undefined without stopping the script.
    EXPECT_EQ(Log(), "undefined,2;");  // argument5, argument_count
    EXPECT_THAT(m_report, HasSubstr("illegal access of argument, argument is not provided to script"));
    Run("call_write_past");
    EXPECT_THAT(m_report, HasSubstr("illegal access of argument, argument is not provided to script"));
}

TEST_F(GlobalVariables, RoomSpeedBelowOneIsRefused) {
    // A known speed is set first, so the last check can tell that the refused value changed
    // nothing. The script assigns 0.4, which rounds to 0, whereas the 0.6 in the case table rounds
    // to 1 and is accepted.
    m_room->speed = 30;
    Run("speed_zero");
    // Reported first as "Trying to set the room speed to a value <= 0.",
    // then as the failed assignment the last error keeps.
    EXPECT_THAT(m_report, HasSubstr("Variable set failed room_speed"));
    EXPECT_EQ(m_room->speed, 30);
}

TEST_F(GlobalVariables, CaptionsAndLastErrorHoldOnlyStrings) {
    // The valid caption is assigned first, so that the failed assignment after it has a value it
    // must leave alone.
    EXPECT_EQ(Run("caption_text"), "\"Points: \"");
    Run("caption_real");
    EXPECT_THAT(m_report, HasSubstr("Variable set failed caption_score - the variable takes a string"));
    ASSERT_NE(g_ScoreCaption, nullptr);
    EXPECT_STREQ(g_ScoreCaption->text, "Points: ");
    Run("error_last_real");
    EXPECT_THAT(m_report, HasSubstr("Variable set failed error_last - the variable takes a string"));
}

TEST_F(GlobalVariables, InstanceIdCountsFromTheHeadAndAnswersNooneAtTheCount) {
    CInstance* first = Spawn("obj");
    Spawn("obj");
    // The script uses the instance count, 2, as its index, which is one past the last valid index,
    // 1. The answer there is -4 and not an error.
    EXPECT_EQ(Run("instance_id_last"), "-4");
    EXPECT_EQ(Run("instance_id_first"), std::to_string(first->i_id));
    EXPECT_EQ(Value("instance_id", nullptr), "-4");  // no index
}

TEST_F(GlobalVariables, ConstantsColourTwinsAndTheWorkingDirectory) {
    EXPECT_EQ(Run("read_undefined"), "undefined");
    EXPECT_EQ(Run("read_null"), "kind12");
    EXPECT_EQ(Run("read_pointer_null"), "kind3");
    EXPECT_EQ(Run("colour_twins"), "255");
    // The two spellings are separate table entries that share one value, since the script above
    // wrote one and read the other.
    EXPECT_NE(BuiltinVariable_Find("background_color"), BuiltinVariable_Find("background_colour"));

    BuiltinVariable_InitWorkingDirectory("C:\\games\\x\\data.win");
    BuiltinVariable_InitWorkingDirectory("/other/data.win");  // once per process
    // The directory is kept up to and including its last separator, whether that is a backslash or
    // a slash. The second call above is ignored until the reset allows a new one.
    EXPECT_EQ(Value("working_directory", nullptr), "\"C:\\games\\x\\\"");
    BuiltinVariable_ResetWorkingDirectory();
    BuiltinVariable_InitWorkingDirectory("/srv/game/data.win");
    EXPECT_EQ(Value("working_directory", nullptr), "\"/srv/game/\"");
    std::string program = Value("program_directory", nullptr);
    // The text comes back in quotes, so the character before the closing quote is the path's last.
    // An unquoted result, such as "failed", makes both sides equal and fails the check.
    EXPECT_NE(program.back() == '"' ? program[program.size() - 2] : '/', '/');
}

TEST_F(GlobalVariables, RoomVariablesFailWithoutARoom) {
    // Only the global is cleared; the fixture still holds the room and deletes it afterwards. The
    // score does not live in the room, so it stays readable.
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Value("room_width", nullptr), "failed");
    EXPECT_EQ(Value("background_x", nullptr), "failed");
    EXPECT_EQ(Value("score", nullptr), "0");
}

TEST_F(GlobalVariables, TheFamiliesFillTheTableInOrder) {
    // 84 of instances (no physics block yet: 84 - 28), then 117 global.
    int32_t instanceCount = BuiltinVariable_Find("argument_relative");
    EXPECT_EQ(BuiltinVariable_Count() - instanceCount, 117);
    EXPECT_EQ(BuiltinVariable_Find("argument") + 2, BuiltinVariable_Find("argument1"));
    EXPECT_EQ(BuiltinVariable_GetName(BuiltinVariable_Count() - 1), std::string("application_surface"));
}

}  // namespace
}  // namespace worldtest
