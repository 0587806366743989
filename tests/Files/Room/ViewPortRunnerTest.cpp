// Views whose port a game makes negative, drawn by the runner executable in
// an offscreen window: the device refuses such a viewport, and what it
// refused is no error of the calls after it, so a surface made in the same
// pass is made every frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace {

using namespace gamerun;
using namespace gamescript;

class ViewPortRunner : public RunnerExecutableTest {};

// Two views side by side. The draw event sets view 0's port variable,
// which the next frame's view pass uses, then prints whether a new
// surface could be made a target. The fifth step ends the game.
std::string Game(const std::string& port, const std::string& value) {
    return "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code draw\n" + Push(value) + "    push.i 0\n" +
           "    pop.v.v builtin." + port + "[]\n" + Keep("s", "surface_create", {"16", "1"}) +
           Show("surface_set_target", {"global.s"}) + Do("surface_reset_target") + Do("surface_free", {"global.s"}) +
           "    exit.i\n.code step\n" + Push("global.n") + Push("1") + "    add.v.v\n    pop.v.v global.n\n" +
           Push("global.n") + Push("5") + "    set.v.v ge\n    bf done\n" + Call("game_end") + "done:\n    exit.i\n" +
           ".code create\n" + Set("global.n", "0") + "    exit.i\n"
           "[object obj_ctl]\nevent create 0 = create\nevent step 0 = step\nevent draw 0 = draw\n"
           "[room room_one]\nsize = 64 48\nflags = 1\n"
           "view = 1 0 0 32 48 0 0 32 48 0 0 -1 -1 -1\nview = 1 32 0 32 48 32 0 32 48 0 0 -1 -1 -1\n"
           "instance = obj_ctl 0 0\n";
}

TEST_F(ViewPortRunner, ASurfaceIsMadeInEveryFrameAfterANegativePort) {
    struct Case {
        const char* port;
        const char* value;
    };
    // A port of 1 is the control: no refusal at all.
    const Case cases[] = {{"view_hport", "-1"}, {"view_wport", "-1"}, {"view_hport", "-2147483648"},
                          {"view_hport", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " = " + c.value);
        ASSERT_TRUE(Write(Game(c.port, c.value), "game.win"));
        ProgramOutcome r = RunRunner({"-game", "game.win"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // What surface_set_target answered, one a line.
        std::vector<std::string> answers;
        for (const std::string& line : OutputLines(r.output))
            if (line == "0" || line == "1") answers.push_back(line);
        // Four frames drawn, each through both views; from the second on,
        // view 0 is drawn after the port was set.
        EXPECT_GE(answers.size(), 8u) << r.output;
        EXPECT_EQ(answers, std::vector<std::string>(answers.size(), "1")) << r.output;
        EXPECT_EQ(r.output.find("CreateTexture failed"), std::string::npos) << r.output;
    }
}

}  // namespace
