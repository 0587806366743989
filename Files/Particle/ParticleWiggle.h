// The wiggles: a triangle wave over a particle's age and seed that runs
// from -1 up to 1 and back once per period. The multiplier k shifts the
// phase so that the four wiggles of one particle do not move together.
#pragma once

#include <cstdint>

#include "Files/Particle/ParticleSystem.h"

inline float Particle_Wiggle(const Particle& p, int32_t k, int32_t period) {
    int64_t step = (int64_t(p.age) + int64_t(p.seed) * k) % period;
    if (step < 0) step += period;
    const float phase = float(step) / (float(period) / 4.0f);
    return (phase > 2.0f ? 4.0f - phase : phase) - 1.0f;
}
