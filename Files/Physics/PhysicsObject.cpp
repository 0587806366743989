/*
 * Holds one Box2D body and the fixtures bound to it by number, and puts checks in front of the
 * calls that change them. Arguments go through Physics_Require first, and several changes that the
 * library refuses during a step also pass Unlocked. Each bound fixture's user data holds the
 * address of the filter inside its Binding, so a binding has to outlive its fixture: RemoveFixture
 * and Destroy free the fixture first and drop the binding last. Destroy leaves the body pointer
 * null, and the other methods that use the body expect it to be set.
 */
#include "Files/Physics/PhysicsObject.h"

#include "Files/Physics/PhysicsChecks.h"
#include "Files/Physics/PhysicsJoint.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"

namespace {

constexpr float kPi = 3.1415927410125732f;

using namespace physics_check;

// Awake with its sleep timer restarted: the library's SetAwake(true) does both.
void Wake(b2Body* body) { body->SetAwake(true); }

}  // namespace

// The result points into the Binding itself, so it shows later SetFilters changes and is valid
// only while that binding exists.
const PhysicsFilter* PhysicsFixture_Filter(b2Fixture* fixture) {
    return reinterpret_cast<const PhysicsFilter*>(fixture->GetUserData().pointer);
}

// The previous position starts equal to the current one, so a difference taken before the first
// StorePreviousPosition is zero unless the body has moved.
CPhysicsObject::CPhysicsObject(b2Body* body, int32_t category, float offsetX, float offsetY)
    : m_body(body),
      m_offsetX(offsetX),
      m_offsetY(offsetY),
      m_previousX(body->GetPosition().x),
      m_previousY(body->GetPosition().y),
      m_category(category) {}

CPhysicsObject::~CPhysicsObject() { Destroy(); }

bool CPhysicsObject::Unlocked() const { return Physics_Require(!m_body->GetWorld()->IsLocked(), kLocked); }

void CPhysicsObject::StorePreviousPosition() {
    m_previousX = m_body->GetPosition().x;
    m_previousY = m_body->GetPosition().y;
}

int32_t CPhysicsObject::CreateFixture(b2FixtureDef def, const PhysicsFilter& filter) {
    const int32_t id = m_nextBinding++;
    auto binding = std::make_unique<Binding>();
    binding->filter = filter;
    // Must be set before the library call, which copies the definition. The Binding sits on the
    // heap, so this address still holds after the unique_ptr moves into the map.
    def.userData.pointer = reinterpret_cast<uintptr_t>(&binding->filter);
    binding->fixture = m_body->CreateFixture(&def);
    // A refused fixture leaves a gap: if the second of three calls fails, the map holds 0 and 2,
    // and FindFixture(1) gives null.
    if (binding->fixture) m_bindings[id] = std::move(binding);
    return id;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t binding) const {
    auto it = m_bindings.find(binding);
    return it == m_bindings.end() ? nullptr : it->second->fixture;
}

void CPhysicsObject::SetFilters(uint32_t categoryBits, uint32_t maskBits) {
    for (auto& [id, b] : m_bindings) {
        // Refilter makes the library look at the fixture's contacts again, so fixtures whose bits
        // already match are spared that work.
        if (b->filter.categoryBits == categoryBits && b->filter.maskBits == maskBits) continue;
        b->filter.categoryBits = categoryBits;
        b->filter.maskBits = maskBits;
        b->fixture->Refilter();
    }
}

bool CPhysicsObject::RemoveFixture(int32_t binding) {
    auto it = m_bindings.find(binding);
    if (it == m_bindings.end()) return false;
    b2Fixture* fixture = it->second->fixture;
    // The body's mass is made again from the fixtures that stay (a fixture
    // of no density counts for nothing).
    if (!Unlocked() ||
        !Physics_Require(Physics_FixtureMassSound(m_body, m_body->GetType(), fixture, 0, nullptr, 0), kInertia))
        return false;
    // The world must drop its references while the pointer is still good. The binding goes last
    // because ending contacts inside DestroyFixture can still lead to the filter.
    if (g_CurrentRoom && g_CurrentRoom->physicsWorld) g_CurrentRoom->physicsWorld->ForgetFixture(fixture);
    m_body->DestroyFixture(fixture);
    m_bindings.erase(it);
    return true;
}

float CPhysicsObject::GetFriction(int32_t binding) const {
    const b2Fixture* f = FindFixture(binding);
    return f ? f->GetFriction() : 0;
}

float CPhysicsObject::GetDensity(int32_t binding) const {
    const b2Fixture* f = FindFixture(binding);
    return f ? f->GetDensity() : 0;
}

float CPhysicsObject::GetRestitution(int32_t binding) const {
    const b2Fixture* f = FindFixture(binding);
    return f ? f->GetRestitution() : 0;
}

void CPhysicsObject::SetFriction(int32_t binding, float value) {
    // The value is checked before the lookup, so a bad one is reported even for an unknown
    // binding; a good one for an unknown binding is ignored.
    if (!Physics_Require(Physics_Material(value), kFriction)) return;
    if (b2Fixture* f = FindFixture(binding)) f->SetFriction(value);
}

void CPhysicsObject::SetDensity(int32_t binding, float value) {
    if (!Physics_Require(Physics_Material(value), kDensity) || !Unlocked()) return;
    b2Fixture* f = FindFixture(binding);
    // The proposed density is tried in the mass check before it is stored, so a refusal leaves
    // both density and mass as they were.
    if (!f || !Physics_Require(Physics_FixtureMassSound(m_body, m_body->GetType(), f, value, nullptr, 0), kInertia))
        return;
    f->SetDensity(value);
    // SetDensity on a fixture only stores the number; the body's mass follows here. This also
    // replaces any mass given earlier through SetMassData.
    m_body->ResetMassData();
}

void CPhysicsObject::SetRestitution(int32_t binding, float value) {
    if (!Physics_Require(Physics_Material(value), kRestitution)) return;
    if (b2Fixture* f = FindFixture(binding)) f->SetRestitution(value);
}

void CPhysicsObject::SetPosition(float x, float y) {
    if (!Physics_Require(Physics_Coordinate(x) && Physics_Coordinate(y), kPoint) || !Unlocked()) return;
    m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
    // SetTransform does not wake a sleeping body, which would otherwise stay asleep at its new
    // place.
    Wake(m_body);
}

void CPhysicsObject::SetRotation(float degrees) {
    const float angle = degrees * kPi / 180.0f;
    if (!Physics_Require(Physics_AllFinite({angle}), kNumber) || !Unlocked()) return;
    m_body->SetTransform(m_body->GetPosition(), angle);
    Wake(m_body);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    // The squared speed is checked too, because finite parts can overflow: 1e20 fits a float, but
    // its square does not.
    if (!Physics_Require(Physics_AllFinite({vx, vy, vx * vx + vy * vy}), kPoint) || !Unlocked()) return;
    // A static body cannot move, so a non-zero velocity makes it kinematic first. With zero
    // velocity it stays static and the next line skips it.
    if (vx * vx + vy * vy > 0 && m_body->GetType() == b2_staticBody) m_body->SetType(b2_kinematicBody);
    if (m_body->GetType() != b2_staticBody) m_body->SetLinearVelocity(b2Vec2(vx, vy));
    Wake(m_body);
}

void CPhysicsObject::SetAngularVelocity(float degrees) {
    const float omega = degrees * kPi / 180.0f;
    if (!Physics_Require(Physics_AllFinite({omega, omega * omega}), kNumber)) return;
    // Unlike SetLinearVelocity, this never changes the body's type: a static body ignores the
    // spin.
    if (m_body->GetType() != b2_staticBody) m_body->SetAngularVelocity(omega);
    Wake(m_body);
}

void CPhysicsObject::SetLinearDamping(float damping) {
    if (Physics_Require(Physics_Material(damping), kDamping)) m_body->SetLinearDamping(damping);
}

void CPhysicsObject::SetAngularDamping(float damping) {
    if (Physics_Require(Physics_Material(damping), kDamping)) m_body->SetAngularDamping(damping);
}

void CPhysicsObject::SetMassData(float mass, float centreX, float centreY, float inertia) {
    if (!Physics_Require(Physics_AllFinite({mass, centreX, centreY, inertia}), kNumber) || !Unlocked()) return;
    // Box2D takes inertia about the body origin and subtracts mass times the squared distance to
    // the centre. Mass 2, centre (1, 0) and inertia 5 leave 3 about the centre; the remainder must
    // be positive.
    if (!Physics_Require(Physics_MassDataSound(m_body, mass, centreX, centreY, inertia), kInertia)) return;
    b2MassData data;
    data.mass = mass;
    data.center = b2Vec2(centreX, centreY);
    data.I = inertia;
    m_body->SetMassData(&data);
}

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
    if (!Physics_Require(Physics_AllFinite({px, py, fx, fy}), kPoint)) return;
    if (m_body->GetType() == b2_dynamicBody) m_body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
    if (!Physics_Require(Physics_AllFinite({px, py, ix, iy}), kPoint)) return;
    if (m_body->GetType() == b2_dynamicBody) m_body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy) {
    if (!Physics_Require(Physics_AllFinite({px, py, fx, fy}), kPoint)) return;
    // The point is turned and moved, the force only turned. For a body at (10, 0) turned by 90
    // degrees, point (1, 0) becomes (10, 1) and force (1, 0) becomes (0, 1). ApplyForce then
    // checks the results again, since the transform can overflow.
    const b2Vec2 point = m_body->GetWorldPoint(b2Vec2(px, py));
    const b2Vec2 force = m_body->GetWorldVector(b2Vec2(fx, fy));
    ApplyForce(point.x, point.y, force.x, force.y);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy) {
    if (!Physics_Require(Physics_AllFinite({px, py, ix, iy}), kPoint)) return;
    const b2Vec2 point = m_body->GetWorldPoint(b2Vec2(px, py));
    const b2Vec2 impulse = m_body->GetWorldVector(b2Vec2(ix, iy));
    ApplyImpulse(point.x, point.y, impulse.x, impulse.y);
}

void CPhysicsObject::ApplyTorque(float torque) {
    if (!Physics_Require(Physics_AllFinite({torque}), kNumber)) return;
    if (m_body->GetType() == b2_dynamicBody) m_body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
    if (!Physics_Require(Physics_AllFinite({impulse}), kNumber)) return;
    if (m_body->GetType() == b2_dynamicBody) m_body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::Destroy() {
    if (m_body) {
        CPhysicsWorld* world = CPhysicsWorld::Owning(m_body->GetWorld());
        if (world) {
            // DestroyBody frees attached joints and fixtures too, so joints are deleted and
            // fixtures forgotten before it runs.
            PhysicsJoint_DeleteAttached(world, m_body);
            for (auto& [id, b] : m_bindings) world->ForgetFixture(b->fixture);
            m_body->GetWorld()->DestroyBody(m_body);
            world->BodiesChanged();
        }
        // A second call, such as the destructor's after an explicit Destroy, finds null here and
        // skips the body.
        m_body = nullptr;
    }
    m_bindings.clear();
}
