// The drag-and-drop actions in games written by the package writer and
// played in process: what they answer, what they change on the calling
// instance and the world (with and without the relative flag), the errors
// they report, and what the drawing actions put in the back buffer.
//
// Every game has sprite 0, a 10 x 10 block. The controller (object 0, with
// the block) stands at (100, 100); a solid wall (object 1) at (150, 100); a
// ghost that is not solid (object 2) at (200, 100), which logs "gone" when
// destroyed; object 3, "thing", logs c, x, y and speed when created.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "WorldGameFixture.h"

namespace {

using namespace worldgame;

// t_err logs "!" and the message of the error reported since the last
// call, or nothing when there was none.
void T_Err(RValue&, CInstance*, CInstance*, int, RValue*) {
    if (!g_LastError || !g_LastError->text) return;
    std::string report = g_LastError->text;
    size_t at = report.find(":\n\n\n");
    std::string message = at == std::string::npos ? report : report.substr(at + 4);
    message = message.substr(0, message.find('\n'));
    gamerun::Log() += "!" + message + ";";
    g_LastError = RefString_ReleaseOrNull(g_LastError);
}

// t_rows(x1, x2, y1, y2) logs where each run of rows with a lit pixel in
// the columns x1 .. x2 - 1 starts, then "m" and the rightmost lit column.
void T_Rows(RValue&, CInstance*, CInstance*, int, RValue* args) {
    FlushBatch();
    int32_t bw = 0, bh = 0;
    GR_GetBackbufferSize(bw, bh);
    int32_t x1 = QBGetInt32(args, 0), x2 = QBGetInt32(args, 1), y1 = QBGetInt32(args, 2), y2 = QBGetInt32(args, 3);
    int32_t w = x2 - x1, h = y2 - y1;
    uint32_t* p = ReadBackBuffer(bw, bh, x1, y1, w, h);
    if (!p) return;
    bool previous = false;
    int32_t rightmost = -1;
    for (int32_t y = 0; y < h; ++y) {
        bool lit = false;
        for (int32_t x = 0; x < w; ++x)
            if (p[y * w + x] & 0xFFFFFF) {
                lit = true;
                if (x1 + x > rightmost) rightmost = x1 + x;
            }
        if (lit && !previous) gamerun::Log() += std::to_string(y1 + y) + ",";
        previous = lit;
    }
    gamerun::Log() += "m" + std::to_string(rightmost) + ";";
    MEM_FREE(p);
}

class ActionGame : public WorldGameTest {
protected:
    void AddTestBuiltins() override {
        Function_Add("t_err", T_Err, 0, false);
        Function_Add("t_pixel", gamerun::T_Pixel, 2, false);
        Function_Add("t_rows", T_Rows, 4, false);
    }
    void TearDown() override {
        g_LastError = RefString_ReleaseOrNull(g_LastError);
        WorldGameTest::TearDown();
    }

    // The controller runs create in its create event and step in its first
    // step; other holds more event lines for it.
    std::string Play(const std::string& create, const std::string& step = "", const std::string& other = "",
                     int frames = 2) {
        std::string game =
            "[header]\nversion = 15\nlast_instance_id = 100003\n[asm]\n.code c_create\n" + create +
            "    exit.i\n.code c_step\n" + step + Do("t_err") +
            "    exit.i\n.code c_lives\n" + Do("t_log", {"\"nolives\""}) +
            "    exit.i\n.code c_health\n" + Do("t_log", {"\"nohealth\""}) +
            "    exit.i\n.code ghost_destroy\n" + Do("t_log", {"\"gone\""}) +
            "    exit.i\n.code thing_create\n" +
            Do("t_log", {"\"c\"", "builtin.x", "builtin.y", "builtin.speed"}) +
            "    exit.i\n.code room2_create\n" + Do("t_log", {"\"room2\""}) +
            "    exit.i\n"
            ".script s_add\n    push.v builtin.argument4\n    push.v builtin.argument0\n    add.v.v\n    ret.v\n"
            "[object obj_controller]\nsprite = 0\nevent create 0 = c_create\nevent step 0 = c_step\n"
            "event other 6 = c_lives\nevent other 9 = c_health\n" + other +
            "[object obj_wall]\nsprite = 0\nsolid = true\n"
            "[object obj_ghost]\nsprite = 0\nevent destroy 0 = ghost_destroy\n"
            "[object obj_thing]\nevent create 0 = thing_create\n"
            "[object obj_room2]\nevent create 0 = room2_create\n"
            "[room room_one]\ninstance = obj_wall 150 100 id = 100001\n"
            "instance = obj_ghost 200 100 id = 100002\ninstance = obj_controller 100 100 id = 100003\n"
            "[room room_two]\ninstance = obj_room2 0 0\n"
            "[path path_one]\npoint = 0 0\npoint = 100 0\n"
            "[timeline tl_one]\nmoment = 100\n";
        EXPECT_TRUE(Start(game));
        Frames(frames);
        return Take();
    }
    // Lines that log the variable and any error since the last check.
    static std::string Log(const std::string& variable) { return ShowVar(variable); }
    static std::string Err() { return Do("t_err"); }
    static std::string Relative(bool on) { return Do("action_set_relative", {on ? "1" : "0"}); }
};

TEST_F(ActionGame, TheRelativeFlagHoldsForTheEventThatSetIt) {
    std::string create = Relative(true) + Do("action_move_to", {"10", "0"}) + Log("builtin.x") +
                         Log("builtin.argument_relative") + Relative(false) + Do("action_move_to", {"10", "0"}) +
                         Log("builtin.x") + Relative(true);
    // Set at the end of the create event, clear again when the step starts.
    // A sleep that shows the room first runs the draw in the middle of the
    // step; the step's flag is still set after it.
    std::string step = Log("builtin.argument_relative") + Relative(true) + Do("action_sleep", {"5", "1"}) +
                       Log("builtin.argument_relative") + Do("game_end");
    EXPECT_EQ(Play(create, step), "110;1;10;0;1;");
}

TEST_F(ActionGame, ControlActionsCompareRunScriptsAndCopy) {
    struct Case {
        const char* a;
        const char* b;
        const char* op;
        const char* expected;
    } cases[] = {
        {"\"abc\"", "\"abd\"", "1", "1;"}, {"\"b\"", "\"a\"", "2", "1;"}, {"\"a\"", "\"a\"", "0", "1;"},
        {"\"a\"", "\"b\"", "4", "0;"},     {"3", "3", "3", "1;"},         {"2", "3", "4", "0;"},
        {"2", "3", "7", "0;"},             {"2.5", "2", "2", "1;"},
        // Different kinds cannot be compared.
        {"\"a\"", "1", "0", "0;!Cannot compare arguments.;"},
    };
    std::string create, expected;
    for (const Case& c : cases) {
        create += Show("action_if_variable", {c.a, c.b, c.op}) + Err();
        expected += c.expected;
    }
    create += Show("action_if", {"\"kept\""}) + Show("action_execute_script", {"0", "1", "0", "0", "0", "5"}) +
              Err() + Do("action_inherited") + Do("action_highscore") + Do("game_end");
    expected += "kept;6;";
    EXPECT_EQ(Play(create), expected);
}

TEST_F(ActionGame, MotionActionsSetAndAddToTheCallersMotion) {
    std::string create =
        Do("action_set_motion", {"0", "3"}) + Log("builtin.hspeed") + Relative(true) +
        Do("action_set_motion", {"90", "4"}) + Log("builtin.hspeed") + Log("builtin.vspeed") + Relative(false) +
        // The keypad: only the middle stops; no key changes nothing.
        Do("action_move", {"\"000010000\"", "5"}) + Log("builtin.speed") +
        Do("action_move", {"\"000001000\"", "2"}) + Log("builtin.direction") + Log("builtin.speed") +
        Do("action_move", {"\"000000000\"", "9"}) + Log("builtin.speed") +
        Do("action_move", {"\"010000000\"", "1"}) + Log("builtin.direction") + Err() +
        Do("action_move", {"\"1\"", "0"}) + Err() + Do("action_move", {"7", "0"}) + Err() +
        Do("action_set_hspeed", {"5"}) + Relative(true) + Do("action_set_hspeed", {"3"}) + Log("builtin.hspeed") +
        Relative(false) + Do("action_reverse_xdir") + Log("builtin.hspeed") +
        Do("action_set_gravity", {"270", "0.5"}) + Relative(true) + Do("action_set_gravity", {"10", "0.25"}) +
        Log("builtin.gravity_direction") + Log("builtin.gravity") + Relative(false) +
        // Positions: the start, grid alignment.
        Do("action_move_to", {"17", "8"}) + Show("action_if_aligned", {"8", "8"}) +
        Show("action_if_aligned", {"0", "0"}) + Do("action_move_to", {"16", "8"}) +
        Show("action_if_aligned", {"8", "8"}) + Do("action_move_start") + Log("builtin.x") +
        // Paths and alarms.
        Do("action_path", {"0", "2", "0", "0"}) + Log("builtin.path_index") + Relative(true) +
        Do("action_path_speed", {"1"}) + Log("builtin.path_speed") + Relative(false) + Do("action_path_end") +
        Log("builtin.path_index") + Do("action_set_alarm", {"5", "0"}) + Relative(true) +
        Do("action_set_alarm", {"3", "0"}) + Do("action_set_alarm", {"4", "1"}) + Relative(false) +
        Show("alarm_get", {"0"}) + Show("alarm_get", {"1"}) + Do("game_end");
    EXPECT_EQ(Play(create),
              "3;3.00;-4;0;0;2;2;270;!Wrong argument to action_move().;!Wrong argument to action_move().;8;-8;280;0.75;"
              "0;1;1;100;0;3;-1;8;4;");
}

TEST_F(ActionGame, InstanceActionsAndPlaceQuestions) {
    std::string create =
        Relative(true) + Do("action_create_object", {"3", "5", "5"}) + Relative(false) +
        Do("action_create_object_motion", {"3", "0", "0", "4", "90"}) + Do("action_create_object", {"99", "0", "0"}) +
        Err() + Show("action_if_number", {"3", "3", "1"}) + Show("action_if_number", {"3", "2", "0"}) +
        Show("action_if_number", {"3", "2", "2"}) +
        // The third argument reads the other way round in the two questions.
        Show("action_if_empty", {"150", "100", "0"}) + Show("action_if_empty", {"200", "100", "0"}) +
        Show("action_if_empty", {"200", "100", "1"}) + Show("action_if_empty", {"300", "300", "1"}) +
        Show("action_if_collision", {"200", "100", "0"}) + Show("action_if_collision", {"200", "100", "1"}) +
        Show("action_if_collision", {"150", "100", "1"}) + Show("action_if_object", {"1", "150", "100"}) +
        Show("action_if_object", {"2", "150", "100"}) + Relative(true) + Show("action_if_object", {"1", "50", "0"}) +
        Do("action_kill_position", {"105", "5"}) + Relative(false) +
        // A die of one side or none always comes up; one of a trillion sides does not.
        Show("action_if_dice", {"1"}) + Show("action_if_dice", {"0"}) + Show("action_if_dice", {"1000000000000"}) +
        Do("game_end");
    EXPECT_EQ(Play(create), "c1051050;c004;!Creating instance for non-existing object: 99;1;1;0;0;1;0;1;1;0;1;1;0;1;"
                            "gone;1;1;0;");
}

TEST_F(ActionGame, ScoreLivesAndHealthRaiseTheirEventsOnce) {
    std::string create = Do("action_set_life", {"3"}) + Do("action_set_life", {"0"}) + Do("action_set_life", {"0"}) +
                         Log("builtin.lives") + Relative(true) + Do("action_set_life", {"2"}) +
                         Log("builtin.lives") + Do("action_set_score", {"10"}) + Do("action_set_score", {"5"}) +
                         Relative(false) + Log("builtin.score") + Show("action_if_score", {"15", "0"}) +
                         Show("action_if_score", {"20", "1"}) + Show("action_if_score", {"20", "2"}) +
                         Show("action_if_life", {"2", "0"}) + Do("action_set_health", {"50"}) +
                         Do("action_set_health", {"0"}) + Show("action_if_health", {"1", "1"}) +
                         Do("action_set_caption", {"1", "\"S:\"", "0", "\"L:\"", "1", "7"}) +
                         Log("builtin.show_score") + Log("builtin.caption_score") + Log("builtin.show_lives") +
                         Log("builtin.caption_health") + Do("action_highscore_clear") +
                         Show("highscore_name", {"1"}) + Do("game_end");
    EXPECT_EQ(Play(create), "nolives;0;2;15;1;1;0;1;nohealth;1;1;S:;0;7;<nobody>;");
}

TEST_F(ActionGame, SoundRoomTimelineAndGameActions) {
    std::string create =
        Do("action_sound", {"0", "0"}) + Err() + Do("action_end_sound", {"0"}) + Err() +
        Show("action_if_sound", {"0"}) + Show("action_cd_present") + Show("action_cd_playing") +
        Do("action_cd_play", {"1", "2"}) + Show("action_if_previous_room") + Show("action_if_next_room") +
        // Web pages only: another kind of address, or none, is refused.
        Do("action_webpage", {"\"file:///etc/passwd\""}) + Err() + Do("action_webpage", {"3"}) + Err() +
        Do("action_replace_sprite", {"99", "\"x.png\"", "1"}) + Err() +
        Do("action_replace_sprite", {"0", "\"missing.png\"", "1"}) + Err() +
        Do("action_replace_background", {"0", "\"missing.png\""}) + Err() +
        Do("action_set_timeline", {"0", "3"}) + Log("builtin.timeline_index") + Log("builtin.timeline_position") +
        Log("builtin.timeline_running") + Relative(true) + Do("action_set_timeline_position", {"2"}) +
        Relative(false) + Log("builtin.timeline_position") + Do("action_timeline_stop") +
        Log("builtin.timeline_running") + Log("builtin.timeline_position") +
        Do("action_timeline_set", {"0", "2", "1", "1"}) + Log("builtin.timeline_running") +
        Log("builtin.timeline_loop") + Do("action_set_cursor", {"-1", "0"}) + Show("window_get_cursor") +
        Do("action_set_cursor", {"-1", "1"}) + Show("window_get_cursor") + Do("action_next_room");
    std::string step = Do("t_log", {"\"step\""});
    EXPECT_EQ(Play(create, step, "", 3),
              // The older sound system, with no sound table: no sound exists.
              "!Trying to play non-existing sound.;!Trying to stop non-existing sound.;"
              "0;0;0;0;1;!Failed to open the webpage.;!Failed to open the webpage.;"
              "!Trying to replace non-existing resource.;!File does not exist.;"
              "!Trying to replace non-existing resource.;0;3;1;5;0;0;0;1;-1;0;room2;")
        << "the room changes before the controller's first step";
}

TEST_F(ActionGame, ParticleActionsUseTheirOwnSystemAndSlots) {
    std::string create =
        Do("action_partsyst_create", {"0"}) + Do("action_parttype_create_old", {"0", "0", "1", "1", "255", "255"}) +
        Do("action_parttype_life", {"0", "100", "100"}) + Do("action_partemit_create", {"0", "0", "10", "20", "10", "20"}) +
        Do("action_partemit_burst", {"0", "0", "5"}) + Show("part_particles_count", {"0"}) +
        // An emitter slot never made, and a slot outside 0..15.
        Do("action_partemit_burst", {"3", "0", "5"}) + Err() + Do("action_partemit_burst", {"99", "0", "5"}) + Err() +
        Do("action_partsyst_clear") + Show("part_particles_count", {"0"}) + Do("action_partsyst_destroy") +
        Show("part_system_exists", {"0"}) + Do("action_partsyst_clear") +
        // After the system went, the next action makes a new one.
        Do("action_partemit_create", {"1", "0", "0", "1", "0", "1"}) + Do("action_partemit_burst", {"1", "0", "2"}) +
        Show("part_particles_count", {"0"}) + Do("game_end");
    EXPECT_EQ(Play(create), "5;!The particle emitter must first be created.;0;0;2;");
}

class ActionDrawGame : public ActionGame {};

// Pixels as logged by t_pixel (0xRRGGBB), in order.
std::vector<unsigned> Pixels(const std::string& log) {
    std::vector<unsigned> out;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find(';', at);
        unsigned v = 0;
        if (std::sscanf(log.substr(at, end - at).c_str(), "%x", &v) == 1) out.push_back(v);
        at = end == std::string::npos ? log.size() : end + 1;
    }
    return out;
}

TEST_F(ActionDrawGame, DrawingActionsReachThePixels) {
    std::string step =
        Do("action_color", {"255"}) + Do("action_draw_rectangle", {"10", "10", "20", "20", "0"}) +
        Do("t_pixel", {"15", "15"}) + Do("action_draw_rectangle", {"30", "10", "50", "30", "1"}) +
        Do("t_pixel", {"40", "20"}) +
        // From the caller's position: it stands at (100, 100).
        Relative(true) + Do("action_draw_rectangle", {"0", "0", "10", "10", "0"}) + Relative(false) +
        Do("t_pixel", {"105", "105"}) +
        // Health 50 on bar code 0 is yellow; back code 0 draws no back, code 4 a white one.
        Do("action_draw_health", {"0", "40", "100", "50", "0", "0"}) + Do("t_pixel", {"10", "45"}) +
        Do("t_pixel", {"90", "45"}) + Do("action_draw_health", {"0", "60", "100", "70", "4", "1"}) +
        Do("t_pixel", {"10", "65"}) + Do("t_pixel", {"90", "65"}) +
        Do("action_colour", {"65280"}) + Do("action_draw_line", {"0", "200", "50", "200"}) +
        Do("t_pixel", {"25", "200"}) + Do("action_draw_sprite", {"0", "300", "300", "-1"}) +
        Do("t_pixel", {"305", "305"}) +
        // Two billion lives draw one row of images, and the step goes on.
        Do("action_set_life", {"2000000000"}) + Do("action_draw_life_images", {"0", "0", "0"}) +
        // Red on the left, blue on the right.
        Do("action_draw_gradient_hor", {"200", "10", "300", "20", "255", "16711680"}) + Do("t_pixel", {"202", "15"}) +
        Do("t_pixel", {"298", "15"}) + Do("action_draw_gradient_vert", {"200", "30", "210", "130", "255", "16711680"}) +
        Do("t_pixel", {"205", "32"}) + Do("t_pixel", {"205", "128"}) + Do("t_log", {"\"e\""}) +
        Do("action_draw_sprite", {"99", "0", "0", "0"}) + Err() +
        Do("action_draw_background", {"0", "0", "0", "0"}) + Err() + Do("game_end");
    std::string log = Play(Do("action_set_health", {"50"}), step);
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    size_t errors = log.find("e;");
    ASSERT_NE(errors, std::string::npos) << log;
    EXPECT_EQ(log.substr(errors + 2),
              "!Trying to draw a non-existing sprite.;!Trying to draw a non-existing background.;");
    std::vector<unsigned> p = Pixels(log.substr(0, errors));
    ASSERT_EQ(p.size(), 13u) << log;
    EXPECT_EQ(p[0], 0xff0000u) << "filled";
    EXPECT_EQ(p[1], 0x000000u) << "an outline leaves the inside";
    EXPECT_EQ(p[2], 0xff0000u) << "relative";
    EXPECT_EQ(p[3], 0xffff00u) << "half health, bar code 0";
    EXPECT_EQ(p[4], 0x000000u) << "no back";
    EXPECT_EQ(p[5], 0x808080u) << "half health, bar code 1";
    EXPECT_EQ(p[6], 0xffffffu) << "a white back";
    EXPECT_EQ(p[7], 0x00ff00u) << "the line in the new colour";
    // The block sprite has no frames to draw: nothing, and no error.
    EXPECT_EQ(p[8], 0x000000u);
    auto red = [](unsigned c) { return c >> 16; };
    auto blue = [](unsigned c) { return c & 0xFF; };
    EXPECT_GT(red(p[9]), blue(p[9])) << std::hex << p[9];
    EXPECT_GT(blue(p[10]), red(p[10])) << std::hex << p[10];
    EXPECT_GT(red(p[11]), blue(p[11])) << std::hex << p[11];
    EXPECT_GT(blue(p[12]), red(p[12])) << std::hex << p[12];
}

TEST_F(ActionDrawGame, HighscoreTablesDrawTenRowsRightAlignedValues) {
    // draw_highscore: rows (295 - 0) / 10 = 29 pixels apart, values ending at
    // x = 200. The highscore action: the 200 x 200 box in the middle of the
    // 640 x 480 room, rows 20 apart, values ending at x = 420.
    std::string step = Do("draw_set_colour", {"16777215"}) + Do("highscore_clear") +
                       Do("draw_highscore", {"0", "0", "200", "295"}) + Do("t_rows", {"150", "230", "0", "300"}) +
                       Do("draw_clear", {"0"}) + Do("action_highscore_show", {"0", "0", "0", "0", "0", "0", "0",
                                                                             "0", "0", "0", "0"}) +
                       Do("t_rows", {"380", "460", "100", "380"}) + Do("game_end");
    std::string log = Play("", step);
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    std::vector<std::vector<int>> tables(2);
    std::vector<int> rightmost;
    size_t at = 0;
    for (std::vector<int>& rows : tables) {
        size_t end = log.find(';', at);
        ASSERT_NE(end, std::string::npos) << log;
        std::string part = log.substr(at, end - at);
        size_t m = part.find('m');
        for (size_t k = 0; k < m;) {
            size_t comma = part.find(',', k);
            rows.push_back(std::stoi(part.substr(k, comma - k)));
            k = comma + 1;
        }
        rightmost.push_back(std::stoi(part.substr(m + 1)));
        at = end + 1;
    }
    const int spacing[] = {29, 20}, right[] = {200, 420};
    for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(tables[t].size(), 10u) << log;
        for (size_t k = 1; k < 10; ++k) EXPECT_EQ(tables[t][k] - tables[t][k - 1], spacing[t]) << log;
        EXPECT_LE(rightmost[t], right[t]) << log;
        EXPECT_GE(rightmost[t], right[t] - 6) << log;
    }
}

}  // namespace
