// One step of a particle system: ageing with death and step spawning, then
// motion, then appearance, then the emitters' streams.
#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Code/ScriptError.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleWiggle.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegreesToRadians = kPi / 180.0f;

// n particles, or for negative n one particle with a chance of 1 in -n.
int32_t SpawnCount(int32_t n) {
    if (n >= 0) return n;
    const double draw = Random_Real(1.0) * -double(n);
    return int64_t(draw) == 0 ? 1 : 0;
}

}  // namespace

void ParticleSystem_Update(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    ParticleSystem_AgeParticles(system);
    ParticleSystem_UpdateMotion(system);
    ParticleSystem_UpdateAppearance(system);
    // Streamed particles neither age nor move before the next update. A
    // burst cannot add or remove emitters, so the index walk is safe.
    for (size_t e = 0; e < s->emitters.size(); ++e) {
        const ParticleEmitter& emitter = s->emitters[e];
        if (emitter.alive && emitter.streamNumber != 0)
            ParticleEmitter_Burst(system, int32_t(e), emitter.streamType, emitter.streamNumber);
    }
}

void ParticleSystem_UpdateAll() {
    // A script run by an update cannot exist, but a system destroyed or
    // created meanwhile is looked up by index each time all the same.
    for (size_t i = 0; i < g_ParticleSystems.size(); ++i) {
        const ParticleSystem* s = g_ParticleSystems[i].get();
        if (s && s->automaticUpdate == 1) ParticleSystem_Update(int32_t(i));
    }
}

void ParticleSystem_AgeParticles(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    // Particles spawned in this pass are aged in it too, up to a bound, so
    // a death chain of one-step lives cannot run without end.
    const int64_t lastVisit = int64_t(s->count) + kMaxSpawnedVisitsPerPass;
    for (int32_t i = 0; i < s->count && i < lastVisit; ++i) {
        // Spawning may move the records: nothing holds a reference across it.
        Particle& p = s->particles[size_t(i)];
        ++p.age;
        const float x = p.x, y = p.y;
        const int32_t type = p.type;
        const ParticleType* t = ParticleType_Get(type);
        if (p.age >= p.life) {
            p.alive = 0;
            if (t && t->deathNumber != 0) {
                const int32_t n = SpawnCount(t->deathNumber);
                if (n > 0) ParticleSystem_CreateParticles(system, x, y, t->deathType, n);
            }
            continue;
        }
        if (!t || t->stepNumber == 0) continue;
        if (t->stepType == type) {
            ReportScriptError("Error: a particle cannot spawn another of the same type", false);
            continue;
        }
        const int32_t n = SpawnCount(t->stepNumber);
        if (n > 0) ParticleSystem_CreateParticles(system, x, y, t->stepType, n);
    }
    // Stable compaction: the live records move down in order.
    int32_t live = 0;
    for (int32_t i = 0; i < s->count; ++i) {
        if (!s->particles[size_t(i)].alive) continue;
        if (live != i) s->particles[size_t(live)] = s->particles[size_t(i)];
        ++live;
    }
    s->count = live;
}

void Particle_VectorToDirSpeed(float vx, float vy, float& direction, float& speed) {
    if (vx != 0.0f) {
        const float a = std::atan2(vy, vx) * (180.0f / kPi);
        direction = a <= 0.0f ? -a : 360.0f - a;
    } else if (vy > 0.0f) {
        direction = 270.0f;
    } else if (vy < 0.0f) {
        direction = 90.0f;
    }
    direction -= std::floor(direction / 360.0f) * 360.0f;
    speed = std::sqrt(vx * vx + vy * vy);
}

void ParticleSystem_UpdateMotion(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    // The gravity vector of the type met last: particles of one type
    // usually come together, and it need not be worked out for each.
    const ParticleType* gravityType = nullptr;
    float gx = 0.0f, gy = 0.0f;
    for (int32_t i = 0; i < s->count; ++i) {
        Particle& p = s->particles[size_t(i)];
        const ParticleType* t = ParticleType_Get(p.type);
        if (!t) continue;
        p.xprevious = p.x;
        p.yprevious = p.y;
        p.speed += t->speedIncrement;
        if (p.speed < 0.0f) p.speed = 0.0f;
        p.direction += t->directionIncrement;
        p.orientation += t->orientationIncrement;
        if (t->gravityAmount != 0.0f) {
            if (t != gravityType) {
                const float gd = t->gravityDirection * kDegreesToRadians;
                gx = t->gravityAmount * std::cos(gd);
                gy = -t->gravityAmount * std::sin(gd);
                gravityType = t;
            }
            const float d = p.direction * kDegreesToRadians;
            Particle_VectorToDirSpeed(gx + p.speed * std::cos(d), gy - p.speed * std::sin(d), p.direction, p.speed);
        }
        const float d = (p.direction + Particle_WiggleBy<3, 24>(p, t->directionWiggle)) * kDegreesToRadians;
        const float v = p.speed + Particle_WiggleBy<4, 20>(p, t->speedWiggle);
        p.x += std::cos(d) * v;
        p.y -= std::sin(d) * v;
    }
}

void ParticleSystem_UpdateAppearance(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    for (int32_t i = 0; i < s->count; ++i) {
        Particle& p = s->particles[size_t(i)];
        const ParticleType* t = ParticleType_Get(p.type);
        if (!t) continue;
        p.size += t->sizeIncrement;
        if (p.size < 0.0f) p.size = 0.0f;
        if (t->colourMode == PARTICLE_COLOUR_TWO || t->colourMode == PARTICLE_COLOUR_THREE)
            p.colour = Particle_ComputeColour(p);
        const float c = p.life >= 1 ? float(p.age) * 2.0f / float(p.life) : 1.0f;
        p.alpha = c < 1.0f ? (1.0f - c) * t->alpha1 + c * t->alpha2 : (2.0f - c) * t->alpha2 + (c - 1.0f) * t->alpha3;
    }
}
