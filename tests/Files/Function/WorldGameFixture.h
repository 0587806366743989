// Games of the world builtins played in process: what the game code shows
// goes to the test's log, and every game has sprite 0, a 10 x 10 block
// with its origin at the top left (no masks), so instances drawn with it
// have boxes.
#pragma once

#include <string>

#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace worldgame {

using namespace gamescript;

class WorldGameTest : public gamerun::LoggedGameTest {
protected:

    bool Start(const std::string& description) { return GameRunTest::Start(description + kBlockSprite); }

    static constexpr const char* kBlockSprite =
        "\n[sprite spr_block]\nsize = 10 10\nbbox = 0 0 9 9\nbbox_mode = 2\nframes = -1\n";
};

}  // namespace worldgame
