// The timeline builtins in games played in process: moments made from
// scripts at run time and then run by the step (in scattered order, against
// a model), and moments whose own code clears or deletes the timeline that
// is running them.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Files/Object/Instance.h"
#include "Files/Run/RunState.h"
#include "WorldGameFixture.h"
#include "tests/Files/timeline/TimeLineModel.h"

namespace {

using namespace worldgame;

class TimelineBuiltinsGame : public WorldGameTest {
protected:
    // The controller's create event runs the code; tl_base (index 0) has
    // the moments given; scr_a and scr_b log their letters.
    std::string Play(const std::string& code, const std::string& moments, const std::string& more, int frames) {
        std::string game = "[header]\nversion = 15\nlast_instance_id = 100001\n[asm]\n.code controller_create\n" +
                           code + "    exit.i\n" + more + ".script scr_a\n" + Do("t_log", {"\"a\""}) +
                           "    push.e 0\n    conv.i.v\n    ret.v\n.script scr_b\n" + Do("t_log", {"\"b\""}) +
                           "    push.e 0\n    conv.i.v\n    ret.v\n" + "[timeline tl_base]\n" + moments +
                           "[object obj_controller]\nevent create 0 = controller_create\n"
                           "[room room_one]\ninstance = obj_controller 0 0 id = 100001\n";
        EXPECT_TRUE(Start(game));
        EXPECT_EQ(Frames(frames), frames);
        return Take();
    }

    static std::string Run(const std::string& timeline) {
        return Set("builtin.timeline_index", timeline) + Set("builtin.timeline_running", "1");
    }
};

TEST_F(TimelineBuiltinsGame, ScriptMomentsMadeAtRunTimeRunInTheirSteps) {
    std::string code =
        Keep("t", "timeline_add") + ShowVar("global.t") +
        Do("timeline_moment_add_script", {"global.t", "0", "0"}) +
        Do("timeline_moment_add_script", {"global.t", "0", "1"}) +  // moment 0 now runs scr_b
        Do("timeline_moment_add_script", {"global.t", "3", "0"}) +
        Do("timeline_moment_add_script", {"global.t", "2", "0"}) +  // in before 3
        Do("timeline_moment_clear", {"global.t", "3"}) + Do("timeline_moment_clear", {"global.t", "7"}) +
        Do("timeline_moment_add", {"global.t", "5", "\"x = 1\""}) +  // deprecated: nothing
        Do("timeline_moment_add_script", {"9", "1", "0"}) + Do("timeline_clear", {"9"}) +
        Show("timeline_size", {"global.t"}) + Show("timeline_max_moment", {"global.t"}) +
        Show("timeline_get_name", {"global.t"}) + Show("timeline_exists", {"global.t"}) +
        Show("timeline_exists", {"9"}) + Show("timeline_name", {"9"}) + Run("global.t");
    EXPECT_EQ(Play(code, "moment = 0\n", "", 4), "1;2;2;__newtimeline1;1;0;<undefined>;b;a;");
}

// The game builds a timeline of hundreds of moments through the builtins
// in scattered order, replacing and clearing some, and its instance runs it
// forwards, backwards, stopped and by jumps (set between frames): each
// frame logs the moments the model's step runs, each with its script.
TEST_F(TimelineBuiltinsGame, ScatteredEditsRunAsTheModelSteps) {
    std::mt19937 random(6122);
    timelinemodel::Timeline model;
    std::string code = Keep("t", "timeline_add");
    for (int k = 0; k < 400; ++k) {
        const int32_t t = int32_t(random() % 600);
        if (random() % 4 == 0) {
            code += Do("timeline_moment_clear", {"global.t", std::to_string(t)});
            model.Clear(t);
        } else {
            const int32_t script = int32_t(random() % 2);
            code += Do("timeline_moment_add_script", {"global.t", std::to_string(t), std::to_string(script)});
            model.AddScript(t, script);
        }
    }
    code += Show("timeline_size", {"global.t"}) + Show("timeline_max_moment", {"global.t"}) + Run("global.t");
    const std::string logTime = "    push.v builtin.event_number\n    call.i t_log 1\n    popz.v\n";
    const std::string game =
        "[header]\nversion = 15\nlast_instance_id = 100001\n[asm]\n.code controller_create\n" + code +
        "    exit.i\n.script scr_a\n" + Do("t_log", {"\"a\""}) + logTime + "    push.e 0\n    conv.i.v\n    ret.v\n" +
        ".script scr_b\n" + Do("t_log", {"\"b\""}) + logTime + "    push.e 0\n    conv.i.v\n    ret.v\n" +
        "[object obj_controller]\nevent create 0 = controller_create\n"
        "[room room_one]\ninstance = obj_controller 0 0 id = 100001\n";
    ASSERT_TRUE(Start(game));
    g_FrameLimiter = false;  // the frames as fast as they run
    ASSERT_EQ(Take(), std::to_string(model.Count()) + ";" + std::to_string(model.moments.back().time) + ";");
    CInstance* instance = InstanceTable_FindById(100001);
    ASSERT_NE(instance, nullptr);
    timelinemodel::Runner runner;
    for (int frame = 0; frame < 300; ++frame) {
        timelinemodel::Disturb(random, runner, -20, 620);
        timelinemodel::Apply(runner, instance);
        std::string expected;
        for (int32_t i : timelinemodel::Step(model, runner)) {
            const timelinemodel::Moment& m = model.moments[size_t(i)];
            expected += std::string(m.script == 0 ? "a" : "b") + ";" + std::to_string(m.time) + ";";
        }
        ASSERT_EQ(Frames(1), 1);
        ASSERT_EQ(Take(), expected) << "frame " << frame;
        ASSERT_EQ(instance->i_timelineposition, runner.position) << "frame " << frame;
    }
}

TEST_F(TimelineBuiltinsGame, MomentsOfScriptsThatDoNotExistRunNothing) {
    std::string code = Keep("t", "timeline_add") + Do("timeline_moment_add_script", {"global.t", "0", "9999"}) +
                       Do("timeline_moment_add_script", {"global.t", "1", "-5"}) +
                       Do("timeline_moment_add_script", {"global.t", "2", "1"}) + Show("timeline_size", {"global.t"}) +
                       Run("global.t");
    EXPECT_EQ(Play(code, "moment = 0\n", "", 4), "3;b;");
}

TEST_F(TimelineBuiltinsGame, AMomentMayClearItsOwnTimeline) {
    // Moment 0's code drops itself, then every moment; moment 1 never runs.
    std::string more = ".code clear_self\n" + Do("timeline_moment_clear", {"0", "0"}) +
                       Show("timeline_size", {"0"}) + Do("timeline_clear", {"0"}) + Show("timeline_size", {"0"}) +
                       Do("t_log", {"\"after\""}) + "    exit.i\n.code later\n" + Do("t_log", {"\"later\""}) +
                       "    exit.i\n";
    EXPECT_EQ(Play(Run("0"), "moment = 0 clear_self\nmoment = 1 later\n", more, 3), "1;0;after;");
}

TEST_F(TimelineBuiltinsGame, AMomentMayDeleteItsOwnTimeline) {
    std::string more = ".code delete_self\n" + Show("timeline_delete", {"0"}) + Show("timeline_exists", {"0"}) +
                       Do("t_log", {"\"after\""}) + "    exit.i\n.code later\n" + Do("t_log", {"\"later\""}) +
                       "    exit.i\n";
    EXPECT_EQ(Play(Run("0"), "moment = 0 delete_self\nmoment = 1 later\n", more, 3), "1;0;after;");
}

}  // namespace
