// JSON.parse and json_decode of a text of 1,000 to 1,000,000 leaderboard
// records ({"data": [{"name": "player_N", "score": S}, ...]}, about 42
// bytes a record), played through the real runner: CPU ns per byte of
// text and how far the bytes in use grew (what the result holds), beside
// Python's json.loads and node's JSON.parse (without its JIT) of the same
// text in the same run. The peak a parse adds is measured by the tests
// (JsonTextPeakGameTest) and in bench/README.md.
#include "ObjectRuntimeGame.h"

#include <cstdlib>

namespace {

using namespace runtimegame;

std::string g_text;

std::string Records(int n) {
    std::string text = "{\"data\": [";
    char record[128];
    for (int i = 0; i < n; ++i) {
        std::snprintf(record, sizeof record, "%s{\"name\": \"player_%d\", \"score\": %d}", i ? ", " : "", i,
                      i * 37 % 100003);
        text += record;
    }
    return text + "]}";
}

// bench_text(): the text the benchmark made.
void BenchText(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_Free(&result);
    RValue_InitString(&result, g_text.c_str());
}

void BM_JsonParseAndDecode(benchmark::State& state) {
    const int n = int(state.range(0));
    g_text = Records(n);
    // o = JSON.parse(s); m = json_decode(s): each phase's count is the records read.
    const std::string main =
        Let("s", Call("bench_text", 0)) + Mark("start") +
        Let("o", Method("json", "parse", {Local("s")})) + Let("n", Local("o") + "    push.v -9.data\n    push.v -9.length\n") +
        Mark("parse", "n") + Let("m", Local("s") + Call("json_decode", 1)) +
        Let("n", Str("data") + Local("m") + Call("ds_map_find_value", 2) + Call("ds_list_size", 1)) +
        Mark("decode", "n") + Mark("end");
    const std::string game = Game("s o m n json", "    push.v -11.JSON\n    pop.v.v local.json\n" + main);
    for (auto _ : state)
        if (!Play(state, game, 3, nullptr, [] { Function_Add("bench_text", BenchText, 0, false); })) return;
    Report(state, "parse", double(g_text.size()), n);
    Report(state, "decode", double(g_text.size()), n);
    state.counters["text_MB"] = double(g_text.size()) / 1e6;
}
BENCHMARK(BM_JsonParseAndDecode)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same text read by another program: its best of three, as ns a byte.
void Other(benchmark::State& state, const std::string& command) {
    const std::string text = Records(int(state.range(0)));
    char path[] = "/tmp/json_text_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        state.SkipWithError("cannot write the text");
        return;
    }
    close(fd);
    const std::string out = std::string(path) + ".ms";
    double ms = 0;
    for (auto _ : state) {
        if (std::system((command + " " + path + " > " + out + " 2>/dev/null").c_str()) != 0) {
            state.SkipWithError("the program did not run");
            break;
        }
        FILE* f = std::fopen(out.c_str(), "r");
        if (!f || std::fscanf(f, "%lf", &ms) != 1) state.SkipWithError("no time read");
        if (f) std::fclose(f);
        state.SetIterationTime(ms / 1000.0);
    }
    unlink(path);
    unlink(out.c_str());
    state.counters["ns_per_byte"] = ms * 1e6 / double(text.size());
}

void BM_PythonJsonLoads(benchmark::State& state) {
    Other(state, "python3 -c 'import json, sys, time\n"
                 "text = open(sys.argv[1]).read()\n"
                 "best = 1e9\n"
                 "for _ in range(3):\n"
                 "    t = time.perf_counter(); json.loads(text); best = min(best, time.perf_counter() - t)\n"
                 "print(best * 1000)'");
}
BENCHMARK(BM_PythonJsonLoads)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NodeJitlessJsonParse(benchmark::State& state) {
    Other(state, "node --jitless -e 'const text = require(\"fs\").readFileSync(process.argv[1], \"utf8\"); let best = 1e9;"
                 " for (let k = 0; k < 3; ++k) { const t = process.hrtime.bigint(); JSON.parse(text);"
                 " best = Math.min(best, Number(process.hrtime.bigint() - t) / 1e6); } console.log(best)'");
}
BENCHMARK(BM_NodeJitlessJsonParse)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
