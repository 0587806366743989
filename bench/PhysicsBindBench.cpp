// Fixtures bound by the thousand through the real runner, as a room full of
// physics instances starts: a first room's creation code goes to a room
// with a physics world and n placed balls, each bound as it is made
// ("room": the transition and the n binds); that room's creation code then
// makes n plain instances and binds a fixture definition to each with
// physics_fixture_bind ("bind"). Balls collide with balls and plain ones,
// so both objects hold collision categories; nothing overlaps. Reported per
// phase: CPU ms of the runner's thread, and CPU ns per bind, which should
// not grow with n.
#include "ObjectRuntimeGame.h"

namespace {

using namespace runtimegame;

constexpr int kColumns = 300;

std::string BindGame(int n) {
    const std::string x = Local("i") + Num(kColumns) + "    mod.v.v\n" + Num(20) + "    mul.v.v\n" + Num(20) +
                          "    add.v.v\n";
    const std::string y = Local("i") + Num(kColumns) + "    div.v.v\n" + Call("floor", 1) + Num(20) +
                          "    mul.v.v\n" + Num(20) + "    add.v.v\n";
    std::string pile =
        Mark("room") + Let("f", Call("physics_fixture_create", 0)) + Num(4) + Local("f") +
        Call("physics_fixture_set_circle_shape", 2) + "    popz.v\n" + Num(1) + Local("f") +
        Call("physics_fixture_set_density", 2) + "    popz.v\n" +
        For("bind", "i", Num(n),
            Num(1) + y + x + Call("instance_create", 3) + Local("f") + Call("physics_fixture_bind", 2) + "    popz.v\n") +
        Mark("bind") + Mark("end");
    std::string game = PlainGame("f i", Mark("begin") + Call("room_goto_next", 0) + "    popz.v\n");
    game.insert(game.find("[room"), ".code pile\n    .locals f i\n" + pile + "    exit.i\n.code hit\n    exit.i\n");
    game += "[room room_pile]\nphysics = true 0 0 0.1\ncode = pile\n";
    for (int i = 0; i < n; ++i)
        game += "instance = obj_ball " + std::to_string(10 + 20 * (i % kColumns)) + " " +
                std::to_string(10 + 20 * (i / kColumns)) + "\n";
    return game +
           "[object obj_ball]\nsprite = 0\nvisible = false\nphysics = 0 1 0 0 0 0 0.2 false true false\n"
           "physics_point = 0 0\nphysics_point = 4 0\nevent collision 0 = hit\nevent collision 1 = hit\n"
           "[object obj_plain]\nsprite = 0\nvisible = false\n"
           "[sprite spr_any]\nsize = 8 8\nframes = -1\n";
}

void BM_PhysicsBind(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string game = BindGame(n);
    for (auto _ : state)
        if (!Play(state, game, 6)) return;
    Report(state, "room", n);
    Report(state, "bind", n);
}
BENCHMARK(BM_PhysicsBind)->Arg(1000)->Arg(10000)->Arg(20000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
