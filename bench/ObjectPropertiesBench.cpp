// One object of the object runtime holding 1,000 to 1,000,000 properties,
// as a game uses an object for a dictionary: o[key] = i for keys "k0",
// "k1", ... (made beforehand into an array, which is not timed), each read
// back, a for-in over the object counting its names, and each deleted.
// Reported per phase: CPU ms of the runner's thread, wall ms, and CPU ns per
// property; a lookup, store or delete should cost about the same at every
// size.
#include "ObjectRuntimeGame.h"

namespace {

using namespace runtimegame;

std::string PropertiesGame(int n) {
    const std::string count = Num(n);
    const std::string key = Local("i") + Local("keys") + "    push.v -10.k\n";  // keys[i]
    std::string main =
        Let("keys", Call("@@NewArray@@", 0)) +
        For("make", "i", count, Str("k") + Local("i") + Call("string", 1) + "    add.v.v\n" + Local("i") +
                                    Local("keys") + "    pop.v.v -10.k\n") +
        Mark("keys") + Let("o", Call("@@NewObject@@", 0)) +
        // o[keys[i]] = i
        For("set", "i", count, Local("i") + key + Local("o") + "    pop.v.v -10.k\n") + Mark("set") +
        // sum += o[keys[i]]
        Let("sum", Num(0)) +
        For("get", "i", count, Local("sum") + key + Local("o") + "    push.v -10.k\n    add.v.v\n" + Let("sum", "")) +
        Mark("get", "sum") +
        // for (k in o) names++
        Let("names", Num(0)) + Local("o") + Call("@@ForInIterator@@", 1) + Let("it", "") + "forin_next:\n" +
        Local("it") + Call("@@ForInIteratorGetNext@@", 1) + Let("k", "") + Local("k") + Call("@@typeof@@", 1) +
        Str("undefined") + "    set.v.v eq\n    bt forin_done\n" + Local("names") + Num(1) + "    add.v.v\n" +
        Let("names", "") + "    b forin_next\nforin_done:\n" + Local("it") + Call("@@ForInIteratorDelete@@", 1) +
        "    popz.v\n" + Mark("forin", "names") +
        // delete o[keys[i]]
        For("delete", "i", count, key + Local("o") + "    pop.v.8 -10.k\n    popz.v\n") +
        Let("left", Num(0)) + Local("o") + Call("@@ForInIterator@@", 1) + Let("it", "") +
        Local("it") + Call("@@ForInIteratorGetNext@@", 1) + Call("@@typeof@@", 1) + Str("undefined") +
        "    set.v.v ne\n    conv.b.v\n" + Let("left", "") + Local("it") + Call("@@ForInIteratorDelete@@", 1) +
        "    popz.v\n" + Mark("delete", "left") + Mark("end");
    return Game("keys o i sum names it k left", main);
}

void BM_ObjectProperties(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string game = PropertiesGame(n);
    for (auto _ : state)
        if (!Play(state, game)) return;
    Report(state, "set", n);
    Report(state, "get", n, double(n) * (n - 1) / 2);
    Report(state, "forin", n, n);
    Report(state, "delete", n, 0);
}
BENCHMARK(BM_ObjectProperties)
    ->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
