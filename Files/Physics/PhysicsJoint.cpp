/*
 * Keeps a record for each joint it makes, tying a game id to a Box2D joint, its world and its
 * spring settings. Creation checks the bodies, lets the library build the joint, applies the
 * spring and files the record; reads and writes then pick a quantity by number and cast the joint
 * by the record's kind. Frequency and damping ratio live in the record because the library holds
 * just the stiffness and damping computed from them. A recorded joint is removed by one routine
 * that takes dependent gears first, except when a whole world goes and its records are simply
 * dropped.
 */
#include "Files/Physics/PhysicsJoint.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "Files/Physics/PhysicsChecks.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"

namespace {

constexpr float kPi = 3.1415927410125732f;

// The unique_ptr keeps each record at one address while the map changes, which the joint's user
// data and the callers' pointers rely on.
struct JointRegistry {
    int32_t lastId = 0;
    std::map<int32_t, std::unique_ptr<CPhysicsJoint>> joints;
};

// Built on the first call, so it is ready even for code that runs while other static objects are
// being set up.
JointRegistry& Registry() {
    static JointRegistry registry;
    return registry;
}

// Reads that convert to pixels use the current room's world, as games
// expect when they read a joint of the room they are in; a joint read
// with no world in the room uses its own.
const CPhysicsWorld& ReadingWorld(const CPhysicsJoint* joint) {
    if (g_CurrentRoom && g_CurrentRoom->physicsWorld) return *g_CurrentRoom->physicsWorld;
    return *joint->world;
}

// A world with no update speed yields 0 instead of a division by zero. The forces and torques read
// with it are impulses times this factor, so they come out as 0 too.
float InverseStep(const CPhysicsWorld& world) {
    return world.UpdateSpeed() > 0 ? 1.0f / float(world.UpdateSpeed()) : 0.0f;
}

void WakeBoth(b2Joint* joint) {
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

void ApplySpring(CPhysicsJoint* record) {
    b2Joint* j = record->joint;
    float stiffness = 0, damping = 0;
    switch (record->kind) {
        case PhysicsJointKind::Distance: {
            auto* d = static_cast<b2DistanceJoint*>(j);
            b2LinearStiffness(stiffness, damping, record->frequency, record->dampingRatio, j->GetBodyA(), j->GetBodyB());
            d->SetStiffness(stiffness);
            d->SetDamping(damping);
            // Without a spring the joint holds its length exactly; with one
            // it springs about it without hard limits.
            if (record->frequency > 0) {
                d->SetMinLength(0);
                d->SetMaxLength(b2_maxFloat);
            } else {
                d->SetMinLength(d->GetLength());
                d->SetMaxLength(d->GetLength());
            }
            break;
        }
        case PhysicsJointKind::Wheel:
            b2LinearStiffness(stiffness, damping, record->frequency, record->dampingRatio, j->GetBodyA(), j->GetBodyB());
            static_cast<b2WheelJoint*>(j)->SetStiffness(stiffness);
            static_cast<b2WheelJoint*>(j)->SetDamping(damping);
            break;
        case PhysicsJointKind::Weld:
            // A weld springs about its angle, so the bodies' rotational inertias count here
            // instead of their masses.
            b2AngularStiffness(stiffness, damping, record->frequency, record->dampingRatio, j->GetBodyA(), j->GetBodyB());
            static_cast<b2WeldJoint*>(j)->SetStiffness(stiffness);
            static_cast<b2WeldJoint*>(j)->SetDamping(damping);
            break;
        default:
            break;
    }
}

// Has to name the same kinds that ApplySpring handles. A rope stays out although it is a
// b2DistanceJoint, since its length limits are its own.
bool HasSpring(PhysicsJointKind kind) {
    return kind == PhysicsJointKind::Distance || kind == PhysicsJointKind::Wheel || kind == PhysicsJointKind::Weld;
}

bool Links(const CPhysicsJoint* gear, const b2Joint* joint) {
    // The kind is tested before the cast, as other joints must not be read as a b2GearJoint.
    if (gear->kind != PhysicsJointKind::Gear) return false;
    auto* g = static_cast<b2GearJoint*>(gear->joint);
    return g->GetJoint1() == joint || g->GetJoint2() == joint;
}

void Destroy(CPhysicsJoint* record) {
    // The library's gear keeps pointers to the joints it links: it goes first.
    std::vector<int32_t> gears;
    // The ids are collected first because erasing inside this loop would invalidate its iterator.
    // One pass is enough: CreateGearJoint links revolute and prismatic joints only, so its gears
    // do not hang on other gears.
    for (auto& [id, other] : Registry().joints)
        if (Links(other.get(), record->joint)) gears.push_back(id);
    for (int32_t id : gears) {
        auto it = Registry().joints.find(id);
        it->second->world->World()->DestroyJoint(it->second->joint);
        Registry().joints.erase(it);
    }
    // The library joint goes while the record still holds the pointers to it; the erase then frees
    // the record, so callers must not touch it afterwards.
    record->world->World()->DestroyJoint(record->joint);
    Registry().joints.erase(record->id);
}

}  // namespace

// Refuses with null before anything is stored: a world in the middle of a step cannot take a
// joint, and a joint needs two different bodies. Both body pointers in the definition must be set,
// since the checks read through them.
CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& definition, PhysicsJointKind kind,
                                   float frequency, float dampingRatio) {
    using namespace physics_check;
    // Both bodies live in this world: the library links them into its lists.
    if (!Physics_Require(!world->World()->IsLocked(), kLocked) ||
        !Physics_Require(definition.bodyA != definition.bodyB, kSameBody) ||
        !Physics_Require(definition.bodyA->GetWorld() == world->World() && definition.bodyB->GetWorld() == world->World(),
                         kOtherWorld))
        return nullptr;
    auto record = std::make_unique<CPhysicsJoint>();
    record->joint = world->World()->CreateJoint(&definition);
    if (!record->joint) return nullptr;
    // The later move into the map hands over ownership without moving the record itself, so this
    // address stays right.
    record->joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record.get());
    record->world = world;
    // The id is drawn once the library has made the joint, so a refusal uses none up.
    record->id = ++Registry().lastId;
    record->kind = kind;
    record->frequency = frequency;
    record->dampingRatio = dampingRatio;
    // Comes after kind, frequency and dampingRatio are filled in, because ApplySpring reads them
    // from the record. A new distance joint with frequency 0 gets its rest length as both minimum
    // and maximum here, which makes it rigid.
    if (HasSpring(kind)) ApplySpring(record.get());
    CPhysicsJoint* made = record.get();
    Registry().joints[made->id] = std::move(record);
    return made;
}

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
    auto it = Registry().joints.find(id);
    return it == Registry().joints.end() ? nullptr : it->second.get();
}

// Searches the records one by one; DeleteAttached uses it to get from a body's joint list back to
// a record.
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
    for (auto& [id, record] : Registry().joints)
        if (record->joint == joint) return record.get();
    return nullptr;
}

bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id) {
    CPhysicsJoint* record = PhysicsJoint_Find(id);
    // An id that belongs to another world is refused just like an unknown one.
    if (!record || record->world != world) return false;
    Destroy(record);
    return true;
}

void PhysicsJoint_DeleteAttached(CPhysicsWorld* world, b2Body* body) {
    // The head of the list is read afresh each time, because Destroy may also remove gears on the
    // same body and a saved next edge could already be freed. Each pass removes at least the
    // head's joint, so the loop ends.
    while (b2JointEdge* edge = body->GetJointList()) {
        if (CPhysicsJoint* record = PhysicsJoint_FindByJoint(edge->joint))
            Destroy(record);
        else
            world->World()->DestroyJoint(edge->joint);
    }
}

// Compares world pointers and does not follow the joint pointers, so it makes no difference
// whether the library has freed its joints yet.
void PhysicsJoint_ForgetWorld(const CPhysicsWorld* world) {
    std::erase_if(Registry().joints, [world](const auto& entry) { return entry.second->world == world; });
}

// Needed after a body's mass changes; until then a joint keeps the stiffness of the old mass and
// swings at another frequency than the one recorded.
void PhysicsJoint_RefreshSprings(const CPhysicsWorld* world) {
    for (auto& [id, record] : Registry().joints)
        if (record->world == world && HasSpring(record->kind)) ApplySpring(record.get());
}

// Kinds other than these three are ignored. Both bodies are woken even if the motor is already in
// the wanted state, since a sleeping body is not simulated.
void PhysicsJoint_EnableMotor(CPhysicsJoint* record, bool on) {
    b2Joint* j = record->joint;
    switch (record->kind) {
        case PhysicsJointKind::Revolute:
            WakeBoth(j);
            static_cast<b2RevoluteJoint*>(j)->EnableMotor(on);
            break;
        case PhysicsJointKind::Prismatic:
            WakeBoth(j);
            static_cast<b2PrismaticJoint*>(j)->EnableMotor(on);
            break;
        case PhysicsJointKind::Wheel:
            WakeBoth(j);
            static_cast<b2WheelJoint*>(j)->EnableMotor(on);
            break;
        default:
            break;
    }
}

float PhysicsJoint_GetValue(const CPhysicsJoint* record, int32_t valueId) {
    b2Joint* j = record->joint;
    const CPhysicsWorld& reading = ReadingWorld(record);
    // Positions in metres are divided by this to give pixels: 3.2 at a scale of 0.1 reads as 32. A
    // scale of 0 counts as 1, so the division stays defined.
    const float scale = reading.Scale() != 0 ? reading.Scale() : 1.0f;
    const PhysicsJointKind kind = record->kind;
    // At most one of these four pointers is set, so the cases below test them to learn the kind. A
    // kind that lacks the requested quantity reads as 0.
    auto* revolute = kind == PhysicsJointKind::Revolute ? static_cast<b2RevoluteJoint*>(j) : nullptr;
    auto* prismatic = kind == PhysicsJointKind::Prismatic ? static_cast<b2PrismaticJoint*>(j) : nullptr;
    auto* wheel = kind == PhysicsJointKind::Wheel ? static_cast<b2WheelJoint*>(j) : nullptr;
    auto* distance = kind == PhysicsJointKind::Distance || kind == PhysicsJointKind::Rope
                         ? static_cast<b2DistanceJoint*>(j)
                         : nullptr;
    switch (valueId) {
        case 0: return j->GetAnchorA().x / scale;
        case 1: return j->GetAnchorA().y / scale;
        case 2: return j->GetAnchorB().x / scale;
        case 3: return j->GetAnchorB().y / scale;
        case 4: return j->GetReactionForce(InverseStep(reading)).x;
        case 5: return j->GetReactionForce(InverseStep(reading)).y;
        case 6: return j->GetReactionTorque(InverseStep(reading));
        case 7:
            if (revolute) return revolute->GetMotorSpeed();
            if (prismatic) return prismatic->GetMotorSpeed();
            if (wheel) return wheel->GetMotorSpeed();
            return 0;
        // These angles are in radians, whereas the limits in cases 19 and 20 come back in degrees:
        // a stored limit of 1.5708 reads as 90.
        case 8:
            if (revolute) return revolute->GetJointAngle();
            if (kind == PhysicsJointKind::Weld) return static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
            return 0;
        // The motor torque here and the motor force in case 13 use the step of the joint's own
        // world, while the reaction reads above use that of the reading world.
        case 9:
            if (revolute) return revolute->GetMotorTorque(InverseStep(*record->world));
            if (wheel) return wheel->GetMotorTorque(InverseStep(*record->world));
            return 0;
        case 10:
            if (revolute) return revolute->GetMaxMotorTorque();
            if (wheel) return wheel->GetMaxMotorTorque();
            return 0;
        case 11:
            if (prismatic) return prismatic->GetJointTranslation() / scale;
            if (wheel) return wheel->GetJointTranslation() / scale;
            return 0;
        // A prismatic joint answers in metres per second, not scaled to pixels; a wheel answers
        // how fast body B turns relative to body A, in radians per second.
        case 12:
            if (prismatic) return prismatic->GetJointSpeed();
            if (wheel) return j->GetBodyB()->GetAngularVelocity() - j->GetBodyA()->GetAngularVelocity();
            return 0;
        case 13: return prismatic ? prismatic->GetMotorForce(InverseStep(*record->world)) : 0;
        case 14: return prismatic ? prismatic->GetMaxMotorForce() : 0;
        // A rope gives 0 here although the distance pointer is set for it; its maximum length is
        // read through case 22.
        case 15:
            if (kind == PhysicsJointKind::Distance) return distance->GetLength() / scale;
            if (kind == PhysicsJointKind::Pulley) return static_cast<b2PulleyJoint*>(j)->GetLengthA() / scale;
            return 0;
        case 16: return kind == PhysicsJointKind::Pulley ? static_cast<b2PulleyJoint*>(j)->GetLengthB() / scale : 0;
        case 17: return HasSpring(kind) ? record->dampingRatio : 0;
        case 18: return HasSpring(kind) ? record->frequency : 0;
        case 19: return revolute ? revolute->GetLowerLimit() * 180.0f / kPi : 0;
        case 20: return revolute ? revolute->GetUpperLimit() * 180.0f / kPi : 0;
        case 21: return revolute && revolute->IsLimitEnabled() ? 1 : 0;
        case 22: return kind == PhysicsJointKind::Rope ? distance->GetMaxLength() / scale : 0;
        case 23: return kind == PhysicsJointKind::Friction ? static_cast<b2FrictionJoint*>(j)->GetMaxTorque() : 0;
        case 24: return kind == PhysicsJointKind::Friction ? static_cast<b2FrictionJoint*>(j)->GetMaxForce() : 0;
        default: return 0;
    }
}

namespace {

// The library asserts on limits out of order: refused with its message.
void SetRevoluteLimits(b2RevoluteJoint* revolute, float lower, float upper) {
    Physics_AssertHandler(lower <= upper, "lower <= upper");
    if (lower <= upper) revolute->SetLimits(lower, upper);
}

void SetFrictionLimit(b2FrictionJoint* friction, float value, bool torque) {
    // Zero is accepted: the joint then applies no friction of that sort.
    const bool valid = std::isfinite(value) && value >= 0.0f;
    Physics_AssertHandler(valid, torque ? "b2IsValid(torque) && torque >= 0.0f" : "b2IsValid(force) && force >= 0.0f");
    if (!valid) return;
    if (torque)
        friction->SetMaxTorque(value);
    else
        friction->SetMaxForce(value);
}

}  // namespace

// Numbers that can only be read, such as the anchors and reaction forces, reach the default case
// and change nothing.
void PhysicsJoint_SetValue(CPhysicsJoint* record, int32_t valueId, float value) {
    // Comes before the id is looked at, so NaN or infinity is turned away even for numbers that
    // have no effect.
    if (!Physics_Require(Physics_AllFinite({value}), physics_check::kNumber)) return;
    b2Joint* j = record->joint;
    const PhysicsJointKind kind = record->kind;
    auto* revolute = kind == PhysicsJointKind::Revolute ? static_cast<b2RevoluteJoint*>(j) : nullptr;
    auto* prismatic = kind == PhysicsJointKind::Prismatic ? static_cast<b2PrismaticJoint*>(j) : nullptr;
    auto* wheel = kind == PhysicsJointKind::Wheel ? static_cast<b2WheelJoint*>(j) : nullptr;
    switch (valueId) {
        case 7:
            if (!revolute && !prismatic && !wheel) return;
            // Waking waits until the kind is known to fit, so a call on an unsuitable joint leaves
            // its bodies asleep.
            WakeBoth(j);
            if (revolute) revolute->SetMotorSpeed(value);
            if (prismatic) prismatic->SetMotorSpeed(value);
            if (wheel) wheel->SetMotorSpeed(value);
            return;
        case 10:
            if (!revolute && !wheel) return;
            WakeBoth(j);
            if (revolute) revolute->SetMaxMotorTorque(value);
            if (wheel) wheel->SetMaxMotorTorque(value);
            return;
        case 14:
            if (!prismatic) return;
            WakeBoth(j);
            prismatic->SetMaxMotorForce(value);
            return;
        case 15:
            if (kind != PhysicsJointKind::Distance) return;
            static_cast<b2DistanceJoint*>(j)->SetLength(value);
            ApplySpring(record);
            return;
        case 17:
        case 18:
            if (!HasSpring(kind) || !Physics_Require(Physics_Material(value), physics_check::kSpring)) return;
            (valueId == 17 ? record->dampingRatio : record->frequency) = value;
            // The record is updated first, because ApplySpring takes both numbers from it.
            ApplySpring(record);
            return;
        // Takes degrees and tests the new limit against the other one as it stands, so the order
        // of two calls matters. To go from 0..45 to 60..90, set the upper limit first: a lower
        // limit of 60 against the old 45 is refused.
        case 19:
            if (revolute) SetRevoluteLimits(revolute, value * kPi / 180.0f, revolute->GetUpperLimit());
            return;
        case 20:
            if (revolute) SetRevoluteLimits(revolute, revolute->GetLowerLimit(), value * kPi / 180.0f);
            return;
        case 21:
            // The flag arrives as a number: 1 switches the limit on, while 0 and exactly 0.5
            // switch it off.
            if (revolute) revolute->EnableLimit(value > 0.5f);
            return;
        case 22:
            if (kind == PhysicsJointKind::Rope) static_cast<b2DistanceJoint*>(j)->SetMaxLength(value);
            return;
        case 23:
        case 24:
            if (kind == PhysicsJointKind::Friction)
                SetFrictionLimit(static_cast<b2FrictionJoint*>(j), value, valueId == 23);
            return;
        default:
            return;
    }
}
