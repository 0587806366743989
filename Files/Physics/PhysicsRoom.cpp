/*
 * Gives a room its physics world and its instances their bodies, and drives both once per step.
 * The world must exist first: body creation does nothing without room->physicsWorld, and so does
 * stepping. An object's settings and points are copied into a temporary fixture definition, which
 * the world turns into a body recorded in instance->physicsObject. Stepping moves path followers
 * and then lets the world update, which writes the new positions back to the instances.
 */
#include "Files/Physics/PhysicsRoom.h"

#include <cmath>
#include <cstdio>

#include "Files/Code/ScriptError.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventPerform.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceMotionPath.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsChecks.h"
#include "Files/Physics/PhysicsFixture.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

constexpr int32_t kObjectShapeCircle = 0, kObjectShapeBox = 1, kObjectShapePolygon = 2;
constexpr int32_t kOtherEndOfPathEvent = 8;

void ShowObjectMessage(const char* format, const char* objectName) {
    char text[512];
    std::snprintf(text, sizeof text, format, objectName);
    ShowErrorMessage(text, false);
}

}  // namespace

// A room that already has a world keeps it, so a second call changes nothing. The scale is checked
// before construction because the world later divides by it.
void Physics_CreateRoomWorld(CRoom* room) {
    if (!room || !room->physicsEnabled || room->physicsWorld) return;
    if (!Physics_Require(Physics_WorldScale(room->pixelsToMetres), physics_check::kScale)) return;
    room->physicsWorld = new CPhysicsWorld(room->pixelsToMetres, room->speed);
    room->physicsWorld->SetGravity(float(room->gravityX), float(room->gravityY));
}

// The world's destructor also clears physicsObject on instances whose bodies it holds, so none is
// left pointing into it.
void Physics_DestroyRoomWorld(CRoom* room) {
    if (!room || !room->physicsWorld) return;
    delete room->physicsWorld;
    room->physicsWorld = nullptr;
}

// The instance must not be null. If it still has a body, BindFixture adds a second fixture to that
// body instead of making a new one.
void Physics_CreateInstanceBody(CInstance* instance, CRoom* room) {
    CObject* object = instance->object;
    if (!object || !object->physicsEnabled || !room || !room->physicsWorld) return;
    if (!Sprite_Exists(instance->i_spriteindex)) return;
    CPhysicsWorld* world = room->physicsWorld;
    const float r = world->Scale();
    const ObjectPhysicsPoint* p = object->points;
    const int32_t n = object->pointCount;
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    float offsetX = 0, offsetY = 0;
    if (object->physicsShape == kObjectShapeCircle) {
        float s = instance->i_imagescalex;
        if (n < 2) ShowObjectMessage("Corrupt shape data for %s\n", object->name);
        if (std::fabs(instance->i_imagescalex - instance->i_imagescaley) >= 0.0001f) {
            ShowObjectMessage("Image scale for physics object using circle collision should not vary across axes: %s\n",
                              object->name);
            s = 1;
        }
        // Corrupt data leaves no circle rather than reading past the points.
        if (n >= 2) {
            // The body's origin sits on the circle's centre. With centre (16, 16) and s = 2 the
            // offset is (-32, -32) pixels, so an instance at x = 100, unrotated, gets its body at
            // pixel 132. WriteBack adds the offset again.
            offsetX = -p[0].x * s;
            offsetY = -p[0].y * s;
            fixture->SetCircleShape(p[1].x * r * s);
        }
    } else if (object->physicsShape == kObjectShapeBox || object->physicsShape == kObjectShapePolygon) {
        fixture->SetPolygonShape();
        const float sx = instance->i_imagescalex, sy = instance->i_imagescaley;
        // A mirrored image keeps its winding.
        const bool reverse = sx * sy < 0;
        for (int32_t k = 0; k < n; ++k) {
            // One negative scale flips the outline, so the points are read backwards: 3, 2, 1, 0
            // for four.
            const ObjectPhysicsPoint& q = p[reverse ? n - 1 - k : k];
            fixture->AddPoint(q.x * r * sx, q.y * r * sy);
        }
    }
    fixture->linearDamping = object->physicsLinearDamping;
    fixture->angularDamping = object->physicsAngularDamping;
    fixture->sensor = object->physicsSensor;
    fixture->filter.group = object->physicsGroup;
    // Density above 0 makes a new body dynamic, whatever the kinematic flag says.
    fixture->density = object->physicsDensity;
    fixture->restitution = object->physicsRestitution;
    fixture->friction = object->physicsFriction;
    fixture->awake = object->physicsAwake;
    if (object->physicsKinematic) fixture->kinematic = true;
    world->BindFixture(fixture, instance, offsetX, offsetY);
    PhysicsFixture_Delete(fixture->Id());
}

void Physics_DestroyInstanceBody(CInstance* instance) {
    CPhysicsObject* object = instance->physicsObject;
    instance->physicsObject = nullptr;
    delete object;
}

// Destroying comes first, or the new fixture would join the old body.
void Physics_RecreateInstanceBody(CInstance* instance, CRoom* room) {
    Physics_DestroyInstanceBody(instance);
    Physics_CreateInstanceBody(instance, room);
}

bool Physics_StepRoom(CRoom* room, bool anyPath) {
    if (!room || !room->physicsWorld) return false;
    CPhysicsWorld* world = room->physicsWorld;
    if (room->speed <= 0) return true;
    // Path followers move before the world steps, even while it is paused;
    // a body that is not dynamic follows its instance.
    const uint64_t stamp = g_EventPassStamp++;
    for (CInstance* i = anyPath ? room->active.head : nullptr, *next = nullptr; i; i = next) {
        next = i->next;
        if (i->i_marked || i->i_deactivated || i->i_pathindex < 0) continue;
        if (Instance_UpdatePath(i) && i->creationStamp <= stamp) Event_Perform(i, i, EVENT_OTHER, kOtherEndOfPathEvent);
        // Read after the event, which may have removed or replaced the body.
        CPhysicsObject* body = i->physicsObject;
        if (body && body->Body()->GetType() != b2_dynamicBody)
            body->SetPosition(i->i_x * world->Scale(), i->i_y * world->Scale());
    }
    world->Update(room->speed);
    return true;
}
