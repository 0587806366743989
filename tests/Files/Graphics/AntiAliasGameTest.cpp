// display_reset's anti-aliasing played by a written package: the back
// buffer takes the samples the device offers, and a slanted edge drawn
// there shows pixels of intermediate coverage, where a single-sampled edge
// has only lit and dark ones.
#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <sstream>
#include <string>

#include "Files/Graphics_API/DisplayModes.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "StepGameFixture.h"

namespace {

using namespace gamerun;
using namespace gamescript;

class AntiAliasGame : public stepgame::StepGame {
protected:
    // The level is the process's: later games start without samples.
    void TearDown() override {
        StepGame::TearDown();
        SetMultisampleLevel(0);
    }
};

std::vector<std::string> Split(const std::string& log) {
    std::vector<std::string> out;
    std::stringstream in(log);
    for (std::string item; std::getline(in, item, ';');) out.push_back(item);
    return out;
}

TEST_F(AntiAliasGame, AMultisampledEdgeHasIntermediateCoverage) {
    std::string probes;
    for (int x = 100; x <= 120; ++x) probes += Do("t_pixel", {std::to_string(x), "60"});
    std::string step = stepgame::Reset2D() + Do("draw_clear", {"0"}) + Do("draw_set_colour", {"16777215"}) +
                       Do("draw_triangle", {"10", "10", "150", "40", "10", "110", "0"}) + probes +
                       ShowVar("builtin.display_aa") + Do("display_reset", {"4", "0"});
    ASSERT_TRUE(StartStepping(step));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(3);
    // Each frame: the 21 pixels of the row, then display_aa.
    std::vector<std::string> log = Split(Take());
    ASSERT_EQ(log.size(), 66u);
    if (log[21] == "0") GTEST_SKIP() << "the device offers no multisampling";
    EXPECT_NE(std::stoi(log[21]) & 4, 0) << log[21];
    // Single-sampled: only the triangle's white and the cleared black.
    std::set<std::string> single(log.begin(), log.begin() + 21);
    EXPECT_EQ(single, (std::set<std::string>{"000000", "ffffff"}));
    // Once reset with samples: greys between them where the edge crosses pixels.
    std::set<std::string> multi(log.begin() + 44, log.begin() + 65);
    multi.erase("000000");
    multi.erase("ffffff");
    EXPECT_FALSE(multi.empty()) << Take();
    EXPECT_EQ(GetMultisampleLevel(), 4);
}

}  // namespace
