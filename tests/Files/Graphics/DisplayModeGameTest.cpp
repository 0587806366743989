// Display-mode changes played by a written package. A mode no display
// lists is refused everywhere, and with no display server that changes
// modes (offscreen, Wayland) even the current mode is; where one is (X11)
// its listed modes are found and taken.
#include <gtest/gtest.h>

#include <string>

#include "Files/Graphics_API/GraphicsDevice.h"
#include "Host/Window/Window.h"
#include "StepGameFixture.h"

namespace {

using namespace gamerun;
using namespace gamescript;

using DisplayModeGame = stepgame::StepGame;

TEST_F(DisplayModeGame, ModesNoDisplayListsAreRefused) {
    std::string step = Show("display_test_all", {"123", "45", "7", "32"}) +
                       Show("display_set_all", {"123", "45", "7", "32"}) + Show("display_set_size", {"123", "45"}) +
                       Show("display_set_frequency", {"7"}) + Show("display_get_width");
    ASSERT_TRUE(StartStepping(step));
    Frames(1);
    std::string log = Take();
    EXPECT_EQ(log.substr(0, 8), "0;0;0;0;") << log;
    if (Window_CanChangeDisplayMode()) return;
    // Here no mode at all is taken, the current one neither.
    const std::string width = log.substr(8, log.size() - 9);
    Finish();
    ASSERT_TRUE(StartStepping(Show("display_test_all", {width, "-1", "-1", "-1"})));
    Frames(1);
    EXPECT_EQ(Take(), "0;");
    EXPECT_EQ(Window_DisplayModeCount(), 0);
}

TEST_F(DisplayModeGame, AListedModeIsFoundAndTaken) {
    ASSERT_TRUE(StartStepping(""));
    if (!Window_CanChangeDisplayMode()) GTEST_SKIP() << "no display server that changes modes (X11) here";
    ASSERT_GT(Window_DisplayModeCount(), 0);
    int32_t w = 0, h = 0, rate = 0, bits = 0;
    ASSERT_TRUE(Window_DisplayModeAt(0, &w, &h, &rate, &bits));
    Finish();
    ASSERT_TRUE(StartStepping(Show("display_test_all", {std::to_string(w), std::to_string(h), std::to_string(rate),
                                                        std::to_string(bits)}) +
                              Show("display_set_all", {std::to_string(w), std::to_string(h), std::to_string(rate),
                                                       std::to_string(bits)})));
    Frames(1);
    EXPECT_EQ(Take(), "1;1;");
}

}  // namespace
