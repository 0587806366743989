// Audio emitters by the thousand, made by a game through the real runner
// (null sound device): the first room's creation code makes n emitters with
// audio_emitter_create ("create"), then 1,000 times frees one from the
// upper half of the table and makes one, which takes that slot again
// ("reuse", per pair); each phase's last id is checked. Reported per phase: CPU ms of the runner's thread
// and CPU ns per call, which should not grow with n.
#include "ObjectRuntimeGame.h"

namespace {

using namespace runtimegame;

constexpr int kReuses = 1000;

std::string EmitterGame(int n) {
    // The slot freed: n - 1 - (k * 7919) mod (n / 2).
    const std::string slot = Num(n - 1) + Local("k") + Num(7919) + "    mul.v.v\n" + Num(n / 2) + "    mod.v.v\n" +
                             "    sub.v.v\n";
    const std::string main =
        Mark("begin") + For("make", "i", Num(n), Let("e", Call("audio_emitter_create", 0))) + Mark("create", "e") +
        For("reuse", "k", Num(kReuses),
            slot + Call("audio_emitter_free", 1) + "    popz.v\n" + Let("e", Call("audio_emitter_create", 0))) +
        Mark("reuse", "e") + Mark("end");
    std::string game = PlainGame("i k e", main);
    game.insert(game.find("[asm]"), "[options]\nflags = new_audio\n");
    return game;
}

void BM_AudioEmitters(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string game = EmitterGame(n);
    for (auto _ : state)
        if (!Play(state, game)) return;
    // The last ids made: the table's last slot, then the last slot freed.
    Report(state, "create", n, n - 1);
    Report(state, "reuse", kReuses, n - 1 - double((int64_t(kReuses - 1) * 7919) % (n / 2)));
}
BENCHMARK(BM_AudioEmitters)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
