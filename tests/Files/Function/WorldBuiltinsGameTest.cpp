// The movement, placement, point and planning builtins in a game written
// by the package writer and played in process through the real start-up
// and frame loop, with test sprites so that instances have boxes: every
// sprite is a 10 x 10 block with its origin at the top left. The
// controller's create event calls the builtins and logs what they answer.
#include <gtest/gtest.h>

#include "Files/Motion/MotionGrid.h"
#include "WorldGameFixture.h"

namespace {

using namespace worldgame;

class WorldBuiltinsGame : public WorldGameTest {
protected:
    void TearDown() override {
        WorldGameTest::TearDown();
        MotionGrid_FreeAll();
    }

    // The controller (object 0) stands at (0, 0) and runs code; a solid
    // wall (object 1) stands at (50, 0) and a ball (object 2) at (150, 300).
    std::string Play(const std::string& code) {
        std::string game = "[header]\nversion = 15\nlast_instance_id = 100003\n[asm]\n.code controller_create\n" +
                           code + Do("game_end") +
                           "    exit.i\n"
                           "[object obj_controller]\nsprite = 0\nevent create 0 = controller_create\n"
                           "[object obj_wall]\nsprite = 0\nsolid = true\n[object obj_ball]\nsprite = 0\n"
                           "[room room_one]\ninstance = obj_wall 50 0 id = 100001\n"
                           "instance = obj_ball 150 300 id = 100002\ninstance = obj_controller 0 0 id = 100003\n"
                           "[path path_one]\npoint = 0 0\npoint = 100 0\n";
        EXPECT_TRUE(Start(game));
        Frames(3);
        m_error = g_LastError && g_LastError->text ? g_LastError->text : "";
        return Take();
    }
    std::string m_error;
};

TEST_F(WorldBuiltinsGame, PlacesPointsAndMovesAgainstWalls) {
    std::string code =
        Show("place_free", {"41", "0"}) + Show("place_free", {"40", "0"}) + Show("place_empty", {"145", "295"}) +
        Show("place_free", {"145", "295"}) + Show("place_meeting", {"145", "295", "2"}) +
        Show("instance_place", {"45", "5", "-3"}) + Show("position_empty", {"55", "5"}) +
        Show("position_meeting", {"55", "5", "1"}) + Show("position_meeting", {"5", "5", "-1"}) +
        Show("collision_point", {"55", "5", "1", "0", "0"}) + Show("collision_point", {"5", "5", "-3", "0", "1"}) +
        // To the wall, out of it, snapped.
        Do("move_contact_solid", {"0", "0"}) + ShowVar("builtin.x") + Set("builtin.x", "45") +
        Do("move_outside_solid", {"180", "0"}) + ShowVar("builtin.x") + Do("move_snap", {"16", "16"}) +
        ShowVar("builtin.x") + Show("place_snapped", {"16", "16"}) + Set("builtin.x", "48") +
        Show("place_snapped", {"32", "0"}) +
        // Motion and distances.
        Do("motion_set", {"90", "5"}) + ShowVar("builtin.vspeed") + Do("motion_add", {"0", "5"}) +
        ShowVar("builtin.hspeed") + Do("motion_set", {"0", "0"}) + Show("distance_to_point", {"67", "5"}) +
        Show("distance_to_object", {"1"}) + Set("builtin.x", "20") + Show("distance_to_object", {"1"}) +
        Show("distance_to_object", {"-1"}) + Show("distance_to_object", {"99"}) +
        // Round the room and along a path.
        Set("builtin.x", "-11") + Do("move_wrap", {"1", "0", "0"}) + ShowVar("builtin.x") +
        Do("path_start", {"0", "2", "0", "1"}) + ShowVar("builtin.path_index") + Do("path_end") +
        ShowVar("builtin.path_index") +
        // Copies, changes at a point, destruction.
        Keep("c", "instance_copy", {"0"}) + ShowVar("global.c") + Show("instance_number", {"0"}) +
        Do("position_destroy", {"155", "305"}) + Show("instance_exists", {"2"}) +
        Show("instance_number", {"-1"}) + Do("instance_destroy") + Show("instance_number", {"-1"});
    EXPECT_EQ(Play(code),
              "0;1;0;1;1;100001;0;1;1;100001;-4;"
              "40;40;32;1;0;"
              "-5;5;10;0;21;1000000;1000000;"
              "629;0;-1;"
              "100004;2;0;1;0;");
}

TEST_F(WorldBuiltinsGame, GridsAndSteppersPlanRoundTheWall) {
    std::string code =
        Keep("g", "mp_grid_create", {"0", "0", "10", "10", "10", "10"}) + ShowVar("global.g") +
        Do("mp_grid_add_instances", {"global.g", "1", "0"}) + Show("mp_grid_get_cell", {"global.g", "5", "0"}) +
        Show("mp_grid_get_cell", {"global.g", "4", "0"}) +
        Show("mp_grid_path", {"global.g", "0", "5", "5", "95", "5", "0"}) + Show("path_get_number", {"0"}) +
        Show("path_get_point_y", {"0", "5"}) + Show("mp_grid_path", {"global.g", "7", "5", "5", "95", "5", "0"}) +
        Show("mp_grid_create", {"0", "0", "0", "1", "1", "1"}) + Do("mp_grid_destroy", {"global.g"}) +
        Show("mp_grid_get_cell", {"global.g", "4", "0"}) +
        // Straight steps: free, arriving, and against the wall.
        Set("builtin.y", "100") + Show("mp_linear_step", {"10", "100", "4", "0"}) + ShowVar("builtin.x") +
        Show("mp_linear_step", {"10", "100", "8", "0"}) + ShowVar("builtin.x") + Set("builtin.y", "0") +
        Set("builtin.x", "40") + Show("mp_linear_step", {"100", "0", "4", "0"}) + ShowVar("builtin.x") +
        Show("mp_linear_step_object", {"100", "0", "4", "2"}) + ShowVar("builtin.x") +
        // Planned paths leave the controller where it was.
        Set("builtin.x", "0") + Set("builtin.y", "100") + Show("mp_linear_path", {"0", "100", "100", "4", "0"}) +
        Show("path_get_number", {"0"}) + ShowVar("builtin.x") +
        Show("mp_potential_path", {"0", "100", "100", "4", "2", "0"}) + ShowVar("builtin.x") +
        Show("mp_potential_step", {"100", "100", "200", "0"}) + ShowVar("builtin.x");
    EXPECT_EQ(Play(code),
              "0;-1;0;1;12;15;0;-1;-1;"
              "0;4;1;10;0;40;0;44;"
              "1;26;0;1;0;1;100;");
    // The missing path was reported and searched nothing (the last report).
    EXPECT_NE(m_error.find("Trying to assign to a non-existing path."), std::string::npos) << m_error;
}

}  // namespace
