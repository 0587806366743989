// 100,000 live particles a frame. The update is measured against the
// 16.7 ms frame of a room at speed 60 (target: under 4 ms on one core); the
// drawing is measured beside BM_HandWrittenSprites/100000 of RendererBench,
// the same number of 16-pixel quads written by hand (target ratio: 1.3 or
// less). Both drawing loops end by reading a pixel back. And what particle
// records cost: many small systems, and a system whose particles die down.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "Files/Base/Common.h"
#include "Files/Base/EmbeddedImages.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Particle/ParticleSystem.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kParticles = 100000;
constexpr int kWidth = 640, kHeight = 480, kSide = 16;
constexpr double kFrameAtSpeed60Ms = 1000.0 / 60.0;

enum Kind { kPlain, kFull, kFullOwnLives };

// A system of kParticles that live through the whole run. Plain particles
// drift (speed and direction); full ones use every stage of the update:
// gravity, wiggles, growth, colour and alpha over life. Particles of one
// burst share their age and life, and with them the colour and alpha of a
// step; with lives of their own each particle works them out anew.
int32_t LiveSystem(Kind kind) {
    Random_SetSeed(1);
    int32_t t = ParticleType_Create();
    ParticleType_SetShape(t, PT_SHAPE_SQUARE);
    ParticleType_SetSize(t, 0.25f, 0.25f, 0, 0);
    ParticleType_SetLife(t, 1000000000, 1000000000);
    ParticleType_SetSpeed(t, 0.5f, 2.0f, 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    if (kind != kPlain) {
        ParticleType_SetSize(t, 0.25f, 0.25f, 0.0001f, 0.01f);
        ParticleType_SetSpeed(t, 0.5f, 2.0f, -0.001f, 0.2f);
        ParticleType_SetDirection(t, 0, 360, 0.5f, 5);
        ParticleType_SetGravity(t, 0.01f, 270);
        ParticleType_SetColour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
        ParticleType_SetAlpha3(t, 1, 0.8f, 0.5f);
    }
    if (kind == kFullOwnLives) ParticleType_SetLife(t, 1000000000, 2000000000);
    int32_t s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 0, 0, t, kParticles);
    ParticleSystem* system = ParticleSystem_Get(s);
    for (int i = 0; i < kParticles; ++i) {
        system->particles[size_t(i)].x = float((i * 37) % (kWidth - kSide) + kSide / 2);
        system->particles[size_t(i)].y = float((i * 53) % (kHeight - kSide) + kSide / 2);
    }
    return s;
}

// The argument is the Kind. frame_share is the part of a
// 16.7 ms frame (room speed 60) that one update takes.
void BM_ParticleUpdate(benchmark::State& state) {
    int32_t s = LiveSystem(Kind(state.range(0)));
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) ParticleSystem_Update(s);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(state.iterations() * kParticles);
    state.counters["frame_share"] = ms / double(state.iterations()) / kFrameAtSpeed60Ms;
    Particle_ClearAll();
}
BENCHMARK(BM_ParticleUpdate)->Arg(kPlain)->Arg(kFull)->Arg(kFullOwnLives)->Unit(benchmark::kMillisecond);

void BM_ParticleDraw(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!GR_D3D_Init(nullptr, kWidth, kHeight, 0)) {
        state.SkipWithError("no GL ES 3 context");
        return;
    }
    EmbeddedImages_RegisterBuiltIn();
    Particle_InitTextures();
    int32_t s = LiveSystem(kPlain);
    for (auto _ : state) {
        GR_D3D_StartFrame();
        ParticleSystem_Draw(s);
        FlushBatch();
        int32_t w = 1, h = 1;
        MEM_FREE(ReadBackBuffer(kWidth, kHeight, 0, 0, w, h));
        GR_D3D_EndFrame(false);
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    Particle_Shutdown();
    Texture_FreeAll();
    GR_D3D_Shutdown();
}
BENCHMARK(BM_ParticleDraw)->Unit(benchmark::kMillisecond);

long ResidentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The bytes of particle records the systems hold.
double RecordBytes() {
    double bytes = 0;
    for (const auto& system : g_ParticleSystems)
        if (system) bytes += double(system->particles.size()) * sizeof(Particle);
    return bytes;
}

// The argument systems of 10 particles each, as a game keeps one per
// torch or per bullet: the particle records each system holds (bytes per
// particle; 72 bytes is one record) and how far the resident size grew
// per system (the system records and the tables included).
void BM_ManySmallSystems(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        Particle_ClearAll();
        const int32_t t = ParticleType_Create();
        ParticleType_SetLife(t, 1000, 1000);
        const long before = ResidentKilobytes();
        for (int i = 0; i < n; ++i) ParticleSystem_CreateParticles(ParticleSystem_Create(), 0, 0, t, 10);
        state.counters["record_bytes_per_particle"] = RecordBytes() / (10.0 * n);
        state.counters["resident_KB_per_system"] = double(ResidentKilobytes() - before) / n;
        Particle_ClearAll();
    }
}
BENCHMARK(BM_ManySmallSystems)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One system of the argument particles that die down to a hundredth of
// them (lives of 1 to 100 steps, and one in a hundred that lives on): the
// record bytes per particle at the peak and once 100 updates have run.
void BM_SystemDyingDown(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        Particle_ClearAll();
        const int32_t s = ParticleSystem_Create();
        for (int life = 1; life <= 100; ++life) {
            const int32_t t = ParticleType_Create();
            ParticleType_SetLife(t, life == 100 ? 1000000 : life, life == 100 ? 1000000 : life);
            ParticleSystem_CreateParticles(s, 0, 0, t, n / 100);
        }
        state.counters["peak_bytes_per_particle"] = RecordBytes() / ParticleSystem_ParticleCount(s);
        for (int step = 0; step < 100; ++step) ParticleSystem_Update(s);
        state.counters["after_bytes_per_particle"] = RecordBytes() / ParticleSystem_ParticleCount(s);
        Particle_ClearAll();
    }
}
BENCHMARK(BM_SystemDyingDown)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
