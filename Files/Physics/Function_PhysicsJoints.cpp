// The joint builtins: making the nine kinds of joint between the bodies of
// two instances, and deleting, driving and reading them by id.
#include "Files/Physics/Function_PhysicsJoints.h"

#include <cstdio>

#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsBuiltinSupport.h"
#include "Files/Physics/PhysicsJoint.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld.h"

namespace {

using namespace physics_builtin;

constexpr const char* kNoJoint = "A joint does not exist";
constexpr float kPi = 3.1415927410125732f;
// Numbers from here up are instance ids; smaller ones, apart from -1 and -2, are taken as object
// indexes.
constexpr int32_t kInstanceIdBase = 100000;

// The joint builtins' flags are rounded first: 0.7 is on, 0.5 is off.
bool JointFlag(RValue* args, int i) { return ArgInt(args, i) >= 1; }

// Reports an unknown id itself, so callers only have to stop on null.
CPhysicsJoint* NeedJoint(int32_t id) {
    CPhysicsJoint* joint = PhysicsJoint_Find(id);
    if (!joint) ReportScriptError(kNoJoint, false);
    return joint;
}

// -1 self, -2 other, an id that instance, else the first instance of an
// object or its descendants.
CInstance* ResolveInstance(int32_t which, CInstance* self, CInstance* other) {
    if (which == -1) return self;
    if (which == -2) return other;
    if (which >= kInstanceIdBase) return InstanceTable_FindById(which);
    // Both an unknown object and one without instances give null, which Bodies reports. The first
    // instance is taken as it comes, with no test for marked or deactivated ones.
    CObject* object = ObjectTable_Find(which);
    auto* first = object ? object->allInstances.First() : nullptr;
    return first ? first->item : nullptr;
}

// The checks every creator makes before it builds: both instances found,
// both with bodies, a world. Null when one failed (reported).
CPhysicsWorld* Bodies(const char* builtin, RValue* args, CInstance* self, CInstance* other, CPhysicsObject** a,
                      CPhysicsObject** b) {
    // Arguments 0 and 1 name the two instances in every creator. They are resolved in order and
    // the first failure returns, so a single message appears even when both are missing. The out
    // pointers are written only after both were found.
    CInstance* instances[2] = {};
    for (int k = 0; k < 2; ++k) {
        instances[k] = ResolveInstance(ArgInt(args, k), self, other);
        if (!instances[k]) {
            char text[256];
            std::snprintf(text, sizeof text, "Unable to find instance: %d", ArgInt(args, k));
            ReportScriptError(text, false);
            return nullptr;
        }
    }
    *a = instances[0]->physicsObject;
    *b = instances[1]->physicsObject;
    // With no world in place, the missing world is reported as the cause; only when there is one
    // is the missing body blamed, under the builtin's name.
    if (!*a || !*b) {
        if (World()) {
            char text[256];
            std::snprintf(text, sizeof text, "%s: An instance does not have an associated physics representation",
                          builtin);
            ReportScriptError(text, false);
        } else {
            ReportScriptError(kNoWorld, false);
        }
        return nullptr;
    }
    return NeedWorld();
}

#define JOINT_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
// The common opening of the creators. It is not wrapped in a block because a, b and world must
// stay visible to the code after it, so it can be used once per function. The result starts at -1,
// so any early return hands the script -1. The last return has no semicolon; the one at the place
// of use completes it.
#define JOINT_CREATE(builtin)                                                  \
    SetResult(result, -1);                                                     \
    CPhysicsObject *a = nullptr, *b = nullptr;                                 \
    CPhysicsWorld* world = Bodies(builtin, args, self, other, &a, &b);         \
    if (!world) return

JOINT_BUILTIN(F_JointDistanceCreate) {
    JOINT_CREATE("physics_joint_distance_create");
    // Coordinates go to the world as the script gave them; the creators here do no scaling by the
    // world's scale.
    SetResult(result, world->CreateDistanceJoint(a, b, ArgF(args, 2), ArgF(args, 3), ArgF(args, 4), ArgF(args, 5),
                                                 JointFlag(args, 6)));
}

JOINT_BUILTIN(F_JointRopeCreate) {
    JOINT_CREATE("physics_joint_rope_create");
    SetResult(result, world->CreateRopeJoint(a, b, ArgF(args, 2), ArgF(args, 3), ArgF(args, 4), ArgF(args, 5),
                                             ArgF(args, 6), JointFlag(args, 7)));
}

JOINT_BUILTIN(F_JointRevoluteCreate) {
    JOINT_CREATE("physics_joint_revolute_create");
    // Arguments 4 and 5 are angles in degrees and are turned into radians, so 90 becomes about
    // 1.5708. The remaining numbers pass unchanged.
    SetResult(result, world->CreateRevoluteJoint(a, b, ArgF(args, 2), ArgF(args, 3), float(Arg(args, 4) * kPi / 180),
                                                 float(Arg(args, 5) * kPi / 180), JointFlag(args, 6), ArgF(args, 7),
                                                 ArgF(args, 8), JointFlag(args, 9), JointFlag(args, 10)));
}

JOINT_BUILTIN(F_JointPrismaticCreate) {
    JOINT_CREATE("physics_joint_prismatic_create");
    // Unlike the revolute joint, no argument is converted from degrees. The flags sit at 8, 11 and
    // 12, between and after the reals, so the order of the arguments matters.
    SetResult(result, world->CreatePrismaticJoint(a, b, ArgF(args, 2), ArgF(args, 3), ArgF(args, 4), ArgF(args, 5),
                                                  ArgF(args, 6), ArgF(args, 7), JointFlag(args, 8), ArgF(args, 9),
                                                  ArgF(args, 10), JointFlag(args, 11), JointFlag(args, 12)));
}

JOINT_BUILTIN(F_JointPulleyCreate) {
    JOINT_CREATE("physics_joint_pulley_create");
    // Nine reals in a row, arguments 2 to 10, then the flag at 11.
    SetResult(result, world->CreatePulleyJoint(a, b, ArgF(args, 2), ArgF(args, 3), ArgF(args, 4), ArgF(args, 5),
                                               ArgF(args, 6), ArgF(args, 7), ArgF(args, 8), ArgF(args, 9),
                                               ArgF(args, 10), JointFlag(args, 11)));
}

JOINT_BUILTIN(F_JointWheelCreate) {
    JOINT_CREATE("physics_joint_wheel_create");
    // The flag at argument 6 splits the reals: four before it and four after it, with a second
    // flag last.
    SetResult(result, world->CreateWheelJoint(a, b, ArgF(args, 2), ArgF(args, 3), ArgF(args, 4), ArgF(args, 5),
                                              JointFlag(args, 6), ArgF(args, 7), ArgF(args, 8), ArgF(args, 9),
                                              ArgF(args, 10), JointFlag(args, 11)));
}

JOINT_BUILTIN(F_JointWeldCreate) {
    JOINT_CREATE("physics_joint_weld_create");
    SetResult(result, world->CreateWeldJoint(a, b, ArgF(args, 2), ArgF(args, 3), ArgF(args, 4), ArgF(args, 5),
                                             ArgF(args, 6), JointFlag(args, 7)));
}

JOINT_BUILTIN(F_JointFrictionCreate) {
    JOINT_CREATE("physics_joint_friction_create");
    SetResult(result, world->CreateFrictionJoint(a, b, ArgF(args, 2), ArgF(args, 3), ArgF(args, 4), ArgF(args, 5),
                                                 JointFlag(args, 6)));
}

JOINT_BUILTIN(F_JointGearCreate) {
    JOINT_CREATE("physics_joint_gear_create");
    // A gear joins two joints that already exist, so the script must create those first and pass
    // their ids. Each lookup returns at once on failure, leaving the result at -1 and reporting
    // one missing joint at a time.
    CPhysicsJoint* joint1 = NeedJoint(ArgInt(args, 2));
    if (!joint1) return;
    CPhysicsJoint* joint2 = NeedJoint(ArgInt(args, 3));
    if (!joint2) return;
    SetResult(result, world->CreateGearJoint(a, b, joint1, joint2, ArgF(args, 4)));
}

JOINT_BUILTIN(F_JointDelete) {
    (void)result;
    (void)self;
    (void)other;
    // The world is required first, as the deletion works on it; the id is passed on without a
    // NeedJoint lookup.
    if (CPhysicsWorld* world = NeedWorld()) PhysicsJoint_Delete(world, ArgInt(args, 0));
}

JOINT_BUILTIN(F_JointEnableMotor) {
    (void)result;
    (void)self;
    (void)other;
    // The flag is read with ArgFlag, not with the rounding JointFlag that the creators use.
    if (CPhysicsJoint* joint = NeedJoint(ArgInt(args, 0))) PhysicsJoint_EnableMotor(joint, ArgFlag(args, 1));
}

JOINT_BUILTIN(F_JointGetValue) {
    (void)self;
    (void)other;
    // Argument 1 selects which value to read. With no joint found, the result is left as the
    // caller passed it in.
    if (CPhysicsJoint* joint = NeedJoint(ArgInt(args, 0)))
        SetResult(result, PhysicsJoint_GetValue(joint, ArgInt(args, 1)));
}

JOINT_BUILTIN(F_JointSetValue) {
    (void)result;
    (void)self;
    (void)other;
    if (CPhysicsJoint* joint = NeedJoint(ArgInt(args, 0))) PhysicsJoint_SetValue(joint, ArgInt(args, 1), ArgF(args, 2));
}

struct JointRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

// As the handlers index args directly, each count must cover the highest index read: the prismatic
// creator reads up to argument 12 and so is listed with 13.
constexpr JointRegistration kJointFunctions[] = {
    {"physics_joint_delete", F_JointDelete, 1},
    {"physics_joint_enable_motor", F_JointEnableMotor, 2},
    {"physics_joint_get_value", F_JointGetValue, 2},
    {"physics_joint_set_value", F_JointSetValue, 3},
    {"physics_joint_distance_create", F_JointDistanceCreate, 7},
    {"physics_joint_rope_create", F_JointRopeCreate, 8},
    {"physics_joint_revolute_create", F_JointRevoluteCreate, 11},
    {"physics_joint_prismatic_create", F_JointPrismaticCreate, 13},
    {"physics_joint_pulley_create", F_JointPulleyCreate, 12},
    {"physics_joint_wheel_create", F_JointWheelCreate, 12},
    {"physics_joint_weld_create", F_JointWeldCreate, 8},
    {"physics_joint_friction_create", F_JointFrictionCreate, 7},
    {"physics_joint_gear_create", F_JointGearCreate, 5},
};

}  // namespace

// Called by InitPhysicsFunctions after it has registered its own table.
void InitPhysicsJointFunctions() {
    for (const JointRegistration& r : kJointFunctions) Function_Add(r.name, r.handler, r.argumentCount, true);
}
