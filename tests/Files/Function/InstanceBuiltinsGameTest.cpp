// The movement, instance and activation builtins that the other world
// games leave out, in a game played in process with test sprites: every
// sprite is a 10 x 10 block with its origin at the top left. The
// controller's create event calls the builtins and logs what they answer.
#include <gtest/gtest.h>

#include "WorldGameFixture.h"

namespace {

using namespace worldgame;

class InstanceBuiltinsGame : public WorldGameTest {
protected:
    // The controller (object 0) stands at (0, 0) and runs code; a solid
    // wall (object 1) stands at (50, 0), a ball (object 2) at (150, 300);
    // object 3 has no sprite and logs "made" when created.
    std::string Play(const std::string& code) {
        std::string game = "[header]\nversion = 15\nlast_instance_id = 100003\n[asm]\n.code controller_create\n" +
                           code + "    exit.i\n.code other_create\n" + Do("t_log", {"\"made\""}) + "    exit.i\n" +
                           "[object obj_controller]\nsprite = 0\nevent create 0 = controller_create\n"
                           "[object obj_wall]\nsprite = 0\nsolid = true\n[object obj_ball]\nsprite = 0\n"
                           "[object obj_other]\nevent create 0 = other_create\n"
                           "[room room_one]\ninstance = obj_wall 50 0 id = 100001\n"
                           "instance = obj_ball 150 300 id = 100002\ninstance = obj_controller 0 0 id = 100003\n";
        EXPECT_TRUE(Start(game));
        Frames(1);
        m_error = g_LastError && g_LastError->text ? g_LastError->text : "";
        return Take();
    }
    static std::string At(const char* x, const char* y) { return Set("builtin.x", x) + Set("builtin.y", y); }
    std::string m_error;
};

TEST_F(InstanceBuiltinsGame, MovesTowardsContactOutsideBounceAndWrap) {
    std::string code =
        Do("move_towards_point", {"3", "4", "10"}) + ShowVar("builtin.hspeed") + ShowVar("builtin.vspeed") +
        Do("motion_set", {"0", "0"}) +
        // Free: to contact with the wall; inside it: out of it backwards.
        Do("move_contact", {"0"}) + ShowVar("builtin.x") + At("45", "0") + Do("move_contact", {"180"}) +
        ShowVar("builtin.x") +
        // Against every instance: the ball, which is not solid.
        At("100", "300") + Do("move_contact_all", {"0", "100"}) + ShowVar("builtin.x") + At("145", "300") +
        Do("move_outside_all", {"180", "100"}) + ShowVar("builtin.x") + At("100", "300") +
        Do("move_contact_solid", {"0", "100"}) + ShowVar("builtin.x") +
        // Bouncing turns the speed that would run into the wall or ball.
        At("40", "0") + Set("builtin.hspeed", "4") + Do("move_bounce_all", {"0"}) + ShowVar("builtin.hspeed") +
        At("140", "300") + Set("builtin.hspeed", "4") + Do("move_bounce_solid", {"0"}) +
        ShowVar("builtin.hspeed") + Do("move_bounce_all", {"1"}) + ShowVar("builtin.hspeed") +
        Do("motion_set", {"0", "0"}) +
        // Round the room vertically, beyond the margin only.
        At("5", "-11") + Do("move_wrap", {"0", "1", "0"}) + ShowVar("builtin.y") + Set("builtin.y", "485") +
        Do("move_wrap", {"0", "1", "10"}) + ShowVar("builtin.y") + Set("builtin.y", "491") +
        Do("move_wrap", {"0", "1", "10"}) + ShowVar("builtin.y") + ShowVar("builtin.x");
    EXPECT_EQ(Play(code),
              "6;8;40;40;140;140;200;"
              "-4;4;-4;"
              "469;485;-9;5;");
}

TEST_F(InstanceBuiltinsGame, DeactivationBySelfIdAndRegion) {
    std::string code =
        Show("instance_position", {"155", "305", "2"}) + Show("instance_position", {"0", "200", "-3"}) +
        Do("instance_deactivate_object", {"-1"}) + Show("instance_exists", {"-1"}) +
        Do("instance_activate_object", {"-1"}) + Show("instance_exists", {"-1"}) +
        Do("instance_deactivate_object", {"100001"}) + Show("instance_exists", {"100001"}) +
        Do("instance_activate_object", {"100001"}) + Show("instance_exists", {"100001"}) +
        // The wall's box (50,0)-(59,9) lies wholly right of the first region.
        Do("instance_deactivate_region", {"45", "0", "4", "4", "1", "0"}) + Show("instance_exists", {"1"}) +
        Do("instance_deactivate_region", {"55", "5", "1", "1", "1", "0"}) + Show("instance_exists", {"1"}) +
        Do("instance_activate_region", {"0", "0", "49", "100", "1"}) + Show("instance_exists", {"1"}) +
        Do("instance_activate_region", {"0", "0", "50", "100", "1"}) + Show("instance_exists", {"1"}) +
        // Everything but self, then everything outside a region that
        // holds only the ball.
        Do("instance_deactivate_all", {"1"}) + Show("instance_exists", {"-1"}) + Show("instance_number", {"-3"}) +
        Do("instance_activate_region", {"100", "100", "100", "300", "0"}) + Show("instance_exists", {"1"}) +
        Show("instance_exists", {"2"}) + Do("instance_activate_all") + Show("instance_number", {"-3"});
    EXPECT_EQ(Play(code), "100002;-4;0;1;0;1;1;0;0;1;1;1;1;0;3;");
}

TEST_F(InstanceBuiltinsGame, ChangesCopiesAndSprites) {
    std::string code =
        Do("instance_sprite", {"7"}) + ShowVar("builtin.sprite_index") +
        // The ball becomes object 3, with its create event; it leaves its
        // old object's lists at the end of the stage, so both count it.
        Do("position_change", {"155", "305", "3", "1"}) + Show("instance_number", {"2"}) +
        Show("instance_number", {"3"}) +
        // The controller becomes object 3 quietly, then is copied with the
        // copy's create event.
        Do("instance_change", {"3", "0"}) + ShowVar("builtin.object_index") + Keep("c", "instance_copy", {"1"}) +
        ShowVar("global.c") + Show("instance_number", {"3"}) + Do("instance_change", {"9", "1"}) +
        ShowVar("builtin.object_index");
    EXPECT_EQ(Play(code), "0;made;1;1;3;made;100004;3;3;");
    EXPECT_NE(m_error.find("Asking to change into non-existing object: 9"), std::string::npos) << m_error;
}

// instance_find answers from the lists' counted order, made by the first
// finds; a copy is made under its source's id and then given its own, and
// the object's and the room's lists answer the copy's own.
TEST_F(InstanceBuiltinsGame, FindAnswersTheIdACopyEndsWith) {
    std::string code = Show("instance_find", {"0", "0"}) + Show("instance_find", {"-3", "2"}) +
                       Keep("c", "instance_copy", {"0"}) + ShowVar("global.c") + Show("instance_find", {"0", "0"}) +
                       Show("instance_find", {"0", "1"}) + Show("instance_find", {"-3", "2"}) +
                       Show("instance_find", {"-3", "3"});
    EXPECT_EQ(Play(code), "100003;100003;100004;100003;100004;100003;100004;");
}

// A room that places two instances under one id gives the second a fresh
// one after the object's lists took it; the object's counted order, made
// in the room before, answers the fresh id.
TEST_F(InstanceBuiltinsGame, FindAnswersTheFreshIdOfAPlacedInstance) {
    const std::string game =
        "[header]\nversion = 15\nlast_instance_id = 100010\n[asm]\n.code first_create\n" +
        Show("instance_find", {"1", "0"}) + Do("room_goto_next") + "    exit.i\n.code second_create\n" +
        Show("instance_find", {"1", "0"}) + Show("instance_find", {"1", "1"}) + Show("instance_find", {"1", "2"}) +
        "    exit.i\n[object obj_first]\nevent create 0 = first_create\n[object obj_a]\n"
        "[object obj_second]\nevent create 0 = second_create\n"
        "[room room_one]\ninstance = obj_a 0 0 id = 100002\ninstance = obj_first 0 0 id = 100001\n"
        "[room room_two]\ninstance = obj_a 0 0 id = 100005\ninstance = obj_a 0 0 id = 100005\n"
        "instance = obj_second 0 0 id = 100003\n";
    ASSERT_TRUE(Start(game));
    Frames(3);
    EXPECT_EQ(Take(), "100002;100005;100011;-4;");
}

TEST_F(InstanceBuiltinsGame, PlannersThatAvoidOneObject) {
    // The wall stands between the controller and (100, 0); the ball does not.
    std::string code =
        Keep("p", "path_add") + Show("mp_linear_path_object", {"global.p", "100", "0", "4", "2"}) +
        Show("path_get_number", {"global.p"}) + Show("mp_linear_path_object", {"global.p", "100", "0", "4", "1"}) +
        Show("mp_potential_path_object", {"global.p", "100", "0", "4", "4", "1"}) +
        Show("mp_potential_path_object", {"global.p", "100", "0", "4", "1", "1"}) + ShowVar("builtin.x") +
        Show("mp_potential_step_object", {"100", "0", "4", "2"}) + ShowVar("builtin.x") +
        Show("mp_linear_path_object", {"99", "100", "0", "4", "2"});
    EXPECT_EQ(Play(code), "1;26;0;1;0;0;0;4;0;");  // a point every step of 4
    EXPECT_NE(m_error.find("Trying to assign to a non-existing path."), std::string::npos) << m_error;
}

}  // namespace
