// Joints between the bodies of two instances, known to games by ids that
// are never reused. A record outlives neither its library joint nor its
// world: deleting a body or a world deletes its joints first, and a gear
// goes before the joints it links.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

// The game's joint types by number. A rope is a distance joint with a
// minimum of 0 and a maximum length, so it carries its own tag.
enum class PhysicsJointKind : int32_t {
    Revolute = 1,
    Prismatic = 2,
    Distance = 3,
    Pulley = 4,
    Gear = 6,
    Wheel = 7,
    Weld = 8,
    Friction = 9,
    Rope = 10,
};

struct CPhysicsJoint {
    CPhysicsWorld* world = nullptr;
    b2Joint* joint = nullptr;
    int32_t id = 0;
    PhysicsJointKind kind = PhysicsJointKind::Distance;
    // Springs are set by frequency and damping ratio; the library wants
    // stiffness and damping, which depend on the bodies' masses.
    float frequency = 0;
    float dampingRatio = 0;
};

// Makes the joint in the world and registers it under the next id; null
// when the library refused it.
CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& definition, PhysicsJointKind kind,
                                   float frequency = 0, float dampingRatio = 0);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// True when the id named a joint of that world.
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id);
// Deletes every joint attached to a body, before the body goes.
void PhysicsJoint_DeleteAttached(CPhysicsWorld* world, b2Body* body);
// Forgets the records of a world whose library world is being deleted
// (the library deletes the joints themselves).
void PhysicsJoint_ForgetWorld(const CPhysicsWorld* world);
// Recomputes the springs of a world's joints from the current masses.
void PhysicsJoint_RefreshSprings(const CPhysicsWorld* world);

void PhysicsJoint_EnableMotor(CPhysicsJoint* joint, bool on);
float PhysicsJoint_GetValue(const CPhysicsJoint* joint, int32_t valueId);
void PhysicsJoint_SetValue(CPhysicsJoint* joint, int32_t valueId, float value);
