/*
 * Runs the builtin functions for events, alarms, variables by name and debug output from script
 * and checks what they leave behind. Each test loads the same game, spawns an instance where one
 * is needed and runs routines by name. Most routines report through t_log, whose text is compared,
 * while errors are looked for in m_report. Arguments are pushed last to first, so calls and logged
 * values read backwards from the script.
 */
#include <gmock/gmock.h>

#include "Files/Base/Console.h"
#include "Files/Function/Function_Event.h"
#include "Files/Object/EventPerform.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Files/Variable/VariableNames.h"
#include "tests/Files/Variable/BuiltinVariablesFixture.h"

using testing::HasSubstr;

namespace worldtest {
namespace {

// base is declared first and so is object 0, the number that perform_base_user3 passes. User event
// 3 is subtype 13 of event type 7 (other), so event_user(3) and event_perform(7, 13) reach the
// same handler. child overrides both of base's events and calls event_inherited only in its step,
// while lone calls it without having a parent.
const char* kGame = R"([object base]
event step 0 = base_step
event other 13 = base_user3
[object child]
parent = base
event step 0 = child_step
event other 13 = child_user3
[object lone]
event step 0 = lone_step
[asm]
.code base_step
    push.s "base step"
    conv.s.v
    call.i t_log 1
    popz.v
.code base_user3
    push.s "base user3"
    conv.s.v
    call.i t_log 1
    popz.v
.code child_user3
    push.s "child user3"
    conv.s.v
    call.i t_log 1
    popz.v
.code child_step
    push.s "child step"
    conv.s.v
    call.i t_log 1
    popz.v
    call.i event_inherited 0
    popz.v
.code lone_step
    call.i event_inherited 0
    popz.v
.code user3
    push.i 3
    conv.i.v
    call.i event_user 1
    popz.v
.code user_past_range
    push.i 2147483647
    conv.i.v
    call.i event_user 1
    popz.v
.code perform_other13
    push.i 13
    conv.i.v
    push.i 7
    conv.i.v
    call.i event_perform 2
    popz.v
.code perform_base_user3
    push.i 13
    conv.i.v
    push.i 7
    conv.i.v
    push.i 0
    conv.i.v
    call.i event_perform_object 3
    popz.v
.code alarms
    push.i 5
    conv.i.v
    push.i 12
    conv.i.v
    call.i alarm_set 2
    popz.v
    push.i 9
    conv.i.v
    push.i 2
    conv.i.v
    call.i alarm_set 2
    popz.v
    push.i -1
    conv.i.v
    call.i alarm_get 1
    push.i 12
    conv.i.v
    call.i alarm_get 1
    push.i 2
    conv.i.v
    call.i alarm_get 1
    call.i t_log 3
    popz.v
.code globals
    push.d 42
    conv.d.v
    push.s "fresh_name"
    conv.s.v
    call.i variable_global_set 2
    popz.v
    push.s "fresh_name"
    conv.s.v
    call.i variable_global_get 1
    push.s "fresh_name"
    conv.s.v
    call.i variable_global_exists 1
    call.i t_log 2
    popz.v
.code names_keep_apart
    push.d 3
    conv.d.v
    pop.v.v global.points
    push.d 9
    conv.d.v
    push.s "not_in_the_package"
    conv.s.v
    call.i variable_global_set 2
    popz.v
    push.s "not_in_the_package"
    conv.s.v
    call.i variable_global_get 1
    push.s "points"
    conv.s.v
    call.i variable_global_get 1
    push.v global.points
    call.i t_log 3
    popz.v
.code global_array2
    push.d 7
    conv.d.v
    push.i 2
    conv.i.v
    push.i 1
    conv.i.v
    push.s "grid"
    conv.s.v
    call.i variable_global_array2_set 4
    popz.v
.code global_index_limit
    push.i 32000
    conv.i.v
    push.s "grid"
    conv.s.v
    call.i variable_global_array_get 2
    ret.v
.code global_index_last
    push.d 5
    conv.d.v
    push.i 31999
    conv.i.v
    push.s "grid"
    conv.s.v
    call.i variable_global_array_set 3
    popz.v
    push.i 31999
    conv.i.v
    push.s "grid"
    conv.s.v
    call.i variable_global_array_get 2
    ret.v
.code locals
    push.d 3
    conv.d.v
    push.i 1
    conv.i.v
    push.s "hp"
    conv.s.v
    call.i variable_local_array_set 3
    popz.v
    push.i 1
    conv.i.v
    push.s "hp"
    conv.s.v
    call.i variable_local_array_get 2
    push.s "hp"
    conv.s.v
    call.i variable_local_exists 1
    call.i t_log 2
    popz.v
.code name_not_string
    push.d 3
    conv.d.v
    call.i variable_global_get 1
    ret.v
.code debug_messages
    push.s "hello"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.d 3
    conv.d.v
    call.i show_debug_message 1
    popz.v
    push.d 2.5
    conv.d.v
    call.i show_debug_message 1
    popz.v
.code overlay_on
    push.b 1
    conv.b.v
    call.i show_debug_overlay 1
    popz.v
.code overlay_off
    push.b 0
    conv.b.v
    call.i show_debug_overlay 1
    popz.v
)";

class EventBuiltins : public BuiltinVariablesTest {
protected:
    void SetUp() override {
        BuiltinVariablesTest::SetUp();
        ASSERT_TRUE(LoadGame(kGame));
    }
};

TEST_F(EventBuiltins, UserEventsPerformsAndObjectPerforms) {
    CInstance* c = Spawn("child");
    // The first two calls find the handler of the instance's own object; the third names base, so
    // base's handler runs although the instance is a child.
    Run("user3", c);
    Run("perform_other13", c);
    Run("perform_base_user3", c);
    EXPECT_EQ(Log(), "child user3;child user3;base user3;");
    EXPECT_EQ(m_report, "");
}

// The largest number names no user event: none runs, nothing wraps round.
TEST_F(EventBuiltins, UserEventPastTheSubtypeRangeRunsNothing) {
    CInstance* c = Spawn("child");
    // Adding the user event offset of 10 to 2147483647 would not fit in a signed 32-bit number.
    Run("user_past_range", c);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(m_report, "");
}

TEST_F(EventBuiltins, InheritedRunsTheParentsEventAndNothingWithoutAParent) {
    CInstance* c = Spawn("child");
    CInstance* l = Spawn("lone");
    // Type 3, subtype 0 is the step event. child logs before it calls event_inherited, which gives
    // the order below; lone has no parent handler to run, so it logs nothing and raises no error.
    Event_Perform(c, c, 3, 0);
    Event_Perform(l, l, 3, 0);
    EXPECT_EQ(Log(), "child step;base step;");
    EXPECT_EQ(g_LastError, nullptr);
}

TEST_F(EventBuiltins, AlarmsOutsideZeroToElevenAreIgnoredAndReadMinusOne) {
    CInstance* i = Spawn("lone");
    // All slots start at -1, so a write to alarm 12 that landed in a real slot would show in the
    // loop below. The alarm variable differs: there, index 15 means alarm 0.
    for (int a = 0; a < 12; ++a) i->SetAlarm(a, -1);
    Run("alarms", i);
    // Arguments arrive last pushed first: alarm_get(2), (12), (-1).
    EXPECT_EQ(Log(), "9,-1,-1;");
    for (int a = 0; a < 12; ++a) EXPECT_EQ(i->GetAlarm(a), a == 2 ? 9 : -1) << a;
}

TEST_F(EventBuiltins, GlobalVariablesByNameAndTheArrayIndexLimit) {
    Run("globals");
    // The result of variable_global_exists is pushed last and so is logged first: 1, then the
    // value 42.
    EXPECT_EQ(Log(), "1,42;");
    Run("global_array2");
    // Read back by name, as a game would: "grid" is no global of the
    // package, so it must not alias one of the package's global slots.
    RValue args[3], out;
    RValue_InitString(&args[0], "grid");
    RValue_InitReal(&args[1], 1);
    RValue_InitReal(&args[2], 2);
    // Starts at a value other than the expected 7, so a call that left the result untouched would
    // be caught.
    RValue_InitReal(&out, 0);
    F_VariableGlobalArray2Get(out, nullptr, nullptr, 3, args);
    EXPECT_EQ(Describe(out), "7");
    for (RValue& a : args) RValue_Free(&a);
    RValue_Free(&out);
    // 31999 is the highest index taken; 32000 reads as 0 and is reported. The report is checked
    // between the two, before the second fills it.
    EXPECT_EQ(Run("global_index_last"), "5");
    EXPECT_EQ(m_report, "");
    EXPECT_EQ(Run("global_index_limit"), "0");
    EXPECT_THAT(m_report, HasSubstr("Array index >= 32000"));
}

// A name the package does not know must not land in one of the package's
// global slots (run-time names and package slots are numbered apart).
TEST_F(EventBuiltins, NamesFirstSeenAtRunTimeKeepApartFromThePackagesGlobals) {
    Run("names_keep_apart");
    // Logged in this order: global.points directly, points by name, then the unknown name. Had the
    // unknown name shared the slot of points, its 9 would have replaced the 3.
    EXPECT_EQ(Log(), "3,3,9;");
    EXPECT_EQ(m_report, "");
}

TEST_F(EventBuiltins, LocalVariablesOfSelfAndANameThatIsNotAString) {
    CInstance* i = Spawn("lone");
    Run("locals", i);
    EXPECT_EQ(Log(), "1,3;");
    // The number 3 stands where the name belongs; the report counts arguments from 1.
    Run("name_not_string", i);
    EXPECT_THAT(m_report, HasSubstr("variable_global_get argument 1 incorrect type"));
}

TEST_F(EventBuiltins, DebugMessagesGoToStandardOutput) {
    g_Headless = false;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Run("debug_messages");
    // Both captures end before the first EXPECT, since gtest prints failures to standard output
    // and they would be swallowed.
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    g_Headless = true;
    // The real 3 prints without decimals, 2.5 with two.
    EXPECT_EQ(out, "hello\n3\n2.50\n");
    EXPECT_EQ(err, "");
}

TEST_F(EventBuiltins, OverlaySwitchTouchesOnlyItsOwnFlag) {
    g_DebugOverlayFlags = 0x31;
    Run("overlay_on");
    // 0x31 is binary 110001; switching on adds the bit 0x02, giving 0x33, and switching off
    // removes just that bit.
    EXPECT_EQ(g_DebugOverlayFlags, 0x33);
    Run("overlay_off");
    EXPECT_EQ(g_DebugOverlayFlags, 0x31);
    g_DebugOverlayFlags = 0;
}

}  // namespace
}  // namespace worldtest
