// Whole games played frame by frame in this process: the start of the game,
// the order of a step's stages, instances made during a step, room changes,
// persistent instances and rooms, restarts, input pushed as window events.
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

#include <SDL2/SDL.h>

namespace gamerun {
namespace {

// A code record that logs text, then runs more (assembler lines).
std::string LogCode(const std::string& name, const std::string& text, const std::string& more = "") {
    return ".code " + name + "\n    push.s \"" + text + "\"\n    conv.s.v\n    call.i t_log 1\n    popz.v\n" + more + "    exit.i\n";
}
using gamescript::Call;
// self.k += 1; the lines then run `then` when self.k equals n.
std::string CountTo(int n, const std::string& then, const std::string& label) {
    return "    push.v self.k\n    push.e 1\n    add.i.v\n    pop.v.v self.k\n    push.v self.k\n    push.e " +
           std::to_string(n) + "\n    set.i.v eq\n    bf " + label + "\n" + then + label + ":\n";
}

// Two objects: obj_a is placed in the room, obj_b made by obj_a's second
// begin step. Every event logs its name.
std::string StepGame(const std::string& options = "") {
    std::string a = "[asm]\n" +
        LogCode("a_create", "a_create", Call("t_alarm", "    push.e 2\n    conv.i.v\n    push.e 0\n    conv.i.v\n", 2) +
                                             "    push.e 0\n    pop.v.i self.k\n") +
        LogCode("a_begin", "a_begin", CountTo(2, Call("t_create", "    push.e 1\n    conv.i.v\n", 1), "made")) +
        LogCode("a_alarm", "a_alarm") + LogCode("a_step", "a_step") + LogCode("a_end", "a_end") +
        LogCode("a_gamestart", "gamestart") + LogCode("a_roomstart", "roomstart") + LogCode("a_roomend", "roomend") +
        LogCode("b_create", "b_create") + LogCode("b_begin", "b_begin") + LogCode("b_step", "b_step") +
        LogCode("b_end", "b_end") + LogCode("icode", "icode") + LogCode("rcode", "rcode");
    return "[header]\nversion = 15\nwindow = 64 48\n" + options + a +
           "[object obj_a]\nevent create 0 = a_create\nevent step 1 = a_begin\nevent alarm 0 = a_alarm\n"
           "event step 0 = a_step\nevent step 2 = a_end\nevent other 2 = a_gamestart\nevent other 4 = a_roomstart\n"
           "event other 5 = a_roomend\n"
           "[object obj_b]\nevent create 0 = b_create\nevent step 1 = b_begin\nevent step 0 = b_step\n"
           "event step 2 = b_end\n"
           "[room room_one]\nspeed = 60\ncode = rcode\ninstance = obj_a 0 0 code = icode\n";
}

TEST_F(GameRunTest, StartAndStepsRunTheirStagesInOrderWithInstancesMadeMidStep) {
    ASSERT_TRUE(Start(StepGame()));
    EXPECT_EQ(Take(), "a_create;icode;gamestart;rcode;roomstart;");
    ASSERT_EQ(Frames(1), 1);
    EXPECT_EQ(Take(), "a_begin;a_step;a_end;");
    // obj_b, made in the begin step, takes no begin step of that step but
    // every later stage; the alarm set to 2 at creation fires now.
    Frames(1);
    EXPECT_EQ(Take(), "a_begin;b_create;a_alarm;a_step;b_step;a_end;b_end;");
    Frames(1);
    EXPECT_EQ(Take(), "a_begin;b_begin;a_step;b_step;a_end;b_end;");
    EXPECT_EQ(g_FrameCounter, 3);
}

TEST_F(GameRunTest, NoEventRunsWhileThePausedGamesWindowIsBehind) {
    ASSERT_TRUE(Start(StepGame("[options]\nflags = pause_behind\n")));
    Take();
    g_WindowActive = false;
    Frames(2);
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(g_FrameCounter, 0);
    g_WindowActive = true;
    Frames(1);
    EXPECT_EQ(Take(), "a_begin;a_step;a_end;");
}

// Room one (persistent when asked) holds obj_p (persistent) and obj_r; obj_r
// goes to the next room in its second step event; room two sends the game
// back in its first step.
std::string RoomsGame(bool persistentRoom) {
    std::string a = "[asm]\n" + LogCode("p_create", "p_create") + LogCode("p_roomstart", "p_roomstart") +
                    LogCode("p_roomend", "p_roomend") + LogCode("r_create", "r_create", "    push.e 0\n    pop.v.i self.k\n") +
                    LogCode("r_step", "r_step", CountTo(2, Call("room_goto_next"), "go")) +
                    LogCode("r_end", "r_end") + LogCode("r_roomstart", "r_roomstart") +
                    LogCode("back_step", "back", Call("room_goto_previous")) + LogCode("two_code", "two_code");
    return "[header]\nversion = 15\nwindow = 64 48\n" + a +
           "[object obj_p]\npersistent = true\nevent create 0 = p_create\nevent other 4 = p_roomstart\n"
           "event other 5 = p_roomend\n"
           "[object obj_r]\nevent create 0 = r_create\nevent step 0 = r_step\nevent step 2 = r_end\n"
           "event other 4 = r_roomstart\n"
           "[object obj_back]\nevent step 0 = back_step\n"
           "[room room_one]\nspeed = 60\npersistent = " + std::string(persistentRoom ? "true" : "false") +
           "\ninstance = obj_p 0 0\ninstance = obj_r 0 0\n"
           "[room room_two]\nspeed = 60\ncode = two_code\ninstance = obj_back 0 0\n";
}

TEST_F(GameRunTest, RoomChangeEndsTheStepAndCarriesPersistentInstances) {
    ASSERT_TRUE(Start(RoomsGame(false)));
    EXPECT_EQ(Take(), "p_create;r_create;p_roomstart;r_roomstart;");
    Frames(1);
    EXPECT_EQ(Take(), "r_step;r_end;");
    // The room change cuts the step after the step stage: no end step.
    Frames(1);
    EXPECT_EQ(Take(), "r_step;p_roomend;two_code;p_roomstart;");
    EXPECT_EQ(g_CurrentRoomIndex, 1);
    int32_t carried = 0;
    for (CInstance* i = g_CurrentRoom->active.head; i; i = i->next) carried += i->i_objindex == 0;
    EXPECT_EQ(carried, 1);
    // Back in a room that is not persistent: it is built afresh, and the
    // persistent instance is not created a second time.
    Frames(1);
    EXPECT_EQ(Take(), "back;p_roomend;r_create;p_roomstart;r_roomstart;");
    EXPECT_EQ(g_CurrentRoomIndex, 0);
}

TEST_F(GameRunTest, PersistentRoomKeepsItsInstancesAndStartsAgainWithoutCreateEvents) {
    ASSERT_TRUE(Start(RoomsGame(true)));
    Take();
    Frames(3);
    // obj_r waited in the kept room; obj_p, carried in, joins after it.
    EXPECT_EQ(Take(), "r_step;r_end;r_step;p_roomend;two_code;p_roomstart;back;p_roomend;r_roomstart;p_roomstart;");
    // obj_r kept its count: it reaches 2 no more, so it stays in room one.
    Frames(2);
    EXPECT_EQ(Take(), "r_step;r_end;r_step;r_end;");
    int32_t ps = 0;
    for (CInstance* i = g_CurrentRoom->active.head; i; i = i->next) ps += i->i_objindex == 0;
    EXPECT_EQ(ps, 1);
}

std::string EndingGame(const std::string& call) {
    std::string a = "[asm]\n" + LogCode("create", "create", "    push.e 0\n    pop.v.i self.k\n") +
                    LogCode("gamestart", "gamestart") + LogCode("gameend", "gameend") + LogCode("roomend", "roomend") +
                    LogCode("step", "step", CountTo(2, Call(call), "done"));
    return "[header]\nversion = 15\nwindow = 64 48\n" + a +
           "[object obj_persist]\npersistent = true\nevent create 0 = create\nevent other 2 = gamestart\n"
           "event other 3 = gameend\nevent other 5 = roomend\nevent step 0 = step\n"
           "[room room_one]\nspeed = 60\ninstance = obj_persist 0 0\n";
}

TEST_F(GameRunTest, RestartRunsTheGameEndThenStartsAfreshWithoutTheOldPersistentInstances) {
    ASSERT_TRUE(Start(EndingGame("game_restart")));
    EXPECT_EQ(Take(), "create;gamestart;");
    Frames(2);
    EXPECT_EQ(Take(), "step;step;roomend;gameend;create;gamestart;");
    int32_t count = 0;
    for (CInstance* i = g_CurrentRoom->active.head; i; i = i->next) ++count;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(g_FrameCounter, 0);
    EXPECT_EQ(g_RunningFlag, 1);
}

TEST_F(GameRunTest, GameEndStopsTheLoopAfterItsFrame) {
    ASSERT_TRUE(Start(EndingGame("game_end")));
    Take();
    EXPECT_EQ(Frames(10), 2);
    EXPECT_EQ(g_RunningFlag, 0);
    Finish();
    EXPECT_EQ(Take(), "step;step;roomend;gameend;");
}

TEST_F(GameRunTest, GameWithoutRoomsDoesNotStart) {
    EXPECT_FALSE(Start("[header]\nversion = 15\n"));
    EXPECT_EQ(g_RunningFlag, 0);
}

// obj_walker starts at x 2 moving left by 3 a step. (Collisions need
// sprites, which do not exist yet.)
std::string WorldGame() {
    std::string a = "[asm]\n" + LogCode("w_create", "w_create", "    push.e -3\n    pop.v.i builtin.hspeed\n") +
                    LogCode("w_outside", "outside") + LogCode("w_boundary", "boundary");
    return "[header]\nversion = 15\nwindow = 64 48\n" + a +
           "[object obj_walker]\nevent create 0 = w_create\nevent other 0 = w_outside\nevent other 1 = w_boundary\n"
           "[room room_one]\nspeed = 60\nsize = 64 48\ninstance = obj_walker 2 10\n";
}

TEST_F(GameRunTest, OutsideRoomFiresOnceAndBoundaryEveryStepOutside) {
    ASSERT_TRUE(Start(WorldGame()));
    EXPECT_EQ(Take(), "w_create;");
    Frames(3);
    EXPECT_EQ(Take(), "outside;boundary;boundary;boundary;");
}

// Keyboard and mouse events from window events pushed between frames.
std::string InputGame() {
    std::string a = "[asm]\n" + LogCode("kb_a", "kb_a") + LogCode("kp_a", "kp_a") + LogCode("kr_a", "kr_a") +
                    LogCode("kb_any", "kb_any") + LogCode("kb_none", "kb_none") + LogCode("gl_left", "gl_left") +
                    LogCode("g_press", "g_press") + LogCode("g_release", "g_release") + LogCode("wheel", "wheel");
    return "[header]\nversion = 15\nwindow = 64 48\n" + a +
           "[object obj_input]\nevent keyboard 65 = kb_a\nevent keypress 65 = kp_a\nevent keyrelease 65 = kr_a\n"
           "event keyboard 1 = kb_any\nevent keyboard 0 = kb_none\nevent mouse 50 = gl_left\n"
           "event mouse 12 = g_press\nevent mouse 13 = g_release\nevent mouse 60 = wheel\n"
           "[room room_one]\nspeed = 60\ninstance = obj_input 0 0\n";
}

void PushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
}

void PushButton(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

TEST_F(GameRunTest, KeyboardAndMouseEventsFollowPushedWindowEvents) {
    ASSERT_TRUE(Start(InputGame()));
    Frames(1);
    EXPECT_EQ(Take(), "kb_none;");
    PushKey(SDL_KEYDOWN, SDLK_a);
    ProcessMessages();
    Frames(1);
    EXPECT_EQ(Take(), "kb_a;kp_a;kb_any;");
    Frames(1);
    EXPECT_EQ(Take(), "kb_a;kb_any;");
    PushKey(SDL_KEYUP, SDLK_a);
    ProcessMessages();
    Frames(1);
    EXPECT_EQ(Take(), "kr_a;kb_none;");

    PushButton(SDL_MOUSEBUTTONDOWN, 5, 5);
    ProcessMessages();
    Frames(1);
    EXPECT_EQ(Take(), "kb_none;gl_left;g_press;");
    PushButton(SDL_MOUSEBUTTONUP, 5, 5);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    SDL_PushEvent(&wheel);
    ProcessMessages();
    Frames(1);
    EXPECT_EQ(Take(), "kb_none;g_release;wheel;");
}

// Containers and motion grids a game leaves behind go with the game: the
// fixture's block count would show any left.
TEST_F(GameRunTest, ContainersAndGridsTheGameLeavesGoWhenItEnds) {
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code make\n" +
                      Call("ds_map_create") + Call("ds_list_create") + Call("ds_grid_create", "    push.e 4\n    conv.i.v\n    push.e 4\n    conv.i.v\n", 2) +
                      Call("mp_grid_create",
                           "    push.e 8\n    conv.i.v\n    push.e 8\n    conv.i.v\n    push.e 4\n    conv.i.v\n"
                           "    push.e 4\n    conv.i.v\n    push.e 0\n    conv.i.v\n    push.e 0\n    conv.i.v\n", 6) +
                      "    exit.i\n[object obj_a]\nevent create 0 = make\n[room room_one]\ninstance = obj_a 0 0\n"));
    EXPECT_EQ(Frames(1), 1);
}

}  // namespace
}  // namespace gamerun
