// The script containers at a game's sizes, 1,000 to 1,000,000 items, played
// through the real runner as a game's creation code, beside Python doing the
// same in the same run:
// - a priority queue: n pairs added (priorities irandom(n / 4), so most are
//   tied; or random(1) * 1e-7, so neighbours lie within the 1e-8 tolerance),
//   one ds_priority_find_priority (the first search indexes the values),
//   1,000 ds_priority_change_priority and ds_priority_find_priority calls,
//   then ds_priority_delete_min until empty (Python: heapq of (priority, i));
// - ds_list_sort of n random(1) values ascending, and of n irandom(100)
//   values descending (Python: list.sort);
// - a map of n real keys made by ds_map_create() and ds_map_create(1):
//   ds_map_find_first / ds_map_find_next to the end, every second key
//   deleted, and the walk again (Python: a dict walked, half deleted);
// - the ids of n lists: 10 destroyed, spread over the ids, and 10 made
//   again, 200 times.
// Reported per phase: CPU ms of the runner's thread, wall ms and CPU ns per
// item (each should cost about the same at every size); Python's phases as
// py_*_ms.
#include "ObjectRuntimeGame.h"


namespace {

using namespace runtimegame;

std::string Pushes(std::initializer_list<std::string> lastFirst) {
    std::string code;
    for (const std::string& p : lastFirst) code += p;
    return code;
}
std::string Drop(const std::string& call) { return call + "    popz.v\n"; }

std::string PriorityGame(int n, bool close) {
    const std::string priority = close ? Num(1) + Call("random", 1) + Num(1e-7) + "    mul.v.v\n"
                                       : Num(n / 4) + Call("irandom", 1);
    const std::string every = Num(n / 1000.0);  // the 1,000 values changed and looked for
    std::string main = Mark("start") + Drop(Num(1) + Call("random_set_seed", 1)) + Let("q", Call("ds_priority_create", 0)) +
                       For("add", "i", Num(n), Drop(Pushes({priority, Local("i"), Local("q")}) + Call("ds_priority_add", 3))) +
                       Mark("add") + Drop(Pushes({Num(0), Local("q")}) + Call("ds_priority_find_priority", 2)) +
                       Mark("first_find") +
                       For("change", "i", Num(1000),
                           Drop(Pushes({priority, Local("i") + every + "    mul.v.v\n", Local("q")}) +
                                Call("ds_priority_change_priority", 3))) +
                       Mark("change") +
                       For("find", "i", Num(1000),
                           Drop(Pushes({Local("i") + every + "    mul.v.v\n", Local("q")}) + Call("ds_priority_find_priority", 2))) +
                       Mark("find") + For("drain", "i", Num(n), Drop(Local("q") + Call("ds_priority_delete_min", 1))) +
                       Let("left", Local("q") + Call("ds_priority_size", 1)) + Mark("drain", "left") + Mark("end");
    return Game("q i left", main);
}

std::string SortGame(int n) {
    auto fill = [n](const std::string& tag, const std::string& value) {
        return Let("l", Call("ds_list_create", 0)) +
               For(tag, "i", Num(n), Drop(Pushes({value, Local("l")}) + Call("ds_list_add", 2)));
    };
    std::string main = Mark("start") + Drop(Num(1) + Call("random_set_seed", 1)) + fill("fill", Num(1) + Call("random", 1)) +
                       Mark("fill") + Drop(Pushes({Num(1), Local("l")}) + Call("ds_list_sort", 2)) + Mark("sort") +
                       fill("fillties", Num(100) + Call("irandom", 1)) + Mark("fill_ties") +
                       Drop(Pushes({Num(0), Local("l")}) + Call("ds_list_sort", 2)) + Mark("sort_ties_descending") +
                       Mark("end");
    return Game("l i", main);
}

// steps = the number of keys a walk from find_first by find_next visits.
std::string MapWalk(const std::string& tag) {
    return Let("steps", Num(0)) + Let("k", Local("m") + Call("ds_map_find_first", 1)) + tag + "_top:\n" + Local("k") +
           Call("is_undefined", 1) + Num(1) + "    set.v.v eq\n    bt " + tag + "_done\n" + Local("steps") + Num(1) +
           "    add.v.v\n" + Let("steps", "") + Let("k", Pushes({Local("k"), Local("m")}) + Call("ds_map_find_next", 2)) +
           "    b " + tag + "_top\n" + tag + "_done:\n";
}

std::string MapGame(int n, bool oneBucket) {
    std::string main =
        Mark("start") + Let("m", oneBucket ? Num(1) + Call("ds_map_create", 1) : Call("ds_map_create", 0)) +
        For("add", "i", Num(n), Drop(Pushes({Num(1), Local("i"), Local("m")}) + Call("ds_map_add", 3))) + Mark("add") +
        MapWalk("walk") + Mark("walk", "steps") +
        For("delete", "i", Num(n / 2), Drop(Pushes({Local("i") + Num(2) + "    mul.v.v\n", Local("m")}) + Call("ds_map_delete", 2))) +
        Mark("delete") + MapWalk("again") + Mark("walk_half", "steps") + Mark("end");
    return Game("m i k steps", main);
}

// n lists made, then 200 times: 10 of them destroyed, spread over the ids,
// and 10 made again (each takes the lowest free id).
std::string IdsGame(int n) {
    const std::string spread = Local("i") + Num(n / 10) + "    mul.v.v\n";
    const std::string round = For("destroy", "i", Num(10), Drop(spread + Call("ds_list_destroy", 1))) +
                              For("create", "i", Num(10), Drop(Call("ds_list_create", 0)));
    std::string main = Mark("start") + For("make", "i", Num(n), Drop(Call("ds_list_create", 0))) + Mark("make") +
                       For("churn", "j", Num(200), round) + Mark("churn") + Mark("end");
    return Game("i j", main);
}

void BM_ContainerIds(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string game = IdsGame(n);
    for (auto _ : state)
        if (!Play(state, game)) return;
    Report(state, "make", n);
    Report(state, "churn", 4000);
}
BENCHMARK(BM_ContainerIds)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PriorityQueue(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool close = state.range(1) != 0;
    const std::string game = PriorityGame(n, close);
    for (auto _ : state)
        if (!Play(state, game)) return;
    Report(state, "add", n);
    Report(state, "first_find", 1);
    Report(state, "change", 1000);
    Report(state, "find", 1000);
    Report(state, "drain", n, 0);
    state.SetLabel(close ? "priorities within the tolerance" : "tied priorities");
}
BENCHMARK(BM_PriorityQueue)->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ListSort(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string game = SortGame(n);
    for (auto _ : state)
        if (!Play(state, game)) return;
    Report(state, "sort", n);
    Report(state, "sort_ties_descending", n);
}
BENCHMARK(BM_ListSort)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MapWalkAndDelete(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool oneBucket = state.range(1) != 0;
    const std::string game = MapGame(n, oneBucket);
    for (auto _ : state)
        if (!Play(state, game)) return;
    Report(state, "add", n);
    Report(state, "walk", n, n);
    Report(state, "delete", n / 2);
    Report(state, "walk_half", n - n / 2, n - n / 2);
    state.SetLabel(oneBucket ? "one bucket" : "4,096 buckets");
}
BENCHMARK(BM_MapWalkAndDelete)->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

// Python's phases for the same n, each its own best of three.
void BM_Python(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string command = std::string("python3 -c '") +
        "import heapq, random, sys, time\n"
        "n = int(sys.argv[1])\n"
        "def best(f):\n"
        "    t = 1e9\n"
        "    for _ in range(3):\n"
        "        setup = f()\n"
        "        s = time.perf_counter(); setup(); t = min(t, time.perf_counter() - s)\n"
        "    return t * 1000\n"
        "def drain():\n"
        "    h = []\n"
        "    for i in range(n): heapq.heappush(h, (random.randrange(n // 4), i))\n"
        "    return lambda: [heapq.heappop(h) for _ in range(n)]\n"
        "def sort():\n"
        "    l = [random.random() for _ in range(n)]\n"
        "    return l.sort\n"
        "def ties():\n"
        "    l = [random.randrange(100) for _ in range(n)]\n"
        "    return lambda: l.sort(reverse=True)\n"
        "def walk():\n"
        "    d = {float(i): 1 for i in range(n)}\n"
        "    return lambda: sum(1 for k in d)\n"
        "def delete():\n"
        "    d = {float(i): 1 for i in range(n)}\n"
        "    def go():\n"
        "        for i in range(n // 2): del d[float(2 * i)]\n"
        "    return go\n"
        "print(best(drain), best(sort), best(ties), best(walk), best(delete))\n' " +
        std::to_string(n);
    double ms[5] = {-1, -1, -1, -1, -1};
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (fscanf(pipe, "%lf %lf %lf %lf %lf", &ms[0], &ms[1], &ms[2], &ms[3], &ms[4]) != 5) ms[0] = -1;
        pclose(pipe);
    }
    if (ms[0] < 0) {
        state.SkipWithError("python3 unavailable");
        return;
    }
    for (auto _ : state) state.SetIterationTime(ms[0] / 1000);
    const char* names[5] = {"py_drain_ms", "py_sort_ms", "py_sort_ties_descending_ms", "py_walk_ms", "py_delete_ms"};
    for (int i = 0; i < 5; ++i) state.counters[names[i]] = ms[i];
}
BENCHMARK(BM_Python)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
