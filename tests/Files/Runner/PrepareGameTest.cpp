// The preparation steps run in order and stop at the first failure.
#include <gtest/gtest.h>

#include <string>

#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/PrepareGame.h"

namespace {

std::string g_Order;

bool Extensions() { g_Order += "E"; return true; }
bool Scripts() { g_Order += "S"; return true; }
bool Objects() { g_Order += "O"; return false; }
bool Sounds() { g_Order += "N"; return true; }

TEST(PrepareGame, StepsRunInOrderAndStopAtTheFirstFailure) {
    bool headless = g_Headless;
    g_Headless = true;  // the failure's message box is logged
    g_Order.clear();
    // A game started earlier in this process leaves the real steps installed.
    for (int i = 0; i < PREPARE_STEP_COUNT; ++i) PrepareGame_SetStep(PrepareStep(i), nullptr);
    EXPECT_TRUE(PrepareGame());  // nothing installed: nothing to prepare
    PrepareGame_SetStep(PREPARE_SOUNDS, Sounds);
    PrepareGame_SetStep(PREPARE_OBJECTS, Objects);
    PrepareGame_SetStep(PREPARE_SCRIPTS, Scripts);
    PrepareGame_SetStep(PREPARE_EXTENSIONS, Extensions);
    EXPECT_FALSE(PrepareGame());
    EXPECT_EQ(g_Order, "ESO");
    EXPECT_STREQ(PrepareGame_FailureText(PREPARE_OBJECTS), "Failed to compile the actions in the objects.");
    PrepareGame_SetStep(PREPARE_OBJECTS, nullptr);
    g_Order.clear();
    EXPECT_TRUE(PrepareGame());
    EXPECT_EQ(g_Order, "ESN");
    for (int i = 0; i < PREPARE_STEP_COUNT; ++i) PrepareGame_SetStep(PrepareStep(i), nullptr);
    g_Headless = headless;
}

}  // namespace
