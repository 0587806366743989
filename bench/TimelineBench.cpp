// Timelines of 1,000 to 100,000 moments made and run by a game through the
// real runner. The first room's creation code adds the moments with
// timeline_moment_add_script in rising time order ("add_rising") and in
// falling order into a second timeline ("add_falling"), then sets and
// clears the last moment 1,000 times each ("last_moment"), and makes 100
// instances that run the first timeline from 220 steps before its end.
// A clock instance then marks 200 steps of the room ("steps", reported
// per step): the moments the instances pass, and their searches, at the
// end of a long timeline, with the rest of the frame. Beside it, Python's
// bisect.insort of the same rising times.
#include "ObjectRuntimeGame.h"
#include "PythonTiming.h"

namespace {

using namespace runtimegame;

constexpr int kRunners = 100, kSteps = 200;

std::string Step(const std::string& global, double add) {
    return "    push.v global." + global + "\n" + Num(add) + "    add.v.v\n    pop.v.v global." + global + "\n";
}
// if (global.frames == at) code
std::string At(int at, const std::string& code) {
    const std::string skip = "not_" + std::to_string(at);
    return "    push.v global.frames\n" + Num(at) + "    set.v.v eq\n    bf " + skip + "\n" + code + skip + ":\n";
}
std::string AddScript(const std::string& timeline, const std::string& time) {
    return Num(0) + time + Local(timeline) + Call("timeline_moment_add_script", 3) + "    popz.v\n";
}

std::string TimelineGame(int n) {
    const std::string count = Num(n);
    const std::string last = Num(n - 1);
    std::string main =
        Mark("begin") + Let("t", Call("timeline_add", 0)) + For("rise", "i", count, AddScript("t", Local("i"))) + Mark("add_rising") +
        Let("u", Call("timeline_add", 0)) +
        For("fall", "i", count, AddScript("u", count + Local("i") + "    sub.v.v\n")) + Mark("add_falling") +
        For("last", "i", Num(1000),
            AddScript("t", last) + last + Local("t") + Call("timeline_moment_clear", 2) + "    popz.v\n" +
                AddScript("t", last)) +
        Mark("last_moment") + Local("t") + "    pop.v.v global.t\n" + Num(n - kSteps - 20) + "    pop.v.v global.start\n" +
        Num(0) + "    pop.v.v global.frames\n" +
        For("make", "i", Num(kRunners), Num(1) + Num(0) + Num(0) + Call("instance_create", 3) + "    popz.v\n") +
        Mark("made");
    std::string game = PlainGame("t u i", main);
    const std::string code =
        ".script scr_moment\n    exit.i\n"
        ".code runner_create\n    push.v global.t\n    pop.v.v builtin.timeline_index\n"
        "    push.v global.start\n    pop.v.v builtin.timeline_position\n" +
        Num(1) + "    pop.v.v builtin.timeline_running\n    exit.i\n"
        ".code clock_step\n" + Step("frames", 1) + At(5, Mark("warm")) + At(5 + kSteps, Mark("steps") + Mark("end")) +
        "    exit.i\n";
    game.insert(game.find(".code main"), code);
    return game + "instance = obj_clock 0 0\n[object obj_clock]\nevent step 0 = clock_step\n"
                  "[object obj_runner]\nevent create 0 = runner_create\n";
}

void BM_Timeline(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string game = TimelineGame(n);
    for (auto _ : state)
        if (!Play(state, game, 20 + kSteps)) return;
    Report(state, "add_rising", n);
    Report(state, "add_falling", n);
    Report(state, "last_moment", 3000);
    Report(state, "steps", kSteps);
    state.counters["ms_per_step"] = state.counters["steps_ms"] / kSteps;
}
BENCHMARK(BM_Timeline)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// bisect.insort of n rising times into a list, as the moments go in.
void BM_PythonInsort(benchmark::State& state) {
    Python_Report(state, Python_BestSeconds("import bisect", "    a = []\n    for t in range(n): bisect.insort(a, t)",
                                            long(state.range(0))));
}
BENCHMARK(BM_PythonInsort)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
