#include "Files/Physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventLists.h"
#include "Files/Object/EventPerform.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsChecks.h"
#include "Files/Physics/PhysicsFixture.h"
#include "Files/Physics/PhysicsJoint.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Debug/Profiler.h"

namespace {

constexpr float kPi = 3.1415927410125732f;

// Instances lie all over the heap, and so do bodies and physics objects;
// the frame's other work has pushed them out of the caches. The passes over
// them fetch each a few bodies ahead of the one they work on.
constexpr size_t kFetchAhead = 8;

std::set<const CPhysicsWorld*>& LiveWorlds() {
    static std::set<const CPhysicsWorld*> worlds;
    return worlds;
}

// The objects that have a collision event with o, or o with them, in pair order.
std::vector<int32_t> CollisionPartners(int32_t o) {
    std::vector<int32_t> partners;
    for (int32_t k = 0; k < g_CollisionPairs.count; ++k) {
        const CollisionPair& p = g_CollisionPairs.pairs[k];
        int32_t taken = -1;
        if (p.first == o)
            taken = p.second;
        else if (p.second == o)
            taken = p.first;
        else
            continue;
        if (taken != -1) partners.push_back(taken);
    }
    return partners;
}

b2Vec2 Rotate(float x, float y, float angle) {
    if (x == 0 && y == 0) return b2Vec2(0, 0);
    const float c = std::cos(angle), s = std::sin(angle);
    return b2Vec2(x * c - y * s, x * s + y * c);
}

}  // namespace

class CPhysicsWorld::ContactListener : public b2ContactListener {
public:
    explicit ContactListener(CPhysicsWorld* world) : m_world(world) {}
    void BeginContact(b2Contact* contact) override {
        if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->RecordContact(contact);
    }
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { m_world->RecordContact(contact); }

private:
    CPhysicsWorld* m_world;
};

// The library's own rule over the 32-bit filters the fixtures carry.
class CPhysicsWorld::ContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        const PhysicsFilter* fa = PhysicsFixture_Filter(a);
        const PhysicsFilter* fb = PhysicsFixture_Filter(b);
        if (!fa || !fb) return false;
        if (fa->group == fb->group && fa->group != 0) return fa->group > 0;
        return (fa->maskBits & fb->categoryBits) != 0 && (fa->categoryBits & fb->maskBits) != 0;
    }
};

CInstance* Physics_BodyInstance(b2Body* body) {
    return reinterpret_cast<CInstance*>(body->GetUserData().pointer);
}

CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed)
    : m_world(std::make_unique<b2World>(b2Vec2(0, 10))),
      m_particles(std::make_unique<particles::ParticleSystem>(m_world.get())),
      m_listener(std::make_unique<ContactListener>(this)),
      m_filter(std::make_unique<ContactFilter>()),
      m_contacts(10),
      m_updateSpeed(updateSpeed),
      m_scale(scale) {
    m_world->SetContactListener(m_listener.get());
    m_world->SetContactFilter(m_filter.get());
    // A group the system removes once empty leaves its slot free, so the
    // table never names a deleted group.
    m_particles->SetGroupDestroyedHook([this](particles::ParticleGroup* group) {
        for (particles::ParticleGroup*& slot : m_groupTable)
            if (slot == group) slot = nullptr;
    });
    LiveWorlds().insert(this);
}

CPhysicsWorld::~CPhysicsWorld() {
    // The library world deletes its joints with itself; their records go now.
    PhysicsJoint_ForgetWorld(this);
    LiveWorlds().erase(this);
    m_world->SetContactListener(nullptr);
    // Every instance with a body here loses it, whichever room holds the
    // instance: nothing may keep a pointer into a deleted world.
    for (b2Body* body = m_world->GetBodyList(), *next = nullptr; body; body = next) {
        next = body->GetNext();
        CInstance* instance = Physics_BodyInstance(body);
        if (!instance || !instance->physicsObject || instance->physicsObject->Body() != body) continue;
        CPhysicsObject* object = instance->physicsObject;
        instance->physicsObject = nullptr;
        delete object;
    }
}

CPhysicsWorld* CPhysicsWorld::Owning(const b2World* world) {
    for (const CPhysicsWorld* w : LiveWorlds())
        if (w->m_world.get() == world) return const_cast<CPhysicsWorld*>(w);
    return nullptr;
}

void CPhysicsWorld::SetGravity(float x, float y) {
    if (!Physics_Require(Physics_AllFinite({x, y}), physics_check::kPoint)) return;
    m_world->SetGravity(b2Vec2(x, y));
    if (x == 0 && y == 0) return;
    for (b2Body* body = m_world->GetBodyList(); body; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
}

void CPhysicsWorld::Update(int32_t roomSpeed) {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_PhysicsWorldUpdate);
    if (roomSpeed <= 0 || m_paused) return;
    StorePreviousPositions();
    // Springs follow the masses, which fixtures and games may have changed.
    PhysicsJoint_RefreshSprings(this);
    // Whole world steps, then the fraction of one that the world's rate
    // leaves over. The count is an integer: one kept in a float stops
    // changing when one is taken from it past 2^24, and the frame never
    // ended. A room speed lowered after the world's rate was set could still
    // ask for more steps than the builtins let a game ask for; the frame
    // makes the most they allow.
    const float steps = float(m_updateSpeed) / float(roomSpeed);
    const float dt = 1.0f / float(m_updateSpeed);
    const bool capped = steps >= float(kPhysicsMaxStepsPerFrame);
    const int32_t whole = capped ? kPhysicsMaxStepsPerFrame : steps > 0 ? int32_t(steps) : 0;
    const float part = capped || steps <= 0 ? 0.0f : steps - float(whole);
    for (int32_t k = 0; k < whole; ++k) {
        m_world->Step(dt, m_iterations, m_iterations);
        m_particles->Step(dt);
    }
    if (part > 0) {
        m_world->Step(part * dt, m_iterations, m_iterations);
        m_particles->Step(part * dt);
    }
    m_world->ClearForces();
    WriteBack();
    FireCollisionEvents();
}

void CPhysicsWorld::RelinkBodies() {
    m_bodyLinks.clear();
    for (b2Body* body = m_world->GetBodyList(); body; body = body->GetNext()) {
        CInstance* instance = Physics_BodyInstance(body);
        if (!instance || !instance->physicsObject) continue;
        CPhysicsObject* object = instance->physicsObject;
        m_bodyLinks.push_back({body, instance, object, object->OffsetX(), object->OffsetY()});
    }
    m_bodyLinksStale = false;
}

void CPhysicsWorld::StorePreviousPositions() {
    if (m_bodyLinksStale) RelinkBodies();
    const size_t count = m_bodyLinks.size();
    for (size_t k = 0; k < count; ++k) {
        if (k + kFetchAhead < count) {
            const BodyLink& ahead = m_bodyLinks[k + kFetchAhead];
            __builtin_prefetch(ahead.object, 1);
            __builtin_prefetch(&ahead.body->GetPosition());
        }
        m_bodyLinks[k].object->StorePreviousPosition();
    }
}

void CPhysicsWorld::WriteBack() {
    // The world is locked while it steps, so the array made for the
    // previous positions normally still holds; the check costs nothing.
    if (m_bodyLinksStale) RelinkBodies();
    const float inv = 1.0f / m_scale;
    const size_t count = m_bodyLinks.size();
    for (size_t k = 0; k < count; ++k) {
        if (k + kFetchAhead < count) {
            const CInstance* ahead = m_bodyLinks[k + kFetchAhead].instance;
            __builtin_prefetch(&ahead->i_x, 1);
            __builtin_prefetch(&ahead->dirty, 1);
        }
        const BodyLink& link = m_bodyLinks[k];
        const b2Body* body = link.body;
        CInstance* instance = link.instance;
        const float angle = body->GetAngle();
        const b2Vec2 offset = Rotate(link.offsetX, link.offsetY, angle);
        instance->i_x = body->GetPosition().x * inv + offset.x;
        instance->i_y = body->GetPosition().y * inv + offset.y;
        instance->SetImageAngle(-angle * 180.0f / kPi);
        instance->MarkDirty();
    }
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex) {
    for (int32_t slot = 0; slot < kPhysicsCategories; ++slot)
        if (m_categories[slot].objectIndex == objectIndex) return slot;
    for (int32_t slot = 0; slot < kPhysicsCategories; ++slot) {
        if (m_categories[slot].objectIndex != -1) continue;
        m_categories[slot] = {objectIndex, 1u << slot, 0};
        m_changedCategories |= 1u << slot;
        return slot;
    }
    char text[512];
    std::snprintf(text, sizeof text,
                  "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                  "overheads where possible.",
                  Object_GetName(objectIndex));
    ReportScriptError(text, false);
    return -1;
}

int32_t CPhysicsWorld::GetObjectCategory(int32_t objectIndex) {
    const std::vector<int32_t> partners = CollisionPartners(objectIndex);
    if (partners.empty()) return -1;
    // An object shares its category with the highest ancestor that has as
    // many collision partners as itself; the step count guards a cycle.
    int32_t root = objectIndex;
    for (int32_t guard = 0; guard <= g_ObjectCount; ++guard) {
        CObject* o = ObjectTable_Find(root);
        if (!o || o->parentIndex < 0 || !ObjectTable_Find(o->parentIndex)) break;
        if (CollisionPartners(o->parentIndex).size() != partners.size()) break;
        root = o->parentIndex;
    }
    const int32_t slot = AssignCollisionCategory(root);
    if (slot == -1) return -1;
    auto link = [this](int32_t category, uint32_t bits) {
        if ((m_categories[category].maskBits | bits) == m_categories[category].maskBits) return;
        m_categories[category].maskBits |= bits;
        m_changedCategories |= 1u << category;
    };
    for (int32_t partner : partners)
        for (int32_t c = 0; c < kPhysicsCategories; ++c) {
            if (m_categories[c].objectIndex != partner) continue;
            link(slot, m_categories[c].categoryBits);
            link(c, m_categories[slot].categoryBits);
        }
    return slot;
}

void CPhysicsWorld::RefreshCollisionFilters() {
    // Every other body's fixtures carry their category's filter already.
    const uint32_t changed = m_changedCategories;
    if (changed == 0) return;
    m_changedCategories = 0;
    for (b2Body* body = m_world->GetBodyList(); body; body = body->GetNext()) {
        CInstance* instance = Physics_BodyInstance(body);
        if (!instance || !instance->physicsObject) continue;
        const int32_t slot = instance->physicsObject->Category();
        if (slot < 0 || !(changed & (1u << slot))) continue;
        instance->physicsObject->SetFilters(m_categories[slot].categoryBits, m_categories[slot].maskBits);
    }
}

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* definition, CInstance* instance, float offsetX, float offsetY) {
    const char* objectName = Object_GetName(instance->i_objindex);
    b2Shape* shape = nullptr;
    if (!definition->BuildShape(objectName, &shape)) return -1;
    if (!shape) {
        char text[512];
        std::snprintf(text, sizeof text, "No fixture shape data present for %s\n", objectName);
        ShowErrorMessage(text, true);
        return -1;
    }
    // What the library would assert on is refused here, reported as its
    // assertion: a locked world (binding from inside a step), materials out
    // of range, places that are not finite, a mass without inertia.
    using namespace physics_check;
    if (!Physics_Require(!m_world->IsLocked(), kLocked) || !Physics_Require(Physics_Material(definition->density), kDensity) ||
        !Physics_Require(Physics_Material(definition->friction), kFriction) ||
        !Physics_Require(Physics_Material(definition->restitution), kRestitution) ||
        !Physics_Require(Physics_Material(definition->linearDamping) && Physics_Material(definition->angularDamping),
                         kDamping))
        return -1;
    const float angle = -instance->i_imageangle * kPi / 180.0f;
    const b2Vec2 turned = Rotate(offsetX, offsetY, angle);
    const b2Vec2 position((instance->i_x - turned.x) * m_scale, (instance->i_y - turned.y) * m_scale);
    // A fixture added to a body keeps the body where it is.
    if (!instance->physicsObject &&
        !Physics_Require(Physics_AllFinite({angle}) && Physics_Coordinate(position.x) && Physics_Coordinate(position.y),
                         kPoint))
        return -1;
    const b2BodyType type = instance->physicsObject ? instance->physicsObject->Body()->GetType()
                            : definition->density > 0 ? b2_dynamicBody
                            : definition->kinematic  ? b2_kinematicBody
                                                     : b2_staticBody;
    const b2Body* existing = instance->physicsObject ? instance->physicsObject->Body() : nullptr;
    if (!Physics_Require(Physics_FixtureMassSound(existing, type, nullptr, 0, shape, definition->density), kInertia))
        return -1;
    const int32_t slot = GetObjectCategory(instance->i_objindex);
    PhysicsFilter filter = definition->filter;
    filter.categoryBits = slot >= 0 ? m_categories[slot].categoryBits : 0;
    filter.maskBits = slot >= 0 ? m_categories[slot].maskBits : 0;
    b2FixtureDef def;
    def.shape = shape;
    def.friction = definition->friction;
    def.restitution = definition->restitution;
    def.density = definition->density;
    def.isSensor = definition->sensor;
    if (instance->physicsObject) {
        // A fixture filtered by another category than its body's (the
        // object's collision events have changed since the body was made)
        // takes the body's at the next refresh, with the body's others.
        const int32_t own = instance->physicsObject->Category();
        if (own >= 0 && own != slot) m_changedCategories |= 1u << own;
        return instance->physicsObject->CreateFixture(def, filter);
    }

    b2BodyDef body;
    body.type = type;
    body.position = position;
    body.angle = angle;
    body.linearDamping = definition->linearDamping;
    body.angularDamping = definition->angularDamping;
    body.awake = definition->awake;
    body.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    b2Body* created = m_world->CreateBody(&body);
    instance->physicsObject = new CPhysicsObject(created, slot, offsetX, offsetY);
    BodiesChanged();
    const int32_t binding = instance->physicsObject->CreateFixture(def, filter);
    RefreshCollisionFilters();
    return binding;
}

namespace {

// The pair of fixtures in one order whichever the library gives first.
void OrderPair(const b2Fixture*& low, const b2Fixture*& high) {
    if (high < low) std::swap(low, high);
}

size_t PairHash(const b2Fixture* low, const b2Fixture* high) {
    const uint64_t h = uint64_t(uintptr_t(low)) * 0x9E3779B97F4A7C15ull ^ uint64_t(uintptr_t(high)) * 0xC2B2AE3D27D4EB4Full;
    return size_t(h ^ (h >> 29));
}

}  // namespace

CPhysicsWorld::ContactSlot* CPhysicsWorld::FindContactSlot(const b2Fixture* low, const b2Fixture* high) {
    // The table is never more than half full, so a free slot ends every search.
    const size_t mask = m_contactSlots.size() - 1;
    for (size_t k = PairHash(low, high) & mask;; k = (k + 1) & mask) {
        ContactSlot& slot = m_contactSlots[k];
        if (slot.stamp != m_contactStamp || (slot.low == low && slot.high == high)) return &slot;
    }
}

void CPhysicsWorld::GrowContactSlots() {
    std::vector<ContactSlot> old(std::max<size_t>(64, m_contactSlots.size() * 2));
    old.swap(m_contactSlots);
    m_contactSlotsUsed = 0;
    for (const ContactSlot& slot : old) {
        if (slot.stamp != m_contactStamp || !slot.low) continue;
        *FindContactSlot(slot.low, slot.high) = slot;
        ++m_contactSlotsUsed;
    }
}

void CPhysicsWorld::EmptyContactSlots() {
    m_contactSlotsUsed = 0;
    if (++m_contactStamp != 0) return;
    // The stamp came round again: every slot is made free once.
    for (ContactSlot& slot : m_contactSlots) slot.stamp = 0;
    m_contactStamp = 1;
}

void CPhysicsWorld::RecordContact(b2Contact* contact) {
    // The oldest report waiting is stored first when the queue is full, so
    // entries and manifolds keep the library's order.
    if (m_pendingCount == kPendingContacts) StoreOldestContact();
    PendingContact& p = m_pending[(m_pendingFirst + m_pendingCount++) % kPendingContacts];
    p.a = contact->GetFixtureA();
    p.b = contact->GetFixtureB();
    // Taken now, while the library has the bodies and the contact at hand,
    // and as they are at this report.
    p.instanceA = Physics_BodyInstance(p.a->GetBody());
    p.instanceB = Physics_BodyInstance(p.b->GetBody());
    contact->GetWorldManifold(&p.world);
    p.pointCount = contact->GetManifold()->pointCount;
    if (!m_contactSlots.empty()) {
        const b2Fixture* low = p.a;
        const b2Fixture* high = p.b;
        OrderPair(low, high);
        __builtin_prefetch(&m_contactSlots[PairHash(low, high) & (m_contactSlots.size() - 1)]);
    }
}

void CPhysicsWorld::StoreOldestContact() {
    StoreContact(m_pending[m_pendingFirst]);
    m_pendingFirst = (m_pendingFirst + 1) % kPendingContacts;
    --m_pendingCount;
}

void CPhysicsWorld::FlushContacts() {
    while (m_pendingCount > 0) StoreOldestContact();
}

void CPhysicsWorld::StoreContact(const PendingContact& p) {
    const b2Fixture* low = p.a;
    const b2Fixture* high = p.b;
    OrderPair(low, high);
    if (size_t(m_contactSlotsUsed + 1) * 2 > m_contactSlots.size()) GrowContactSlots();
    ContactSlot* slot = FindContactSlot(low, high);
    if (slot->stamp != m_contactStamp) {
        *slot = {low, high, m_contactCount, m_contactStamp};
        ++m_contactSlotsUsed;
        // The stack is reused from update to update; it grows by half again
        // (ten entries at least), so a pile that gathers contacts step by
        // step does not copy the whole stack for every ten new ones.
        if (size_t(m_contactCount) == m_contacts.size())
            m_contacts.resize(m_contacts.size() + std::max<size_t>(10, m_contacts.size() / 2));
        PhysicsContactEntry& fresh = m_contacts[size_t(m_contactCount++)];
        fresh.manifoldCount = 0;
        fresh.fixtureA = p.a;
        fresh.fixtureB = p.b;
        fresh.instanceA = p.instanceA;
        fresh.instanceB = p.instanceB;
    }
    PhysicsContactEntry* entry = &m_contacts[size_t(slot->entry)];
    if (entry->manifoldCount == kPhysicsManifolds) {
        g_OutputConsole.Output("WARNING: Too many manifolds in collision\n");
        return;
    }
    PhysicsContactEntry::WorldManifold& m = entry->manifolds[entry->manifoldCount++];
    m.normal = p.world.normal;
    m.points[0] = p.world.points[0];
    m.points[1] = p.world.points[1];
    m.pointCount = p.pointCount;
}

void CPhysicsWorld::ForgetFixture(const b2Fixture* fixture) {
    FlushContacts();
    for (int32_t k = 0; k < m_contactCount; ++k) {
        PhysicsContactEntry& e = m_contacts[size_t(k)];
        if (e.fixtureA != fixture && e.fixtureB != fixture) continue;
        // A fixture made later at the same address starts an entry of its
        // own. An entry with a fixture already forgotten has no slot left.
        const b2Fixture* low = e.fixtureA;
        const b2Fixture* high = e.fixtureB;
        OrderPair(low, high);
        if (low && !m_contactSlots.empty()) {
            ContactSlot* slot = FindContactSlot(low, high);
            if (slot->stamp == m_contactStamp) slot->low = slot->high = nullptr;
        }
        if (e.fixtureA == fixture) e.fixtureA = nullptr;
        if (e.fixtureB == fixture) e.fixtureB = nullptr;
    }
}

void CPhysicsWorld::FireCollisionEvents() {
    FlushContacts();
    EmptyContactSlots();
    while (m_contactCount > 0) {
        PhysicsContactEntry& entry = m_contacts[size_t(--m_contactCount)];
        // The entry reported next is fetched while this one's events run.
        if (m_contactCount > 0) {
            const PhysicsContactEntry& next = m_contacts[size_t(m_contactCount - 1)];
            if (next.instanceA) __builtin_prefetch(&next.instanceA->i_objindex);
            if (next.instanceB) __builtin_prefetch(&next.instanceB->i_objindex);
        }
        // A fixture removed since the entry was made (by an earlier entry's
        // event) was forgotten here, and its entry is skipped.
        if (!entry.fixtureA || !entry.fixtureB) continue;
        CInstance* a = entry.instanceA;
        CInstance* b = entry.instanceB;
        m_currentContact = &entry;
        if (a && b) {
            Event_Perform(a, b, EVENT_COLLISION, b->i_objindex);
            Event_Perform(b, a, EVENT_COLLISION, a->i_objindex);
        }
        m_currentContact = nullptr;
    }
}

const PhysicsContactEntry::WorldManifold* CPhysicsWorld::FindManifold(const CInstance* instance, int32_t index,
                                                                      int32_t* point) const {
    const PhysicsContactEntry* e = m_currentContact;
    if (!e || (e->instanceA != instance && e->instanceB != instance) || index < 0) return nullptr;
    int32_t before = 0;
    for (int32_t k = 0; k < e->manifoldCount; ++k) {
        const int32_t count = e->manifolds[k].pointCount;
        if (index < before + count) {
            *point = index - before;
            return &e->manifolds[k];
        }
        before += count;
    }
    return nullptr;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
    const PhysicsContactEntry* e = m_currentContact;
    if (!e || (e->instanceA != instance && e->instanceB != instance)) return 0;
    int32_t total = 0;
    for (int32_t k = 0; k < e->manifoldCount; ++k) total += e->manifolds[k].pointCount;
    return total;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const {
    int32_t point = 0;
    const PhysicsContactEntry::WorldManifold* m = FindManifold(instance, index, &point);
    if (!m) return false;
    *x = m->points[point].x / m_scale;
    *y = m->points[point].y / m_scale;
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const {
    int32_t point = 0;
    const PhysicsContactEntry::WorldManifold* m = FindManifold(instance, index, &point);
    if (!m) return false;
    *x = m->normal.x;
    *y = m->normal.y;
    return true;
}
