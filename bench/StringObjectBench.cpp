// Texts of 1,000 to 1,000,000 characters read through the String methods
// and properties a game uses on a string: its length read 1,000 times, and
// three walks over every character, for (i = 0; i < s.length; i++) with
// s.charAt(i), s[i] and s.charCodeAt(i). Each such read on a string makes a
// String object of it. The text is ten characters repeated (joined from an
// array, not timed): ASCII digits, or with one two-byte character in each
// ten. Reported per phase: CPU ms of the runner's thread, wall ms, CPU ns
// per read (a read should cost the same at every length) and how far the
// bytes in use grew; and the process's peak resident size (run one text
// length per process, --benchmark_filter, for the peak of that length).
#include "ObjectRuntimeGame.h"

#include <sys/resource.h>

namespace {

using namespace runtimegame;

std::string WalkGame(int n, bool accented) {
    const std::string tens = accented ? "01234\\xC3\\xA96789" : "0123456789";
    const std::string length = Local("s") + "    push.v -9.length\n";
    std::string main =
        Let("parts", Call("@@NewArray@@", 0)) +
        For("make", "i", Num(n / 10), Str(tens) + Local("i") + Local("parts") + "    pop.v.v -10.k\n") +
        Let("s", Method("parts", "join", {Str("")})) + Mark("build") +
        For("length", "i", Num(1000), Let("n", length)) + Mark("length", "n") +
        Let("count", Num(0)) +
        For("charat", "i", length, Let("c", Method("s", "charAt", {Local("i")})) + Local("count") + Num(1) +
                                       "    add.v.v\n" + Let("count", "")) +
        Mark("charAt", "count") + Let("count", Num(0)) +
        For("index", "i", length, Let("c", Local("i") + Local("s") + "    push.v -10.k\n") + Local("count") + Num(1) +
                                      "    add.v.v\n" + Let("count", "")) +
        Mark("index", "count") + Let("sum", Num(0)) +
        For("codes", "i", length, Local("sum") + Method("s", "charCodeAt", {Local("i")}) + "    add.v.v\n" +
                                      Let("sum", "")) +
        Mark("charCodeAt", "sum") + Mark("end");
    return Game("parts i s n count c sum", main);
}

void BM_StringWalk(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool accented = state.range(1) != 0;
    const std::string game = WalkGame(n, accented);
    for (auto _ : state)
        if (!Play(state, game)) return;
    // The codes of "0123456789" sum to 525; the accented ten has 0xE9 for "5".
    const double tenSum = accented ? 525 - '5' + 0xE9 : 525;
    Report(state, "length", 1000, n);
    Report(state, "charAt", n, n);
    Report(state, "index", n, n);
    Report(state, "charCodeAt", n, tenSum * (n / 10));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_resident_MB"] = double(usage.ru_maxrss) / 1024;
    state.SetLabel(accented ? "one two-byte character in ten" : "ASCII");
}
BENCHMARK(BM_StringWalk)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
