// Timelines: the moment search and editing of one timeline, the table with
// its added and deleted timelines, timelines loaded from a written package,
// and their moments run on an instance, one at a time and step by step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "Files/Object/Event.h"
#include "Files/Object/EventPerform.h"
#include "Files/Runner/PrepareGame.h"
#include "Files/Script/Script_Main.h"
#include "Files/timeline/TimeLineRun.h"
#include "Files/timeline/TimeLineTable.h"
#include "support/PackageBytes.h"
#include "support/WorldFixture.h"
#include "tests/Files/timeline/TimeLineModel.h"

namespace {

using namespace packagebytes;
using worldtest::Log;

TEST(TimeLineMoments, SearchAddChangeAndClear) {
    CTimeLine t;
    EXPECT_EQ(t.FindMomentAtOrAfter(0), 0);  // no moments
    EXPECT_EQ(t.FindMomentAtOrBefore(0), -1);
    t.AddMomentScript(20, 1);
    t.AddMomentScript(10, 0);
    ASSERT_EQ(t.GetMomentCount(), 2);
    EXPECT_EQ(t.GetMomentTime(0), 10);
    EXPECT_EQ(t.GetMomentTime(1), 20);

    struct Case {
        double x;
        int32_t atOrAfter, atOrBefore;
    } cases[] = {{15, 1, 0}, {25, 2, 1}, {5, 0, -1}, {10, 0, 0}, {20, 1, 1}, {10.5, 1, 0}, {9.99, 0, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(t.FindMomentAtOrAfter(c.x), c.atOrAfter) << c.x;
        EXPECT_EQ(t.FindMomentAtOrBefore(c.x), c.atOrBefore) << c.x;
    }
    EXPECT_EQ(t.FindMoment(20), 1);
    EXPECT_EQ(t.FindMoment(15), -1);

    t.AddMomentScript(20, 5);  // the time has a moment: nothing changes
    EXPECT_EQ(t.GetMomentCount(), 2);
    EXPECT_EQ(t.GetScript(1), 1);
    t.SetMomentScript(20, 5);
    EXPECT_EQ(t.GetScript(1), 5);
    t.SetMomentScript(15, 6);  // no moment at 15: nothing
    EXPECT_EQ(t.GetMomentCount(), 2);
    t.AddMomentScript(15, 2);
    ASSERT_EQ(t.GetMomentCount(), 3);
    EXPECT_EQ(t.GetMomentTime(1), 15);
    EXPECT_EQ(t.GetScript(1), 2);
    EXPECT_EQ(t.GetScript(2), 5);

    t.ClearMoment(15);
    t.ClearMoment(12);  // no moment at 12: nothing
    ASSERT_EQ(t.GetMomentCount(), 2);
    t.ClearMoment(10);
    ASSERT_EQ(t.GetMomentCount(), 1);
    EXPECT_EQ(t.GetMomentTime(0), 20);
    EXPECT_EQ(t.GetScript(0), 5);

    // Out of range reads answer nothing.
    EXPECT_EQ(t.GetMomentTime(-1), 0);
    EXPECT_EQ(t.GetMomentTime(1), 0);
    EXPECT_EQ(t.GetScript(1), -1);
    EXPECT_EQ(t.GetEvent(-1), nullptr);
    EXPECT_EQ(t.GetEvent(0), nullptr);  // a script moment has no event

    t.Clear();
    EXPECT_EQ(t.GetMomentCount(), 0);
    t.ClearMoment(20);
}

// Where a search may land: on a moment's time, between two, before the
// first, past the last, and the values no moment has.
std::vector<double> Probes(std::mt19937& random, int32_t span, int count = 6) {
    std::uniform_int_distribution<int32_t> time(-2, span + 2);
    std::vector<double> xs = {std::nan(""), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1e300, -1e300};
    for (int k = 0; k < count; ++k) {
        const int32_t t = time(random);
        xs.push_back(t);
        xs.push_back(t + 0.5);
        xs.push_back(t - 1e-9);
    }
    return xs;
}

void ExpectSearchesAsScans(const CTimeLine& t, const timelinemodel::Timeline& model, const std::vector<double>& xs) {
    for (double x : xs) {
        ASSERT_EQ(t.FindMomentAtOrAfter(x), model.AtOrAfter(x)) << x;
        ASSERT_EQ(t.FindMomentAtOrBefore(x), model.AtOrBefore(x)) << x;
        if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e9)
            ASSERT_EQ(t.FindMoment(int32_t(x)), model.Find(int32_t(x))) << x;
    }
}

void ExpectSameMoments(const CTimeLine& t, const timelinemodel::Timeline& model) {
    ASSERT_EQ(t.GetMomentCount(), model.Count());
    for (int32_t i = 0; i < model.Count(); ++i) {
        ASSERT_EQ(t.GetMomentTime(i), model.moments[size_t(i)].time) << i;
        ASSERT_EQ(t.GetScript(i), model.moments[size_t(i)].script) << i;
    }
}

// The builtins' edits in every order (rising, falling, scattered, with
// times met again), checked against moments kept in a plain array and
// searched from the first: the same moments at the same indices, and every
// search answering as the scan does, while the timeline grows to thousands
// of moments, shrinks and is emptied.
TEST(TimeLineMoments, EditsInAnyOrderAnswerAsTheScans) {
    std::mt19937 random(108);
    CTimeLine t;
    timelinemodel::Timeline model;
    struct Phase {
        const char* what;
        int ops;
        int32_t span;  // times 0..span
        int addsInTen;  // of ten edits, this many add or replace; the rest clear
        int order;      // 1 rising, -1 falling, 0 scattered
    } phases[] = {
        {"rising", 5000, 100000, 10, 1},      {"scattered", 6000, 20000, 8, 0},
        {"falling", 3000, 100000, 10, -1},    {"clearing", 9000, 20000, 2, 0},
        {"crowded", 4000, 300, 5, 0},
    };
    int32_t rising = 0, falling = 0;
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.what);
        std::uniform_int_distribution<int32_t> time(0, phase.span), ten(0, 9), script(0, 50);
        falling = phase.span;
        for (int op = 0; op < phase.ops; ++op) {
            const int32_t at = phase.order > 0 ? rising++ : phase.order < 0 ? falling-- : time(random);
            if (ten(random) < phase.addsInTen) {
                const int32_t s = script(random);
                // timeline_moment_add_script: a time that has a moment is replaced.
                if (t.FindMoment(at) < 0) t.AddMomentScript(at, s);
                else t.SetMomentScript(at, s);
                model.AddScript(at, s);
            } else {
                // Clearing a time scattered over the timeline, mostly one it has.
                const int32_t gone = model.Count() > 0 && ten(random) < 8
                                         ? model.moments[size_t(random() % model.moments.size())].time
                                         : time(random);
                t.ClearMoment(gone);
                model.Clear(gone);
            }
            ASSERT_EQ(t.GetMomentCount(), model.Count()) << "edit " << op;
            if (op % 25 == 0) ExpectSearchesAsScans(t, model, Probes(random, phase.span, 1));
            if (op % 500 == 0) {
                ExpectSearchesAsScans(t, model, Probes(random, phase.span));
                ExpectSameMoments(t, model);
            }
        }
        ExpectSameMoments(t, model);
    }
    t.Clear();
    model.moments.clear();
    ExpectSearchesAsScans(t, model, Probes(random, 10));
}

// A package may list moments out of time order. Until they are in order
// again, every search answers as the walk from the first (or last) moment
// always has, and a new moment goes after the leading run of moments not
// above its time.
TEST(TimeLineMoments, MomentsOutOfOrderAreSearchedByWalking) {
    std::mt19937 random(9);
    TimeLineMoments moments;
    std::vector<int32_t> times;
    auto leadingAtOrBelow = [&](double x) {
        int32_t i = 0;
        while (i < int32_t(times.size()) && double(times[size_t(i)]) <= x) ++i;
        return i;
    };
    auto check = [&] {
        timelinemodel::Timeline model;
        for (int32_t time : times) model.moments.push_back({time, -1});
        ASSERT_EQ(moments.Count(), model.Count());
        for (double x : Probes(random, 3000)) {
            ASSERT_EQ(moments.FirstAtOrAbove(x), model.AtOrAfter(x)) << x;
            ASSERT_EQ(moments.LastAtOrBelow(x), model.AtOrBefore(x)) << x;
            ASSERT_EQ(moments.FirstNotAtOrBelow(x), leadingAtOrBelow(x)) << x;
            if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e9)
                ASSERT_EQ(moments.FindTime(int32_t(x)), model.Find(int32_t(x))) << x;
        }
    };
    // In order, then one moment out of place (searched by walking), then
    // in order again once it is gone (searched through the tree).
    for (int32_t i = 0; i < 6000; ++i) {
        moments.Insert(i, {i / 2, -1, nullptr});  // every time twice
        times.push_back(i / 2);
    }
    ASSERT_TRUE(moments.InTimeOrder());
    check();
    for (int k = 0; k < 40; ++k) {
        const int32_t at = int32_t(random() % (times.size() + 1));
        const int32_t time = int32_t(random() % 3100);
        moments.Insert(at, {time, -1, nullptr});
        times.insert(times.begin() + at, time);
        check();
        moments.Erase(at);
        times.erase(times.begin() + at);
        ASSERT_TRUE(moments.InTimeOrder());
        check();
    }
    // Any order at all, moments coming and going at any index.
    for (int op = 0; op < 4000; ++op) {
        if (times.empty() || random() % 3 != 0) {
            const int32_t at = int32_t(random() % (times.size() + 1));
            const int32_t time = int32_t(random() % 3000);
            moments.Insert(at, {time, op, nullptr});
            times.insert(times.begin() + at, time);
        } else {
            const int32_t at = int32_t(random() % times.size());
            ASSERT_EQ(moments.Erase(at).time, times[size_t(at)]);
            times.erase(times.begin() + at);
        }
        if (op % 50 == 0) check();
    }
    for (int32_t i = 0; i < moments.Count(); ++i) ASSERT_EQ(moments.At(i).time, times[size_t(i)]) << i;
    // Emptied one moment at a time from the front.
    while (!times.empty()) {
        moments.Erase(0);
        times.erase(times.begin());
    }
    ASSERT_TRUE(moments.InTimeOrder());
    check();
}

class TimeLineTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The game's own calls that change timelines, for moments that
        // change the timeline they belong to.
        Function_Add("t_tl_delete", [](RValue& r, CInstance*, CInstance*, int, RValue* a) {
            RValue_InitReal(&r, TimeLine_Delete(int32_t(a[0].val.real)));
        }, 1, false);
        Function_Add("t_tl_clear", [](RValue& r, CInstance*, CInstance*, int, RValue* a) {
            if (CTimeLine* t = TimeLine_Data(int32_t(a[0].val.real))) t->Clear();
            RValue_InitReal(&r, 0);
        }, 1, false);
        // The current-event variables as the running code sees them.
        Function_Add("t_event", [](RValue& r, CInstance*, CInstance*, int, RValue*) {
            Log() += "event " + std::to_string(g_EventType) + " " + std::to_string(g_EventNumber) + " " +
                     std::to_string(g_EventObject) + ";";
            RValue_InitReal(&r, 0);
        }, 0, false);
    }
    void TearDown() override {
        Event_SetRoomQueries(nullptr);
        WorldTest::TearDown();
    }

    CInstance* Runner(int32_t timeline, float position, float speed) {
        CInstance* i = Spawn("obj_runner", 7, 0);
        i->i_timelineindex = timeline;
        i->i_timelineposition = position;
        i->i_timelinespeed = speed;
        i->i_timelinerunning = true;
        return i;
    }
};

const char* kGame = R"(
[object obj_runner]
[timeline tl_main]
moment = 0 at0
moment = 2 at2
[timeline tl_gone]
empty = true
[timeline tl_other]
moment = 1 other
moment = 4
[timeline tl_self_delete]
moment = 0 deletes_own
moment = 1 at0
[timeline tl_self_clear]
moment = 0 clears_own
moment = 1 at2
[timeline tl_vars]
moment = 5 vars
[asm]
.script moment_script
    push.v self.x
    push.s "script"
    conv.s.v
    call.i t_log 2
    ret.v
.code at0
    push.v self.x
    push.s "at0"
    conv.s.v
    call.i t_log 2
    ret.v
.code at2
    push.v self.x
    push.s "at2"
    conv.s.v
    call.i t_log 2
    ret.v
.code other
    push.s "other"
    conv.s.v
    call.i t_log 1
    ret.v
.code vars
    call.i t_event 0
    ret.v
.code deletes_own
    push.e 3
    conv.i.v
    call.i t_tl_delete 1
    popz.v
    push.s "deleted"
    conv.s.v
    call.i t_log 1
    ret.v
.code clears_own
    push.e 4
    conv.i.v
    call.i t_tl_clear 1
    popz.v
    push.s "cleared"
    conv.s.v
    call.i t_log 1
    ret.v
)";

TEST_F(TimeLineTest, TableAddsAndDeletesWithoutReusingIndices) {
    EXPECT_EQ(TimeLine_Add(), 0);
    EXPECT_STREQ(TimeLine_GetName(0), "__newtimeline0");
    EXPECT_EQ(TimeLine_Add(), 1);
    EXPECT_EQ(TimeLine_Data(1)->GetMomentCount(), 0);
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Exists(0));
    EXPECT_STREQ(TimeLine_GetName(0), "<undefined>");
    EXPECT_EQ(TimeLine_Find("__newtimeline0"), -1);
    // The others keep their indices, and a new one gets a fresh index.
    EXPECT_EQ(TimeLine_Find("__newtimeline1"), 1);
    EXPECT_FALSE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(-1));
    EXPECT_FALSE(TimeLine_Delete(2));
    EXPECT_EQ(TimeLine_Add(), 2);
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_EQ(TimeLine_Data(3), nullptr);
    TimeLine_FreeAll();
    EXPECT_EQ(TimeLine_Count(), 0);
}

TEST_F(TimeLineTest, TimelinesFromThePackage) {
    ASSERT_TRUE(LoadGame(kGame)) << Loader_Error();
    EXPECT_EQ(TimeLine_Count(), 6);
    EXPECT_STREQ(TimeLine_GetName(0), "tl_main");
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_EQ(TimeLine_Find("tl_other"), 2);
    EXPECT_EQ(TimeLine_Find("tl_gone"), -1);
    const CTimeLine* other = TimeLine_Data(2);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->GetMomentCount(), 2);
    EXPECT_EQ(other->GetMomentTime(0), 1);
    EXPECT_EQ(other->GetMomentTime(1), 4);
    ASSERT_NE(other->GetEvent(0), nullptr);
    EXPECT_STREQ(other->GetEvent(0)->code->name, "other");
    EXPECT_FALSE(other->GetEvent(1)->Present());  // a moment without actions
    EXPECT_TRUE(PrepareGame());
    // A new timeline is numbered after the package's, named by its index.
    EXPECT_EQ(TimeLine_Add(), 6);
    EXPECT_STREQ(TimeLine_GetName(6), "__newtimeline6");
}

TEST_F(TimeLineTest, MomentsRunOnTheInstance) {
    ASSERT_TRUE(LoadGame(kGame) && PrepareGame()) << Loader_Error();
    CInstance* runner = Runner(0, 0, 1);
    EXPECT_TRUE(TimeLine_PerformMoment(runner, runner, 0, 1));
    EXPECT_EQ(Log(), "at2,7;");
    // A script moment runs the script on the instance, without arguments.
    TimeLine_Data(0)->SetMomentScript(2, Script_Find("moment_script"));
    EXPECT_TRUE(TimeLine_PerformMoment(runner, runner, 0, 1));
    EXPECT_EQ(Log(), "at2,7;script,7;");
    // Nothing to run: no timeline, no moment, a moment without actions.
    EXPECT_FALSE(TimeLine_PerformMoment(runner, runner, 1, 0));
    EXPECT_FALSE(TimeLine_PerformMoment(runner, runner, 0, 2));
    EXPECT_FALSE(TimeLine_PerformMoment(runner, runner, 2, 1));
    EXPECT_EQ(Log(), "at2,7;script,7;");
}

TEST_F(TimeLineTest, StepsRunTheMomentsTheyPass) {
    ASSERT_TRUE(LoadGame(kGame) && PrepareGame()) << Loader_Error();
    struct Step {
        float position;  // after the step
        const char* log;  // what the step ran
    };
    auto run = [&](CInstance* i, std::initializer_list<Step> steps) {
        int n = 0;
        for (const Step& s : steps) {
            Log().clear();
            TimeLine_StepInstance(i);
            EXPECT_EQ(Log(), s.log) << "step " << n;
            EXPECT_FLOAT_EQ(i->i_timelineposition, s.position) << "step " << n;
            ++n;
        }
    };
    {
        SCOPED_TRACE("forward, looping after the last moment");
        CInstance* i = Runner(0, 0, 1);
        i->i_timelineloop = true;
        run(i, {{1, "at0,7;"}, {2, ""}, {0, "at2,7;"}, {1, "at0,7;"}});
    }
    {
        SCOPED_TRACE("forward, not looping: the position goes on");
        CInstance* i = Runner(0, 0, 1.5f);
        run(i, {{1.5f, "at0,7;"}, {3, "at2,7;"}, {4.5f, ""}});
    }
    {
        SCOPED_TRACE("backward, each passed moment once");
        CInstance* i = Runner(0, 2.5f, -1);
        run(i, {{1.5f, "at2,7;"}, {0.5f, ""}, {-0.5f, "at0,7;"}});
    }
    {
        SCOPED_TRACE("backward, looping to the last moment");
        CInstance* i = Runner(0, 0.5f, -1);
        i->i_timelineloop = true;
        run(i, {{2, "at0,7;"}, {1, "at2,7;"}});
    }
    {
        SCOPED_TRACE("stopped: the moments between the previous position and one set by code");
        CInstance* i = Runner(0, 3, 0);
        i->timelinePrevious = 0;
        run(i, {{3, "at0,7;at2,7;"}, {3, ""}});
    }
    {
        SCOPED_TRACE("not running, or no such timeline: nothing");
        CInstance* i = Runner(0, 0, 1);
        i->i_timelinerunning = false;
        run(i, {{0, ""}});
        i = Runner(1, 0, 1);
        run(i, {{0, ""}});
    }
}

// Instances run timelines of thousands of moments made in scattered order,
// forwards, backwards, stopped and by jumps of their position, looping or
// not: each step runs the moments the model's step runs, in its order, and
// leaves the position where the model's does.
TEST_F(TimeLineTest, StepsRunWhatTheModelsStepRuns) {
    const char* game = R"(
[object obj_runner]
[asm]
.script tick
    call.i t_event 0
    ret.v
)";
    ASSERT_TRUE(LoadGame(game) && PrepareGame()) << Loader_Error();
    const int32_t tick = Script_Find("tick");
    std::mt19937 random(2115);
    for (int32_t moments : {1, 40, 3000}) {
        SCOPED_TRACE(moments);
        const int32_t index = TimeLine_Add();
        CTimeLine* timeline = TimeLine_Data(index);
        timelinemodel::Timeline model;
        const int32_t span = moments * 3;
        while (model.Count() < moments) {
            const int32_t t = int32_t(random() % uint32_t(span));
            if (timeline->FindMoment(t) < 0) timeline->AddMomentScript(t, tick);
            model.AddScript(t, tick);
        }
        CInstance* instance = Runner(index, 0, 1);
        timelinemodel::Runner runner;
        for (int step = 0; step < 600; ++step) {
            timelinemodel::Disturb(random, runner, -10, span + 10);
            timelinemodel::Apply(runner, instance);
            std::string expected;
            for (int32_t i : timelinemodel::Step(model, runner))
                expected += "event 100000 " + std::to_string(model.moments[size_t(i)].time) + " " +
                            std::to_string(index) + ";";
            Log().clear();
            TimeLine_StepInstance(instance);
            ASSERT_EQ(Log(), expected) << "step " << step;
            ASSERT_EQ(instance->i_timelineposition, runner.position) << "step " << step;
            ASSERT_EQ(instance->timelinePrevious, runner.previous) << "step " << step;
        }
    }
}

TEST_F(TimeLineTest, StepsPerformMomentsAsEventsOfTheTimeline) {
    ASSERT_TRUE(LoadGame(kGame) && PrepareGame()) << Loader_Error();
    g_EventType = 3;
    g_EventNumber = 1;
    g_EventObject = 0;
    CInstance* i = Runner(5, 4, 2);
    TimeLine_StepInstance(i);
    EXPECT_EQ(Log(), "event 100000 5 5;");
    EXPECT_EQ(g_EventType, 3);  // the step's own event again
    EXPECT_EQ(g_EventNumber, 1);
    EXPECT_EQ(g_EventObject, 0);

    // While a room change is pending no moment runs; the position moves on.
    static const EventRoomQueries pending = {[] { return 2; }, [] { return false; }};
    Event_SetRoomQueries(&pending);
    Log().clear();
    i->i_timelineposition = 4;
    TimeLine_StepInstance(i);
    EXPECT_EQ(Log(), "");
    EXPECT_FLOAT_EQ(i->i_timelineposition, 6);
}

TEST_F(TimeLineTest, DeletedTimelineRunsNothingInItsPlace) {
    ASSERT_TRUE(LoadGame(kGame) && PrepareGame()) << Loader_Error();
    CInstance* i = Runner(0, 0, 1);
    ASSERT_TRUE(TimeLine_Delete(0));
    TimeLine_StepInstance(i);
    EXPECT_EQ(Log(), "");
    // The timeline after it keeps its index: an instance running it still does.
    CInstance* j = Runner(2, 0, 2);
    TimeLine_StepInstance(j);
    EXPECT_EQ(Log(), "other;");
}

TEST_F(TimeLineTest, MomentMayDeleteOrClearItsOwnTimeline) {
    ASSERT_TRUE(LoadGame(kGame) && PrepareGame()) << Loader_Error();
    // The moment's code runs on after its record has been dropped; the
    // later moment of the same step belongs to a timeline that is gone.
    CInstance* i = Runner(3, 0, 2);
    TimeLine_StepInstance(i);
    EXPECT_EQ(Log(), "deleted;");
    EXPECT_FALSE(TimeLine_Exists(3));
    EXPECT_FLOAT_EQ(i->i_timelineposition, 2);

    Log().clear();
    CInstance* j = Runner(4, 0, 2);
    j->i_timelineloop = true;
    TimeLine_StepInstance(j);
    EXPECT_EQ(Log(), "cleared;");
    EXPECT_EQ(TimeLine_Data(4)->GetMomentCount(), 0);
    EXPECT_FLOAT_EQ(j->i_timelineposition, 2);
    TimeLine_StepInstance(j);  // no moments: nothing
    EXPECT_EQ(Log(), "cleared;");
}

// Damaged tables are refused in the loader's words, never read past the file.
TEST_F(TimeLineTest, DamagedTimelineTablesAreRefused) {
    const char* text = R"(
[code c]
word 0x9C000000
[timeline t]
moment = 3 c
)";
    using Where = std::function<size_t(const std::vector<uint8_t>&, size_t body)>;
    auto entry = [](const std::vector<uint8_t>& b, size_t body) { return size_t(Word(b, body + 4)); };
    struct Case {
        const char* what;
        Where where;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"count beyond the chunk", [](auto&, size_t body) { return body; }, 1000, "timeline table"},
        {"entry outside the file", [](auto&, size_t body) { return body + 4; }, 0xFFFFFFF0u, "timeline entry"},
        {"name outside the file", [&](auto& b, size_t body) { return entry(b, body); }, 0xFFFFFFF0u, "name of a timeline"},
        {"negative moment count", [&](auto& b, size_t body) { return entry(b, body) + 4; }, 0xFFFFFFFFu,
         "negative moment count"},
        {"moments past the end", [&](auto& b, size_t body) { return entry(b, body) + 4; }, 0x10000000u,
         "timeline's moments"},
        {"event outside the file", [&](auto& b, size_t body) { return entry(b, body) + 12; }, 0xFFFFFFF0u,
         "moment's actions"},
        {"action outside the file", [&](auto& b, size_t body) { return size_t(Word(b, entry(b, body) + 12)) + 4; },
         0xFFFFFFF0u, "moment's action"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(WriteFromText(text, bytes, error)) << error;
        size_t body = FindChunk(bytes, "TMLN");
        ASSERT_NE(body, 0u);
        size_t at = c.where(bytes, body);
        ASSERT_LE(at + 4, bytes.size());
        SetWord(bytes, at, c.value);
        ExpectLoadRefused(bytes, c.message);
    }
}

}  // namespace
