// The sprite builtins over the sprite table, called by a game played in
// process: queries of a package sprite and of a missing one, the collision
// settings, deleting, saving and prefetching.
#include <gtest/gtest.h>

#include <string>

#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

void T_Array(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    for (int i = 0; i < argc; ++i) RValue_ArraySet(&result, &args[i], i);
}

class SpriteBuiltinsGame : public gamerun::LoggedGameTest {
protected:
    void AddTestBuiltins() override { Function_Add("t_array", T_Array, -1, false); }
};

TEST_F(SpriteBuiltinsGame, QueriesSettingsAndPrefetch) {
    struct Case {
        std::string code;
        const char* logged;
    };
    const Case cases[] = {
        {Show("sprite_exists", {"0"}) + Show("sprite_exists", {"7"}), "1;0"},
        {Show("sprite_get_name", {"0"}) + Show("sprite_name", {"7"}), "spr_box;<undefined>"},
        {Show("sprite_get_number", {"0"}) + Show("sprite_get_width", {"0"}) + Show("sprite_get_height", {"0"}), "1;6;4"},
        {Show("sprite_get_xoffset", {"0"}) + Show("sprite_get_yoffset", {"0"}), "2;1"},
        {Show("sprite_get_transparent", {"0"}) + Show("sprite_get_smooth", {"0"}) + Show("sprite_get_preload", {"0"}),
         "1;0;1"},
        {Show("sprite_get_bbox_left", {"0"}) + Show("sprite_get_bbox_bottom", {"0"}), "1;3"},
        // A missing sprite answers -1 to every query but the name and existence.
        {Show("sprite_get_transparent", {"7"}) + Show("sprite_get_width", {"7"}), "-1;-1"},
        {Do("sprite_set_offset", {"0", "5", "6"}) + Show("sprite_get_xoffset", {"0"}) +
             Show("sprite_get_yoffset", {"0"}),
         "5;6"},
        {Do("sprite_set_bbox_mode", {"0", "2"}) + Do("sprite_set_bbox", {"0", "0", "0", "5", "3"}) +
             Show("sprite_get_bbox_mode", {"0"}) + Show("sprite_get_bbox_right", {"0"}),
         "2;5"},
        {Do("sprite_set_precise", {"0", "0"}) + Show("sprite_get_precise", {"0"}), "0"},
        {Do("sprite_collision_mask", {"0", "0", "2", "1", "1", "2", "2", "1", "0"}) + Show("sprite_get_precise", {"0"}),
         "1"},
        // Prefetching: entries that are not numbers or name no sprite are passed over.
        {Show("sprite_prefetch", {"0"}) + Show("sprite_prefetch", {"7"}), "0;0"},
        {Show("sprite_prefetch_multi", {"global.list"}) + Show("sprite_prefetch_multi", {"3"}), "0;-1"},
        {Show("sprite_set_cache_size", {"0", "10"}), "0"},
        // A package frame whose page holds no image has nothing to save.
        {Do("sprite_save", {"0", "0", "\"frame.png\""}) + Show("sprite_delete", {"0"}) + Show("sprite_exists", {"0"}) +
             Show("sprite_delete", {"0"}),
         "1;0;-1"},
    };
    std::string code = Keep("list", "t_array", {"0", "\"x\"", "9"}), expected;
    for (const Case& c : cases) code += c.code, expected += std::string(c.logged) + ";";
    std::string game = "[header]\nversion = 15\nlast_instance_id = 100001\n[asm]\n.code ctl_create\n" + code +
                       "    exit.i\n[object obj_ctl]\nevent create 0 = ctl_create\n"
                       "[room room_one]\ninstance = obj_ctl 0 0 id = 100001\n"
                       "[sprite spr_box]\nsize = 6 4\norigin = 2 1\nbbox = 1 0 4 3\nframes = 0\n"
                       "[textures]\ntexture = none\npage = 0 0 0 6 4 0 0 6 4 6 4\n";
    ASSERT_TRUE(Start(game));
    Frames(1);
    EXPECT_EQ(Take(), expected);
}

// A package sprite 65536 pixels square: its shape masks would take 2^32
// cells each, which ends the run as running out of memory does, not with
// a size wrapped to 0.
class SpriteRunner : public RunnerExecutableTest {};

TEST_F(SpriteRunner, AMaskTooLargeForMemoryEndsTheRunAsOutOfMemory) {
    std::string game = "[header]\nversion = 15\n[asm]\n.code ctl_create\n" +
                       Do("sprite_collision_mask", {"0", "0", "1", "0", "0", "0", "0", "1", "0"}) +
                       ShowVar("\"not reached\"") + "    exit.i\n[object obj_ctl]\nevent create 0 = ctl_create\n"
                       "[room room_one]\ninstance = obj_ctl 0 0\n"
                       "[sprite spr_huge]\nsize = 65536 65536\nframes = 0\n"
                       "[textures]\ntexture = none\npage = 0 0 0 6 4 0 0 6 4 6 4\n";
    ASSERT_TRUE(Write(game, "game.win"));
    ProgramOutcome played = RunRunner({"-game", "game.win", "-headless"});
    EXPECT_NE(played.exitCode, 0);
    EXPECT_NE(played.output.find("Out of Memory allocating 4294967296 bytes"), std::string::npos) << played.output;
    EXPECT_EQ(played.output.find("not reached"), std::string::npos);
}

}  // namespace
