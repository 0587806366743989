// Games of the world builtins played in process: what the game code shows
// goes to the test's log, and sprite 0 is the 10 x 10 block of
// support/BlockRoom.h, so instances drawn with it have boxes.
#pragma once

#include "Files/Object/CollisionSprite.h"
#include "support/BlockRoom.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace worldgame {

using namespace gamescript;

class WorldGameTest : public gamerun::GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        if (IsSkipped()) return;
        Printer() = "t_log";
        CollisionSprite_Install(&kBlockSprite);
    }
    void TearDown() override {
        GameRunTest::TearDown();
        CollisionSprite_Install(nullptr);
        Printer() = "show_debug_message";
    }
};

}  // namespace worldgame
