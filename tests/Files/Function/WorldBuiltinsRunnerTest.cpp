// The movement, collision, instance, planning and resource builtins in
// games written by the package writer and played by the runner executable:
// each game's create event calls the builtins in turn and prints what they
// answer, then ends the game. The runner draws no sprites yet, so nothing
// here needs a collision mask; the place and point tests run in process
// with test sprites (WorldBuiltinsGameTest.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Run/RunTestSupport.h"
#include "support/ChildProcess.h"
#include "support/GameScript.h"

namespace {

using namespace gamescript;

class WorldBuiltinsRunner : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        if (!ProgramBuilt(kPackageWriterProgram) || !ProgramBuilt(kRunnerProgram))
            GTEST_SKIP() << "the runner or the package writer is not built";
    }

    // Writes the game and plays it; what it printed.
    std::vector<std::string> Play(const std::string& description) {
        Touch("game.txt", description.c_str());
        ProgramOutcome written = RunProgram({BuiltProgram(kPackageWriterProgram), "game.txt", "-o", "game.win"});
        if (written.exitCode != 0) {
            ADD_FAILURE() << "the writer refused the game: " << written.output;
            return {};
        }
        ProgramOutcome played = RunRunner({"-game", "game.win", "-noerrors"});
        m_exitCode = played.exitCode;
        m_output = played.output;
        return Printed(m_output);
    }

    // A game whose controller's create event runs code; the objects and
    // the room's other instances follow.
    static std::string Game(const std::string& code, const std::string& objects = "",
                            const std::string& instances = "", const std::string& more = "", bool end = true) {
        return "[header]\nversion = 15\nlast_instance_id = 100001\n[asm]\n.code controller_create\n" + code + (end ? Do("game_end") : "") +
               "    exit.i\n" + more + "[object obj_controller]\nevent create 0 = controller_create\n" + objects +
               "[room room_one]\n" + instances + "instance = obj_controller 0 0 id = 100001\n";
    }

    void ExpectPrinted(const std::vector<std::string>& printed, const std::vector<std::string>& expected) {
        EXPECT_EQ(m_exitCode, 0) << m_output;
        ASSERT_GE(printed.size(), expected.size()) << m_output;
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(printed[k], expected[k]) << "line " << k;
    }

    std::string m_output;
    int m_exitCode = -1;
};

TEST_F(WorldBuiltinsRunner, InstancesAreCreatedFoundTestedAndDeactivated) {
    std::string code =
        // Creating, counting and finding.
        Keep("w1", "instance_create", {"100", "100", "1"}) + ShowVar("global.w1") +
        Keep("w2", "instance_create", {"200", "100", "1"}) + Keep("b", "instance_create", {"150", "300", "2"}) +
        Show("instance_create", {"10", "10", "9"}) + Show("instance_number", {"1"}) +
        Show("instance_exists", {"2"}) + Show("instance_exists", {"global.w2"}) +
        Show("instance_find", {"1", "1"}) + Show("instance_find", {"1", "2"}) +
        Show("instance_find", {"global.w1", "1"}) + Show("instance_nearest", {"190", "100", "1"}) +
        Show("instance_furthest", {"190", "100", "1"}) +
        // Shapes.
        Show("collision_rectangle", {"0", "0", "300", "150", "1", "0", "0"}) +
        Show("collision_circle", {"200", "100", "3", "1", "0", "0"}) +
        Show("collision_line", {"0", "110", "300", "110", "-3", "0", "0"}) +
        Show("collision_ellipse", {"140", "290", "160", "310", "2", "0", "0"}) +
        // Deactivating and activating again: an instance deactivated or
        // activated in this step counts at once.
        Do("instance_deactivate_object", {"2"}) +
        Show("instance_exists", {"2"}) + Do("instance_activate_object", {"2"}) + Show("instance_exists", {"2"}) +
        Do("instance_deactivate_region", {"90", "90", "10", "10", "1", "1"}) +
        Show("instance_exists", {"global.w1"}) + Show("instance_exists", {"-1"}) +
        Do("instance_activate_all") + Show("instance_exists", {"global.w1"});
    std::vector<std::string> printed = Play(Game(code, "[object obj_wall]\nsolid = true\n[object obj_ball]\n"));
    ExpectPrinted(printed, {"100002",
                            "!Creating instance for non-existing object: 9", "-1", "2", "1", "1",
                            "100003", "-4", "-4", "100003", "100002",
                            "100002", "100003", "-4", "100004",
                            "0", "1",
                            "0", "1", "1"});
}

TEST_F(WorldBuiltinsRunner, PathsObjectsTimelinesScriptsRoomsAndAssetsFromGameCode) {
    std::string code =
        // Paths.
        Keep("p", "path_add") + ShowVar("global.p") + Show("path_add_point", {"global.p", "0", "0", "100"}) +
        Do("path_add_point", {"global.p", "100", "0", "50"}) + Show("path_get_length", {"global.p"}) +
        Show("path_get_number", {"global.p"}) + Show("path_get_point_speed", {"global.p", "7"}) +
        Show("path_get_point_speed", {"99", "0"}) + Show("path_duplicate", {"99"}) +
        Keep("q", "path_duplicate", {"global.p"}) + ShowVar("global.q") + Show("path_append", {"global.p", "99"}) +
        Show("path_delete", {"global.q"}) + Show("path_delete", {"global.q"}) +
        // Assets of every kind the runner has.
        Show("asset_get_index", {"\"obj_controller\""}) + Show("asset_get_type", {"\"obj_controller\""}) +
        Show("asset_get_type", {"\"room_one\""}) + Show("asset_get_type", {"\"scr_twice\""}) +
        Show("asset_get_type", {"\"path_one\""}) + Show("asset_get_type", {"\"tl_one\""}) +
        Show("asset_get_type", {"\"nothing\""}) + Show("asset_get_index", {"\"nothing\""}) +
        Show("asset_get_index", {"\"tl_one\""}) +
        // Objects.
        Keep("o", "object_add") + ShowVar("global.o") + Do("object_set_parent", {"global.o", "0"}) +
        Show("object_is_ancestor", {"global.o", "0"}) + Show("object_get_parent", {"global.o"}) +
        Do("object_set_parent", {"0", "global.o"}) + Do("object_set_parent", {"global.o", "77"}) +
        Show("object_get_depth", {"99"}) + Show("object_get_name", {"global.o"}) +
        Show("object_delete", {"global.o"}) + Show("object_delete", {"global.o"}) +
        // Timelines and scripts.
        Keep("t", "timeline_add") + ShowVar("global.t") + Do("timeline_moment_add_script", {"global.t", "5", "0"}) +
        Show("timeline_size", {"global.t"}) + Show("timeline_max_moment", {"global.t"}) +
        Show("timeline_delete", {"global.t"}) + Show("timeline_delete", {"global.t"}) +
        Show("timeline_size", {"-1"}) + Show("script_exists", {"0"}) + Show("script_get_name", {"0"}) +
        Show("script_get_name", {"5"}) +
        // Rooms: the new room gets two reporters, loses them, gets one and
        // is entered: one reporter says how many there are.
        Keep("r", "room_add") + ShowVar("global.r") + Show("room_instance_add", {"global.r", "5", "5", "1"}) +
        Do("room_instance_add", {"global.r", "5", "5", "1"}) + Do("room_instance_clear", {"global.r"}) +
        Show("room_instance_add", {"global.r", "5", "5", "1"}) + Show("room_exists", {"global.r"}) +
        Show("room_tile_add", {"99", "0", "0", "0", "8", "8", "0", "0", "0"}) + Show("room_duplicate", {"99"}) +
        Do("room_assign", {"global.r", "99"}) + Show("room_get_name", {"global.r"}) + Do("room_goto", {"global.r"});
    std::string more = ".script scr_twice\n    push.e 2\n    conv.i.v\n    ret.v\n"
                       ".code reporter_create\n" + Show("instance_number", {"1"}) + Do("game_end") + "    exit.i\n";
    std::vector<std::string> printed =
        Play(Game(code, "[object obj_reporter]\nevent create 0 = reporter_create\n", "", more, false) +
             "[path path_one]\npoint = 0 0\n[timeline tl_one]\nmoment = 1\n");
    // path_add makes a closed path: back to the start is part of its length.
    ExpectPrinted(printed, {"1", "0", "200", "2", "1", "-1",
                            "!Trying to duplicate non-existing path.", "0",
                            "2", "!Appending a non-existing path.", "0", "1",
                            "!Trying to delete non-existing path.", "0",
                            "0", "0", "3", "6", "5", "8", "-1", "-1", "0",
                            "2", "1", "0",
                            "!Creating a cycle in the parent relation.", "!Setting a non-existing parent.",
                            "-1", "__newobject2", "1",
                            "!Trying to delete non-existing object.", "0",
                            "1", "1", "5", "1", "!Trying to delete non-existing timeline.", "0", "-1", "1",
                            "scr_twice", "<undefined>",
                            "1", "100002", "100004", "1", "!Background does not exist.", "-1", "-1",
                            "!Error assigning a room.", "__newroom1",
                            "1"});
}

}  // namespace
