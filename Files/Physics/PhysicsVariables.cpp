// The phy_* instance variables: an instance's body read and steered in
// pixels, degrees and steps, and the contact being reported during a
// collision event. Registered between the instance family's halves.
#include "Files/Physics/PhysicsVariables.h"

#include <cmath>

#include "Files/Object/Instance.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Variable/BuiltinVariableValues.h"
#include "Files/Variable/BuiltinVariables.h"

using namespace builtinvar;

namespace {

// The same value as in PhysicsWorld.cpp, so angles read here and image angles written back convert
// alike.
constexpr float kPi = 3.1415927410125732f;

// The world comes from the current room, not from the instance. It is null when there is no
// current room or that room has no physics world.
CPhysicsWorld* World() { return g_CurrentRoom ? g_CurrentRoom->physicsWorld : nullptr; }

// Null covers both a missing instance and one without a body, so callers need a single test.
b2Body* BodyOf(CInstance* self) { return self && self->physicsObject ? self->physicsObject->Body() : nullptr; }

// Speed readers and writers reach this only after World() has returned a world, which means there
// is a current room. The 0 is for a call made without one.
float RoomSpeed() { return g_CurrentRoom ? float(g_CurrentRoom->speed) : 0.0f; }

// A body that answers a getter in the world's units: body and world both needed.
template <double (*Read)(b2Body*, float scale)>
bool GetWorld(CInstance* self, int32_t, RValue* out) {
    // If the body or the world is missing, the chain stops before Real, so out is left untouched
    // and the result is false.
    b2Body* body = BodyOf(self);
    CPhysicsWorld* world = World();
    return body && world && Real(out, Read(body, world->Scale()));
}

template <double (*Read)(b2Body*)>
bool GetBody(CInstance* self, int32_t, RValue* out) {
    b2Body* body = BodyOf(self);
    return body && Real(out, Read(body));
}

// A setter that needs the body (and, for world ones, the world) and a number.
template <void (*Write)(CPhysicsObject*, double value, float scale), bool NeedsWorld>
bool Set(CInstance* self, int32_t, const RValue* value) {
    // Nothing is written unless the body exists and the value converts to a number.
    double d;
    if (!BodyOf(self) || !Number(value, &d)) return false;
    CPhysicsWorld* world = World();
    if (NeedsWorld && !world) return false;
    // The 1.0f stands in only for writers registered with NeedsWorld false, and those ignore the
    // scale. A writer that uses it must be registered with true.
    Write(self->physicsObject, d, world ? world->Scale() : 1.0f);
    return true;
}

// Radians become degrees, so a quarter turn reads as 90. The sign is the body's own: WriteBack
// gives the instance the negated angle, so its image angle is then -90.
double Rotation(b2Body* b) { return float(b->GetAngle() * 180.0f / kPi); }
void SetRotation(CPhysicsObject* o, double v, float) { o->SetRotation(float(v)); }
// World units divided by the scale give pixels: at 0.1 units per pixel, 5 reads as 50.
double PositionX(b2Body* b, float s) { return b->GetPosition().x / s; }
double PositionY(b2Body* b, float s) { return b->GetPosition().y / s; }
// Only the new coordinate is scaled. The other is taken from the body, already in world units, and
// passed back as it is.
void SetPositionX(CPhysicsObject* o, double v, float s) { o->SetPosition(float(s * v), o->Body()->GetPosition().y); }
void SetPositionY(CPhysicsObject* o, double v, float s) { o->SetPosition(o->Body()->GetPosition().x, float(s * v)); }
double AngularVelocity(b2Body* b) { return float(b->GetAngularVelocity() * 180.0f / kPi); }
void SetAngularVelocity(CPhysicsObject* o, double v, float) { o->SetAngularVelocity(float(v)); }
double VelocityX(b2Body* b, float s) { return b->GetLinearVelocity().x / s; }
double VelocityY(b2Body* b, float s) { return b->GetLinearVelocity().y / s; }
// Pixels per second are turned into world units per second, and the vertical part is kept.
void SetVelocityX(CPhysicsObject* o, double v, float s) {
    o->SetLinearVelocity(float(s * v), o->Body()->GetLinearVelocity().y);
}
void SetVelocityY(CPhysicsObject* o, double v, float s) {
    o->SetLinearVelocity(o->Body()->GetLinearVelocity().x, float(s * v));
}
// Dividing by the room speed turns a rate per second into one per step. At scale 0.1 and room
// speed 30, a velocity of 6 is 60 pixels per second, or 2 per step.
double SpeedX(b2Body* b, float s) { return b->GetLinearVelocity().x / s / RoomSpeed(); }
double SpeedY(b2Body* b, float s) { return b->GetLinearVelocity().y / s / RoomSpeed(); }
// The inverse of SpeedX: 2 pixels per step at scale 0.1 and room speed 30 sets a velocity of 6.
void SetSpeedX(CPhysicsObject* o, double v, float s) {
    o->SetLinearVelocity(float(s * v * RoomSpeed()), o->Body()->GetLinearVelocity().y);
}
void SetSpeedY(CPhysicsObject* o, double v, float s) {
    o->SetLinearVelocity(o->Body()->GetLinearVelocity().x, float(s * v * RoomSpeed()));
}
double AngularDamping(b2Body* b) { return b->GetAngularDamping(); }
void SetAngularDamping(CPhysicsObject* o, double v, float) { o->SetAngularDamping(float(v)); }
double LinearDamping(b2Body* b) { return b->GetLinearDamping(); }
void SetLinearDamping(CPhysicsObject* o, double v, float) { o->SetLinearDamping(float(v)); }
double Bullet(b2Body* b) { return b->IsBullet() ? 1 : 0; }
// Flags are numbers here: above 0.5 is on, so 0.5 itself is off. The fixed rotation and active
// setters use the same threshold.
void SetBullet(CPhysicsObject* o, double v, float) { o->Body()->SetBullet(v > 0.5); }
double FixedRotation(b2Body* b) { return b->IsFixedRotation() ? 1 : 0; }
void SetFixedRotation(CPhysicsObject* o, double v, float) { o->Body()->SetFixedRotation(v > 0.5); }
// Reports whether the body is enabled, which is separate from sleeping: a sleeping body can still
// be enabled.
double Active(b2Body* b) { return b->IsEnabled() ? 1 : 0; }
void SetActive(CPhysicsObject* o, double v, float) { o->Body()->SetEnabled(v > 0.5); }
double Mass(b2Body* b) { return b->GetMass(); }
// The library answers about the body origin already (centre inertia plus
// mass times the squared centre offset).
double Inertia(b2Body* b) { return float(b->GetInertia()); }
// The centre of mass in room pixels, which may differ from the body's position when its fixtures
// are not centred on the origin.
double ComX(b2Body* b, float s) { return b->GetWorldCenter().x / s; }
double ComY(b2Body* b, float s) { return b->GetWorldCenter().y / s; }
// The length of the per-step velocity, not the per-second one: parts of 3 and 4 give 5 pixels per
// step.
double Speed(b2Body* b, float s) {
    const float x = float(SpeedX(b, s)), y = float(SpeedY(b, s));
    return std::sqrt(x * x + y * y);
}
double Dynamic(b2Body* b) { return b->GetType() == b2_dynamicBody ? 1 : 0; }
double Kinematic(b2Body* b) { return b->GetType() == b2_kinematicBody ? 1 : 0; }
double Sleeping(b2Body* b) { return b->IsAwake() ? 0 : 1; }

// The world stores this position at the start of an update, before stepping. A paused world
// returns before storing, so the value then stays as it was.
bool GetPreviousX(CInstance* self, int32_t, RValue* out) {
    CPhysicsWorld* world = World();
    return BodyOf(self) && world && Real(out, self->physicsObject->PreviousX() / world->Scale());
}
bool GetPreviousY(CInstance* self, int32_t, RValue* out) {
    CPhysicsWorld* world = World();
    return BodyOf(self) && world && Real(out, self->physicsObject->PreviousY() / world->Scale());
}

// The contact readers need only the world.
bool GetCollisionPoints(CInstance* self, int32_t, RValue* out) {
    // The count is 0 unless a collision event is being reported and self is one of its two
    // instances.
    CPhysicsWorld* world = World();
    return world && Real(out, world->GetCollisionPointCount(self));
}

// One body serves four variables: Normal chooses between direction and place, Y the component
// returned. Places come back in pixels, while normals are not scaled.
template <bool Normal, bool Y>
bool GetContact(CInstance* self, int32_t index, RValue* out) {
    CPhysicsWorld* world = World();
    if (!world) return false;
    float x = 0, y = 0;
    // The index runs on through the contact's manifolds: with 2 points in the first and 1 in the
    // second, index 2 is the second's only point. A negative index, or one past the last point,
    // finds nothing and the getter returns false.
    const bool found = Normal ? world->GetCollisionNormal(self, index, &x, &y) : world->GetCollisionPoint(self, index, &x, &y);
    return found && Real(out, Y ? y : x);
}

struct PhysicsVariable {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
};

// A null setter marks a value that has no writer here. The flag given to Set must be true wherever
// the writer multiplies by the scale.
constexpr PhysicsVariable kPhysicsVariables[] = {
    {"phy_rotation", GetBody<Rotation>, Set<SetRotation, false>},
    {"phy_position_x", GetWorld<PositionX>, Set<SetPositionX, true>},
    {"phy_position_y", GetWorld<PositionY>, Set<SetPositionY, true>},
    {"phy_angular_velocity", GetBody<AngularVelocity>, Set<SetAngularVelocity, false>},
    {"phy_linear_velocity_x", GetWorld<VelocityX>, Set<SetVelocityX, true>},
    {"phy_linear_velocity_y", GetWorld<VelocityY>, Set<SetVelocityY, true>},
    {"phy_speed_x", GetWorld<SpeedX>, Set<SetSpeedX, true>},
    {"phy_speed_y", GetWorld<SpeedY>, Set<SetSpeedY, true>},
    {"phy_angular_damping", GetBody<AngularDamping>, Set<SetAngularDamping, false>},
    {"phy_linear_damping", GetBody<LinearDamping>, Set<SetLinearDamping, false>},
    {"phy_bullet", GetBody<Bullet>, Set<SetBullet, false>},
    {"phy_fixed_rotation", GetBody<FixedRotation>, Set<SetFixedRotation, false>},
    {"phy_active", GetBody<Active>, Set<SetActive, false>},
    {"phy_mass", GetBody<Mass>, nullptr},
    {"phy_inertia", GetBody<Inertia>, nullptr},
    {"phy_com_x", GetWorld<ComX>, nullptr},
    {"phy_com_y", GetWorld<ComY>, nullptr},
    {"phy_speed", GetWorld<Speed>, nullptr},
    {"phy_dynamic", GetBody<Dynamic>, nullptr},
    {"phy_kinematic", GetBody<Kinematic>, nullptr},
    {"phy_sleeping", GetBody<Sleeping>, nullptr},
    {"phy_position_xprevious", GetPreviousX, nullptr},
    {"phy_position_yprevious", GetPreviousY, nullptr},
    {"phy_collision_points", GetCollisionPoints, nullptr},
    {"phy_collision_x", GetContact<false, false>, nullptr},
    {"phy_collision_y", GetContact<false, true>, nullptr},
    {"phy_col_normal_x", GetContact<true, false>, nullptr},
    {"phy_col_normal_y", GetContact<true, true>, nullptr},
};

// Handed over by Physics_InstallVariables as a callback; the variables are registered in table
// order.
void RegisterPhysicsVariables() {
    for (const PhysicsVariable& v : kPhysicsVariables) BuiltinVariable_Register(v.name, v.getter, v.setter);
}

}  // namespace

void Physics_InstallVariables() { BuiltinVariable_SetPhysicsFamily(RegisterPhysicsVariables); }
