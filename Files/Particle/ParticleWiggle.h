// The wiggles: a triangle wave over a particle's age and seed that runs
// from -1 up to 1 and back once per period. The multiplier k shifts the
// phase so that the four wiggles of one particle do not move together.
#pragma once

#include <cstdint>

#include "Files/Particle/ParticleSystem.h"

// Where in its period a particle's wave is: 0 .. period - 1.
template <int32_t k, int32_t period>
inline int32_t Particle_WiggleStep(const Particle& p) {
    int64_t step = (int64_t(p.age) + int64_t(p.seed) * k) % period;
    if (step < 0) step += period;
    return int32_t(step);
}

// The wave at a step of its period.
template <int32_t period>
inline float Particle_WaveAt(int32_t step) {
    const float phase = float(step) / (float(period) / 4.0f);
    return (phase > 2.0f ? 4.0f - phase : phase) - 1.0f;
}

template <int32_t k, int32_t period>
inline float Particle_Wiggle(const Particle& p) {
    return Particle_WaveAt<period>(Particle_WiggleStep<k, period>(p));
}

// amount × the wave; no wave is worked out for a wiggle of 0.
template <int32_t k, int32_t period>
inline float Particle_WiggleBy(const Particle& p, float amount) {
    return amount == 0.0f ? 0.0f : amount * Particle_Wiggle<k, period>(p);
}
