// The particle builtins: single particles, particle groups, their data
// written into buffers, drawing them as sprites and the system's settings.
// Each first needs the current room's world and names itself when there is
// none.
#include "Files/Physics/Function_PhysicsParticles.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Files/Buffer/BufferTable.h"
#include "Files/Function/Function_DS_Common.h"
#include "Files/Physics/PhysicsBuiltinSupport.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Support/DS_List.h"

namespace {

using namespace physics_builtin;

// Pi as a float stores it, widened to a double, about 8.7e-8 above the true value.
// F_ParticleDrawExt uses it to turn degrees into radians, so its angles carry the float's
// rounding.
constexpr double kPi = 3.1415927410125732;
constexpr const char* kIllegalBuffer = "Illegal Buffer Index";

// Flags, type masks and the readings' group numbers are truncated, not rounded.
int32_t ArgTrunc(RValue* args, int i) {
    // Rounds toward zero, so 2.7 gives 2 and -1.9 gives -1, where ArgInt would give 3 and -2.
    const double d = std::trunc(Arg(args, i));
    // The range is tested before the cast, because converting a NaN or an out-of-range double to
    // an integer is undefined in C++. Such input becomes 0, and so does -2147483648 itself, as the
    // test is on the absolute value.
    return std::isfinite(d) && std::fabs(d) < 2147483648.0 ? int32_t(d) : 0;
}
// The value passes through a signed integer first: -1 becomes a mask with all 32 bits set, while
// 2147483648 and above become 0. The top bit can therefore only be set by a negative argument.
uint32_t ArgMask(RValue* args, int i) { return uint32_t(ArgTrunc(args, i)); }

// Gets the world for every handler here and puts the builtin's name before the shared message,
// which NeedWorld would report without a name. A null return means the error is already reported,
// so the caller only has to stop.
CPhysicsWorld* ParticleWorld(const char* name) {
    CPhysicsWorld* world = World();
    if (!world) {
        // The longest name in the table has 37 characters and the message 61, so with the "() "
        // between them the text fits with room to spare. snprintf would cut a longer one instead
        // of overrunning the buffer.
        char text[160];
        std::snprintf(text, sizeof text, "%s() %s", name, kNoWorld);
        ReportScriptError(text, false);
    }
    return world;
}

// Looks up a buffer by its rounded index and reports a missing one itself. Callers test the
// pointer and do nothing more when it is null, so one bad index gives one message.
IBuffer* NeedBuffer(RValue* args, int i) {
    IBuffer* buffer = Buffer_Get(ArgInt(args, i));
    if (!buffer) ReportScriptError(kIllegalBuffer, false);
    return buffer;
}

// Each handler is declared with the builtin's name so its message can name it.
#define PARTICLE_BUILTIN(fn, name)                                                               \
    void fn##Body(RValue& result, CInstance* self, CPhysicsWorld* w, RValue* args);             \
    void fn(RValue& result, CInstance* self, CInstance*, int, RValue* args) {                    \
        CPhysicsWorld* w = ParticleWorld(name);                                                  \
        if (w) fn##Body(result, self, w, args);                                                  \
    }                                                                                            \
    void fn##Body([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self,             \
                  [[maybe_unused]] CPhysicsWorld* w, [[maybe_unused]] RValue* args)

// The builtins with a result set it to -1 before anything else, so a
// missing world leaves -1.
#define PARTICLE_RESULT_BUILTIN(fn, name)                                                        \
    void fn##Body(RValue& result, CPhysicsWorld* w, RValue* args);                               \
    void fn(RValue& result, CInstance*, CInstance*, int, RValue* args) {                         \
        SetResult(result, -1);                                                                   \
        CPhysicsWorld* w = ParticleWorld(name);                                                  \
        if (w) fn##Body(result, w, args);                                                        \
    }                                                                                            \
    void fn##Body([[maybe_unused]] RValue& result, [[maybe_unused]] CPhysicsWorld* w,            \
                  [[maybe_unused]] RValue* args)

// Creating and deleting.

PARTICLE_RESULT_BUILTIN(F_ParticleCreate, "physics_particle_create") {
    // The -1 set by the macro is replaced by whatever CreateParticle answers. Argument 0 is a bit
    // mask and is truncated, while arguments 5 and 7 are rounded like the other whole numbers.
    SetResult(result, w->CreateParticle(ArgMask(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), ArgF(args, 4),
                                        ArgInt(args, 5), ArgF(args, 6), ArgInt(args, 7)));
}

PARTICLE_BUILTIN(F_ParticleDelete, "physics_particle_delete") { w->DestroyParticle(ArgInt(args, 0)); }

// The region's numbers go to the world object just as the script gave them. No scale is applied
// here, unlike in F_ParticleSetRadius, and the same holds for the box and polygon regions below.
PARTICLE_BUILTIN(F_ParticleDeleteCircle, "physics_particle_delete_region_circle") {
    w->DestroyParticlesInCircle(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2));
}

PARTICLE_BUILTIN(F_ParticleDeleteBox, "physics_particle_delete_region_box") {
    w->DestroyParticlesInBox(ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3));
}

PARTICLE_BUILTIN(F_ParticleDeletePoly, "physics_particle_delete_region_poly") {
    // The outline comes from a script list holding x and y in turn, not from separate arguments.
    // An unknown list number is reported and nothing is deleted.
    CDS_List* list = DsList_Lookup(ArgInt(args, 0));
    if (!list) return Ds_ReportNoIndex();
    const int32_t n = list->Size();
    // An empty list ends the call quietly, with no message.
    if (n < 1) return;
    // Integer division drops an unpaired last value: a list of 7 entries gives n / 2 = 3, so 6
    // floats and 3 points.
    std::vector<float> points(size_t(n / 2) * 2);
    // Each list entry is read as if it were a one-element argument array, hence index 0. The loop
    // runs to the size of points and not to n, so the unpaired entry is never written past the
    // end.
    for (int32_t k = 0; k < int32_t(points.size()); ++k) points[size_t(k)] = float(QBGetReal(list->GetValue(k), 0));
    // The count passed is in points, half the number of floats. A list with one entry gets this
    // far with a count of 0, so the callee must not read the pointer in that case.
    w->DestroyParticlesInPolygon(points.data(), n / 2);
}

// The two arguments follow different rules, here and in the next two handlers: 2.7 as the index
// means 3, but as the mask it means 2.
PARTICLE_BUILTIN(F_ParticleSetFlags, "physics_particle_set_flags") {
    w->SetParticleFlags(ArgInt(args, 0), ArgMask(args, 1));
}

PARTICLE_BUILTIN(F_ParticleSetCategoryFlags, "physics_particle_set_category_flags") {
    w->SetCategoryFlags(ArgInt(args, 0), ArgMask(args, 1));
}

PARTICLE_BUILTIN(F_ParticleSetGroupFlags, "physics_particle_set_group_flags") {
    w->SetGroupFlags(ArgInt(args, 0), ArgMask(args, 1));
}

// Reads back the flags of a group, with the group number rounded as in the setter above. Without a
// world the script gets -1, which read as a mask would have every bit set.
PARTICLE_RESULT_BUILTIN(F_ParticleGetGroupFlags, "physics_particle_get_group_flags") {
    SetResult(result, w->GetGroupFlags(ArgInt(args, 0)));
}

// Groups.

PARTICLE_BUILTIN(F_ParticleGroupBegin, "physics_particle_group_begin") {
    // Opens a group definition that spans several builtin calls. The handlers keep nothing between
    // calls, so the definition lives in the world object: this call starts it, the shape and point
    // builtins add to it, and F_ParticleGroupEnd finishes it and returns a result. No handler here
    // checks that order.
    w->BeginParticleGroup(ArgMask(args, 0), ArgMask(args, 1), ArgF(args, 2), ArgF(args, 3), ArgF(args, 4),
                          ArgF(args, 5), ArgF(args, 6), ArgF(args, 7), ArgInt(args, 8), ArgF(args, 9), ArgF(args, 10),
                          ArgInt(args, 11));
}

PARTICLE_BUILTIN(F_ParticleGroupCircle, "physics_particle_group_circle") { w->SetGroupCircle(ArgF(args, 0)); }

PARTICLE_BUILTIN(F_ParticleGroupBox, "physics_particle_group_box") { w->SetGroupBox(ArgF(args, 0), ArgF(args, 1)); }

// Takes no coordinates itself; the corners come one at a time through F_ParticleGroupAddPoint.
PARTICLE_BUILTIN(F_ParticleGroupPolygon, "physics_particle_group_polygon") { w->SetGroupPolygon(); }

PARTICLE_BUILTIN(F_ParticleGroupAddPoint, "physics_particle_group_add_point") {
    w->AddGroupPoint(ArgF(args, 0), ArgF(args, 1));
}

// The only one of the group-building calls with a result, so a script learns the outcome of the
// whole sequence here.
PARTICLE_RESULT_BUILTIN(F_ParticleGroupEnd, "physics_particle_group_end") { SetResult(result, w->EndParticleGroup()); }

PARTICLE_BUILTIN(F_ParticleGroupJoin, "physics_particle_group_join") {
    w->JoinParticleGroups(ArgInt(args, 0), ArgInt(args, 1));
}

PARTICLE_BUILTIN(F_ParticleGroupDelete, "physics_particle_group_delete") { w->DeleteParticleGroup(ArgInt(args, 0)); }

// Count goes through the same ReadGroup as the readings below, but its group number is rounded:
// 2.6 means group 3 here and group 2 in F_GroupReading.
PARTICLE_RESULT_BUILTIN(F_ParticleGroupCount, "physics_particle_group_count") {
    SetResult(result, w->ReadGroup(ArgInt(args, 0), ParticleGroupReading::Count));
}

// The ten readings share one handler that knows its name; their group
// number is truncated.
struct Reading {
    // Used only in the missing-world message; the name scripts call comes from the registration
    // table, so the two must be kept equal by hand.
    const char* name;
    ParticleGroupReading which;
};

// The reading is a template argument, so each instance is a separate plain function with the
// handler signature. That lets the table store it as a BuiltinHandler although a handler has no
// parameter that could carry the reading.
template <const Reading& R>
void F_GroupReading(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Set before the world is looked up, as in PARTICLE_RESULT_BUILTIN, so a missing world leaves
    // -1.
    SetResult(result, -1);
    CPhysicsWorld* w = ParticleWorld(R.name);
    if (w) SetResult(result, w->ReadGroup(ArgTrunc(args, 0), R.which));
}

// These constants have to stay at namespace scope or otherwise have static storage, because a
// reference template argument cannot bind to an object without it.
constexpr Reading kMass{"physics_particle_group_get_mass", ParticleGroupReading::Mass};
constexpr Reading kInertia{"physics_particle_group_get_inertia", ParticleGroupReading::Inertia};
constexpr Reading kCentreX{"physics_particle_group_get_centre_x", ParticleGroupReading::CentreX};
constexpr Reading kCentreY{"physics_particle_group_get_centre_y", ParticleGroupReading::CentreY};
constexpr Reading kVelX{"physics_particle_group_get_vel_x", ParticleGroupReading::VelocityX};
constexpr Reading kVelY{"physics_particle_group_get_vel_y", ParticleGroupReading::VelocityY};
constexpr Reading kAngVel{"physics_particle_group_get_ang_vel", ParticleGroupReading::AngularVelocity};
constexpr Reading kX{"physics_particle_group_get_x", ParticleGroupReading::X};
constexpr Reading kY{"physics_particle_group_get_y", ParticleGroupReading::Y};
constexpr Reading kAngle{"physics_particle_group_get_angle", ParticleGroupReading::Angle};

// Data, drawing and settings.

PARTICLE_RESULT_BUILTIN(F_ParticleCount, "physics_particle_count") { SetResult(result, w->Particles().Count()); }

// The result is not set again after the macro's -1, so the script gets -1 whether or not data was
// written. The same is true of the next two builtins; their output is the buffer.
PARTICLE_RESULT_BUILTIN(F_ParticleGetData, "physics_particle_get_data") {
    // The range runs from 0 up to, but not including, the particle count.
    if (IBuffer* buffer = NeedBuffer(args, 0)) w->WriteParticleData(buffer, ArgMask(args, 1), 0, w->Particles().Count());
}

PARTICLE_RESULT_BUILTIN(F_ParticleGetDataParticle, "physics_particle_get_data_particle") {
    const int32_t index = ArgInt(args, 0);
    // The buffer is looked up first, so a bad buffer is reported whatever the index is. The
    // largest int32 is then refused, since index + 1 would overflow; otherwise index 5 gives the
    // range 5 to 6, which is one particle.
    if (IBuffer* buffer = NeedBuffer(args, 1))
        if (index < 2147483647) w->WriteParticleData(buffer, ArgMask(args, 2), index, index + 1);
}

PARTICLE_RESULT_BUILTIN(F_ParticleGroupGetData, "physics_particle_group_get_data") {
    // The script passes group, buffer, mask; the world's method takes buffer, mask, group.
    if (IBuffer* buffer = NeedBuffer(args, 1)) w->WriteGroupParticleData(buffer, ArgMask(args, 2), ArgInt(args, 0));
}

PARTICLE_BUILTIN(F_ParticleDraw, "physics_particle_draw") {
    w->DrawParticles(ArgMask(args, 0), ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3));
}

PARTICLE_BUILTIN(F_ParticleDrawExt, "physics_particle_draw_ext") {
    // Argument 6 is in degrees and is converted in double precision before it is narrowed to a
    // float: 90 becomes about 1.5708. Its sign is kept.
    w->DrawParticlesExt(ArgMask(args, 0), ArgInt(args, 1), ArgInt(args, 2), ArgInt(args, 3), ArgF(args, 4),
                        ArgF(args, 5), float(Arg(args, 6) * kPi / 180.0), ArgInt(args, 7), ArgF(args, 8));
}

PARTICLE_RESULT_BUILTIN(F_ParticleGetMaxCount, "physics_particle_get_max_count") {
    SetResult(result, w->Particles().Settings().maxCount);
}
PARTICLE_RESULT_BUILTIN(F_ParticleGetRadius, "physics_particle_get_radius") {
    // The system keeps the radius in metres and scripts use pixels. The scale is metres per pixel,
    // so at 0.1 a stored 0.5 reads as 5.
    SetResult(result, w->Particles().Settings().radius / w->Scale());
}
PARTICLE_RESULT_BUILTIN(F_ParticleGetDensity, "physics_particle_get_density") {
    SetResult(result, w->Particles().Settings().density);
}
PARTICLE_RESULT_BUILTIN(F_ParticleGetDamping, "physics_particle_get_damping") {
    SetResult(result, w->Particles().Settings().damping);
}
PARTICLE_RESULT_BUILTIN(F_ParticleGetGravityScale, "physics_particle_get_gravity_scale") {
    SetResult(result, w->Particles().Settings().gravityScale);
}
PARTICLE_BUILTIN(F_ParticleSetMaxCount, "physics_particle_set_max_count") {
    w->Particles().SetMaxCount(ArgInt(args, 0));
}
PARTICLE_BUILTIN(F_ParticleSetRadius, "physics_particle_set_radius") {
    // The reverse of the getter: 5 pixels at a scale of 0.1 are stored as 0.5 metres. Density,
    // damping and gravity scale pass through unscaled both ways.
    w->Particles().SetRadius(ArgF(args, 0) * w->Scale());
}
PARTICLE_BUILTIN(F_ParticleSetDensity, "physics_particle_set_density") { w->Particles().SetDensity(ArgF(args, 0)); }
PARTICLE_BUILTIN(F_ParticleSetDamping, "physics_particle_set_damping") { w->Particles().SetDamping(ArgF(args, 0)); }
PARTICLE_BUILTIN(F_ParticleSetGravityScale, "physics_particle_set_gravity_scale") {
    w->Particles().SetGravityScale(ArgF(args, 0));
}

struct ParticleRegistration {
    const char* name;
    BuiltinHandler handler;
    // The handlers ignore the count they are called with and index args directly, so this number
    // must be at least one more than the highest index read. F_ParticleDrawExt reads index 8 and
    // is registered with 9.
    int32_t argumentCount;
};

// A new builtin needs its handler above and a row here. The macros' name argument serves only the
// error message and registers nothing.
constexpr ParticleRegistration kParticleFunctions[] = {
    {"physics_particle_create", F_ParticleCreate, 8},
    {"physics_particle_delete", F_ParticleDelete, 1},
    {"physics_particle_delete_region_circle", F_ParticleDeleteCircle, 3},
    {"physics_particle_delete_region_box", F_ParticleDeleteBox, 4},
    {"physics_particle_delete_region_poly", F_ParticleDeletePoly, 1},
    {"physics_particle_set_flags", F_ParticleSetFlags, 2},
    {"physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2},
    {"physics_particle_set_group_flags", F_ParticleSetGroupFlags, 2},
    {"physics_particle_get_group_flags", F_ParticleGetGroupFlags, 1},
    {"physics_particle_group_begin", F_ParticleGroupBegin, 12},
    {"physics_particle_group_circle", F_ParticleGroupCircle, 2},
    {"physics_particle_group_box", F_ParticleGroupBox, 3},
    {"physics_particle_group_polygon", F_ParticleGroupPolygon, 1},
    {"physics_particle_group_add_point", F_ParticleGroupAddPoint, 3},
    {"physics_particle_group_end", F_ParticleGroupEnd, 0},
    {"physics_particle_group_join", F_ParticleGroupJoin, 2},
    {"physics_particle_group_delete", F_ParticleGroupDelete, 1},
    {"physics_particle_group_count", F_ParticleGroupCount, 1},
    {"physics_particle_group_get_mass", F_GroupReading<kMass>, 1},
    {"physics_particle_group_get_inertia", F_GroupReading<kInertia>, 1},
    {"physics_particle_group_get_centre_x", F_GroupReading<kCentreX>, 1},
    {"physics_particle_group_get_centre_y", F_GroupReading<kCentreY>, 1},
    {"physics_particle_group_get_vel_x", F_GroupReading<kVelX>, 1},
    {"physics_particle_group_get_vel_y", F_GroupReading<kVelY>, 1},
    {"physics_particle_group_get_ang_vel", F_GroupReading<kAngVel>, 1},
    {"physics_particle_group_get_x", F_GroupReading<kX>, 1},
    {"physics_particle_group_get_y", F_GroupReading<kY>, 1},
    {"physics_particle_group_get_angle", F_GroupReading<kAngle>, 1},
    {"physics_particle_count", F_ParticleCount, 0},
    {"physics_particle_get_data", F_ParticleGetData, 2},
    {"physics_particle_get_data_particle", F_ParticleGetDataParticle, 3},
    {"physics_particle_group_get_data", F_ParticleGroupGetData, 3},
    {"physics_particle_draw", F_ParticleDraw, 4},
    {"physics_particle_draw_ext", F_ParticleDrawExt, 9},
    {"physics_particle_get_max_count", F_ParticleGetMaxCount, 0},
    {"physics_particle_get_radius", F_ParticleGetRadius, 0},
    {"physics_particle_get_density", F_ParticleGetDensity, 0},
    {"physics_particle_get_damping", F_ParticleGetDamping, 0},
    {"physics_particle_get_gravity_scale", F_ParticleGetGravityScale, 0},
    {"physics_particle_set_max_count", F_ParticleSetMaxCount, 1},
    {"physics_particle_set_radius", F_ParticleSetRadius, 1},
    {"physics_particle_set_density", F_ParticleSetDensity, 1},
    {"physics_particle_set_damping", F_ParticleSetDamping, 1},
    {"physics_particle_set_gravity_scale", F_ParticleSetGravityScale, 1},
};

}  // namespace

// Registers the rows in table order. The names are string literals, so they stay valid for the
// life of the program.
void InitPhysicsParticleFunctions() {
    for (const ParticleRegistration& r : kParticleFunctions) Function_Add(r.name, r.handler, r.argumentCount, true);
}
