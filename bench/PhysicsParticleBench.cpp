// 10,000 water particles in a container, stepped once a frame as a room at
// speed 60 steps its physics world. Measured in the thread's CPU time
// against the 16.7 ms frame (target: under 4 ms on one core, a frame_share
// under 0.24). Arg 1 also makes the water viscous, tensile and
// colour-mixing, so every pair rule runs.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <ctime>

#include "Host/Particles/ParticleSystem.h"

namespace {

constexpr double kFrameAtSpeed60Ms = 1000.0 / 60.0;
constexpr float kDt = 1.0f / 60.0f;

// CPU time of this thread: the figure stays fair on a machine shared with
// other work.
double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}

void StaticBox(b2World& world, float x, float y, float hw, float hh) {
    b2BodyDef def;
    def.position.Set(x, y);
    b2PolygonShape shape;
    shape.SetAsBox(hw, hh);
    world.CreateBody(&def)->CreateFixture(&shape, 0);
}

void BM_PhysicsParticleStep(benchmark::State& state) {
    b2World world(b2Vec2(0, 10));
    // A container 40 m wide with a floor at y = 40.
    StaticBox(world, 20, 40.5f, 21, 0.5f);
    StaticBox(world, -0.5f, 20, 0.5f, 21);
    StaticBox(world, 40.5f, 20, 0.5f, 21);
    particles::ParticleSystem system(&world);
    system.SetRadius(0.2f);
    b2PolygonShape block;
    block.SetAsBox(18.75f, 12.0f);
    particles::ParticleGroupDef def;
    def.shape = &block;
    def.position.Set(20, 27.5f);
    if (state.range(0) != 0) def.flags = particles::kViscous | particles::kTensile | particles::kColourMixing;
    system.CreateGroup(def);
    // Let the block fall and spread first: contacts with the floor and
    // walls are part of the steady state.
    for (int k = 0; k < 120; ++k) system.Step(kDt);
    const double start = ThreadMs();
    for (auto _ : state) {
        world.Step(kDt, 10, 10);
        system.Step(kDt);
    }
    const double ms = ThreadMs() - start;
    state.SetItemsProcessed(state.iterations() * system.Count());
    state.counters["particles"] = system.Count();
    state.counters["frame_share"] = ms / double(state.iterations()) / kFrameAtSpeed60Ms;
}
BENCHMARK(BM_PhysicsParticleStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
