// A game written by hand in the writer's [asm] reaches the runner's builtin
// variables through any scope, as a compiled package does, and keeps its
// own names as instance variables.
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace gamerun {
namespace {

using namespace gamescript;

class AsmBuiltinVariablesTest : public RunnerExecutableTest {};

// The instance (id 100001) is placed, moved and set going through self,
// other and its id (taken from the stack, as code does with an id held in
// a variable); the runner's motion moves it only when those names reached
// its builtin position and speeds. The game ends by an alarm at
// its third frame, before that frame's step.
TEST_F(AsmBuiltinVariablesTest, HandWrittenGameSetsSelfXAndMoves) {
    const std::string game =
        "[header]\nversion = 15\nwindow = 64 48\n[asm]\n"
        ".code create\n" +
        Set("self.x", "10") + Set("other.y", "20") + Push("2") + "    push.i 100001\n    pop.v.v stack.hspeed\n" +
        Set("other.vspeed", "1") +
        Set("self.note", "0") + Do("alarm_set", {"0", "3"}) +
        "    exit.i\n"
        ".code step\n"
        "    push.v self.note\n    push.e 1\n    add.i.v\n    pop.v.v self.note\n" +
        ShowVar("self.x") + ShowVar("other.y") + "    push.i 100001\n    push.v stack.note\n" + PrintTop() +
        "    exit.i\n"
        ".code alarm\n" +
        Do("game_end") +
        "    exit.i\n"
        "[object obj_walker]\nevent create 0 = create\nevent step 0 = step\nevent alarm 0 = alarm\n"
        "[room room_one]\nspeed = 60\ninstance = obj_walker 0 0\n";
    ASSERT_TRUE(Write(game, "game.win"));
    ProgramOutcome r = RunRunner({"-game", "game.win"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The position moves by the speeds between the two steps; the unknown
    // name "note" counts the steps as an instance variable.
    std::vector<std::string> numbers;
    for (const std::string& line : Printed(r.output))
        if (line.find_first_not_of("0123456789") == std::string::npos) numbers.push_back(line);
    EXPECT_EQ(numbers, (std::vector<std::string>{"10", "20", "1", "12", "21", "2"})) << r.output;
}

// An instance addressed by its id in the text: 100003 fits the
// instruction's own instance field, 300000 does not and is pushed for the
// access to take from the stack, below an index and under a value on top.
// Each target then shows what reached it.
class AsmInstanceIdTest : public LoggedGameTest {};

TEST_F(AsmInstanceIdTest, AnIdReachesItsInstanceNearOrFar) {
    const std::string game =
        "[header]\nversion = 15\n[asm]\n"
        ".code main_create\n" +
        Set("id(100003).hp", "7") + Set("id(300000).hp", "9") +
        "    push.d 5\n    conv.d.v\n    push.i 2\n    pop.v.v id(300000).list[]\n"
        "    push.i 1\n    push.d 4\n    conv.d.v\n    pop.i.v id(300000).list[]\n" +
        ShowVar("id(100003).hp") + ShowVar("id(300000).hp") + "    push.i 2\n    push.v id(300000).list[]\n" +
        PrintTop() + "    push.i 1\n    push.v id(300000).list[]\n" + PrintTop() +
        "    exit.i\n"
        ".code target_step\n" +
        ShowVar("self.id") + ShowVar("self.hp") + "    exit.i\n"
        "[object obj_target]\nevent step 0 = target_step\n"
        "[object obj_main]\nevent create 0 = main_create\n"
        "[room room_one]\ninstance = obj_target 0 0 id = 100003\ninstance = obj_target 0 0 id = 300000\n"
        "instance = obj_main 0 0 id = 100004\n";
    ASSERT_TRUE(Start(game));
    EXPECT_EQ(Take(), "7;9;5;4;");
    Frames(1);
    EXPECT_EQ(Take(), "100003;7;300000;9;");
}

}  // namespace
}  // namespace gamerun
