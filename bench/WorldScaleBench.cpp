// The questions a game asks of its world every step, at 1,000, 10,000 and
// 100,000 instances (points, tiles), played through the real runner: games
// written by the package writer whose controller times its own phases with
// bench_mark (ObjectRuntimeGame.h), frame after frame.
//
// - Instances: instance_number, instance_find (of an object and of all, at
//   spread places, and a walk of the object's in order),
//   instance_exists, a with over an object, a new depth for every
//   instance, deactivation by region and activation, and the destruction
//   of every instance; each stage's end (the lists brought up to date, the
//   destroyed removed) is timed by the next frame's first mark.
// - Destruction: 30,000 instances of random depths with a draw event,
//   destroyed in one step, then as many left behind by a room change, then
//   as many at the end of the game; and 300 destroyed a frame among 26,000
//   of one depth.
// - Persistent instances carried through two room changes.
// - Paths: points added one at a time, positions looked up on the straight
//   and the smooth path, points changed.
// - Tiles: by id (tile_get_x, tile_exists, tile_set_depth, tile_delete) and
//   tile_layer_find at a point.
// Reported per phase: CPU ms of the runner's thread and ns per operation.
#include "ObjectRuntimeGame.h"

namespace {

using namespace runtimegame;

constexpr int kCalls = 2000;  // lookups per phase

// Assembler pieces beyond ObjectRuntimeGame.h's.
std::string Global(const std::string& name) { return "    push.v global." + name + "\n"; }
std::string SetGlobal(const std::string& name, const std::string& value) {
    return value + "    pop.v.v global." + name + "\n";
}
std::string Drop() { return "    popz.v\n"; }
// a op b on two values, each pushed by its code.
std::string Op(const std::string& a, const std::string& b, const std::string& op) {
    return a + b + "    " + op + ".v.v\n";
}
// (value * 7919) mod m: a spread of 0..m-1 that visits each once for m
// prime to 7919.
std::string Spread(const std::string& value, const std::string& m) { return Op(Op(value, Num(7919), "mul"), m, "mod"); }
// a div m, truncated (the instruction rem).
std::string IntDiv(const std::string& a, const std::string& m) { return Op(a, m, "rem"); }
// with (the instance or object the value names) body
std::string With(const std::string& tag, const std::string& target, const std::string& body) {
    return target + "    conv.v.i\n    pushenv " + tag + "_done\n" + tag + "_body:\n" + body + tag +
           "_done:\n    popenv " + tag + "_body\n";
}
// if (global.frame == n) body
std::string OnFrame(int n, const std::string& body) {
    const std::string skip = "frame" + std::to_string(n) + "_skip";
    return Global("frame") + Num(n) + "    set.v.v eq\n    bf " + skip + "\n" + body + skip + ":\n";
}
std::string NextFrame() { return SetGlobal("frame", Op(Global("frame"), Num(1), "add")); }
std::string Repeat(const std::string& tag, int count, const std::string& body) {
    return For(tag, "k", Num(count), body);
}
std::string Obj(const std::string& name) { return "    push.e " + name + "\n    conv.i.v\n"; }
std::string Args(std::initializer_list<std::string> pushedLastFirst) {
    std::string code;
    for (const std::string& p : pushedLastFirst) code += p;
    return code;
}

std::string Header() { return "[header]\nversion = 15\n[asm]\n.code start\n" + SetGlobal("frame", Num(0)) + "    exit.i\n"; }

// Instances of obj_thing (a child of obj_base) at (i mod 640, i / 640 mod
// 480), each at depth spread over 0..65520.
std::string CreateThings(const std::string& tag, int n, const std::string& object) {
    const std::string x = Op(Local("i"), Num(640), "mod");
    const std::string y = Op(IntDiv(Local("i"), Num(640)), Num(480), "mod");
    return For(tag, "i", Num(n),
               Let("made", Args({Obj(object), y, x}) + Call("instance_create", 3)) +
                   With(tag + "_depth", Local("made"), SetGlobal("d", Spread(Local("i"), Num(65521))) +
                                                         Global("d") + "    pop.v.v self.depth\n"));
}

// ---- instances ----

std::string InstancesGame(int n) {
    const std::string spreadN = Spread(Local("k"), Num(n));
    std::string step =
        OnFrame(0, Mark("begin") + CreateThings("make", n, "obj_thing") + Mark("create")) +
        OnFrame(1, Mark("create_settle")) +
        OnFrame(2, Mark("quiet") +
                       Repeat("number", kCalls, Let("r", Args({Obj("obj_base")}) + Call("instance_number", 1))) +
                       Mark("instance_number", "r") +
                       // The first finds make the lists' indexes.
                       Args({Num(0), Obj("obj_base")}) + Call("instance_find", 2) + Drop() + Mark("find_first") +
                       Repeat("find", kCalls, Args({spreadN, Obj("obj_base")}) + Call("instance_find", 2) + Drop()) +
                       Mark("instance_find") + Args({Num(0), Num(-3)}) + Call("instance_find", 2) + Drop() +
                       Mark("find_all_first") +
                       Repeat("find_all", kCalls, Args({spreadN, Num(-3)}) + Call("instance_find", 2) + Drop()) +
                       Mark("instance_find_all") +
                       Repeat("find_walk", kCalls,
                              Args({Op(Local("k"), Num(n), "mod"), Obj("obj_base")}) + Call("instance_find", 2) + Drop()) +
                       Mark("instance_find_walk") +
                       Repeat("number_all", kCalls, Args({Num(-3)}) + Call("instance_number", 1) + Drop()) +
                       Mark("instance_number_all") +
                       Repeat("exists", kCalls, Args({Obj("obj_base")}) + Call("instance_exists", 1) + Drop()) +
                       Mark("instance_exists") + With("visit", Obj("obj_base"), "") + Mark("with") +
                       With("deepen", Obj("obj_base"), "    push.v self.depth\n" + Num(1) + "    add.v.v\n" +
                                                           "    pop.v.v self.depth\n") +
                       Mark("depth_set")) +
        OnFrame(3, Mark("depth_settle") +
                       Args({Num(1), Num(1), Num(480), Num(320), Num(0), Num(0)}) +
                       Call("instance_deactivate_region", 6) + Drop() + Mark("deactivate_region")) +
        OnFrame(4, Mark("deactivate_settle") + Call("instance_activate_all", 0) + Drop() + Mark("activate_all") +
                       // Half the instances are woken in this step, not yet back in their lists.
                       With("visit_woken", Obj("obj_thing"), "") + Mark("with_after_activation")) +
        OnFrame(5, Mark("activate_settle") + With("destroy", Obj("obj_base"), Call("instance_destroy", 0) + Drop()) +
                       Mark("destroy")) +
        OnFrame(6, Mark("destroy_settle") + Mark("end")) + NextFrame();
    return Header() + ".code ctl_step\n    .locals i made k r\n" + step +
           "    exit.i\n[object obj_base]\n[object obj_thing]\nparent = obj_base\n"
           "[object obj_ctl]\nevent step 0 = ctl_step\n[room room_one]\nspeed = 1000000\ncode = start\n"
           "instance = obj_ctl 0 0\n";
}

void BM_Instances(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string game = InstancesGame(n);
    for (auto _ : state)
        if (!Play(state, game, 10)) return;
    Report(state, "create", n);
    Report(state, "create_settle", n);
    Report(state, "quiet", n);
    Report(state, "instance_number", kCalls, n);
    Report(state, "find_first", 1);
    Report(state, "find_all_first", 1);
    for (const char* lookup :
         {"instance_find", "instance_find_all", "instance_find_walk", "instance_number_all", "instance_exists"})
        Report(state, lookup, kCalls);
    Report(state, "with", n);
    Report(state, "depth_set", n);
    Report(state, "depth_settle", n);
    Report(state, "deactivate_region", n);
    Report(state, "deactivate_settle", n);
    Report(state, "activate_all", n);
    Report(state, "with_after_activation", n);
    Report(state, "activate_settle", n);
    Report(state, "destroy", n);
    Report(state, "destroy_settle", n);
}
BENCHMARK(BM_Instances)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- destruction, a room left behind, the game ended ----

std::string DestructionGame(int n) {
    std::string step =
        OnFrame(0, Mark("begin") + CreateThings("make", n, "obj_drawn") + Mark("create")) +
        OnFrame(1, Mark("create_settle") + With("destroy", Obj("obj_drawn"), Call("instance_destroy", 0) + Drop()) +
                       Mark("destroy")) +
        OnFrame(2, Mark("destroy_settle") + CreateThings("remake", n, "obj_drawn") + Mark("create_again")) +
        OnFrame(3, Mark("create_again_settle") + Args({Obj("room_two")}) + Call("room_goto", 1) + Drop()) +
        NextFrame();
    // The second room's controller fills it for the game's end.
    std::string stepTwo = OnFrame(4, CreateThings("fill", n, "obj_drawn") + Mark("fill")) +
                          OnFrame(5, Mark("fill_settle") + Mark("end")) + NextFrame();
    return Header() + ".code ctl_step\n    .locals i made k\n" + step + "    exit.i\n.code arrive\n" + Mark("leave") +
           "    exit.i\n.code ctl_two_step\n    .locals i made k\n" + stepTwo +
           "    exit.i\n.code drawn_draw\n    exit.i\n"
           "[object obj_drawn]\nevent draw 0 = drawn_draw\n[object obj_ctl]\nevent step 0 = ctl_step\n"
           "[object obj_ctl_two]\nevent step 0 = ctl_two_step\n"
           "[room room_one]\nspeed = 1000000\ncode = start\ninstance = obj_ctl 0 0\n"
           "[room room_two]\nspeed = 1000000\ncode = arrive\ninstance = obj_ctl_two 0 0\n";
}

void BM_Destruction(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string game = DestructionGame(n);
    double gameEnd = 0;
    for (auto _ : state)
        if (!Play(state, game, 10, &gameEnd)) return;
    Report(state, "create", n);
    Report(state, "destroy", n);
    Report(state, "destroy_settle", n);
    Report(state, "leave", n);
    Report(state, "fill_settle", n);
    state.counters["game_end_ms"] = gameEnd;
}
BENCHMARK(BM_Destruction)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// 300 of 26,000 instances of one depth destroyed each frame for 10 frames,
// picked by id in a spread that meets each once.
constexpr int kFewFrames = 10;
constexpr int kFewPerFrame = 300;
constexpr int kFewOf = 26000;

std::string DestroyFewGame() {
    // Placed instances take ids from 100001; the controller is the first.
    const std::string pick = Op(Op(Spread(Op(Op(Global("frame"), Num(kFewPerFrame), "mul"), Local("k"), "add"),
                                          Num(kFewOf)),
                                   Num(100002), "add"),
                                Num(0), "add");
    std::string step = OnFrame(0, Mark("begin") + For("make", "i", Num(kFewOf), Args({Obj("obj_one"), Num(0), Num(0)}) +
                                                                    Call("instance_create", 3) + Drop()) +
                                      Mark("create")) +
                       OnFrame(1, Mark("create_settle")) + OnFrame(2, Mark("quiet"));
    for (int f = 3; f < 3 + kFewFrames; ++f)
        step += OnFrame(f, Mark(f == 3 ? "quiet_settle" : "frame") +
                               Repeat("few" + std::to_string(f), kFewPerFrame,
                                      With("few" + std::to_string(f) + "_w", pick, Call("instance_destroy", 0) + Drop())));
    // The end counts what is left.
    step += OnFrame(3 + kFewFrames, Mark("frame") + Let("r", Args({Obj("obj_one")}) + Call("instance_number", 1)) +
                                        Mark("end", "r")) +
            NextFrame();
    return Header() + ".code ctl_step\n    .locals i k r\n" + step +
           "    exit.i\n[object obj_ctl]\nevent step 0 = ctl_step\n[object obj_one]\n"
           "[room room_one]\nspeed = 1000000\ncode = start\ninstance = obj_ctl 0 0\n";
}

void BM_DestroyFewAmongMany(benchmark::State& state) {
    const std::string game = DestroyFewGame();
    for (auto _ : state)
        if (!Play(state, game, 20)) return;
    // Each "frame" mark holds one frame: 300 destroy events, then the stage
    // ends and the frame draws; the first is the frame before them.
    double total = 0;
    int frames = 0;
    for (const Phase& p : TheMarks().phases)
        if (p.name == "frame") total += p.cpuMs, ++frames;
    Report(state, "quiet_settle", 1);
    Report(state, "end", 1, kFewOf - kFewFrames * kFewPerFrame);
    state.counters["ms_per_frame"] = frames ? total / frames : 0;
    state.counters["us_per_destroy"] = frames ? total / frames * 1e3 / kFewPerFrame : 0;
}
BENCHMARK(BM_DestroyFewAmongMany)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- persistent instances through two room changes ----

std::string PersistentGame(int n) {
    std::string step = OnFrame(0, Mark("begin") + CreateThings("make", n, "obj_keep") + Mark("create")) +
                       OnFrame(1, Mark("create_settle") + Args({Obj("room_two")}) + Call("room_goto", 1) + Drop()) +
                       NextFrame();
    std::string stepTwo = OnFrame(2, Mark("settle_two") + Args({Obj("room_three")}) + Call("room_goto", 1) + Drop()) +
                          NextFrame();
    return Header() + ".code ctl_step\n    .locals i made k\n" + step + "    exit.i\n.code arrive\n" + Mark("arrive") +
           "    exit.i\n.code arrive_last\n" + Mark("arrive") + Mark("end") + "    exit.i\n.code ctl_two_step\n" +
           stepTwo + "    exit.i\n"
           "[object obj_keep]\npersistent = true\n[object obj_ctl]\nevent step 0 = ctl_step\n"
           "[object obj_ctl_two]\nevent step 0 = ctl_two_step\n"
           "[room room_one]\nspeed = 1000000\ncode = start\ninstance = obj_ctl 0 0\n"
           "[room room_two]\nspeed = 1000000\ncode = arrive\ninstance = obj_ctl_two 0 0\n"
           "[room room_three]\nspeed = 1000000\ncode = arrive_last\n";
}

void BM_PersistentRoomChanges(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string game = PersistentGame(n);
    for (auto _ : state)
        if (!Play(state, game, 10)) return;
    // Two "arrive" marks: each holds the end of the step before and the
    // room change.
    double changes = 0;
    for (const Phase& p : TheMarks().phases)
        if (p.name == "arrive") changes += p.cpuMs;
    state.counters["two_changes_ms"] = changes;
    Report(state, "create", n);
}
BENCHMARK(BM_PersistentRoomChanges)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- paths ----

std::string PathGame(int n) {
    const std::string fraction = Op(Spread(Local("k"), Num(65521)), Num(65521), "div");
    const std::string index = Spread(Local("k"), Num(n));
    const std::string x = Op(Local("i"), Num(5), "mul");
    const std::string y = Op(Spread(Local("i"), Num(101)), Num(0), "add");
    const std::string length = Args({Local("p")}) + Call("path_get_length", 1) + Drop();
    std::string main =
        Mark("begin") + Let("p", Call("path_add", 0)) + Args({Num(0), Local("p")}) + Call("path_set_closed", 2) +
        Drop() + For("add", "i", Num(n), Args({Num(100), y, x, Local("p")}) + Call("path_add_point", 4) + Drop()) +
        Mark("path_add_point") + length + Mark("straight") +
        Repeat("get", kCalls, Args({fraction, Local("p")}) + Call("path_get_x", 2) + Drop()) + Mark("path_get_x") +
        Args({Num(1), Local("p")}) + Call("path_set_kind", 2) + Drop() + length + Mark("smooth") +
        Repeat("get_smooth", kCalls, Args({fraction, Local("p")}) + Call("path_get_x", 2) + Drop()) +
        Mark("path_get_x_smooth") +
        Repeat("change", kCalls,
               Args({Num(100), Num(7), Op(Local("k"), Num(5), "mul"), index, Local("p")}) +
                   Call("path_change_point", 5) + Drop()) +
        Mark("path_change_point") + length + Mark("after_changes") +
        // The last point moved and the path read, again and again.
        Repeat("change_last", kCalls,
               Args({Num(100), Op(Local("k"), Num(7), "mod"), Op(Num(n - 1), Num(5), "mul"), Num(n - 1), Local("p")}) +
                   Call("path_change_point", 5) + Drop() + Args({fraction, Local("p")}) + Call("path_get_x", 2) +
                   Drop()) +
        Mark("change_last_and_read") + Mark("end");
    return Header() + ".code main\n    .locals p i k\n" + main +
           "    exit.i\n[room room_one]\nspeed = 1000000\ncode = main\n";
}

void BM_Paths(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string game = PathGame(n);
    for (auto _ : state)
        if (!Play(state, game)) return;
    Report(state, "path_add_point", n);
    Report(state, "straight", n);
    Report(state, "path_get_x", kCalls);
    Report(state, "smooth", n);
    Report(state, "path_get_x_smooth", kCalls);
    Report(state, "path_change_point", kCalls);
    Report(state, "after_changes", n);
    Report(state, "change_last_and_read", kCalls);
}
BENCHMARK(BM_Paths)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- tiles ----

// Distinct ids: at most half the tiles.
int Deletes(int n) { return n / 2 < kCalls ? n / 2 : kCalls; }

std::string TileGame(int n) {
    // 16-pixel tiles in rows of 256, at four depths in turn.
    const std::string x = Op(Op(Local("i"), Num(256), "mod"), Num(16), "mul");
    const std::string y = Op(IntDiv(Local("i"), Num(256)), Num(16), "mul");
    const std::string depth = Op(Op(Local("i"), Num(4), "mod"), Num(1000), "add");
    const std::string id = Op(Spread(Local("k"), Num(n)), Local("first"), "add");
    // A point inside tile k's spread: its own depth, its middle.
    const std::string tileOf = Spread(Local("k"), Num(n));
    const std::string px = Op(Op(Op(tileOf, Num(256), "mod"), Num(16), "mul"), Num(8), "add");
    const std::string py = Op(Op(IntDiv(tileOf, Num(256)), Num(16), "mul"), Num(8), "add");
    const std::string pdepth = Op(Op(tileOf, Num(4), "mod"), Num(1000), "add");
    std::string main =
        Mark("begin") +
        For("add", "i", Num(n),
            Args({depth, y, x, Num(16), Num(16), Num(0), Num(0), Num(0)}) + Call("tile_add", 8) + Let("t", "")) +
        Let("first", Op(Local("t"), Num(n - 1), "sub")) + Mark("tile_add") +
        // The first reads of a grown array meet its pages for the first time.
        Repeat("warm", kCalls, Args({id}) + Call("tile_get_x", 1) + Drop()) + Mark("warm_up") +
        Repeat("get", kCalls, Args({id}) + Call("tile_get_x", 1) + Drop()) + Mark("tile_get_x") +
        Let("r", Num(0)) + Repeat("exists", kCalls, Let("r", Op(Local("r"), Args({id}) + Call("tile_exists", 1), "add"))) +
        Mark("tile_exists", "r") +
        Repeat("depth", kCalls, Args({Op(Op(Spread(Local("k"), Num(n)), Num(4), "mod"), Num(1000), "add"), id}) +
                                    Call("tile_set_depth", 2) + Drop()) +
        Mark("tile_set_depth") +
        Args({Num(8), Num(8), Num(1000)}) + Call("tile_layer_find", 3) + Drop() + Mark("layer_find_first") +
        Repeat("find", kCalls, Args({py, px, pdepth}) + Call("tile_layer_find", 3) + Drop()) +
        Mark("tile_layer_find") + Repeat("delete", Deletes(n), Args({id}) + Call("tile_delete", 1) + Drop()) +
        Mark("tile_delete") + Mark("end");
    return Header() + ".code main\n    .locals i t first k r\n" + main +
           "    exit.i\n[background bg_tiles]\n[room room_one]\nspeed = 1000000\ncode = main\n";
}

void BM_Tiles(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string game = TileGame(n);
    for (auto _ : state)
        if (!Play(state, game)) return;
    Report(state, "tile_add", n);
    Report(state, "tile_exists", kCalls, kCalls);
    for (const char* lookup : {"tile_get_x", "tile_set_depth", "tile_layer_find"}) Report(state, lookup, kCalls);
    Report(state, "layer_find_first", 1);
    Report(state, "tile_delete", Deletes(n));
}
BENCHMARK(BM_Tiles)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
