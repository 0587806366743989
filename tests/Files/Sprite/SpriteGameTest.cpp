// Package sprites in games: collisions of instances by their sprites' masks
// in the runner executable, names that resolve, and damaged sprite records.
#include <gtest/gtest.h>

#include <string>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Runner/RunnerForm.h"
#include "Files/Sprite/SpriteTable.h"
#include "support/GameRunFixture.h"

namespace {

// spr_ring: a hollow 4 x 4 square; spr_dot: one pixel; both precise or neither.
std::string Sprites(int precise) {
    // The box is inclusive, so 0 to 3 covers all four columns. Ring comes first and dot second,
    // which fixes their indices at 0 and 1; the objects in Game and the checks below rely on that
    // order.
    return "[sprite spr_ring]\nsize = 4 4\nbbox = 0 0 3 3\nbbox_mode = 2\nprecise = " + std::to_string(precise) +
           "\nframes = 0\nmask = \"####\" \"#..#\" \"#..#\" \"####\"\n"
           "[sprite spr_dot]\nsize = 1 1\nbbox = 0 0 0 0\nbbox_mode = 2\nprecise = " + std::to_string(precise) +
           "\nframes = 0\nmask = \"#\"\n"
           "[textures]\ntexture = none\npage = 0 0 0 4 4 0 0 4 4 4 4\n";
}

// Each dot that meets the ring prints its own id, and the controller prints the index found for
// "spr_dot". The controller asks for the game's end the first time its step event runs, so the
// process finishes by itself. The ring stands at 0, 0, which makes a dot's room position its
// position in the ring's mask: 1, 1 is a gap, 3, 0 is set.
std::string Game(int precise) {
    return "[header]\nversion = 15\nlast_instance_id = 100010\n[asm]\n"
           ".code on_hit\n    push.v builtin.id\n    call.i string 1\n    call.i show_debug_message 1\n    popz.v\n"
           "    exit.i\n"
           ".code ctl_create\n    push.s \"spr_dot\"\n    conv.s.v\n    call.i asset_get_index 1\n"
           "    call.i show_debug_message 1\n    popz.v\n    exit.i\n"
           ".code ctl_step\n    call.i game_end 0\n    popz.v\n    exit.i\n" +
           Sprites(precise) +
           "[object obj_ring]\nsprite = 0\n"
           "[object obj_dot]\nsprite = 1\nevent collision 0 = on_hit\n"
           "[object obj_ctl]\nevent create 0 = ctl_create\nevent step 2 = ctl_step\n"
           "[room room_one]\ninstance = obj_ctl 50 50 id = 100001\ninstance = obj_ring 0 0 id = 100002\n"
           // In the ring's hole, on its edge, and outside its box.
           "instance = obj_dot 1 1 id = 100003\ninstance = obj_dot 3 0 id = 100004\n"
           "instance = obj_dot 9 9 id = 100005\n";
}

class SpriteGame : public gamerun::RunnerExecutableTest {};

TEST_F(SpriteGame, InstancesCollideByTheirSpritesMasks) {
    ASSERT_TRUE(Write(Game(1), "precise.win"));
    ProgramOutcome run = RunRunner({"-game", Path("precise.win")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Only output after this mark counts, so a number printed during loading cannot pass for a
    // result.
    size_t start = run.output.find("StartGame()");
    ASSERT_NE(start, std::string::npos) << run.output;
    std::string after = run.output.substr(start);
    // The line breaks on both sides make this match a whole line; a bare "1" would also be found
    // inside 100004.
    EXPECT_NE(after.find("\n1\n"), std::string::npos) << "spr_dot resolves by name\n" << after;
    EXPECT_NE(after.find("\n100004\n"), std::string::npos) << "the dot on the ring's edge collides\n" << after;
    EXPECT_EQ(after.find("\n100003\n"), std::string::npos) << "the dot in the hole does not\n" << after;
    EXPECT_EQ(after.find("\n100005\n"), std::string::npos) << after;

    // Neither precise: the ring collides as its box, hole and all.
    ASSERT_TRUE(Write(Game(0), "boxes.win"));
    // Same instances, but now the ring's 0 to 3 box decides, and the dot at 1, 1 lies inside it.
    run = RunRunner({"-game", Path("boxes.win")});
    after = run.output.substr(run.output.find("StartGame()"));
    EXPECT_NE(after.find("\n100003\n"), std::string::npos) << after;
    EXPECT_NE(after.find("\n100004\n"), std::string::npos) << after;
}

// Loads packages within the test process, so the sprite table and the loader's error can be
// examined directly.
class SpriteLoad : public gamerun::GameRunTest {};

TEST_F(SpriteLoad, TheTableHoldsTheRecordsAndDamagedRecordsStopTheLoad) {
    ASSERT_TRUE(Start("[header]\nversion = 15\n" + Sprites(1) + "[sprite gap]\nempty = true\n"
                      "[sprite spr_vec]\nkind = 1\n[room r]\n"));
    // The empty record counts as well: ring 0, dot 1, gap 2, vector sprite 3.
    ASSERT_EQ(Sprite_Count(), 4);
    CSprite* ring = Sprite_Data(0);
    ASSERT_NE(ring, nullptr);
    EXPECT_STREQ(Sprite_GetName(0), "spr_ring");
    EXPECT_EQ(ring->m_Width, 4);
    EXPECT_EQ(ring->m_FrameCount, 1);
    EXPECT_TRUE(ring->HasPackageFrames());
    ASSERT_NE(ring->FrameEntry(0), nullptr);
    EXPECT_EQ(ring->FrameEntry(0)->boundW, 4);
    // The diagonal of 4 x 4 pixels is about 5.66, rounded up so that the radius still reaches the
    // far corner.
    EXPECT_EQ(ring->m_CullRadius, 6) << "ceil(sqrt(32))";
    // An empty record keeps its index without being a sprite, so the sprites after it do not move
    // down.
    EXPECT_FALSE(Sprite_Exists(2));
    EXPECT_STREQ(Sprite_GetName(2), "<undefined>");
    EXPECT_EQ(Sprite_Data(3)->m_Kind, SPRITE_VECTOR);
    EXPECT_EQ(Sprite_Data(3)->m_FrameCount, 0) << "vector data without frames";
    EXPECT_EQ(Sprite_Find("spr_dot"), 1);
    // The new sprite goes to the end, at 4, and does not reuse the gap at 2; its name is made from
    // that index.
    EXPECT_EQ(Sprite_AddEmpty(), 4);
    EXPECT_STREQ(Sprite_GetName(4), "__newsprite4");
    // Precision off and on again keeps the package's masks.
    ring->SetPrecise(false);
    ring->SetPrecise(true);
    EXPECT_TRUE(ring->m_MasksBuilt);
    // The first game must end before the cases start their own, and ring is not used past this
    // point.
    Finish();

    struct Case {
        const char* name;
        std::string sprites;
        // Text the loader's error must contain; an empty string marks a case that must load.
        const char* reason;
    } cases[] = {
        {"an offset past the end", "[chunk SPRT]\nword = 1 0x7FFFFFF0\n", "damaged"},
        {"an empty slot", "[chunk SPRT]\nword = 1 0\n", ""},
        {"masks past the end", "[sprite big]\nsize = 40 40\nmask_count = 1000\n", "1000 masks"},
        {"a size of no pixels", "[sprite flat]\nsize = 0 4\n", "0 x 4 pixels"},
        {"vector data naming a missing item", "[sprite v]\nkind = 1\nframe = 0 0 0 0\nobject = 3 1\n",
         "vector object item 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string game = "[header]\nversion = 15\n" + c.sprites + "[room r]\n";
        // A zero offset is an allowed gap in the table, unlike an offset beyond the data, so that
        // case has to start.
        if (std::string(c.reason).empty()) {
            EXPECT_TRUE(Start(game)) << Loader_Error();
        } else {
            EXPECT_FALSE(Start(game));
            // Checking the reason keeps a load that fails for some other cause from passing.
            EXPECT_NE(std::string(Loader_Error()).find(c.reason), std::string::npos) << Loader_Error();
        }
        // Runs after refused loads too, so that no case begins with the previous one's state.
        Finish();
    }
}

}  // namespace
