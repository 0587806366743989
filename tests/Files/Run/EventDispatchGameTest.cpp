// The event stages of the step in games played in process: timeline
// moments, solid collisions, leaving the room with a box, the outside view
// and view boundary events, asynchronous results and mouse enter and
// leave. Instances without a sprite are points.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>

#include "Files/IO/AsyncRequest.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "tests/Files/Function/WorldGameFixture.h"

namespace {

using namespace worldgame;

class EventDispatchGame : public WorldGameTest {
protected:
    void TearDown() override {
        WorldGameTest::TearDown();
        // The container tables outlive a game, as they do in the runner.
        DsTables_FreeAll();
    }

    // Plays the game for that many frames; what it logged.
    std::string Play(const std::string& game, int frames) {
        EXPECT_TRUE(Start("[header]\nversion = 15\nlast_instance_id = 100010\n" + game));
        EXPECT_EQ(Frames(frames), frames);
        return Take();
    }

    // Code that logs a tag and the instance's x, as "tagX;".
    static std::string Tagged(const char* code, const char* tag) {
        return std::string(".code ") + code + "\n" + Do("t_log", {std::string("\"") + tag + "\"", "builtin.x"}) +
               "    exit.i\n";
    }
};

TEST_F(EventDispatchGame, TimelineMomentsRunInTheirStepsAndLoop) {
    // Moments at 0 and 2 at speed 1, looping: 0 in the first step, 2 in the
    // third, and 0 again in the fourth after the position wrapped.
    std::string game = "[asm]\n.code clock_create\n" + Set("builtin.timeline_index", "0") +
                       Set("builtin.timeline_running", "1") + Set("builtin.timeline_loop", "1") +
                       "    exit.i\n.code moment_0\n" + Do("t_log", {"\"m0\""}) + "    exit.i\n.code moment_2\n" +
                       Do("t_log", {"\"m2\""}) + "    exit.i\n.code clock_step\n" +
                       Do("t_log", {"\"p\"", "builtin.timeline_position"}) + "    exit.i\n" +
                       "[timeline tl_clock]\nmoment = 0 moment_0\nmoment = 2 moment_2\n"
                       "[object obj_clock]\nevent create 0 = clock_create\nevent step 0 = clock_step\n"
                       "[room room_one]\ninstance = obj_clock 0 0\n";
    EXPECT_EQ(Play(game, 5), "m0;p1;p2;m2;p0;m0;p1;p2;");
}

TEST_F(EventDispatchGame, SolidCollisionsMoveBackThenOnAgain) {
    // The ball moves 4 a step towards the wall at 50: at 44 its box meets
    // the wall, so it is put back to 40 before its collision event; then it
    // moves on by its speed in the same step, and is put back once more
    // when that meets the wall again.
    struct Case {
        const char* hit;  // what the collision event does after logging
        const char* log;
    } cases[] = {
        {"-4", "x40;hit40;x36;x32;"},               // turned round: moves on to 36
        {"4", "x40;hit40;x40;hit40;x40;"},          // speed kept: stays at 40
    };
    for (const Case& c : cases) {
        std::string game = "[asm]\n.code ball_create\n" + Set("builtin.hspeed", "4") + "    exit.i\n" +
                           ".code ball_hit\n" + Do("t_log", {"\"hit\"", "builtin.x"}) +
                           Set("builtin.hspeed", c.hit) + "    exit.i\n" + Tagged("ball_end", "x") +
                           "[object obj_wall]\nsprite = 0\nsolid = true\n"
                           "[object obj_ball]\nsprite = 0\nevent create 0 = ball_create\n"
                           "event collision 0 = ball_hit\nevent step 2 = ball_end\n"
                           "[room room_one]\ninstance = obj_wall 50 0\ninstance = obj_ball 36 0\n";
        EXPECT_EQ(Play(game, 3), c.log) << c.hit;
        Finish();
        Take();
    }
}

TEST_F(EventDispatchGame, ABoxLeavesTheRoomWhenItsRightEdgeDoes) {
    // The box spans x to x + 9: it crosses the left edge from x = -2 on and
    // is wholly outside from x = -10, where outside room fires once.
    std::string game = "[asm]\n.code box_create\n" + Set("builtin.hspeed", "-4") + "    exit.i\n" +
                       Tagged("box_out", "out") + Tagged("box_edge", "b") +
                       "[object obj_box]\nsprite = 0\nevent create 0 = box_create\n"
                       "event other 0 = box_out\nevent other 1 = box_edge\n"
                       "[room room_one]\ninstance = obj_box 2 100\n";
    EXPECT_EQ(Play(game, 5), "b-2;b-6;out-10;b-10;b-14;b-18;");
}

TEST_F(EventDispatchGame, OutsideViewAndViewBoundaryEvents) {
    // View 0 shows (0,0)-(100,100). The dot is a point: outside once past
    // 100. The box is outside once its left edge passes 100, and crosses
    // the boundary while its box overlaps the edge.
    std::string game = "[asm]\n.code dot_create\n" + Set("builtin.hspeed", "5") + "    exit.i\n" +
                       Tagged("dot_out", "v") + Tagged("box_out", "u") + Tagged("box_edge", "w") +
                       "[object obj_dot]\nevent create 0 = dot_create\nevent other 40 = dot_out\n"
                       "[object obj_box]\nsprite = 0\nevent create 0 = dot_create\n"
                       "event other 40 = box_out\nevent other 50 = box_edge\n"
                       "[room room_one]\nflags = 1\n"
                       "view = 1 0 0 100 100 0 0 100 100 32 32 -1 -1 -1\n"
                       "instance = obj_dot 90 50\ninstance = obj_box 85 10\n";
    EXPECT_EQ(Play(game, 4), "w95;v105;w100;v110;u105;w105;");
}

TEST_F(EventDispatchGame, AViewFarOutInTheRoomStillHoldsWhatItShows) {
    // The second room's view is set from game code to start at x = 3e9, far
    // beyond any 32-bit edge; the dot inside it is not outside it, the one
    // near the origin is.
    std::string game =
        "[asm]\n.code controller_create\n" +
        Do("room_set_view", {"1", "0", "1", "3000000000", "0", "1000000000", "100", "0", "0", "100", "100", "32",
                             "32", "-1", "-1", "-1"}) +
        Do("room_set_view_enabled", {"1", "1"}) + Do("room_goto_next") + "    exit.i\n.code far_create\n" +
        Set("builtin.x", "3100000000") + "    exit.i\n" + Tagged("dot_out", "v") +
        "[object obj_controller]\nevent create 0 = controller_create\n"
        "[object obj_dot]\nevent other 40 = dot_out\n"
        "[object obj_far]\nparent = obj_dot\nevent create 0 = far_create\n"
        "[room room_one]\ninstance = obj_controller 0 0\n"
        "[room room_two]\ninstance = obj_far 0 50\ninstance = obj_dot 10 50\n";
    EXPECT_EQ(Play(game, 3), "v10;v10;v10;");
}

TEST_F(EventDispatchGame, AsyncResultsReachTheInstancesThatHandleThem) {
    // The child inherits the handler; the plain object has none.
    std::string game = "[asm]\n.code on_http\n" + Invoke("ds_map_find_value", {"builtin.async_load", "\"status\""}) +
                       PrintTop() + ShowVar("builtin.id") + "    exit.i\n" +
                       "[object obj_listener]\nevent other 62 = on_http\n"
                       "[object obj_child]\nparent = obj_listener\n[object obj_plain]\n"
                       "[room room_one]\ninstance = obj_listener 0 0 id = 100001\n"
                       "instance = obj_plain 0 0 id = 100002\ninstance = obj_child 0 0 id = 100003\n";
    ASSERT_TRUE(Start("[header]\nversion = 15\nlast_instance_id = 100010\n" + game));
    Frames(1);
    int32_t map = DsMap_Create();
    DsMap_AddReal(map, "status", 7);
    Async_PostEvent(map, ASYNC_EVENT_HTTP);
    int32_t ignored = DsMap_Create();
    Async_PostEvent(ignored, 65);  // a subtype no game handles
    Frames(1);
    EXPECT_EQ(Take(), "7;100001;7;100003;");
    EXPECT_EQ(DsMap_Lookup(map), nullptr) << "the map lives as long as the event";
    EXPECT_EQ(DsMap_Lookup(ignored), nullptr);
    Frames(1);
    EXPECT_EQ(Take(), "") << "each result is raised once";
}

void PushMouseMove(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    ProcessMessages();
}

TEST_F(EventDispatchGame, MouseEnterAndLeaveFollowTheMouseOverTheBox) {
    // The window shows the whole room, so window and room points agree. The
    // box covers (20,20)-(29,29).
    std::string game = "[asm]\n" + Tagged("box_enter", "in") + Tagged("box_leave", "off") +
                       "[object obj_box]\nsprite = 0\nevent mouse 10 = box_enter\nevent mouse 11 = box_leave\n"
                       "[room room_one]\nsize = 64 48\ninstance = obj_box 20 20\n";
    EXPECT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\n" + game));
    Frames(1);
    EXPECT_EQ(Take(), "") << "a new instance starts off the mouse and gets no leave event";
    PushMouseMove(25, 25);
    Frames(2);
    EXPECT_EQ(Take(), "in20;") << "entering fires once";
    PushMouseMove(28, 21);
    Frames(1);
    EXPECT_EQ(Take(), "") << "moving over the box fires nothing";
    PushMouseMove(5, 5);
    Frames(2);
    EXPECT_EQ(Take(), "off20;");
}

}  // namespace
