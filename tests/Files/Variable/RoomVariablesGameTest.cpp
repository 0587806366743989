// The room variables as a game uses them: reading the room order and the
// room's own values, changing them, and moving to another room by
// assigning `room`.
#include "support/GameRunFixture.h"

namespace gamerun {
namespace {

// Lines that log each builtin variable named, in the order given.
std::string LogVariables(std::initializer_list<const char*> names) {
    std::string lines;
    for (const char* name : names) lines += std::string("    push.v builtin.") + name + "\n    call.i t_log 1\n    popz.v\n";
    return lines;
}
std::string Assign(const char* name, const std::string& push) { return push + "    pop.v.v builtin." + name + "\n"; }
std::string Real(const char* value) { return std::string("    push.d ") + value + "\n    conv.d.v\n"; }
std::string Text(const char* value) { return std::string("    push.s \"") + value + "\"\n    conv.s.v\n"; }

std::string RoomGame() {
    return "[header]\nversion = 15\nwindow = 64 48\n[asm]\n"
           ".code first_create\n" +
           LogVariables({"room", "room_first", "room_last", "room_caption", "room_height", "view_enabled", "view_current"}) +
           Assign("room_caption", Text("renamed")) + Assign("room_height", Real("99.5")) +
           Assign("view_enabled", Real("0.6")) +
           LogVariables({"room_caption", "room_height", "view_enabled"}) +
           Assign("room_caption", Real("3")) + LogVariables({"room_caption"}) +
           Assign("room", Real("1.4")) + LogVariables({"room"}) + "    exit.i\n" +
           ".code second_create\n" + LogVariables({"room", "room_caption"}) + "    exit.i\n" +
           "[object obj_first]\nevent create 0 = first_create\n"
           "[object obj_second]\nevent create 0 = second_create\n"
           "[room room_one]\nspeed = 60\ncaption = \"one\"\nsize = 64 48\ninstance = obj_first 0 0\n"
           "[room room_two]\nspeed = 60\ncaption = \"two\"\ninstance = obj_second 0 0\n";
}

TEST_F(GameRunTest, RoomVariablesReadAndChangeTheRoomAndAssigningRoomMovesOn) {
    ASSERT_TRUE(Start(RoomGame()));
    // The change asked for in the first room's creation runs before the
    // first step.
    EXPECT_EQ(Take(), "0;0;1;one;48;0;0;renamed;100;1;;0;1;two;");
    EXPECT_EQ(g_CurrentRoomIndex, 1);
    Frames(1);
    EXPECT_EQ(g_CurrentRoomIndex, 1);
}

}  // namespace
}  // namespace gamerun
