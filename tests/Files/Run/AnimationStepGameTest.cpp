// The animation stage of a played game: image_index advances by image_speed
// each step and wraps round the sprite's frames, either way, with one
// animation-end event per wrap.
#include <gtest/gtest.h>

#include <string>

#include "support/GameRunFixture.h"

namespace {

using gamerun::GameRunTest;

class AnimationStepGame : public GameRunTest {
protected:

    // Plays a game whose one instance (sprite as given) starts at image_index
    // `start` with image_speed `speed`, and logs its image_index at each step
    // and "end" at each animation-end event.
    std::string Play(const char* sprite, const char* start, const char* speed, int frames) {
        std::string game = std::string("[header]\nversion = 15\nlast_instance_id = 100001\n[asm]\n") +
                           ".code a_create\n    push.d " + start + "\n    conv.d.v\n    pop.v.v builtin.image_index\n" +
                           "    push.d " + speed + "\n    conv.d.v\n    pop.v.v builtin.image_speed\n    exit.i\n" +
                           ".code a_step\n    push.v builtin.image_index\n    call.i t_log 1\n    popz.v\n    exit.i\n" +
                           ".code a_end\n    push.s \"end\"\n    conv.s.v\n    call.i t_log 1\n    popz.v\n    exit.i\n" +
                           "[object obj_a]\nsprite = " + sprite +
                           "\nevent create 0 = a_create\nevent step 0 = a_step\nevent other 7 = a_end\n" +
                           "[room room_one]\ninstance = obj_a 0 0\n"
                           // Sprite 0 has three frames.
                           "[sprite spr_three]\nsize = 10 10\nframes = -1 -1 -1\n";
        if (!Start(game)) return "start failed";
        Frames(frames);
        return Take();
    }
};

TEST_F(AnimationStepGame, FramesWrapBothWaysWithOneEventPerWrap) {
    struct Case {
        const char* start;
        const char* speed;
        const char* log;
    } cases[] = {
        {"0", "1", "1;2;end;0;1;"},
        {"0", "-1", "end;2;1;0;end;2;"},
        // Truncation toward zero: -0.5 is frame 0 but still below the first frame.
        {"0", "-0.5", "end;2.50;2;1.50;1;"},
        {"2", "1.5", "end;0.50;2;end;0.50;2;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " by " + c.speed);
        EXPECT_EQ(Play("0", c.start, c.speed, 4), c.log);
        Finish();
    }
}

TEST_F(AnimationStepGame, WithoutASpriteEveryStepEndsAnAnimation) {
    EXPECT_EQ(Play("-1", "0", "1", 3), "end;1;end;2;end;3;");
}

TEST_F(AnimationStepGame, AnImageIndexBeyondEveryIntegerIsWrappedWithoutFault) {
    // Far beyond 64-bit integers, and not a number: the step must neither
    // misbehave converting them nor stop the game.
    std::string huge = Play("0", "1e30", "0", 2);
    EXPECT_EQ(huge.substr(0, 4), "end;") << huge;
    Finish();
    EXPECT_EQ(Play("0", "-1e30", "0", 2).substr(0, 4), "end;");
    Finish();
    std::string nan = Play("0", "nan", "0", 2);
    EXPECT_EQ(nan.find("end"), std::string::npos) << nan;
}

}  // namespace
