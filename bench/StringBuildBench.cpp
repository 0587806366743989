// Texts of 1,000 to 1,000,000 characters walked and built by a plain game
// through the real runner, beside Python and lua5.4 doing the same in the
// same run. The walks are the loop every game writes,
// for (i = 1; i <= string_length(s); i++) with string_char_at(s, i),
// string_ord_at(s, i) and string_copy(s, i, 1), and one over the bytes with
// string_byte_at; string_length read 1,000 times; string_pos of a needle
// the text lacks, 100 times. The text is ten characters repeated
// (string_repeat, not timed): ASCII digits, or with one two-byte character
// in each ten. The builds are s += "x" a character at a time, in a plain
// game and in one compiled for the object runtime. Reported per phase: CPU
// ms of the runner's thread and CPU ns per character (a walk should cost the
// same per character at every length); Python's and Lua's times are their
// benchmarks' own.
#include "ObjectRuntimeGame.h"
#include "PeerTime.h"

namespace {

using namespace runtimegame;

const char* Tens(bool accented) { return accented ? "01234\\xC3\\xA96789" : "0123456789"; }

// for (i = 1; i <= limit; i++) body, with limit's code run before each turn.
std::string Walk(const std::string& tag, const std::string& limit, const std::string& body) {
    return Let("i", Num(1)) + tag + "_top:\n" + Local("i") + limit + "    set.v.v le\n    bf " + tag + "_end\n" +
           body + Local("i") + Num(1) + "    add.v.v\n    pop.v.v local.i\n    b " + tag + "_top\n" + tag +
           "_end:\n";
}

std::string WalkGame(int n, bool accented) {
    const std::string length = Builtin("string_length", {Local("s")});
    std::string main = Let("s", Builtin("string_repeat", {Str(Tens(accented)), Num(n / 10)})) + Mark("build") +
                       For("length", "k", Num(1000), Let("n", length)) + Mark("length", "n") +
                       Let("count", Num(0)) +
                       Walk("charat", length,
                            Let("c", Builtin("string_char_at", {Local("s"), Local("i")})) + AddTo("count", Num(1))) +
                       Mark("char_at", "count") + Let("sum", Num(0)) +
                       Walk("ordat", length, AddTo("sum", Builtin("string_ord_at", {Local("s"), Local("i")}))) +
                       Mark("ord_at", "sum") + Let("count", Num(0)) +
                       Walk("copy", length,
                            Let("c", Builtin("string_copy", {Local("s"), Local("i"), Num(1)})) + AddTo("count", Num(1))) +
                       Mark("copy", "count") + Let("sum", Num(0)) +
                       Walk("byteat", Builtin("string_byte_length", {Local("s")}),
                            AddTo("sum", Builtin("string_byte_at", {Local("s"), Local("i")}))) +
                       Mark("byte_at", "sum") + Let("sum", Num(0)) +
                       For("pos", "k", Num(100), AddTo("sum", Builtin("string_pos", {Str("#"), Local("s")}))) +
                       Mark("pos", "sum") + Mark("end");
    return PlainGame("s i k n c count sum", main);
}

void BM_PlainWalk(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool accented = state.range(1) != 0;
    const std::string game = WalkGame(n, accented);
    for (auto _ : state)
        if (!Play(state, game)) return;
    // The codes of "0123456789" sum to 525; the accented ten has 0xE9 for
    // "5", and its bytes C3 A9 read as the signed -61 and -87.
    const double tens = n / 10;
    Report(state, "length", 1000, n);
    Report(state, "char_at", n, n);
    Report(state, "ord_at", n, (accented ? 525 - '5' + 0xE9 : 525) * tens);
    Report(state, "copy", n, n);
    Report(state, "byte_at", accented ? n + tens : n, (accented ? 525 - '5' - 61 - 87 : 525) * tens);
    Report(state, "pos", 100, 0);
    state.SetLabel(accented ? "one two-byte character in ten" : "ASCII");
}
BENCHMARK(BM_PlainWalk)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// s += "x", n times: in a plain game as compiled code writes it (a string
// constant added to the variable), and in a game compiled for the object
// runtime (the object runtime's add).
std::string AppendGame(int n, bool objectRuntime) {
    const std::string add = objectRuntime ? Str("x") + "    add.v.v obj\n" : "    push.s \"x\"\n    add.s.v\n";
    const std::string length = objectRuntime ? Local("s") + "    push.v -9.length\n"
                                             : Builtin("string_length", {Local("s")});
    std::string main = Let("s", Str("")) + Mark("build") + For("append", "i", Num(n), Let("s", Local("s") + add)) +
                       Let("n", length) + Mark("append", "n") + Mark("end");
    return objectRuntime ? Game("s i n", main) : PlainGame("s i n", main);
}

void BM_Append(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool objectRuntime = state.range(1) != 0;
    const std::string game = AppendGame(n, objectRuntime);
    for (auto _ : state)
        if (!Play(state, game)) return;
    Report(state, "append", n, n);
    state.SetLabel(objectRuntime ? "object runtime" : "plain");
}
BENCHMARK(BM_Append)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PythonWalk(benchmark::State& state) {
    const std::string tens = state.range(1) ? "01234\\u00e96789" : "0123456789";
    Bench_PeerTime(state, "python3 -c '\nimport time\ndef walk(s):\n    i = 0\n    while i < len(s):\n        c = s[i]\n"
                    "        i += 1\ns = \"" + tens + "\" * " + std::to_string(state.range(0) / 10) +
                    "\nt = time.perf_counter()\nwalk(s)\nprint(time.perf_counter() - t)\n'");
    state.SetLabel(state.range(1) ? "s[i], one two-byte character in ten" : "s[i], ASCII");
}
BENCHMARK(BM_PythonWalk)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PythonAppend(benchmark::State& state) {
    Bench_PeerTime(state, "python3 -c '\nimport time\ndef build(n):\n    s = \"\"\n    for i in range(n):\n        s += \"x\"\n"
                    "    return s\nt = time.perf_counter()\nbuild(" + std::to_string(state.range(0)) +
                    ")\nprint(time.perf_counter() - t)\n'");
    state.SetLabel("s += \"x\"");
}
BENCHMARK(BM_PythonAppend)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

// Lua's strings are bytes: its walk reads byte by byte (s:sub(i, i)).
void BM_LuaWalk(benchmark::State& state) {
    Bench_PeerTime(state, "lua5.4 -e '\nlocal s = string.rep(\"0123456789\", " + std::to_string(state.range(0) / 10) +
                    ")\nlocal t = os.clock()\nlocal i = 1\nwhile i <= #s do\n  local c = s:sub(i, i)\n  i = i + 1\n"
                    "end\nprint(os.clock() - t)\n' 2>/dev/null");
    state.SetLabel("s:sub(i, i), ASCII");
}
BENCHMARK(BM_LuaWalk)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
