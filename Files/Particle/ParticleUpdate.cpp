// One step of a particle system: ageing with death and step spawning, then
// motion, then appearance, then the emitters' streams.
//
// A particle's motion and appearance depend on nothing but itself and its
// type, and neither draws random numbers, so the three stages run in one
// pass: each particle is aged, moved and coloured before the next is read,
// and the compaction of the dead rides along. The result is that of three
// passes, with the records read once.
#include <cmath>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/ScriptError.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleWiggle.h"
#include "Files/Debug/Profiler.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegreesToRadians = kPi / 180.0f;
// The waves of the direction and speed wiggles.
constexpr int32_t kTurnWiggleK = 3, kTurnWigglePeriod = 24;
constexpr int32_t kSpeedWiggleK = 4, kSpeedWigglePeriod = 20;

// n particles, or for negative n one particle with a chance of 1 in -n.
int32_t SpawnCount(int32_t n) {
    if (n >= 0) return n;
    const double draw = Random_Real(1.0) * -double(n);
    return int64_t(draw) == 0 ? 1 : 0;
}

// A direction brought into [0, 360). Directions mostly are already, and
// then the division and the floor are skipped; the result is the same.
inline float Wrap360(float d) {
    if (d >= 0.0f && d < 360.0f) return d;
    return d - std::floor(d / 360.0f) * 360.0f;
}

// (x, y) turned counter-clockwise on screen by the angle of cosine c and
// sine s.
inline void Turn(float& x, float& y, float c, float s) {
    const float turned = x * c + y * s;
    y = y * c - x * s;
    x = turned;
}

// What every particle of one type does alike in a step, worked out once
// per update instead of once per particle.
struct TypeStep {
    const ParticleType* type;
    bool gravity;
    float gravityX, gravityY;
    float turnCos, turnSin;  // the direction increment
    bool colourOverLife;
    bool turnWiggles;
    // The direction wiggle at each step of its wave.
    float wiggleCos[kTurnWigglePeriod], wiggleSin[kTurnWigglePeriod];
    // The speed wiggle at each step of its wave.
    float speedWiggle[kSpeedWigglePeriod];
    // The colour and alpha last worked out, for the age and life they
    // depend on: the particles of one burst share both and lie together.
    bool seen;
    int32_t seenAge, seenLife, seenColour;
    float seenAlpha;
};

TypeStep MakeTypeStep(const ParticleType& t) {
    TypeStep k{};
    k.type = &t;
    k.gravity = t.gravityAmount != 0.0f;
    if (k.gravity) {
        const float gd = t.gravityDirection * kDegreesToRadians;
        k.gravityX = t.gravityAmount * std::cos(gd);
        k.gravityY = -t.gravityAmount * std::sin(gd);
    }
    const float turn = t.directionIncrement * kDegreesToRadians;
    k.turnCos = std::cos(turn);
    k.turnSin = std::sin(turn);
    k.colourOverLife = t.colourMode == PARTICLE_COLOUR_TWO || t.colourMode == PARTICLE_COLOUR_THREE;
    k.turnWiggles = t.directionWiggle != 0.0f;
    if (k.turnWiggles) {
        for (int32_t step = 0; step < kTurnWigglePeriod; ++step) {
            const float a = t.directionWiggle * Particle_WaveAt<kTurnWigglePeriod>(step) * kDegreesToRadians;
            k.wiggleCos[step] = std::cos(a);
            k.wiggleSin[step] = std::sin(a);
        }
    }
    for (int32_t step = 0; step < kSpeedWigglePeriod; ++step)
        k.speedWiggle[step] = t.speedWiggle * Particle_WaveAt<kSpeedWigglePeriod>(step);
    return k;
}

// The steps of the types met in one pass, made when first met. Particles
// of one type usually come together, so the type met last is kept at hand.
class TypeSteps {
public:
    // Null for a type that does not exist.
    TypeStep* Of(int32_t type) { return type == lastType_ ? last_ : Find(type); }

private:
    TypeStep* Find(int32_t type) {
        const ParticleType* t = ParticleType_Get(type);
        lastType_ = type;
        last_ = nullptr;
        if (!t) return nullptr;
        if (slots_.empty()) slots_.assign(g_ParticleTypes.size(), -1);
        int32_t& slot = slots_[size_t(type)];
        if (slot < 0) {
            slot = int32_t(steps_.size());
            steps_.push_back(MakeTypeStep(*t));
        }
        last_ = &steps_[size_t(slot)];
        return last_;
    }

    std::vector<int32_t> slots_;  // by type index: the place in steps_, -1 when not met yet
    std::vector<TypeStep> steps_;
    int32_t lastType_ = -1;  // names no type, as last_ says
    TypeStep* last_ = nullptr;
};

// Ages particle i, kills it when its life is over and spawns its death or
// step particles. Spawning may move the records: nothing holds a reference
// across it.
void Age(int32_t system, ParticleSystem& s, int32_t i, const ParticleType* t) {
    Particle& p = s.particles[size_t(i)];
    ++p.age;
    const float x = p.x, y = p.y;
    const int32_t type = p.type;
    if (p.age >= p.life) {
        p.alive = 0;
        if (t && t->deathNumber != 0) {
            const int32_t n = SpawnCount(t->deathNumber);
            if (n > 0) ParticleSystem_CreateParticles(system, x, y, t->deathType, n);
        }
        return;
    }
    if (!t || t->stepNumber == 0) return;
    if (t->stepType == type) {
        ReportScriptError("Error: a particle cannot spawn another of the same type", false);
        return;
    }
    const int32_t n = SpawnCount(t->stepNumber);
    if (n > 0) ParticleSystem_CreateParticles(system, x, y, t->stepType, n);
}

// The turn, in degrees, from the heading (hx, hy) to the velocity (vx, vy)
// when it is small enough for a short series (tangent at most 0.2: the
// error is below 2e-7 degrees); NaN otherwise. Gravity bends a moving
// particle by a little each step, and this spares the arc tangent of the
// whole velocity.
float SmallTurn(float hx, float hy, float vx, float vy) {
    const float across = hy * vx - hx * vy, along = hx * vx + hy * vy;
    if (!(along > 0.0f && std::fabs(across) <= 0.2f * along)) return NAN;
    const float t = across / along, t2 = t * t;
    // atan t = t - t^3/3 + t^5/5 - t^7/7 + t^9/9 - ...
    const float atan = t * (1.0f + t2 * (-1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (-1.0f / 7.0f + t2 * (1.0f / 9.0f)))));
    return atan * (180.0f / kPi);
}

// A particle's motion, held in registers while a step works on it: the
// record's fields are read once and written once, so no read waits for a
// write of the same step to land.
struct Motion {
    float speed, direction, headingX, headingY;
};

void SetHeading(Motion& m) {
    const float d = m.direction * kDegreesToRadians;
    m.headingX = std::cos(d);
    m.headingY = -std::sin(d);
}

// Gravity added to the velocity: the new speed, direction and heading.
void Fall(Motion& m, const TypeStep& k) {
    const float vx = k.gravityX + m.speed * m.headingX, vy = k.gravityY + m.speed * m.headingY;
    const float turn = SmallTurn(m.headingX, m.headingY, vx, vy);
    // Far from [0, 360) a direction's float steps are too coarse to add a
    // small turn to; such a direction (at birth) is worked out whole.
    if (turn == turn && std::fabs(m.direction) < 720.0f) {
        m.direction = Wrap360(m.direction + turn);
        m.speed = std::sqrt(vx * vx + vy * vy);
    } else {
        Particle_VectorToDirSpeed(vx, vy, m.direction, m.speed);
    }
    if (m.speed > 0.0f && m.speed < INFINITY) {
        m.headingX = vx / m.speed;
        m.headingY = vy / m.speed;
    } else if (m.speed != 0.0f) {
        SetHeading(m);
    }
}

void Move(Particle& p, const TypeStep& k) {
    const ParticleType& t = *k.type;
    Motion m{p.speed, p.direction, p.headingX, p.headingY};
    p.xprevious = p.x;
    p.yprevious = p.y;
    m.speed += t.speedIncrement;
    if (m.speed < 0.0f) m.speed = 0.0f;
    if (t.directionIncrement != 0.0f) {
        m.direction += t.directionIncrement;
        // Gravity makes the heading afresh from the velocity every step, so
        // turning it cannot pile up rounding; without gravity the heading
        // follows the direction itself.
        if (k.gravity)
            Turn(m.headingX, m.headingY, k.turnCos, k.turnSin);
        else
            SetHeading(m);
    }
    p.orientation += t.orientationIncrement;
    if (k.gravity) Fall(m, k);
    const float v = t.speedWiggle == 0.0f
                        ? m.speed
                        : m.speed + k.speedWiggle[Particle_WiggleStep<kSpeedWiggleK, kSpeedWigglePeriod>(p)];
    float mx = m.headingX, my = m.headingY;
    if (k.turnWiggles) {
        const int32_t step = Particle_WiggleStep<kTurnWiggleK, kTurnWigglePeriod>(p);
        Turn(mx, my, k.wiggleCos[step], k.wiggleSin[step]);
    }
    p.x += mx * v;
    p.y += my * v;
    p.speed = m.speed;
    p.direction = m.direction;
    p.headingX = m.headingX;
    p.headingY = m.headingY;
}

void Appear(Particle& p, TypeStep& k) {
    const ParticleType& t = *k.type;
    p.size += t.sizeIncrement;
    if (p.size < 0.0f) p.size = 0.0f;
    if (!k.seen || p.age != k.seenAge || p.life != k.seenLife) {
        k.seen = true;
        k.seenAge = p.age;
        k.seenLife = p.life;
        if (k.colourOverLife) k.seenColour = Particle_ComputeColour(p);
        const float c = p.life >= 1 ? float(p.age) * 2.0f / float(p.life) : 1.0f;
        k.seenAlpha =
            c < 1.0f ? (1.0f - c) * t.alpha1 + c * t.alpha2 : (2.0f - c) * t.alpha2 + (c - 1.0f) * t.alpha3;
    }
    if (k.colourOverLife) p.colour = k.seenColour;
    p.alpha = k.seenAlpha;
}

// Ageing, motion and appearance in one pass over the particles.
void UpdateParticles(ParticleSystem& s, int32_t system) {
    TypeSteps steps;
    // Particles spawned in this pass are aged in it too (the count is read
    // again at every turn), up to a bound, so a death chain of one-step
    // lives cannot run without end.
    const int64_t lastVisit = int64_t(s.count) + kMaxSpawnedVisitsPerPass;
    int32_t live = 0;
    for (int32_t i = 0; i < s.count; ++i) {
        // Spawning adds particles but never changes a type.
        TypeStep* k = steps.Of(s.particles[size_t(i)].type);
        if (i < lastVisit) Age(system, s, i, k ? k->type : nullptr);
        if (!s.particles[size_t(i)].alive) continue;
        Particle& p = s.particles[size_t(i)];
        if (k) {
            Move(p, *k);
            Appear(p, *k);
        }
        // Stable compaction: the live records move down in order, behind
        // the reading; spawned ones are appended ahead of it.
        if (live != i) s.particles[size_t(live)] = p;
        ++live;
    }
    s.count = live;
    ParticleSystem_Trim(s);
}

}  // namespace

void ParticleSystem_Update(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    UpdateParticles(*s, system);
    // Streamed particles neither age nor move before the next update. A
    // burst cannot add or remove emitters, so the index walk is safe.
    for (size_t e = 0; e < s->emitters.size(); ++e) {
        const ParticleEmitter& emitter = s->emitters[e];
        if (emitter.alive && emitter.streamNumber != 0)
            ParticleEmitter_Burst(system, int32_t(e), emitter.streamType, emitter.streamNumber);
    }
}

void ParticleSystem_UpdateAll() {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_ParticleSystem_UpdateAll);
    // A script run by an update cannot exist, but a system destroyed or
    // created meanwhile is looked up by index each time all the same.
    for (size_t i = 0; i < g_ParticleSystems.size(); ++i) {
        const ParticleSystem* s = g_ParticleSystems[i].get();
        if (s && s->automaticUpdate == 1) ParticleSystem_Update(int32_t(i));
    }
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
    direction = Wrap360(direction);
    speed = std::sqrt(vx * vx + vy * vy);
}

void Particle_SetHeading(Particle& p) {
    Motion m{p.speed, p.direction, 0.0f, 0.0f};
    SetHeading(m);
    p.headingX = m.headingX;
    p.headingY = m.headingY;
}
