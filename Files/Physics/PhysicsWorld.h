// A room's physics world: one library world, the pixel-to-metre scale, its
// own step rate, the write-back of bodies to their instances, the 32
// collision categories that follow the game's collision events, and the
// contacts recorded during a step for the collision pass.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Host/Particles/ParticleSystem.h"

class CInstance;
class IBuffer;
class CPhysicsFixture;
class CPhysicsObject;
struct CPhysicsJoint;

constexpr int32_t kPhysicsCategories = 32;
constexpr int32_t kPhysicsManifolds = 8;

// The particle group readings, each 0 for a bad or free group number.
enum class ParticleGroupReading { Count, Mass, Inertia, CentreX, CentreY, VelocityX, VelocityY, AngularVelocity, X, Y, Angle };

struct PhysicsCollisionCategory {
    int32_t objectIndex = -1;
    uint32_t categoryBits = 0;
    uint32_t maskBits = 0;
};

// One pair of fixtures that touched during an update, with a manifold for
// every step that reported it.
struct PhysicsContactEntry {
    b2Fixture* fixtureA = nullptr;
    b2Fixture* fixtureB = nullptr;
    // The owners, taken from the bodies when the entry is made (the library
    // has just touched them) and kept so a reader never touches a fixture
    // removed while the entry is being reported.
    CInstance* instanceA = nullptr;
    CInstance* instanceB = nullptr;
    // All of the above and the first manifold take 64 bytes: making an
    // entry, and the collision pass's reading of it, touch little more
    // than one cache line.
    int32_t manifoldCount = 0;
    struct WorldManifold {
        b2Vec2 normal;
        b2Vec2 points[2];
        int32_t pointCount;
    } manifolds[kPhysicsManifolds];
};

// The most world steps one game step makes, and the most solver iterations
// a world step makes: far past any game's need, and small enough that a
// frame at both still ends. The builtins refuse more.
constexpr int32_t kPhysicsMaxStepsPerFrame = 1000;
constexpr int32_t kPhysicsMaxIterations = 1000;

class CPhysicsWorld {
public:
    CPhysicsWorld(float scale, int32_t updateSpeed);
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // The wrapper of a library world, null once it is gone.
    static CPhysicsWorld* Owning(const b2World* world);

    b2World* World() { return m_world.get(); }
    float Scale() const { return m_scale; }
    void SetScale(float scale) { m_scale = scale; }
    int32_t UpdateSpeed() const { return m_updateSpeed; }
    void SetUpdateSpeed(int32_t speed) { m_updateSpeed = speed; }
    void SetIterations(int32_t iterations) { m_iterations = iterations; }
    bool Paused() const { return m_paused; }
    void SetPaused(bool paused) { m_paused = paused; }
    void SetGravity(float x, float y);

    // One game step: sub-steps at the world's own rate, write-back to the
    // instances, then the collision pass. Path followers are synchronised
    // by the caller before this runs.
    void Update(int32_t roomSpeed);

    int32_t GetObjectCategory(int32_t objectIndex);
    int32_t AssignCollisionCategory(int32_t objectIndex);
    // Gives every body's fixtures the filter of the body's category: the
    // bodies of categories whose bits changed since the last refresh, the
    // only ones whose filters can differ. A category's mask only gains bits
    // and a taken slot is never freed, so a world makes at most a thousand
    // or so such passes over its bodies, however many binds there are; one
    // more follows each fixture bound to a body whose object has come to
    // another category since the body was made. A bind that changes no
    // category costs nothing here.
    void RefreshCollisionFilters();
    const PhysicsCollisionCategory& Category(int32_t slot) const { return m_categories[slot]; }

    // Binds a definition to an instance; the binding id, or -1.
    int32_t BindFixture(CPhysicsFixture* definition, CInstance* instance, float offsetX, float offsetY);

    // Joints between two bodies of this world (made in PhysicsJointCreate.cpp):
    // positions and lengths in pixels, angles in radians unless named
    // degrees; each returns the new joint id, or -1.
    int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                bool collide);
    int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                            float maxLength, bool collide);
    int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                                bool limit, float maxMotorTorque, float motorSpeed, bool motor, bool collide);
    int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                 float lower, float upper, bool limit, float maxMotorForce, float motorSpeed,
                                 bool motor, bool collide);
    int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundAX, float groundAY, float groundBX,
                              float groundBY, float localAX, float localAY, float localBX, float localBY, float ratio,
                              bool collide);
    int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                             bool motor, float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                             bool collide);
    int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float angleDegrees,
                            float frequency, float dampingRatio, bool collide);
    int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                float maxTorque, bool collide);
    int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1,
                            CPhysicsJoint* joint2, float ratio);

    // Draws the library world's debug view; flags are the game's
    // phy_debug_render_* bits.
    void DrawDebug(uint32_t renderFlags);

    // Particles and particle groups (PhysicsParticles.cpp): positions and
    // lengths in pixels, colours as the game's 0xBBGGRR with an alpha of 0..1,
    // categories the game's numbers. Particles are addressed by index,
    // groups by their slot in the group table.
    particles::ParticleSystem& Particles() { return *m_particles; }
    int32_t CreateParticle(uint32_t flags, float x, float y, float xSpeed, float ySpeed, int32_t colour, float alpha,
                           int32_t category);
    void DestroyParticle(int32_t index);
    int32_t DestroyParticlesInCircle(float x, float y, float radius);
    int32_t DestroyParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    // points holds x, y pairs; at most 8 points are used.
    int32_t DestroyParticlesInPolygon(const float* points, int32_t count);
    void SetParticleFlags(int32_t index, uint32_t flags);
    void SetCategoryFlags(int32_t category, uint32_t flags);
    void SetGroupFlags(int32_t group, uint32_t flags);
    uint32_t GetGroupFlags(int32_t group) const;
    void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angleDegrees, float xSpeed,
                            float ySpeed, float angularSpeedDegrees, int32_t colour, float alpha, float strength,
                            int32_t category);
    void SetGroupCircle(float radius);
    void SetGroupBox(float halfWidth, float halfHeight);
    void SetGroupPolygon();
    void AddGroupPoint(float x, float y);
    // The new group's number, or -1 when no group could be made.
    int32_t EndParticleGroup();
    void JoinParticleGroups(int32_t keep, int32_t merge);
    void DeleteParticleGroup(int32_t group);
    double ReadGroup(int32_t group, ParticleGroupReading reading) const;
    int32_t GroupTableLength() const { return int32_t(m_groupTable.size()); }
    // Fields chosen by the mask (1 flags, 2 position, 4 velocity, 8 colour,
    // 16 category) of particles first .. end - 1, written at the buffer's
    // position, which is then put back.
    void WriteParticleData(IBuffer* buffer, uint32_t mask, int32_t first, int32_t end);
    void WriteGroupParticleData(IBuffer* buffer, uint32_t mask, int32_t group);
    // Particles as sprite quads (PhysicsParticleDraw.cpp); angle in radians.
    void DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t frame);
    void DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t frame, float xScale,
                          float yScale, float angle, int32_t colour, float alpha);

    // Bodies made or destroyed: the list of bodies with instances is made again.
    void BodiesChanged() { m_bodyLinksStale = true; }

    // The contact stack.
    void RecordContact(b2Contact* contact);
    void ForgetFixture(const b2Fixture* fixture);
    void FireCollisionEvents();
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const;

private:
    class ContactListener;
    class ContactFilter;

    void StorePreviousPositions();
    void WriteBack();
    void RelinkBodies();
    const PhysicsContactEntry::WorldManifold* FindManifold(const CInstance* instance, int32_t index,
                                                           int32_t* point) const;

    enum class GroupShape { None, Circle, Polygon };
    const particles::ParticleGroup* GroupAt(int32_t group) const;
    bool ParticleSelected(int32_t index, uint32_t typeMask, int32_t category) const;

    std::unique_ptr<b2World> m_world;
    // Destroyed before the library world it lives beside.
    std::unique_ptr<particles::ParticleSystem> m_particles;
    particles::ParticleGroupDef m_groupDef;
    GroupShape m_groupShape = GroupShape::None;
    b2CircleShape m_groupCircle;
    b2PolygonShape m_groupPolygon;
    std::vector<particles::ParticleGroup*> m_groupTable;
    std::unique_ptr<ContactListener> m_listener;
    std::unique_ptr<ContactFilter> m_filter;
    std::vector<PhysicsContactEntry> m_contacts;
    int32_t m_contactCount = 0;
    // Where each fixture pair of the stack is: a pile has thousands of
    // contacts, each reported once a sub-step. Open addressing over one
    // array kept from update to update, so recording allocates nothing; a
    // slot counts only in the update whose stamp it carries, so a new
    // stamp empties the table without a pass over it. A forgotten pair
    // keeps its slot with no fixtures, so searches still go past it.
    struct ContactSlot {
        const b2Fixture* low = nullptr;
        const b2Fixture* high = nullptr;
        int32_t entry = -1;
        uint32_t stamp = 0;
    };
    // The slot of the pair (low < high), or the free slot where it would go.
    ContactSlot* FindContactSlot(const b2Fixture* low, const b2Fixture* high);
    void GrowContactSlots();
    void EmptyContactSlots();
    std::vector<ContactSlot> m_contactSlots;
    int32_t m_contactSlotsUsed = 0;
    // Reports wait here a few at a time, each with what it needs from the
    // library taken at once, while the slot it will look at is fetched: a
    // pile's thousands of reports would otherwise each wait on a cache
    // miss in the slot table. Stored in order before anything reads the
    // stack or the slots. The library writes the world manifold straight
    // into the report: copied out at once, its parts would wait on the
    // library's own stores of them.
    struct PendingContact {
        b2Fixture* a;
        b2Fixture* b;
        CInstance* instanceA;
        CInstance* instanceB;
        b2WorldManifold world;
        int32_t pointCount;
    };
    static constexpr int32_t kPendingContacts = 8;
    PendingContact m_pending[kPendingContacts];
    int32_t m_pendingFirst = 0;
    int32_t m_pendingCount = 0;
    void StoreContact(const PendingContact& pending);
    void StoreOldestContact();
    void FlushContacts();
    uint32_t m_contactStamp = 1;
    const PhysicsContactEntry* m_currentContact = nullptr;
    // Every body that carries an instance with a physics object, in the
    // library's body order, with both: each update walks them twice, and an
    // array lets the three objects of many bodies load at once where the
    // library's body list loads one after another. The object's offset,
    // fixed when it is made, is kept here so the write-back need not load
    // the object.
    struct BodyLink {
        b2Body* body;
        CInstance* instance;
        CPhysicsObject* object;
        float offsetX, offsetY;
    };
    std::vector<BodyLink> m_bodyLinks;
    bool m_bodyLinksStale = true;
    int32_t m_updateSpeed;
    int32_t m_iterations = 10;
    float m_scale;
    bool m_paused = false;
    PhysicsCollisionCategory m_categories[kPhysicsCategories];
    // Bit n: the filter of category n changed since the last refresh, or a
    // fixture of another category's filter went onto one of its bodies.
    uint32_t m_changedCategories = 0;
};

// The instance a body stands for.
CInstance* Physics_BodyInstance(b2Body* body);

// The colour byte the debug view draws for a library colour component
// (0 to 1).
int32_t PhysicsDebug_ColourByte(float component);
