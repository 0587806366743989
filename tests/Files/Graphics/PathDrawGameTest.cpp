// draw_path played by a written package: the path's line strip read back as
// real pixels, at the path's own place and moved to a given start.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Files/Graphics_API/GraphicsDevice.h"
#include "StepGameFixture.h"

namespace {

using namespace gamerun;
using namespace gamescript;

using PathDrawGame = stepgame::StepGame;

// Five pixels across a line at (x, y): a horizontal line is probed down a
// column, a vertical one along a row, so the probe finds it whichever pixel
// of the two the rasterizer picked.
std::string Across(int x, int y, bool vertical) {
    std::string code;
    for (int d = -2; d <= 2; ++d)
        code += vertical ? Do("t_pixel", {std::to_string(x + d), std::to_string(y)})
                         : Do("t_pixel", {std::to_string(x), std::to_string(y + d)});
    return code;
}

// Whether each probe of the log met the white line.
std::vector<bool> Hits(const std::string& log) {
    std::vector<bool> hits;
    std::stringstream in(log);
    int n = 0;
    for (std::string pixel; std::getline(in, pixel, ';'); ++n) {
        if (n % 5 == 0) hits.push_back(false);
        if (pixel == "ffffff") hits.back() = true;
    }
    return hits;
}

TEST_F(PathDrawGame, ThePathIsDrawnAtItsOwnPlaceAndMoved) {
    // An open path from (20, 20) right to (100, 20) and down to (100, 60).
    std::string probes = Across(60, 20, false) + Across(100, 40, true) + Across(60, 70, false) +
                         Across(110, 90, true);
    std::string step = stepgame::Reset2D() + Do("draw_clear", {"0"}) + Do("draw_set_colour", {"16777215"}) +
                       Do("draw_path", {"0", "55", "55", "1"}) + probes + Do("draw_clear", {"0"}) +
                       Do("draw_path", {"0", "30", "70", "0"}) + probes + Do("draw_path", {"7", "0", "0", "1"}) +
                       stepgame::Error("Trying to drawn non-existing path.");
    ASSERT_TRUE(StartStepping(step, "[path pth]\nclosed = 0\npoint = 20 20\npoint = 100 20\npoint = 100 60\n"));
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    Frames(1);
    std::string log = Take();
    ASSERT_EQ(log.substr(log.size() - 2), "E;");
    // Absolute: where the path lies; the given position is ignored.
    // Relative: the start moves to (30, 70), the corner to (110, 70).
    EXPECT_EQ(Hits(log.substr(0, log.size() - 2)),
              (std::vector<bool>{true, true, false, false, false, false, true, true}));
}

}  // namespace
