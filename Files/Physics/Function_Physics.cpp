// The physics builtins of the world, fixture definitions and instance
// bodies. Arguments are reals; pixel positions and lengths are scaled into
// metres here, forces, masses and materials pass unchanged. A failed check
// reports a script error and the builtin does nothing else.
#include "Files/Physics/Function_Physics.h"

#include <cmath>
#include <functional>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Physics/Function_PhysicsJoints.h"
#include "Files/Physics/Function_PhysicsParticles.h"
#include "Files/Physics/PhysicsBuiltinSupport.h"
#include "Files/Physics/PhysicsChecks.h"
#include "Files/Physics/PhysicsFixture.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"

namespace {

constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";
constexpr const char* kBadPoint =
    "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";
constexpr const char* kNotValid = "  is not valid.";
// Targets share one number space: the two negative values are special, 100000 and up are instance
// ids, and what is left is looked up as an object index.
constexpr int32_t kTargetSelf = -1, kTargetAll = -3, kInstanceIdBase = 100000;

using namespace physics_builtin;

// A null self and an instance without a body end the same way, with one report and a null result,
// so callers test only the returned pointer.
CPhysicsObject* NeedBody(CInstance* self) {
    CPhysicsObject* body = self ? self->physicsObject : nullptr;
    if (!body) ReportScriptError(kNoBody, false);
    return body;
}

// The fixture id is argument 0 in the builtins that come through here; the setters' own values
// start at argument 1.
CPhysicsFixture* NeedFixture(RValue* args) {
    CPhysicsFixture* fixture = PhysicsFixture_Find(ArgInt(args, 0));
    if (!fixture) ReportScriptError(kNoFixture, false);
    return fixture;
}

// Filters the sweeps over a room or an object. A lookup by id does not pass through it.
bool Live(const CInstance* i) { return i && !i->i_marked && !i->i_deactivated; }

// The instances a target names: -1 self, -3 every live instance of the
// room, an id that instance, else an object's instances and its
// descendants'. False when an id names no instance (reported).
bool ForEachTarget(int32_t target, CInstance* self, const char* notValidPrefix,
                   const std::function<void(CInstance*)>& visit) {
    // Self is turned into its id and then takes the same route as an id target. Without a self
    // there is nothing to visit, and that counts as success.
    if (target == kTargetSelf) {
        if (!self) return true;
        target = self->i_id;
    }
    if (target == kTargetAll) {
        // The next pointer is read after the visit, so a visit must not unlink or free the
        // instance it is given. The room is not checked here, so callers make sure of a world
        // first.
        for (CInstance* i = g_CurrentRoom->active.head; i; i = i->next)
            if (Live(i)) visit(i);
    } else if (target >= kInstanceIdBase) {
        // An instance named by id is visited even when it is marked or deactivated, unlike those
        // found by a sweep.
        CInstance* i = InstanceTable_FindById(target);
        if (!i) {
            ReportScriptError((std::string(notValidPrefix) + kNotValid).c_str(), false);
            return false;
        }
        visit(i);
    } else if (CObject* o = ObjectTable_Find(target)) {
        for (auto* n = o->allInstances.First(); n && n->item; n = n->next)
            if (Live(n->item)) visit(n->item);
    }
    // Also reached for an unknown object index or an object without live instances: nothing was
    // visited and nothing is reported.
    return true;
}

// World.

PHYSICS_BUILTIN(F_PhysicsWorldCreate) {
    (void)result;
    (void)self;
    if (!g_CurrentRoom) return ReportScriptError(kNoRoom, false);
    const float scale = ArgF(args, 0);
    // Checked before the world is touched, so a refused scale leaves an existing world as it was.
    if (!Physics_Require(Physics_WorldScale(scale), physics_check::kScale)) return;
    // A room keeps a single world object. A second call changes its scale in place, and sets the
    // update speed back to the room's speed, overriding one set by physics_world_update_speed.
    if (CPhysicsWorld* world = g_CurrentRoom->physicsWorld) {
        world->SetScale(scale);
        world->SetUpdateSpeed(g_CurrentRoom->speed);
        return;
    }
    g_CurrentRoom->physicsWorld = new CPhysicsWorld(scale, g_CurrentRoom->speed);
}

PHYSICS_BUILTIN(F_PhysicsWorldGravity) {
    (void)result;
    (void)self;
    if (!g_CurrentRoom) return ReportScriptError(kNoRoom, false);
    if (CPhysicsWorld* world = NeedWorld()) world->SetGravity(ArgF(args, 0), ArgF(args, 1));
}

// The runner's own limits, reported in the form of the library's checks:
// "quantity <= limit" refused when the argument (whole, before it is
// narrowed to an integer) times per exceeds the limit.
bool WithinLimit(double value, double per, int32_t limit, const char* quantity) {
    const std::string text = std::string(quantity) + " <= " + std::to_string(limit);
    // Equality passes. With per 1 and a limit of 10, a value of 10.4 rounds to 10 and is accepted,
    // while 10.6 rounds to 11 and is refused.
    return Physics_Require(!(std::nearbyint(value) > per * limit), text.c_str());
}

PHYSICS_BUILTIN(F_PhysicsWorldUpdateSpeed) {
    (void)result;
    (void)self;
    if (!g_CurrentRoom) return ReportScriptError(kNoRoom, false);
    CPhysicsWorld* world = NeedWorld();
    // A room speed of 0 steps no world; the limit is then taken at speed 1.
    const double roomSpeed = g_CurrentRoom->speed > 1 ? g_CurrentRoom->speed : 1;
    // The ceiling grows with the room speed: at 30 it is 30 times kPhysicsMaxStepsPerFrame. ArgInt
    // narrows the value only after this test has passed.
    if (world && WithinLimit(Arg(args, 0), roomSpeed, kPhysicsMaxStepsPerFrame, "updateSpeed / roomSpeed"))
        world->SetUpdateSpeed(ArgInt(args, 0));
}

PHYSICS_BUILTIN(F_PhysicsWorldUpdateIterations) {
    (void)result;
    (void)self;
    if (!g_CurrentRoom) return ReportScriptError(kNoRoom, false);
    CPhysicsWorld* world = NeedWorld();
    // The upper bound is tested first, on the real number; the second test then works on the
    // narrowed integer and refuses 0 and negative counts.
    if (world && WithinLimit(Arg(args, 0), 1, kPhysicsMaxIterations, "iterations") &&
        Physics_Require(ArgInt(args, 0) > 0, physics_check::kIterations))
        world->SetIterations(ArgInt(args, 0));
}

PHYSICS_BUILTIN(F_PhysicsPauseEnable) {
    (void)result;
    (void)self;
    // Uses World rather than NeedWorld because this builtin reports a message of its own.
    CPhysicsWorld* world = World();
    if (!world) return ReportScriptError("physics_pause_enable() The current room does not have a physics world representation",
                                         false);
    world->SetPaused(ArgFlag(args, 0));
}

PHYSICS_BUILTIN(F_PhysicsWorldDrawDebug) {
    (void)result;
    (void)self;
    // Converting a real that does not fit the integer type is undefined, so non-finite values and
    // magnitudes of 2^32 or more become 0. Going through int64_t keeps negatives defined: -1
    // becomes 0xFFFFFFFF, every bit set.
    const double flags = Arg(args, 0);
    if (CPhysicsWorld* world = NeedWorld())
        world->DrawDebug(std::isfinite(flags) && std::fabs(flags) < 4294967296.0 ? uint32_t(int64_t(flags)) : 0);
}

PHYSICS_BUILTIN(F_PhysicsDrawDebug) {
    (void)result;
    (void)args;
    CPhysicsWorld* world = NeedWorld();
    // The body is handed pixels per metre, the inverse of the world's scale: 0.1 gives 10. A scale
    // of 0 is excluded because of the division. An instance without a body draws nothing and
    // reports nothing, which is why NeedBody is not used.
    if (world && self && self->physicsObject && world->Scale() != 0)
        self->physicsObject->DrawDebug(1.0f / world->Scale());
}

// Fixture definitions.

PHYSICS_BUILTIN(F_PhysicsFixtureCreate) {
    (void)self;
    (void)args;
    // The script receives only the id; the other fixture builtins look the definition up again by
    // it.
    SetResult(result, PhysicsFixture_Create()->Id());
}

PHYSICS_BUILTIN(F_PhysicsFixtureDelete) {
    (void)result;
    (void)self;
    PhysicsFixture_Delete(ArgInt(args, 0));
}

// The setter is a template argument, so each instantiation is a plain function that fits the
// handler type of the table below. Apply runs only with a fixture that was found, so the small
// setters need no null check.
template <void (*Apply)(CPhysicsFixture*, RValue*)>
PHYSICS_BUILTIN(F_FixtureSetter) {
    (void)result;
    (void)self;
    if (CPhysicsFixture* f = NeedFixture(args)) Apply(f, args);
}

// Shapes with lengths need the world's scale, checked after the fixture.
template <void (*Apply)(CPhysicsFixture*, RValue*, float scale)>
PHYSICS_BUILTIN(F_FixtureShape) {
    (void)result;
    (void)self;
    CPhysicsFixture* f = NeedFixture(args);
    if (!f) return;
    if (CPhysicsWorld* world = NeedWorld()) Apply(f, args, world->Scale());
}

// There is no flag argument: the call can only turn the property on.
void Kinematic(CPhysicsFixture* f, RValue*) { f->kinematic = true; }
void Awake(CPhysicsFixture* f, RValue* a) { f->awake = ArgFlag(a, 1); }
// Takes no coordinates; the corners arrive one at a time through Point.
void Polygon(CPhysicsFixture* f, RValue*) { f->SetPolygonShape(); }
void Chain(CPhysicsFixture* f, RValue* a) { f->SetChainShape(ArgFlag(a, 1)); }
// A material the library would refuse is not taken.
void SetMaterial(float* field, float value, const char* expression) {
    // On refusal the field keeps its earlier value, so the definition stays usable.
    if (Physics_Require(Physics_Material(value), expression)) *field = value;
}
void Density(CPhysicsFixture* f, RValue* a) { SetMaterial(&f->density, ArgF(a, 1), physics_check::kDensity); }
void Restitution(CPhysicsFixture* f, RValue* a) { SetMaterial(&f->restitution, ArgF(a, 1), physics_check::kRestitution); }
void Friction(CPhysicsFixture* f, RValue* a) { SetMaterial(&f->friction, ArgF(a, 1), physics_check::kFriction); }
void Group(CPhysicsFixture* f, RValue* a) { f->filter.group = ArgInt(a, 1); }
void Sensor(CPhysicsFixture* f, RValue* a) { f->sensor = ArgFlag(a, 1); }
void LinearDamping(CPhysicsFixture* f, RValue* a) { SetMaterial(&f->linearDamping, ArgF(a, 1), physics_check::kDamping); }
void AngularDamping(CPhysicsFixture* f, RValue* a) { SetMaterial(&f->angularDamping, ArgF(a, 1), physics_check::kDamping); }
// The product is formed in double and narrowed to float once: a radius of 32 pixels at a scale of
// 0.1 becomes 3.2 metres. The other shapes convert their lengths in the same way.
void Circle(CPhysicsFixture* f, RValue* a, float s) { f->SetCircleShape(float(Arg(a, 1) * s)); }
void Box(CPhysicsFixture* f, RValue* a, float s) { f->SetBoxShape(float(Arg(a, 1) * s), float(Arg(a, 2) * s)); }
void Edge(CPhysicsFixture* f, RValue* a, float s) {
    f->SetEdgeShape(float(Arg(a, 1) * s), float(Arg(a, 2) * s), float(Arg(a, 3) * s), float(Arg(a, 4) * s));
}
void Point(CPhysicsFixture* f, RValue* a, float s) {
    // AddPoint answers only yes or no, so a single message lists the conditions together.
    if (!f->AddPoint(float(Arg(a, 1) * s), float(Arg(a, 2) * s))) ReportScriptError(kBadPoint, false);
}

// Binds one definition to every instance the target names and returns the result of the last
// binding, or -1 when nothing was bound. For an object with three live instances, the script gets
// the third one's id. The offsets go to the world as given, without the scaling that shape lengths
// get here.
int32_t BindToTargets(RValue* args, CInstance* self, float offsetX, float offsetY) {
    CPhysicsFixture* fixture = PhysicsFixture_Find(ArgInt(args, 0));
    if (!fixture) {
        ReportScriptError(kNoFixture, false);
        return -1;
    }
    CPhysicsWorld* world = World();
    if (!world) {
        ReportScriptError(kNoBindWorld, false);
        return -1;
    }
    int32_t last = -1;
    // The return value can be ignored: when an id names no instance, the visit never runs and last
    // is still -1.
    ForEachTarget(ArgInt(args, 1), self, "",
                  [&](CInstance* i) { last = world->BindFixture(fixture, i, offsetX, offsetY); });
    return last;
}

PHYSICS_BUILTIN(F_PhysicsFixtureBind) { SetResult(result, BindToTargets(args, self, 0, 0)); }

// Same as the plain bind, with the offset taken from arguments 2 and 3 instead of zero.
PHYSICS_BUILTIN(F_PhysicsFixtureBindExt) { SetResult(result, BindToTargets(args, self, ArgF(args, 2), ArgF(args, 3))); }

// Bodies: self is the instance acted on.

PHYSICS_BUILTIN(F_PhysicsMassProperties) {
    (void)result;
    CPhysicsObject* body = NeedBody(self);
    if (!body) return;
    // Only arguments 1 and 2 are a position and take the scale; 0 and 3 pass unchanged.
    if (CPhysicsWorld* w = NeedWorld())
        body->SetMassData(ArgF(args, 0), float(Arg(args, 1) * w->Scale()), float(Arg(args, 2) * w->Scale()),
                          ArgF(args, 3));
}

// One handler serves the force and impulse builtins, in world and local form. Arguments 0 and 1
// are the point and are scaled to metres; 2 and 3 are the vector and pass unchanged. At a scale of
// 0.1 the point (50, 20) becomes (5, 2).
template <void (CPhysicsObject::*Apply)(float, float, float, float)>
PHYSICS_BUILTIN(F_ApplyAtPoint) {
    (void)result;
    CPhysicsObject* body = NeedBody(self);
    if (!body) return;
    if (CPhysicsWorld* w = NeedWorld())
        (body->*Apply)(float(Arg(args, 0) * w->Scale()), float(Arg(args, 1) * w->Scale()), ArgF(args, 2),
                       ArgF(args, 3));
}

PHYSICS_BUILTIN(F_PhysicsApplyTorque) {
    (void)result;
    if (CPhysicsObject* body = NeedBody(self)) body->ApplyTorque(ArgF(args, 0));
}

PHYSICS_BUILTIN(F_PhysicsApplyAngularImpulse) {
    (void)result;
    CPhysicsObject* body = NeedBody(self);
    // The world is only required to exist here; nothing is read from it, as the impulse has no
    // length to scale.
    if (body && NeedWorld()) body->ApplyAngularImpulse(ArgF(args, 0));
}

template <float (CPhysicsObject::*Get)(int32_t) const>
PHYSICS_BUILTIN(F_BodyGetter) {
    // Set before the body is looked up, so a missing body yields -1 to the script.
    SetResult(result, -1);
    if (CPhysicsObject* body = NeedBody(self)) SetResult(result, (body->*Get)(ArgInt(args, 0)));
}

template <void (CPhysicsObject::*Set)(int32_t, float)>
PHYSICS_BUILTIN(F_BodySetter) {
    // The result is 0 whether or not the body was found; failure shows only in the report.
    SetResult(result, 0);
    if (CPhysicsObject* body = NeedBody(self)) (body->*Set)(ArgInt(args, 0), ArgF(args, 1));
}

PHYSICS_BUILTIN(F_PhysicsRemoveFixture) {
    // Stays -1 when no visited instance has a body. Otherwise each body visited overwrites it with
    // 1 or 0, so with several instances the last body decides.
    SetResult(result, -1);
    if (!World()) return ReportScriptError(kNoBindWorld, false);
    const int32_t binding = ArgInt(args, 1);
    ForEachTarget(ArgInt(args, 0), self, "", [&](CInstance* i) {
        if (i->physicsObject) SetResult(result, i->physicsObject->RemoveFixture(binding) ? 1 : 0);
    });
}

// Self's shapes placed at (x, y) turned by angle (degrees, not negated),
// tested against the shapes of a target's bodies where they are now.
bool Overlaps(b2Body* self, const b2Transform& placed, const CInstance* target) {
    // An instance without a body has no shapes and so never overlaps.
    if (!target->physicsObject) return false;
    b2Body* other = target->physicsObject->Body();
    // Each fixture of self is paired with each of the other body's, so 3 against 4 takes up to 12
    // tests; the first hit ends the search. Self's body is not moved: the placed transform stands
    // in for its own in the test.
    for (b2Fixture* a = self->GetFixtureList(); a; a = a->GetNext())
        for (b2Fixture* b = other->GetFixtureList(); b; b = b->GetNext())
            if (b2TestOverlap(a->GetShape(), 0, b->GetShape(), 0, placed, other->GetTransform())) return true;
    return false;
}

PHYSICS_BUILTIN(F_PhysicsTestOverlap) {
    SetResult(result, 0);
    CPhysicsObject* body = NeedBody(self);
    if (!body) return;
    int32_t target = ArgInt(args, 3);
    // NeedBody has already ruled out a null self, so its id can be read here.
    if (target == kTargetSelf) target = self->i_id;
    // An unknown id is reported before the world is looked for. ForEachTarget would report it as
    // well, but returning here keeps it to one message.
    if (target >= kInstanceIdBase && !InstanceTable_FindById(target))
        return ReportScriptError((std::string("physics_test_overlap:") + kNotValid).c_str(), false);
    CPhysicsWorld* w = NeedWorld();
    if (!w) return;
    const b2Vec2 at(float(Arg(args, 0) * w->Scale()), float(Arg(args, 1) * w->Scale()));
    // Degrees to radians: 90 becomes about 1.5708.
    const float angle = float(Arg(args, 2) * 3.14159265358979323846 / 180.0);
    // Tested before the transform is built, so a position or angle that is refused never reaches
    // the overlap tests.
    if (!Physics_Require(Physics_Coordinate(at.x) && Physics_Coordinate(at.y) && std::isfinite(angle),
                         physics_check::kPoint))
        return;
    const b2Transform placed(at, b2Rot(angle));
    bool found = false;
    // ForEachTarget cannot be stopped early, so the flag makes the visits after a hit skip the
    // shape tests. Self is not left out: when the target covers it, as -1 and -3 can, its placed
    // shapes are also tested against its own body where it stands now.
    ForEachTarget(target, self, "physics_test_overlap:", [&](CInstance* i) {
        if (!found && Overlaps(body->Body(), placed, i)) found = true;
    });
    if (found) SetResult(result, 1);
}

struct PhysicsRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

// Handlers index args without looking at the count they are passed, so each count here must cover
// the highest index its handler reads. F_PhysicsTestOverlap reads arguments 0 to 3 and is listed
// with 4. A handler that gains an argument needs its row changed too.
constexpr PhysicsRegistration kPhysicsFunctions[] = {
    {"physics_world_create", F_PhysicsWorldCreate, 1},
    {"physics_world_gravity", F_PhysicsWorldGravity, 2},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1},
    {"physics_pause_enable", F_PhysicsPauseEnable, 1},
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1},
    {"physics_draw_debug", F_PhysicsDrawDebug, 0},
    {"physics_fixture_create", F_PhysicsFixtureCreate, 0},
    {"physics_fixture_delete", F_PhysicsFixtureDelete, 1},
    {"physics_fixture_set_kinematic", F_FixtureSetter<Kinematic>, 1},
    {"physics_fixture_set_awake", F_FixtureSetter<Awake>, 2},
    {"physics_fixture_set_circle_shape", F_FixtureShape<Circle>, 2},
    {"physics_fixture_set_box_shape", F_FixtureShape<Box>, 3},
    {"physics_fixture_set_edge_shape", F_FixtureShape<Edge>, 5},
    {"physics_fixture_set_polygon_shape", F_FixtureSetter<Polygon>, 1},
    {"physics_fixture_set_chain_shape", F_FixtureSetter<Chain>, 2},
    {"physics_fixture_add_point", F_FixtureShape<Point>, 3},
    {"physics_fixture_set_density", F_FixtureSetter<Density>, 2},
    {"physics_fixture_set_restitution", F_FixtureSetter<Restitution>, 2},
    {"physics_fixture_set_friction", F_FixtureSetter<Friction>, 2},
    {"physics_fixture_set_collision_group", F_FixtureSetter<Group>, 2},
    {"physics_fixture_set_sensor", F_FixtureSetter<Sensor>, 2},
    {"physics_fixture_set_linear_damping", F_FixtureSetter<LinearDamping>, 2},
    {"physics_fixture_set_angular_damping", F_FixtureSetter<AngularDamping>, 2},
    {"physics_fixture_bind", F_PhysicsFixtureBind, 2},
    {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4},
    {"physics_mass_properties", F_PhysicsMassProperties, 4},
    {"physics_apply_force", F_ApplyAtPoint<&CPhysicsObject::ApplyForce>, 4},
    {"physics_apply_impulse", F_ApplyAtPoint<&CPhysicsObject::ApplyImpulse>, 4},
    {"physics_apply_local_force", F_ApplyAtPoint<&CPhysicsObject::ApplyLocalForce>, 4},
    {"physics_apply_local_impulse", F_ApplyAtPoint<&CPhysicsObject::ApplyLocalImpulse>, 4},
    {"physics_apply_torque", F_PhysicsApplyTorque, 1},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1},
    {"physics_get_friction", F_BodyGetter<&CPhysicsObject::GetFriction>, 1},
    {"physics_get_density", F_BodyGetter<&CPhysicsObject::GetDensity>, 1},
    {"physics_get_restitution", F_BodyGetter<&CPhysicsObject::GetRestitution>, 1},
    {"physics_set_friction", F_BodySetter<&CPhysicsObject::SetFriction>, 2},
    {"physics_set_density", F_BodySetter<&CPhysicsObject::SetDensity>, 2},
    {"physics_set_restitution", F_BodySetter<&CPhysicsObject::SetRestitution>, 2},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4},
};

}  // namespace

void InitPhysicsFunctions() {
    for (const PhysicsRegistration& r : kPhysicsFunctions) Function_Add(r.name, r.handler, r.argumentCount, true);
    // The joint and particle builtins are registered from here, so start-up needs only this one
    // call.
    InitPhysicsJointFunctions();
    InitPhysicsParticleFunctions();
}
