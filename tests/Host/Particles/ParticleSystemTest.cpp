// The particle system on its own, beside a rigid-body world: fluids held
// by fixtures, bodies pushed by particles, the flag behaviours, and the
// bookkeeping that keeps groups contiguous while particles come and go.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>

#include "Host/Particles/ParticleSystem.h"

namespace {

using namespace particles;

constexpr float kDt = 1.0f / 60.0f;

class ParticleSystemTest : public testing::Test {
protected:
    ParticleSystemTest() : world(b2Vec2(0, 10)), system(&world) { system.SetRadius(0.25f); }

    // A static box of half extents (hw, hh) centred at (x, y).
    b2Body* StaticBox(float x, float y, float hw, float hh) {
        b2BodyDef def;
        def.position.Set(x, y);
        b2Body* body = world.CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(hw, hh);
        body->CreateFixture(&shape, 0);
        return body;
    }
    // An open container: floor top at y = 10, inner walls at x = 0 and x = width.
    void Container(float width) {
        StaticBox(width / 2, 10.5f, width / 2 + 1, 0.5f);
        StaticBox(-0.5f, 5, 0.5f, 5.5f);
        StaticBox(width + 0.5f, 5, 0.5f, 5.5f);
    }
    ParticleGroup* BoxGroup(float x, float y, float hw, float hh, uint32_t flags = 0, uint32_t groupFlags = 0) {
        b2PolygonShape shape;
        shape.SetAsBox(hw, hh);
        ParticleGroupDef def;
        def.flags = flags;
        def.groupFlags = groupFlags;
        def.position.Set(x, y);
        def.shape = &shape;
        return system.CreateGroup(def);
    }
    void Run(int steps) {
        for (int k = 0; k < steps; ++k) {
            world.Step(kDt, 8, 3);
            system.Step(kDt);
        }
    }
    float MaxSpeed() const {
        float most = 0;
        for (int32_t i = 0; i < system.Count(); ++i) most = std::max(most, system.Velocities()[i].Length());
        return most;
    }

    b2World world;
    ParticleSystem system;
};

TEST_F(ParticleSystemTest, WaterSettlesInAContainerWithoutLeaving) {
    Container(4);
    BoxGroup(2, 5, 1.5f, 2.5f);
    const int32_t made = system.Count();
    ASSERT_GT(made, 100);
    Run(600);
    ASSERT_EQ(system.Count(), made);
    float top = 10;
    for (int32_t i = 0; i < made; ++i) {
        const b2Vec2 p = system.Positions()[i];
        ASSERT_GT(p.x, 0.0f) << i;
        ASSERT_LT(p.x, 4.0f) << i;
        ASSERT_LT(p.y, 10.0f) << i;
        top = std::min(top, p.y);
    }
    EXPECT_LT(MaxSpeed(), 0.4f);
    // The 3 x 5 column spread over the whole floor: its surface came down.
    EXPECT_GT(top, 6.0f);
}

TEST_F(ParticleSystemTest, ParticlesPushADynamicBodyAndDoNotPassThrough) {
    world.SetGravity(b2Vec2(0, 0));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(5, 0);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&shape, 1);
    ParticleGroupDef group;
    b2PolygonShape block;
    block.SetAsBox(0.5f, 0.4f);
    group.shape = &block;
    group.linearVelocity.Set(4, 0);
    system.CreateGroup(group);
    Run(120);
    EXPECT_GT(body->GetPosition().x, 5.5f);
    EXPECT_GT(body->GetLinearVelocity().x, 0.1f);
    for (int32_t i = 0; i < system.Count(); ++i)
        EXPECT_LT(system.Positions()[i].x, body->GetPosition().x - 0.5f) << i;
}

TEST_F(ParticleSystemTest, ARigidGroupKeepsItsShapeWhileItTurnsAndFalls) {
    b2PolygonShape shape;
    shape.SetAsBox(1, 0.5f);
    ParticleGroupDef def;
    def.groupFlags = kRigidGroup;
    def.position.Set(3, 2);
    def.angularVelocity = 1;
    def.shape = &shape;
    ParticleGroup* g = system.CreateGroup(def);
    std::vector<b2Vec2> before(system.Positions(), system.Positions() + system.Count());
    Run(60);
    const b2Vec2* after = system.Positions();
    for (int32_t i = 1; i < system.Count(); ++i)
        EXPECT_NEAR((after[i] - after[0]).Length(), (before[i] - before[0]).Length(), 1e-3f) << i;
    // A second of spin at 1 radian per second, and of free fall.
    EXPECT_NEAR(g->Transform().q.GetAngle(), 1.0f, 0.02f);
    EXPECT_NEAR(g->AngularVelocity(), 1.0f, 0.02f);
    EXPECT_NEAR(g->Centre().y, 2 + 0.5f * 10 * 61.0f / 60.0f, 0.2f);
}

// Each flag's behaviour against the same pair of particles without it.
TEST_F(ParticleSystemTest, FlagBehaviours) {
    world.SetGravity(b2Vec2(0, 0));
    struct Case {
        const char* name;
        uint32_t flags;
    };
    // Two particles at rest, closer than their diameter: water is pushed
    // apart by pressure only once it is crowded, powder at once; a wall
    // particle never moves.
    {
        ParticleSystem s(&world);
        s.SetRadius(0.25f);
        ParticleDef a, b;
        a.flags = b.flags = kPowder;
        b.position.Set(0.2f, 0);
        s.CreateParticle(a);
        s.CreateParticle(b);
        a.flags = kWall;
        a.position.Set(5, 0);
        b.flags = kWater;
        b.position.Set(5.2f, 0);
        s.CreateParticle(a);
        s.CreateParticle(b);
        for (int k = 0; k < 30; ++k) s.Step(kDt);
        EXPECT_GT(s.Positions()[1].x - s.Positions()[0].x, 0.3f);
        EXPECT_EQ(s.Positions()[2].x, 5.0f);
        EXPECT_EQ(s.Velocities()[2].x, 0.0f);
    }
    // Colour mixing blends only where both particles mix.
    {
        ParticleSystem s(&world);
        s.SetRadius(0.25f);
        ParticleDef red, blue;
        red.flags = blue.flags = kColourMixing;
        red.colour = {255, 0, 0, 255};
        blue.colour = {0, 0, 255, 255};
        blue.position.Set(0.3f, 0);
        s.CreateParticle(red);
        s.CreateParticle(blue);
        red.flags = 0;
        red.position.Set(5, 0);
        blue.position.Set(5.3f, 0);
        s.CreateParticle(red);
        s.CreateParticle(blue);
        s.Step(kDt);
        EXPECT_LT(s.Colours()[0].r, 255);
        EXPECT_GT(s.Colours()[0].b, 0);
        EXPECT_EQ(s.Colours()[0].r + s.Colours()[1].r, 255);
        EXPECT_EQ(s.Colours()[2].r, 255);
        EXPECT_EQ(s.Colours()[3].b, 255);
    }
    // Spring particles pulled apart come back to the distance they were made
    // at; viscous ones moving apart slow each other; plain water does neither.
    for (uint32_t flags : {uint32_t(kSpring), uint32_t(kElastic), uint32_t(kViscous), uint32_t(kWater)}) {
        SCOPED_TRACE(flags);
        ParticleSystem s(&world);
        s.SetRadius(0.25f);
        b2PolygonShape pair;
        pair.SetAsBox(0.3f, 0.1f, b2Vec2(0.19f, 0), 0);
        ParticleGroupDef def;
        def.flags = flags;
        def.shape = &pair;
        ParticleGroup* g = s.CreateGroup(def);
        ASSERT_EQ(g->Count(), 2);
        const float made = (s.Positions()[1] - s.Positions()[0]).Length();
        // Apart at 1 m/s each.
        s.SetParticleFlags(0, flags);
        const_cast<b2Vec2*>(s.Velocities())[0].Set(-1, 0);
        const_cast<b2Vec2*>(s.Velocities())[1].Set(1, 0);
        for (int k = 0; k < 30; ++k) s.Step(kDt);
        const float now = (s.Positions()[1] - s.Positions()[0]).Length();
        if (flags & (kSpring | kElastic))
            EXPECT_NEAR(now, made, 0.1f);
        else if (flags & kViscous)
            EXPECT_LT(now, made + 0.9f);
        else
            EXPECT_NEAR(now, made + 1.0f, 0.05f);
    }
}

TEST_F(ParticleSystemTest, DestroyedParticlesLeaveAtTheNextStepAndGroupsStayContiguous) {
    world.SetGravity(b2Vec2(0, 0));
    ParticleGroup* a = BoxGroup(0, 0, 0.5f, 0.5f);
    ParticleDef lone;
    lone.position.Set(10, 10);
    lone.userData = 7;
    system.CreateParticle(lone);
    ParticleGroup* b = BoxGroup(5, 0, 0.5f, 0.5f);
    const int32_t countA = a->Count(), countB = b->Count();
    ASSERT_EQ(b->First(), countA + 1);

    // b joins a: its particles come right after a's, the lone one after them.
    std::vector<ParticleGroup*> destroyed;
    system.SetGroupDestroyedHook([&](ParticleGroup* g) { destroyed.push_back(g); });
    system.JoinGroups(a, b);
    EXPECT_EQ(a->First(), 0);
    EXPECT_EQ(a->Count(), countA + countB);
    EXPECT_EQ(system.UserData()[countA + countB], 7);
    EXPECT_NEAR(system.Positions()[countA].x, 5 - 0.5f + 0.375f / 2, 0.4f);

    // Marked particles stay until the step, then the arrays close up.
    system.DestroyParticle(0);
    system.DestroyParticle(system.Count());  // past the end: ignored
    b2CircleShape around;
    around.m_radius = 1;
    const int32_t inCircle = system.DestroyParticlesInShape(around, b2Transform(b2Vec2(10, 10), b2Rot(0)));
    EXPECT_EQ(inCircle, 1);
    EXPECT_EQ(system.Count(), countA + countB + 1);
    system.Step(kDt);
    EXPECT_EQ(system.Count(), countA + countB - 1);
    EXPECT_EQ(a->Count(), countA + countB - 1);

    // A group emptied goes at the next step, and says so first.
    system.DestroyGroupParticles(a);
    system.Step(kDt);
    EXPECT_EQ(system.Count(), 0);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0], a);
}

// Filling a group ends: at the maximum count, for a shape of infinite size
// (empty), and for a small shape far from the origin, where adding a stride
// to a float place would not move it.
TEST_F(ParticleSystemTest, GroupFillingEnds) {
    system.SetMaxCount(10);
    ParticleGroup* g = BoxGroup(0, 0, 2, 2);
    EXPECT_EQ(g->Count(), 10);
    EXPECT_EQ(system.CreateParticle(ParticleDef()), -1);
    system.SetMaxCount(0);
    EXPECT_EQ(system.CreateParticle(ParticleDef()), 10);

    b2CircleShape endless;
    endless.m_radius = INFINITY;
    ParticleGroupDef def;
    def.shape = &endless;
    EXPECT_EQ(system.CreateGroup(def)->Count(), 0);
    b2PolygonShape far;
    far.SetAsBox(1, 1, b2Vec2(1.0e8f, 1.0e8f), 0);
    def.shape = &far;
    def.flags = kSpring;
    EXPECT_EQ(system.CreateGroup(def)->Count(), 0);  // the places there are 8 m apart
}

// Places beyond a float's range (a game's 1e39 pixels) or broken ones are
// carried along without reaching the library's checks, and the particles
// beside them still collide.
TEST_F(ParticleSystemTest, NonFinitePlacesTouchNothing) {
    Container(4);
    ParticleDef def;
    def.position.Set(INFINITY, 2);
    def.velocity.Set(20, 0);
    system.CreateParticle(def);
    def.position.Set(NAN, NAN);
    system.CreateParticle(def);
    def.position.Set(2, 9);
    def.velocity.Set(0, 0);
    system.CreateParticle(def);
    Run(60);
    EXPECT_NEAR(system.Positions()[2].y, 10 - 0.25f, 0.05f);
}

}  // namespace
