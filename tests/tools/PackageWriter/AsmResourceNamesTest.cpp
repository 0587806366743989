// Code written in assembler text names the package's resources where a
// compiled game's code holds their numbers, and an object's instances by
// the object's name as a scope.
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace gamerun {
namespace {

using namespace gamescript;

class AsmResourceNamesTest : public LoggedGameTest {};

TEST_F(AsmResourceNamesTest, CodeNamesResourcesAndObjectsAsItsNumbers) {
    std::string game =
        "[header]\nversion = 15\n"
        "[sprite spr_a]\n[sprite spr_b]\n[sound snd_a]\n[sound snd_b]\n[path pth_a]\n[path pth_b]\n"
        "[timeline tl_a]\n[timeline tl_b]\n[background bg_a]\n[background bg_b]\n"
        "[asm]\n.code make_b\n    push.e 7\n    conv.i.v\n    pop.v.v self.mark\n    exit.i\n"
        ".code make_a\n";
    // Each pushed as an int, a 16-bit immediate or a double.
    for (const char* push : {"push.i spr_b\n    conv.i.v\n", "push.e snd_b\n    conv.i.v\n", "push.d pth_b\n    conv.d.v\n",
                             "push.e tl_b\n    conv.i.v\n", "push.e bg_b\n    conv.i.v\n", "push.e obj_b\n    conv.i.v\n",
                             "push.i rm_two\n    conv.i.v\n"})
        game += std::string("    ") + push + PrintTop();
    game += "    push.v obj_b.mark\n" + PrintTop() + "    exit.i\n";
    game += "[object obj_a]\nevent create 0 = make_a\n[object obj_b]\nevent create 0 = make_b\n"
            "[room rm_one]\ninstance = obj_b 0 0\ninstance = obj_a 0 0\n[room rm_two]\n";
    ASSERT_TRUE(Start(game));
    EXPECT_EQ(Take(), "1;1;1;1;1;1;1;7;");
}

}  // namespace
}  // namespace gamerun
