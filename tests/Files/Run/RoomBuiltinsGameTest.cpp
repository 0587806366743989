// The room order builtins and the room edits in a game played in process:
// the neighbours in the room order, and edits of a table room that show
// when that room is entered.
#include <gtest/gtest.h>

#include <string>

#include "tests/Files/Function/WorldGameFixture.h"

namespace {

using namespace worldgame;

class RoomBuiltinsGame : public WorldGameTest {};

TEST_F(RoomBuiltinsGame, NeighboursInTheOrderAndEditsSeenOnEntry) {
    std::string order =
        Show("room_next", {"0"}) + Show("room_next", {"1"}) + Show("room_previous", {"1"}) +
        Show("room_previous", {"0"}) + Show("room_next", {"99"}) + Show("room_previous", {"-1"}) +
        // A room made at run time is in no order: it has no neighbours.
        Keep("r", "room_add") + Show("room_next", {"global.r"}) + Show("room_previous", {"global.r"}) +
        Show("transition_define", {"0", "\"x\""}) + Show("transition_exists", {"0"}) + Do("sleep", {"-5"}) +
        Do("sleep", {"1"});
    std::string edits = Do("room_set_width", {"1", "200"}) + Do("room_set_height", {"1", "100"}) +
                        Do("room_set_caption", {"1", "\"cap\""}) + Do("room_set_persistent", {"1", "1"}) +
                        Do("room_set_background_colour", {"1", "255", "1"}) +
                        Do("room_set_view_enabled", {"1", "1"}) + Do("room_set_code", {"1", "\"x = 1\""}) +
                        Do("room_set_width", {"99", "5"}) + Do("room_set_caption", {"-1", "\"none\""}) +
                        // The room being played is a copy: its size stays.
                        ShowVar("builtin.room_width") + Do("room_goto_next");
    std::string report = ShowVar("builtin.room_width") + ShowVar("builtin.room_height") +
                         ShowVar("builtin.room_caption") + ShowVar("builtin.room_persistent") +
                         ShowVar("builtin.background_colour") + ShowVar("builtin.background_showcolour") +
                         ShowVar("builtin.view_enabled");
    std::string game = "[header]\nversion = 15\nlast_instance_id = 100002\n[asm]\n.code controller_create\n" + order +
                       edits + "    exit.i\n.code reporter_create\n" + report + "    exit.i\n" +
                       "[object obj_controller]\nevent create 0 = controller_create\n"
                       "[object obj_reporter]\nevent create 0 = reporter_create\n"
                       "[room room_one]\ninstance = obj_controller 0 0 id = 100001\n"
                       "[room room_two]\ninstance = obj_reporter 0 0 id = 100002\n";
    ASSERT_TRUE(Start(game));
    Frames(3);
    EXPECT_EQ(Take(), "1;-1;0;-1;-1;-1;-1;-1;-1;-1;640;200;100;cap;1;255;1;1;");
}

TEST_F(RoomBuiltinsGame, AGameWithAssignedRoomsEndsCleanly) {
    // Room r gets a reporter; room s is assigned r, or r is assigned
    // itself, and entered. The assigned table room holds the instance made
    // from r's definitions; the game must end without touching it twice.
    for (const char* assign : {"global.s", "global.r"}) {
        std::string code = Keep("r", "room_add") + Keep("s", "room_add") +
                           Do("room_instance_add", {"global.r", "5", "5", "1"}) +
                           Do("room_assign", {assign, "global.r"}) + Do("room_goto", {assign});
        std::string game = "[header]\nversion = 15\nlast_instance_id = 100001\n[asm]\n.code controller_create\n" +
                           code + "    exit.i\n.code reporter_step\n" + Do("t_log", {"\"here\""}) + "    exit.i\n"
                           "[object obj_controller]\nevent create 0 = controller_create\n"
                           "[object obj_reporter]\nevent step 0 = reporter_step\n"
                           "[room room_one]\ninstance = obj_controller 0 0 id = 100001\n";
        ASSERT_TRUE(Start(game));
        Frames(3);
        EXPECT_NE(Take().find("here;"), std::string::npos) << assign;
        Finish();
    }
}

}  // namespace
