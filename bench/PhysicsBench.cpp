// 1,000 balls falling into a pile on a ground, through the real runner (a
// package with a physics room; every ball has a collision event with balls
// and the ground, as games that want contacts do; nothing is drawn, the
// room drawer has its own benchmark) beside the same bodies
// stepped by the physics library alone (same places, shapes, materials,
// step and iterations). Reported: ms per step of each, the runner's
// counted above an empty room, and their ratio, in CPU time of the main
// thread. The library world is stepped twice over: once after each of the
// runner's frames, so that both worlds step among the same frame work and
// with caches as cold, and once on its own, back to back, where every
// step finds the last one's data still cached.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "BenchGameEnd.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/FrameLoop.h"
#include "Files/Run/MessagePump.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/RoomTransitions.h"
#include "Files/Run/RunState.h"
#include "Files/Run/StartUp.h"
#include "Files/Runner/RunnerForm.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Object/Instance.h"
#include "Files/Room/RoomTable.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Room/Room.h"
#include "Platform/MemoryManager.h"
#include "tools/PackageWriter/PackageText.h"
#include "tools/PackageWriter/PackageWriter.h"

namespace {

constexpr int kBalls = 1000, kColumns = 40, kSteps = 300, kRuns = 5;
constexpr float kScale = 0.1f;  // metres per pixel
constexpr float kSpacing = 12, kLeft = 100, kTop = 50, kRadius = 5;
constexpr float kGroundX = 340, kGroundY = 500, kGroundHalfWidth = 300, kGroundHalfHeight = 10;

float BallX(int i) { return kLeft + float(i % kColumns) * kSpacing; }
float BallY(int i) { return kTop + float(i / kColumns) * kSpacing; }

std::string Game() {
    std::string game =
        "[header]\nversion = 15\n[asm]\n.code hit\n    exit.i\n"
        "[object obj_ball]\nsprite = 0\nvisible = false\nphysics = 0 1 0 0 0 0 0.2 false true false\nphysics_point = 0 0\n"
        "physics_point = 5 0\nevent collision 0 = hit\nevent collision 1 = hit\n"
        "[object obj_ground]\nsprite = 0\nvisible = false\nphysics = 1 0 0 0 0 0 0.2 false true false\n"
        "physics_point = -300 -10\nphysics_point = 300 -10\nphysics_point = 300 10\nphysics_point = -300 10\n"
        "[room room_empty]\nspeed = 60\n[room room_pile]\nspeed = 60\nphysics = true 0 10 0.1\n"
        "instance = obj_ground 340 500\n";
    for (int i = 0; i < kBalls; ++i)
        game += "instance = obj_ball " + std::to_string(int(BallX(i))) + " " + std::to_string(int(BallY(i))) + "\n";
    return game + "[sprite spr_any]\nsize = 10 10\nframes = -1\n";
}

// CPU time of this thread: the graphics driver's threads and any waiting
// are not the runner's work.
double ThreadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double LibraryStep(b2World& world) {
    const double start = ThreadMilliseconds();
    world.Step(1.0f / 60.0f, 10, 10);
    world.ClearForces();
    return ThreadMilliseconds() - start;
}

// ms per frame; a library world beside takes a step after every frame,
// timed apart (ms per step in besideMs) and not counted in the frame's.
double RunnerFrames(int frames, b2World* beside = nullptr, double* besideMs = nullptr) {
    const double start = ThreadMilliseconds();
    double library = 0;
    for (int f = 0; f < frames && g_RunningFlag; ++f) {
        IO_SnapshotPointers();
        Run_Frame();
        ProcessMessages();
        if (beside) library += LibraryStep(*beside);
    }
    if (besideMs) *besideMs = library / frames;
    return (ThreadMilliseconds() - start - library) / frames;
}

// The mean height of the balls in the current room, in pixels.
double MeanBallHeight() {
    double sum = 0;
    for (CInstance* i = g_CurrentRoom->active.head; i; i = i->next)
        if (i->physicsObject && i->physicsObject->Body()->GetType() == b2_dynamicBody) sum += i->i_y;
    return sum / kBalls;
}

// The same pile in a library world of its own.
std::unique_ptr<b2World> LibraryWorld() {
    auto world = std::make_unique<b2World>(b2Vec2(0, 10));
    b2BodyDef groundDef;
    groundDef.position.Set(kGroundX * kScale, kGroundY * kScale);
    b2PolygonShape groundShape;
    groundShape.SetAsBox(kGroundHalfWidth * kScale, kGroundHalfHeight * kScale);
    b2FixtureDef groundFixture;
    groundFixture.shape = &groundShape;
    groundFixture.friction = 0.2f;
    world->CreateBody(&groundDef)->CreateFixture(&groundFixture);
    b2CircleShape ball;
    ball.m_radius = kRadius * kScale;
    for (int i = 0; i < kBalls; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(BallX(i) * kScale, BallY(i) * kScale);
        b2FixtureDef fixture;
        fixture.shape = &ball;
        fixture.density = 1;
        fixture.friction = 0.2f;
        world->CreateBody(&def)->CreateFixture(&fixture);
    }
    return world;
}

// The mean height of the library world's balls, in pixels.
double MeanBallHeight(b2World& world) {
    double sum = 0;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) sum += b->GetPosition().y / kScale;
    return sum / kBalls;
}

void BM_PhysicsPile1000Balls(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    char dir[] = "/tmp/physics-pile-XXXXXX";
    if (!mkdtemp(dir)) return state.SkipWithError("no temporary directory");
    const std::string path = std::string(dir) + "/game.win";
    BuiltinVariable_Init();
    packagewriter::PackageDesc desc;
    std::string error;
    if (!packagewriter::ParseDescription(Game(), ".", desc, error) || !packagewriter::WritePackageFile(desc, path, error))
        return state.SkipWithError(error.c_str());
    // The best of the runs on each side: a shared machine only ever adds time.
    double pile = 1e9, between = 1e9, alone = 1e9;
    double runnerHeight = 0, betweenHeight = 0, aloneHeight = 0;
    for (auto _ : state) {
        g_GameFileName = static_cast<char*>(MEM_ALLOC(path.size() + 1));
        memcpy(g_GameFileName, path.c_str(), path.size() + 1);
        Runner_InitGlobals();
        if (!Runner_StartUp()) return state.SkipWithError("the game did not start");
        // Start-up sets the limiter from the game's options; unpaced frames
        // leave no sleep and no spin before the next frame to be counted.
        g_FrameLimiter = false;
        RunnerFrames(30);
        const double empty = RunnerFrames(kSteps);
        Run_GotoRoom(1);
        std::unique_ptr<b2World> beside = LibraryWorld();
        double besideMs = 0;
        pile = std::min(pile, RunnerFrames(kSteps, beside.get(), &besideMs) - empty);
        between = std::min(between, besideMs);
        runnerHeight = MeanBallHeight();
        betweenHeight = MeanBallHeight(*beside);
        beside.reset();
        Bench_EndGame();

        std::unique_ptr<b2World> world = LibraryWorld();
        double steps = 0;
        for (int s = 0; s < kSteps; ++s) steps += LibraryStep(*world);
        alone = std::min(alone, steps / kSteps);
        aloneHeight = MeanBallHeight(*world);
    }
    unlink(path.c_str());
    rmdir(dir);
    state.counters["runner_step_ms"] = pile;
    state.counters["library_between_frames_ms"] = between;
    state.counters["library_back_to_back_ms"] = alone;
    state.counters["ratio"] = between > 0 ? pile / between : 0;
    state.counters["ratio_back_to_back"] = alone > 0 ? pile / alone : 0;
    printf("1000 balls into a pile, best of %d runs: %.3f ms a step through the runner (above an empty room); the "
           "library alone %.3f ms a step between the runner's frames (ratio %.2f), %.3f ms back to back (ratio %.2f)\n",
           kRuns, pile, between, between > 0 ? pile / between : 0, alone, alone > 0 ? pile / alone : 0);
    // The same simulation every way: the balls end at the same height.
    printf("mean ball height after %d steps: %.3f through the runner, %.3f and %.3f by the library alone\n", kSteps,
           runnerHeight, betweenHeight, aloneHeight);
}
BENCHMARK(BM_PhysicsPile1000Balls)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

}  // namespace
