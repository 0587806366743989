// Particle types, systems and emitters driven directly, with the game's
// random generator seeded so that every run draws the same numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Particle/Effects.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/RunState.h"
#include "support/BuiltinCall.h"

namespace {

// Runs the particle code without a frame loop: a test makes types, systems and emitters, calls the
// update itself and reads the particles straight from the system. The tables and the random
// generator are global, so each test begins with both in a known state.
class Particles : public BuiltinCallTest {
protected:
    void SetUp() override {
        BuiltinCallTest::SetUp();
        // Empties the tables, so indices count from 0 again in each test and nothing is left over
        // from the one before.
        Particle_ClearAll();
        Random_SetSeed(12345);
    }
    void TearDown() override {
        Particle_ClearAll();
        BuiltinCallTest::TearDown();
    }
    // The reference points into the system's vector, which an update or a creation may resize, so
    // take it again after either. The index is not checked against the number of living particles;
    // the vector can hold more records than that.
    static const Particle& At(int32_t system, int32_t i) { return ParticleSystem_Get(system)->particles[size_t(i)]; }
    // A type that lives `life` steps and does nothing else.
    static int32_t Living(int32_t life) {
        // Equal limits make the life exact, so a test can tell in which update a particle dies.
        int32_t t = ParticleType_Create();
        ParticleType_SetLife(t, life, life);
        return t;
    }
};

TEST_F(Particles, GravityBendsTheMoveOfOneUpdate) {
    int32_t t = Living(10);
    ParticleType_SetSpeed(t, 2, 2, 0, 0);
    // 270 degrees points down the screen. Moving right at 2 and pulled down by 0.5, the velocity
    // becomes (2, 0.5).
    ParticleType_SetGravity(t, 0.5f, 270);
    int32_t s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 100, 100, t, 1);
    ParticleSystem_Update(s);
    const Particle& p = At(s, 0);
    // The length of (2, 0.5) is the root of 4 + 0.25, about 2.06. Its angle is 14.04 degrees below
    // the x axis, which counted anticlockwise is 360 - 14.04 = 345.96.
    EXPECT_NEAR(p.speed, std::sqrt(4.25), 1e-5);
    EXPECT_NEAR(p.direction, 345.96, 0.005);
    // The new velocity (2, 0.5) moved it; y grows downwards.
    EXPECT_NEAR(p.x, 102.0, 1e-4);
    EXPECT_NEAR(p.y, 100.5, 1e-4);
    // The place before the move is kept, not the one reached.
    EXPECT_EQ(p.xprevious, 100.0f);
    EXPECT_EQ(p.age, 1);
}

// Increments, wiggles and gravity together, step by step, against the
// motion written out plainly: the direction's cosine and sine every step.
TEST_F(Particles, MotionFollowsSpeedAndDirectionOverManySteps) {
    // One row is the full set of motion settings of a type. The lower and upper limits are set
    // equal below, so nothing random enters except the particle's seed.
    struct Case {
        float speed, speedIncrement, speedWiggle, direction, turn, turnWiggle, gravity, gravityDirection;
    };
    const Case cases[] = {
        {2, 0, 0, 30, 0, 0, 0, 270},          // drifting
        {1, 0.05f, 0, 0, 7, 0, 0, 270},       // speeding up on a curve
        {3, -0.2f, 0, 120, -4, 0, 0, 270},    // slowing to a stop
        {2, 0, 0.5f, 45, 0, 10, 0, 270},      // both wiggles
        {2, 0, 0, 0, 0, 0, 0.3f, 270},        // falling
        {1.5f, -0.01f, 0.3f, 200, 3, 6, 0.2f, 90},  // everything at once
        {0, 0, 0, 10, 0, 0, 0.5f, 0},         // pushed from rest
    };
    constexpr float kRadians = 3.1415927f / 180.0f;
    // A triangle wave between -1 and 1. The phase runs from 0 to 4 over one period and its second
    // half is folded back. With period 24, place 0 gives -1, place 6 gives 0, place 12 gives 1 and
    // place 18 gives 0 again.
    auto wave = [](int64_t age, int64_t seed, int64_t k, int64_t period) {
        const float phase = float((age + seed * k) % period) / (float(period) / 4.0f);
        return (phase > 2.0f ? 4.0f - phase : phase) - 1.0f;
    };
    for (const Case& c : cases) {
        int32_t t = Living(1000);
        ParticleType_SetSpeed(t, c.speed, c.speed, c.speedIncrement, c.speedWiggle);
        ParticleType_SetDirection(t, c.direction, c.direction, c.turn, c.turnWiggle);
        ParticleType_SetGravity(t, c.gravity, c.gravityDirection);
        int32_t s = ParticleSystem_Create();
        ParticleSystem_CreateParticles(s, 100, 100, t, 1);
        // The seed shifts where in the wave a particle starts, so it is read from the particle
        // that was made; otherwise the expected wiggles would be out of phase.
        const int64_t seed = At(s, 0).seed;
        float speed = c.speed, direction = c.direction, x = 100, y = 100;
        for (int age = 1; age <= 60; ++age) {
            ParticleSystem_Update(s);
            // Speed stops at zero and does not turn into backward motion. The third case loses 0.2
            // a step from 3 and stands still from about age 15.
            speed = std::max(speed + c.speedIncrement, 0.0f);
            direction += c.turn;
            // Gravity comes after the speed increment and the turn, and it replaces both speed and
            // direction. Without gravity the direction is left unwrapped: the second case turns 7
            // degrees a step and ends at 420.
            if (c.gravity != 0) {
                const float d = direction * kRadians, g = c.gravityDirection * kRadians;
                Particle_VectorToDirSpeed(c.gravity * std::cos(g) + speed * std::cos(d),
                                          -c.gravity * std::sin(g) - speed * std::sin(d), direction, speed);
            }
            // Wiggle bends the move of this step alone. It is not added to the stored speed and
            // direction, so those are compared without it below. The two waves use different
            // factors and periods, so they do not swing together.
            const float d = (direction + c.turnWiggle * wave(age, seed, 3, 24)) * kRadians;
            const float v = speed + c.speedWiggle * wave(age, seed, 4, 20);
            x += std::cos(d) * v;
            // Subtracted because angles count anticlockwise while y grows downwards.
            y -= std::sin(d) * v;
            const Particle& p = At(s, 0);
            // The tolerances leave room for float rounding over 60 steps. The pointer difference
            // gives the index of the failing row.
            ASSERT_NEAR(p.speed, speed, 1e-4) << "case " << &c - cases << " age " << age;
            ASSERT_NEAR(p.direction, direction, 1e-3) << "case " << &c - cases << " age " << age;
            ASSERT_NEAR(p.x, x, 1e-3) << "case " << &c - cases << " age " << age;
            ASSERT_NEAR(p.y, y, 1e-3) << "case " << &c - cases << " age " << age;
        }
    }
}

TEST_F(Particles, VectorToDirectionAndSpeed) {
    struct Case {
        float vx, vy, direction, speed;
    };
    // A negative vy points up the screen, so (0, -2) is 90 degrees and (1, -1) is 45.
    const Case cases[] = {{1, 0, 0, 1}, {0, -2, 90, 2}, {-3, 0, 180, 3}, {0, 4, 270, 4}, {1, -1, 45, std::sqrt(2.0f)}};
    for (const Case& c : cases) {
        // The starting values differ from every expected direction, so a result that was not
        // written would show.
        float d = 7, v = 0;
        Particle_VectorToDirSpeed(c.vx, c.vy, d, v);
        EXPECT_NEAR(d, c.direction, 1e-4) << c.vx << "," << c.vy;
        EXPECT_NEAR(v, c.speed, 1e-5);
    }
    // No motion at all keeps the direction it had.
    float d = 123, v = 5;
    // A zero vector has no angle. Keeping the old one means that a particle brought to rest still
    // remembers where it was heading.
    Particle_VectorToDirSpeed(0, 0, d, v);
    EXPECT_EQ(d, 123.0f);
    EXPECT_EQ(v, 0.0f);
}

TEST_F(Particles, AlphaAndColourFollowTheLife) {
    int32_t fading = Living(10);
    // The three values belong to the start, the middle and the end of life. With a life of 10 the
    // first half goes from 1 to 1 and the second from 1 to 0, so age 6 gives 0.8 and age 9 gives
    // 0.2.
    ParticleType_SetAlpha3(fading, 1, 1, 0);
    int32_t three = Living(4);
    ParticleType_SetColour3(three, 0x0000FF, 0x00FF00, 0xFF0000);
    int32_t two = Living(4);
    ParticleType_SetColour2(two, 0x000000, 0xFFFFFF);
    int32_t s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 0, 0, fading, 1);
    ParticleSystem_CreateParticles(s, 0, 0, three, 1);
    ParticleSystem_CreateParticles(s, 0, 0, two, 1);
    // A new particle has its first colour already, before any update.
    EXPECT_EQ(At(s, 1).colour, 0x0000FF);
    const float alphas[] = {1, 1, 1, 1, 1, 0.8f, 0.6f, 0.4f, 0.2f};  // ages 1..9
    // Each channel is blended by itself. At age 1 of 4, halfway from red to green, both stand at
    // 0x80; age 2 is the middle colour exactly; age 3 is halfway from green to blue.
    const int32_t threeColours[] = {0x008080, 0x00FF00, 0x808000};      // ages 1..3 of 4
    // Black to white in quarters, to the nearest whole number: 63.75 gives 0x40 and 191.25 gives
    // 0xBF.
    const int32_t twoColours[] = {0x404040, 0x808080, 0xBFBFBF};
    for (int age = 1; age <= 9; ++age) {
        ParticleSystem_Update(s);
        EXPECT_NEAR(At(s, 0).alpha, alphas[age - 1], 1e-6) << "age " << age;
        // The two coloured particles die in the fourth update, after which index 1 and 2 no longer
        // stand for them. The fading one is first in the system, so it stays at index 0.
        if (age <= 3) {
            EXPECT_EQ(At(s, 1).colour, threeColours[age - 1]) << "age " << age;
            EXPECT_EQ(At(s, 2).colour, twoColours[age - 1]) << "age " << age;
        }
    }
}

TEST_F(Particles, RandomColoursStayInTheirRanges) {
    int32_t rgb = Living(10), hsv = Living(10), mix = Living(10);
    // A lowest and a highest value for red, then green, then blue. Green has both at 100, so it
    // must come out as exactly 100.
    ParticleType_SetColourRGB(rgb, 10, 20, 100, 100, 200, 250);
    // With zero saturation the hue has no effect and the three channels are equal to the value,
    // which is drawn from 100 to 200.
    ParticleType_SetColourHSV(hsv, 0, 0, 0, 0, 100, 200);  // greys
    // Any mix of black and red has a red part alone, whatever share is drawn.
    ParticleType_SetColourMix(mix, 0x000000, 0x0000FF);
    int32_t s = ParticleSystem_Create();
    for (int32_t t : {rgb, hsv, mix}) ParticleSystem_CreateParticles(s, 0, 0, t, 50);
    // Fifty of each were made in turn, so the index tells the type: below 50 RGB, below 100 HSV,
    // the rest mixed.
    for (int32_t i = 0; i < 150; ++i) {
        const int32_t c = At(s, i).colour, r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        if (i < 50) {
            EXPECT_TRUE(r >= 10 && r < 20 && g == 100 && b >= 200 && b < 250) << std::hex << c;
        } else if (i < 100) {
            EXPECT_TRUE(r == g && g == b && r >= 100 && r <= 200) << std::hex << c;
        } else {
            EXPECT_TRUE(g == 0 && b == 0) << std::hex << c;
        }
    }
}

TEST_F(Particles, StepAndDeathSpawnIntoTheSamePass) {
    int32_t spark = Living(5);
    int32_t trail = Living(10);
    // A step spawn of 2 means two sparks from each trail particle in every update, while the death
    // spawn below happens once, when the bomb goes.
    ParticleType_SetStep(trail, 2, spark);
    int32_t bomb = Living(1);
    ParticleType_SetDeath(bomb, 3, spark);
    int32_t s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 1, 1, trail, 1);
    ParticleSystem_CreateParticles(s, 2, 2, bomb, 1);
    // The bomb lives one step, so it dies in this update and its slot is not among the six that
    // remain.
    ParticleSystem_Update(s);
    // The trail, then its two sparks, then the bomb's three: each spawned
    // particle was aged in the pass that made it.
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 6);
    EXPECT_EQ(At(s, 0).type, trail);
    for (int32_t i = 1; i < 6; ++i) {
        EXPECT_EQ(At(s, i).type, spark);
        EXPECT_EQ(At(s, i).age, 1);
        // A spawned particle starts where its maker was: the trail's two sparks at 1 and the
        // bomb's three at 2.
        EXPECT_EQ(At(s, i).xprevious, i < 3 ? 1.0f : 2.0f);
    }
}

TEST_F(Particles, DeadParticlesLeaveTheOthersInOrder) {
    int32_t brief = Living(1), longer = Living(3), none = Living(0);
    int32_t s = ParticleSystem_Create();
    // The ones that die stand at the front, in the middle and next to the last, so closing the
    // gaps has to work in each place. The x of each particle is its place in this list.
    const int32_t types[] = {brief, longer, none, longer, brief, longer};
    for (int32_t k = 0; k < 6; ++k) ParticleSystem_CreateParticles(s, float(k), 0, types[k], 1);
    ParticleSystem_Update(s);
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 3);
    // xprevious is read because it still tells which particle this was: 1, 3 and 5 are the ones
    // with three steps to live. A life of 0 ends in the first update, like a life of 1.
    EXPECT_EQ(At(s, 0).xprevious, 1.0f);
    EXPECT_EQ(At(s, 1).xprevious, 3.0f);
    EXPECT_EQ(At(s, 2).xprevious, 5.0f);
    // Two more updates bring the rest to age 3, the end of their life.
    ParticleSystem_Update(s);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
}

TEST_F(Particles, ASameTypeStepIsRefusedForEachParticle) {
    int32_t t = Living(10);
    // Spawned particles are handled in the pass that made them, so a type that spawned itself at
    // each step would keep the pass going for ever. Such a spawn is refused and reported, and the
    // two particles live on.
    ParticleType_SetStep(t, 1, t);
    int32_t s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 0, 0, t, 2);
    ParticleSystem_Update(s);
    EXPECT_TRUE(Reported("Error: a particle cannot spawn another of the same type"));
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 2);
}

TEST_F(Particles, ChancesOfOneIn) {
    // Death -3: about a third of the dying spawn; a burst of -4 about a quarter of the time.
    int32_t spark = Living(5), dying = Living(1);
    // A negative count -n stands for a chance of one in n to spawn a single particle.
    ParticleType_SetDeath(dying, -3, spark);
    int32_t s = ParticleSystem_Create();
    // All 3000 die in the update, so what is left are the sparks, about 3000 / 3 = 1000. The
    // bounds are nearly six standard deviations away, so chance alone will hardly break them.
    ParticleSystem_CreateParticles(s, 0, 0, dying, 3000);
    ParticleSystem_Update(s);
    EXPECT_GT(ParticleSystem_ParticleCount(s), 850);
    EXPECT_LT(ParticleSystem_ParticleCount(s), 1150);

    int32_t bursts = ParticleSystem_Create();
    int32_t e = ParticleEmitter_Create(bursts);
    // 4000 tries at one in four again come to about 1000, so the same bounds serve.
    for (int k = 0; k < 4000; ++k) ParticleEmitter_Burst(bursts, e, spark, -4);
    EXPECT_GT(ParticleSystem_ParticleCount(bursts), 850);
    EXPECT_LT(ParticleSystem_ParticleCount(bursts), 1150);
    // The most negative count is a chance too, not a negated overflow.
    ParticleEmitter_Burst(bursts, e, spark, INT_MIN);
}

TEST_F(Particles, ADeathChainOfOneStepLivesEndsEachPass) {
    int32_t t = Living(1);
    // Spawning its own type at death is allowed, unlike at a step. Yet the newborn also lives one
    // step, so if it were aged to its end in the same pass, each death would make the next without
    // end.
    ParticleType_SetDeath(t, 1, t);
    int32_t s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    ParticleSystem_Update(s);
    // The chain goes on, one particle a pass, instead of holding the step.
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 1);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 1);
}

TEST_F(Particles, HugeCountsAreCappedPerSystem) {
    int32_t t = Living(5);
    int32_t s = ParticleSystem_Create();
    int32_t e = ParticleEmitter_Create(s);
    ParticleEmitter_SetRegion(s, e, 0, 10, 0, 10, PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR);
    // The count is limited before anything is stored. The full INT_MAX would need far more memory
    // than a game can have.
    ParticleEmitter_Burst(s, e, t, INT_MAX);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), kMaxParticlesPerSystem);
    // Creating directly obeys the same limit: the system is full, so nothing is added.
    ParticleSystem_CreateParticles(s, 0, 0, t, INT_MAX);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), kMaxParticlesPerSystem);
    ParticleSystem_CreateParticles(s, 0, 0, t, -5);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), kMaxParticlesPerSystem);
}

// A system's records follow its particles: ten particles hold a few
// records, and 100,000 give theirs back as they die down. Through the
// growth and the giving back the survivors of each update are those whose
// life is above the updates run, in the order they were made.
TEST_F(Particles, RecordsFollowTheParticlesThroughGrowthAndDeaths) {
    // The size of the vector is the number of records held, which may be above the number of
    // living particles. The bounds below tie the first to the second.
    const int32_t s = ParticleSystem_Create();
    const ParticleSystem* system = ParticleSystem_Get(s);
    ParticleSystem_CreateParticles(s, 0, 0, Living(1000), 10);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 10);
    EXPECT_LE(system->particles.size(), 16u);
    ParticleSystem_ClearParticles(s);

    // What the test remembers of each particle: x is its creation number, the mark it is known by
    // later, and life is the update in which it dies.
    struct Made {
        float x;
        int32_t life;
    };
    std::vector<Made> made;
    // 200 types with lives of 1 to 200 steps and 500 particles each make 100,000. The types do not
    // move, so x keeps the creation number, and a float holds whole numbers of that size exactly.
    for (int32_t life = 1; life <= 200; ++life) {
        const int32_t type = Living(life);
        for (int k = 0; k < 500; ++k) {
            const float x = float(made.size());
            ParticleSystem_CreateParticles(s, x, 0, type, 1);
            made.push_back({x, life});
        }
        // Growth may leave half as many spare records again, and a few for small systems: 500
        // particles may hold at most 758 records.
        ASSERT_LE(system->particles.size(), made.size() * 3 / 2 + 8);
    }
    // After update n the types with a life above n remain, (200 - n) * 500 particles. The last one
    // dies in update 200, and update 201 runs on an empty system.
    for (int32_t step = 1; step <= 201; ++step) {
        ParticleSystem_Update(s);
        std::vector<float> alive;
        for (const Made& m : made)
            if (m.life > step) alive.push_back(m.x);
        ASSERT_EQ(ParticleSystem_ParticleCount(s), int32_t(alive.size())) << "update " << step;
        for (size_t i = 0; i < alive.size(); ++i) ASSERT_EQ(At(s, int32_t(i)).x, alive[i]) << "update " << step;
        // Records have to be given back as the system empties: with 500 particles left at most
        // 2000 may be held, and with none left at most 8.
        ASSERT_LE(system->particles.size(), std::max<size_t>(4 * alive.size(), 8)) << "update " << step;
    }
}

// Types and systems made and destroyed in random order, thousands at a
// time: each creation answers the first empty slot of its table from the
// start, or the next new one, as a scan of the table finds it.
TEST_F(Particles, CreationTakesTheFirstEmptySlot) {
    // A generator of the test's own with a fixed seed, so the same operations come in the same
    // order on each run and a failure can be repeated.
    std::mt19937 random(6122);
    for (const bool systems : {false, true}) {
        SCOPED_TRACE(systems ? "systems" : "types");
        // A plain copy of the table: used says which slots are taken, and live lists the taken
        // indices so that one can be picked at random. Both start empty because the fixture has
        // cleared the real tables.
        std::vector<bool> used;
        std::vector<int32_t> live;
        for (int op = 0; op < 12000; ++op) {
            // Creations win about 65 times in 100 for the first 8000 operations, which leaves some
            // 2400 alive. After that they lose by the same margin, so the holes come to outnumber
            // the new entries. With nothing alive there is nothing to destroy, so a creation is
            // forced.
            if (live.empty() || random() % 100 < (op < 8000 ? 65u : 35u)) {
                // The slow search from the start is the rule itself. The table must give the same
                // answer by whatever means it finds it.
                size_t expected = 0;
                while (expected < used.size() && used[expected]) ++expected;
                if (expected == used.size()) used.push_back(false);
                used[expected] = true;
                const int32_t made = systems ? ParticleSystem_Create() : ParticleType_Create();
                ASSERT_EQ(made, int32_t(expected)) << "creation " << op;
                live.push_back(made);
            } else {
                const size_t k = random() % live.size();
                if (systems) ParticleSystem_Destroy(live[k]);
                else ParticleType_Destroy(live[k]);
                // The slot is marked empty before live[k] is overwritten, since that entry holds
                // its index. Moving the last entry into the gap removes it without shifting the
                // rest.
                used[size_t(live[k])] = false;
                live[k] = live.back();
                live.pop_back();
            }
        }
    }
}

TEST_F(Particles, RandomInRange) {
    // An empty or reversed range answers its lower value and draws no number. A draw spent on it
    // would shift every later random number of a seeded game, so the generator's whole state is
    // compared.
    const RandomState before = Random_GetState();
    EXPECT_EQ(Particle_RandomInRange(5, 5, PS_DISTR_GAUSSIAN), 5.0f);
    EXPECT_EQ(Particle_RandomInRange(5, 3, PS_DISTR_LINEAR), 5.0f);
    const RandomState after = Random_GetState();
    EXPECT_EQ(std::memcmp(before.words, after.words, sizeof before.words), 0);
    EXPECT_EQ(before.index, after.index);
    // The share of 4000 draws that fall in the middle half of [0, 1].
    auto middle = [](int32_t distribution) {
        // Counting the middle half tells the three shapes apart: an even spread puts half of the
        // draws there, the gaussian one gathers more and the inverse one pushes them to the ends.
        int n = 0;
        for (int k = 0; k < 4000; ++k) {
            float v = Particle_RandomInRange(0, 1, distribution);
            EXPECT_TRUE(v >= 0 && v <= 1) << v;
            if (v >= 0.25f && v <= 0.75f) ++n;
        }
        return n / 4000.0;
    };
    EXPECT_NEAR(middle(PS_DISTR_LINEAR), 0.5, 0.05);
    // The two shares, 0.866 and 0.134, add up to 1: what one puts in the middle the other puts
    // outside. With 4000 draws a tolerance of 0.05 is at least six standard deviations.
    EXPECT_NEAR(middle(PS_DISTR_GAUSSIAN), 0.866, 0.05);
    EXPECT_NEAR(middle(PS_DISTR_INVGAUSSIAN), 0.134, 0.05);
}

TEST_F(Particles, EmitterRegionsShapeTheBursts) {
    int32_t t = Living(5);
    int32_t s = ParticleSystem_Create();
    int32_t line = ParticleEmitter_Create(s), ellipse = ParticleEmitter_Create(s), diamond = ParticleEmitter_Create(s);
    // Emitters are numbered within their system from 0, in the order made.
    EXPECT_EQ(line, 0);
    EXPECT_EQ(diamond, 2);
    ParticleEmitter_SetRegion(s, line, 0, 100, 0, 50, PS_SHAPE_LINE, PS_DISTR_GAUSSIAN);
    ParticleEmitter_SetRegion(s, ellipse, 0, 100, 0, 50, PS_SHAPE_ELLIPSE, PS_DISTR_LINEAR);
    ParticleEmitter_SetRegion(s, diamond, 0, 100, 0, 100, PS_SHAPE_DIAMOND, PS_DISTR_INVGAUSSIAN);
    // Bursts of 300 in turn, so the index of a particle tells its emitter.
    for (int32_t e : {line, ellipse, diamond}) ParticleEmitter_Burst(s, e, t, 300);
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 900);
    for (int32_t i = 0; i < 900; ++i) {
        const float x = At(s, i).x, y = At(s, i).y;
        if (i < 300) {
            // The line runs corner to corner from (0, 0) to (100, 50), so y is half of x whatever
            // the distribution does along it.
            EXPECT_NEAR(y, x / 2, 1e-3);
            EXPECT_TRUE(x >= 0 && x <= 100);
        } else if (i < 600) {
            // The ellipse fills the region: centre (50, 25), half axes 50 and 25, whose squares
            // are 2500 and 625. The sum is at most 1 inside it, with a little added for rounding.
            EXPECT_LE((x - 50) * (x - 50) / 2500 + (y - 25) * (y - 25) / 625, 1.0001f);
        } else {
            // A diamond in a 100 by 100 region is the set of points whose distances from the
            // centre in x and in y add up to at most 50.
            EXPECT_LE(std::fabs(x - 50) + std::fabs(y - 50), 50.01f);
        }
    }
}

TEST_F(Particles, EmittersAreReusedAndStreamEveryUpdate) {
    int32_t t = Living(5);
    int32_t s = ParticleSystem_Create();
    int32_t a = ParticleEmitter_Create(s), b = ParticleEmitter_Create(s);
    ParticleEmitter_Destroy(s, a);
    EXPECT_FALSE(ParticleEmitter_Exists(s, a));
    EXPECT_TRUE(ParticleEmitter_Exists(s, b));
    // A dead slot takes a stream, and loses it when it is reused.
    ParticleEmitter_Stream(s, a, t, 7);
    EXPECT_EQ(ParticleEmitter_Create(s), a);
    ParticleEmitter_Stream(s, b, t, 3);
    ParticleSystem_Update(s);
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 3);
    // Streamed particles wait for the next update to age.
    EXPECT_EQ(At(s, 0).age, 0);
    ParticleSystem_Update(s);
    // Three more have been streamed. The first three are at age 1 of 5, so none has died yet.
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 6);
    EXPECT_EQ(At(s, 0).age, 1);
    ParticleEmitter_DestroyAll(s);
    EXPECT_FALSE(ParticleEmitter_Exists(s, b));
    // With no such system there is nothing to hold the emitter, and the answer is -1.
    EXPECT_EQ(ParticleEmitter_Create(-1), -1);
}

TEST_F(Particles, TypeAndSystemSettings) {
    int32_t t = ParticleType_Create();
    // Two values are kept as three, the middle one being their mean: (1, 0) is stored as 1, 0.5,
    // 0.
    ParticleType_SetAlpha2(t, 1, 0);
    const ParticleType* r = ParticleType_Get(t);
    EXPECT_EQ(r->alpha2, 0.5f);
    EXPECT_EQ(r->alpha3, 0.0f);
    ParticleType_SetShape(t, PT_SHAPE_STAR);
    ParticleType_SetSprite(t, 3, true, false, false);
    EXPECT_EQ(r->shape, PT_SHAPE_STAR);  // kept for when the sprite goes
    // Choosing a shape drops the sprite, while choosing a sprite leaves the shape alone.
    ParticleType_SetShape(t, PT_SHAPE_DISK);
    EXPECT_EQ(r->sprite, -1);
    ParticleType_SetBlend(t, true);
    ParticleType_SetLife(t, 5, 5);
    // Clearing puts the life back to its default of 100 but leaves the blending as it was set.
    ParticleType_Clear(t);
    EXPECT_EQ(r->additive, 1);
    EXPECT_EQ(r->lifeMin, 100);
    ParticleType_Destroy(t);
    EXPECT_FALSE(ParticleType_Exists(t));
    EXPECT_FALSE(ParticleType_Exists(-1));
    // The destroyed type's slot is the first empty one, so the new type gets the same index. An
    // index kept past a destroy may thus name another type.
    EXPECT_EQ(ParticleType_Create(), t);

    int32_t s = ParticleSystem_Create();
    ParticleSystem_SetDepth(s, 10);
    ParticleSystem_SetPosition(s, 3, 4);
    ParticleSystem_SetAutoDraw(s, false);
    // A reset brings back depth, position and automatic drawing, and the system keeps its index.
    ParticleSystem_Reset(s);
    const ParticleSystem* sys = ParticleSystem_Get(s);
    EXPECT_EQ(sys->depth, 0.0f);
    EXPECT_EQ(sys->x, 0.0f);
    EXPECT_EQ(sys->automaticDraw, 1);
    ParticleSystem_Destroy(s);
    // Asking for the count of a system that is gone is allowed and gives 0.
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
    EXPECT_EQ(ParticleSystem_Create(), s);
}

TEST_F(Particles, ParticlesOfADestroyedTypeStandStillUntilTheyDie) {
    int32_t t = Living(2);
    ParticleType_SetSpeed(t, 5, 5, 0, 0);
    ParticleType_SetSize(t, 1, 1, 0.5f, 0);
    int32_t s = ParticleSystem_Create();
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    // The particle carries its own life, so it still ages and dies after two updates. Its movement
    // by 5 and growth of 0.5 a step need the type, and without it they stop.
    ParticleType_Destroy(t);
    ParticleSystem_Update(s);
    EXPECT_EQ(At(s, 0).x, 0.0f);
    EXPECT_EQ(At(s, 0).size, 1.0f);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
}

TEST_F(Particles, DepthQueriesSeeOnlyAutomaticDrawSystems) {
    // With no system to draw there is no greatest depth, and the walk over depths ends before it
    // begins.
    EXPECT_EQ(ParticleSystem_MaxDepth(), kNoParticleDepth);
    int32_t a = ParticleSystem_Create(), b = ParticleSystem_Create(), c = ParticleSystem_Create();
    ParticleSystem_SetDepth(a, 5);
    ParticleSystem_SetDepth(b, 20);
    ParticleSystem_SetDepth(c, -3);
    // The greatest depth, 20, belongs to the system that is not drawn automatically, so the answer
    // has to be 5.
    ParticleSystem_SetAutoDraw(b, false);
    EXPECT_EQ(ParticleSystem_MaxDepth(), 5.0f);
    // Walking down means starting at the greatest depth and asking for the next one below until
    // kNoParticleDepth comes back, here 5, then -3, then the end.
    EXPECT_EQ(ParticleSystem_NextDepthBelow(5), -3.0f);
    EXPECT_EQ(ParticleSystem_NextDepthBelow(-3), kNoParticleDepth);
    // Far from 0 the walk still moves on from one depth to the next.
    ParticleSystem_SetDepth(a, 3e7f);
    // Near 3e7 neighbouring floats are 2 apart, so taking a small fixed tolerance off such a depth
    // would change nothing. The system one float below must still be found as the next depth.
    ParticleSystem_SetDepth(c, std::nextafter(3e7f, 0.0f));
    EXPECT_EQ(ParticleSystem_NextDepthBelow(3e7f), ParticleSystem_Get(c)->depth);
}

// Effects take the room's size and speed and the measured frame rate from globals, so this fixture
// sets up a small room. At 30 for both speeds the time factor is 1 and the recipes run unscaled.
class Effects : public Particles {
protected:
    CRoom* m_room = nullptr;
    void SetUp() override {
        Particles::SetUp();
        m_room = new CRoom();
        m_room->width = 200;
        m_room->height = 100;
        m_room->speed = 30;
        g_CurrentRoom = m_room;
        g_FPS = 30;
    }
    void TearDown() override {
        // The global is emptied before the room is deleted, so nothing is left pointing at it. The
        // base teardown comes last.
        g_CurrentRoom = nullptr;
        delete m_room;
        g_FPS = 0;
        Particles::TearDown();
    }
    static int32_t Above() { return ParticleSystem_ParticleCount(g_EffectSystemAbove); }
};

TEST_F(Effects, TimeFactor) {
    struct Case {
        int32_t speed, fps;
        double factor;
    };
    // The factor is 30 over the room's speed, so 60 gives 0.5. A measured rate far below that
    // speed takes its place: 45 of 60 gives 30 / 45. Slightly behind still counts as full speed,
    // as with 51 of 60 or 100 of 120. A faster rate changes nothing.
    const Case cases[] = {{60, 60, 0.5}, {60, 45, 30.0 / 45}, {60, 51, 0.5}, {30, 60, 1}, {60, 30, 1}, {120, 100, 0.25}};
    for (const Case& c : cases) {
        m_room->speed = c.speed;
        g_FPS = c.fps;
        EXPECT_DOUBLE_EQ(Effect_TimeFactor(), c.factor) << c.speed << " " << c.fps;
    }
}

TEST_F(Effects, EachRecipeMakesItsParticles) {
    struct Case {
        int32_t kind, size, count;
    };
    // Number of particles by kind and size. An explosion is 21 at either size, twenty in colour
    // and one puff. A firework of size 5, outside the usual 0 to 2, gives 150, between 75 and 250.
    // The unknown kinds 12 and -1 make nothing.
    const Case cases[] = {
        {EF_EXPLOSION, 0, 21}, {EF_EXPLOSION, 2, 21}, {EF_RING, 1, 1},     {EF_ELLIPSE, 2, 1},
        {EF_FIREWORK, 0, 75},  {EF_FIREWORK, 5, 150}, {EF_FIREWORK, 2, 250}, {EF_SMOKE, 0, 6},
        {EF_SMOKE, 1, 11},     {EF_SMOKEUP, 2, 16},   {EF_STAR, 0, 1},      {EF_SPARK, 1, 1},
        {EF_FLARE, 2, 1},      {EF_CLOUD, 0, 1},      {EF_RAIN, 0, 2},      {EF_RAIN, 1, 5},
        {EF_RAIN, 2, 9},       {EF_SNOW, 0, 1},       {EF_SNOW, 1, 3},      {EF_SNOW, 2, 7},
        {12, 1, 0},            {-1, 1, 0},
    };
    for (const Case& c : cases) {
        // Clearing between the rows lets each count stand for one effect alone.
        Effect_Clear();
        Effect_Create(false, c.kind, 50, 50, c.size, 0x00FF00);
        EXPECT_EQ(Above(), c.count) << "kind " << c.kind << " size " << c.size;
    }
    // The system above has a very low depth, which puts it in front of the game. No effect of this
    // test went to the one below.
    EXPECT_EQ(ParticleSystem_Get(g_EffectSystemAbove)->depth, -100000.0f);
    EXPECT_EQ(ParticleSystem_ParticleCount(g_EffectSystemBelow), 0);
}

TEST_F(Effects, RecipesScaleWithTheTimeFactor) {
    // Room speed and measured rate of 60 give a factor of 0.5, so the effect needs more steps to
    // last as long, with a shorter move in each.
    m_room->speed = 60;
    g_FPS = 60;
    Effect_Create(false, EF_EXPLOSION, 10, 20, 0, 0x0000FF);
    // The first twenty are the coloured ones; the last of the 21 is checked by itself after the
    // loop.
    for (int32_t i = 0; i < 20; ++i) {
        const Particle& p = At(g_EffectSystemAbove, i);
        EXPECT_TRUE(p.life >= 20 && p.life < 30) << p.life;
        EXPECT_EQ(p.speed, 1.0f);
        EXPECT_EQ(p.colour, 0x0000FF);
    }
    // The puff comes last, in black.
    EXPECT_EQ(At(g_EffectSystemAbove, 20).colour, 0);
    EXPECT_EQ(At(g_EffectSystemAbove, 20).life, 30);
}

TEST_F(Effects, WeatherFallsAcrossTheTopOfTheRoom) {
    Effect_Create(true, EF_RAIN, 100, 100, 2, 0xFFFFFF);
    Effect_Create(true, EF_SNOW, 100, 100, 2, 0xFFFFFF);
    // Rain of size 2 makes 9 and snow of size 2 makes 7, together 16. Rain was made first, so
    // index 0 to 8 are rain.
    ASSERT_EQ(ParticleSystem_ParticleCount(g_EffectSystemBelow), 16);
    for (int32_t i = 0; i < 16; ++i) {
        const Particle& p = At(g_EffectSystemBelow, i);
        // Both fall over a strip 240 wide, 40 more than the room. Rain starts at the left edge and
        // snow 60 before it. The point (100, 100) in the calls plays no part, and all start 10 to
        // 30 pixels above the room.
        const float left = i < 9 ? 0.0f : -60.0f;
        EXPECT_TRUE(p.y >= -30 && p.y < -10) << p.y;
        EXPECT_TRUE(p.x >= left && p.x < left + 240) << p.x;
        EXPECT_EQ(p.life, i < 9 ? 20 : 50);
    }
}

TEST_F(Effects, GoneSystemsAndTypesAreMadeAgain) {
    Effect_Create(true, EF_STAR, 0, 0, 1, 0);
    // The old index is kept because the global may be given a new one by the next effect.
    const int32_t below = g_EffectSystemBelow;
    ParticleSystem_Destroy(below);
    Effect_Create(true, EF_STAR, 0, 0, 1, 0);
    EXPECT_TRUE(ParticleSystem_Exists(g_EffectSystemBelow));
    // A system made anew may land in the same slot, so its existence alone says little. The depth
    // shows that it was set up again as the one behind everything.
    EXPECT_EQ(ParticleSystem_Get(g_EffectSystemBelow)->depth, 100000.0f);
    EXPECT_EQ(ParticleSystem_ParticleCount(g_EffectSystemBelow), 1);
    // A new game has no types; the next effect makes them again.
    Particle_ClearAll();
    Effect_Create(true, EF_STAR, 0, 0, 1, 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(g_EffectSystemBelow), 1);
    Effect_Clear();
    EXPECT_EQ(ParticleSystem_ParticleCount(g_EffectSystemBelow), 0);
}

}  // namespace
