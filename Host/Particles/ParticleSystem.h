// A small fluid-particle system that lives beside a rigid-body world: round
// particles of one radius that press on each other, collide with the
// world's fixtures (pushing dynamic bodies) and move in groups. Particles
// are addressed by their index in parallel arrays; the particles of a group
// are always contiguous. Destroyed particles leave at the next step, when
// the arrays are compacted.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace particles {

// Particle flags, the numbers games pass.
enum ParticleFlag : uint32_t {
    kWater = 0,
    kZombie = 1u << 1,        // removed at the next step
    kWall = 1u << 2,          // never moves; others collide with it
    kSpring = 1u << 3,        // keeps its distance to the neighbours it was made with
    kElastic = 1u << 4,       // as spring, stiffer: the group keeps its shape
    kViscous = 1u << 5,       // neighbours' velocities pull together
    kPowder = 1u << 6,        // neighbours push apart, no pressure build-up needed
    kTensile = 1u << 7,       // surface tension: drops hold together
    kColourMixing = 1u << 8,  // neighbours' colours blend
};

// Group flags.
enum GroupFlag : uint32_t {
    kSolidGroup = 1u << 0,  // particles of other groups are thrown out of it
    kRigidGroup = 1u << 1,  // moves as one body
};

struct ParticleColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct ParticleDef {
    uint32_t flags = 0;
    b2Vec2 position{0, 0};
    b2Vec2 velocity{0, 0};
    ParticleColour colour;
    int32_t userData = 0;
};

struct ParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    ParticleColour colour;
    float strength = 1;
    const b2Shape* shape = nullptr;  // filled on a grid; a circle or a polygon
    bool destroyAutomatically = true;  // the group goes when its last particle does
    int32_t userData = 0;
};

class ParticleSystem;

class ParticleGroup {
public:
    int32_t First() const { return m_first; }
    int32_t Count() const { return m_last - m_first; }
    uint32_t GroupFlags() const { return m_groupFlags; }
    void SetGroupFlags(uint32_t flags) { m_groupFlags = flags; }

    // Mass properties and motion over the group's particles.
    float Mass() const;
    float Inertia() const;
    b2Vec2 Centre() const;
    b2Vec2 LinearVelocity() const;
    float AngularVelocity() const;
    // Where the group was made, carried along while it is rigid.
    const b2Transform& Transform() const { return m_transform; }

private:
    friend class ParticleSystem;
    explicit ParticleGroup(ParticleSystem* system) : m_system(system) {}

    ParticleSystem* m_system;
    int32_t m_first = 0, m_last = 0;
    uint32_t m_groupFlags = 0;
    bool m_destroyAutomatically = true;
    b2Transform m_transform;
    b2Vec2 m_localCentre{0, 0};  // the centre in the transform's frame when made
};

struct ParticleSettings {
    int32_t maxCount = 0;  // 0: no limit
    float radius = 1;
    float density = 1;
    float damping = 1;
    float gravityScale = 1;
};

class ParticleSystem {
public:
    explicit ParticleSystem(b2World* world);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // The new particle's index, or -1 when the maximum count is reached.
    int32_t CreateParticle(const ParticleDef& def);
    // Marks the particle for removal at the next step; other indices are ignored.
    void DestroyParticle(int32_t index);
    // Marks every particle inside the placed shape; how many.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform);
    void SetParticleFlags(int32_t index, uint32_t flags);

    // A group of the particles on a grid inside the definition's shape;
    // null without a shape.
    ParticleGroup* CreateGroup(const ParticleGroupDef& def);
    // b's particles become a's (moved next to them); b is deleted.
    void JoinGroups(ParticleGroup* a, ParticleGroup* b);
    // Marks every particle of the group; the emptied group goes at the next step.
    void DestroyGroupParticles(ParticleGroup* group);
    // Called just before a group is deleted by the system itself.
    void SetGroupDestroyedHook(std::function<void(ParticleGroup*)> hook) { m_groupDestroyed = std::move(hook); }

    int32_t Count() const { return int32_t(m_flags.size()); }
    const uint32_t* Flags() const { return m_flags.data(); }
    const b2Vec2* Positions() const { return m_positions.data(); }
    const b2Vec2* Velocities() const { return m_velocities.data(); }
    const ParticleColour* Colours() const { return m_colours.data(); }
    const int32_t* UserData() const { return m_userData.data(); }

    const ParticleSettings& Settings() const { return m_settings; }
    void SetMaxCount(int32_t count) { m_settings.maxCount = count < 0 ? 0 : count; }
    void SetRadius(float radius);
    void SetDensity(float density);
    void SetDamping(float damping) { m_settings.damping = damping; }
    void SetGravityScale(float scale) { m_settings.gravityScale = scale; }
    float ParticleMass() const;

    // One step of dt seconds under the world's gravity.
    void Step(float dt);

private:
    friend class ParticleGroup;
    struct Pair {
        int32_t a, b;
        float restLength, strength;
    };
    struct Contact {
        int32_t a, b;
        float weight;  // 1 when the centres meet, 0 at a diameter apart
        b2Vec2 normal;  // from a to b
    };
    struct BodyContact {
        int32_t particle;
        b2Body* body;
        b2Vec2 normal;  // from the fixture to the particle
        b2Vec2 point;
        float separation;  // of the particle's surface from the fixture's
        float weight;      // as for a neighbour at that distance
        float friction;
    };

    float Diameter() const { return 2 * m_settings.radius; }
    float Stride() const { return 0.75f * Diameter(); }
    // Reorders every per-particle array to old indices in `order` (particles
    // not listed are dropped), then finds each group's range again.
    void Reorder(const std::vector<int32_t>& order);
    void RemoveZombies();
    void DeleteGroup(ParticleGroup* group);
    void MakePairs(int32_t first, const std::vector<b2Vec2>& locals, float strength);

    // The solver (ParticleSolver.cpp).
    void BuildGrid();
    void FindContacts();
    void FindBodyContacts();
    void SolveFlags(float dt);
    void SolvePressure(float dt);
    void SolveDamping();
    void SolvePairs(float dt);
    void SolveBodyContacts(float dt);
    void SolveRigid();
    void LimitVelocities(float dt);
    void SolveTunnelling(float dt);
    void Integrate(float dt);
    void PushOutOfFixtures();
    template <typename Visit>
    void ForEachInBox(const b2AABB& box, Visit&& visit) const;

    b2World* m_world;
    ParticleSettings m_settings;
    std::vector<uint32_t> m_flags;
    std::vector<b2Vec2> m_positions;
    std::vector<b2Vec2> m_velocities;
    std::vector<ParticleColour> m_colours;
    std::vector<int32_t> m_userData;
    std::vector<ParticleGroup*> m_groups;  // per particle, null for a single particle
    std::vector<std::unique_ptr<ParticleGroup>> m_groupList;
    std::vector<Pair> m_pairs;
    std::function<void(ParticleGroup*)> m_groupDestroyed;

    // Per-step scratch, kept to save allocations.
    std::vector<Contact> m_contacts;
    std::vector<BodyContact> m_bodyContacts;
    std::vector<b2Fixture*> m_fixtures;
    std::vector<float> m_weights;
    std::vector<b2Vec2> m_accumulation;
    // The grid: particles sorted by bucket, with their cells and positions
    // copied beside them so a neighbour search reads one array.
    struct Cell {
        int32_t x, y;
    };
    struct Proxy {
        b2Vec2 position;
        int32_t cellX, cellY;
        int32_t index;
    };
    uint32_t Bucket(int32_t x, int32_t y) const {
        return (uint32_t(x) + (uint32_t(y) << m_bucketShift)) & m_bucketMask;
    }
    std::vector<Cell> m_cells;
    std::vector<Proxy> m_proxies;
    std::vector<int32_t> m_bucketStart, m_fill;
    uint32_t m_bucketMask = 0, m_bucketShift = 0;
};

}  // namespace particles
