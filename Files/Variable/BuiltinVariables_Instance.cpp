// The instance family of builtin variables: the fields of one instance
// (position, motion, alarms, flags, depth, box, sprite, image, path and
// timeline), and five global values that stand in this family's order.
// Setters that must keep other fields in step go through the instance's
// own operations.
#include "Files/Variable/BuiltinVariables.h"

#include "Files/Animation/SkeletonWorld.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceBBox.h"
#include "Files/Object/InstanceMotion.h"
#include "Files/Variable/BuiltinVariableValues.h"
#include "Files/Run/RunState.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"

using namespace builtinvar;

namespace {

// Both alarm accessors hand this count to Slot, so a read and a write with the same index resolve
// to the same alarm.
constexpr int32_t kAlarms = 12;

// Plain float fields, stored as single precision.
template <float CInstance::*Field>
bool GetFloat(CInstance* self, int32_t, RValue* out) {
    // A null self ends the expression before the field is touched, so the read fails and out is
    // left alone. The field is a template argument, which makes each instantiation a plain
    // function pointer that fits the tables below.
    return self && Real(out, self->*Field);
}
template <float CInstance::*Field>
bool SetFloat(CInstance* self, int32_t, const RValue* value) {
    double d;
    // Both checks come before the store: without an instance, or with a value Number rejects, the
    // write fails and the field keeps its old content.
    if (!self || !Number(value, &d)) return false;
    // Narrowing loses digits: after a write of 0.1 the field holds about 0.100000001.
    self->*Field = float(d);
    return true;
}

// Integer fields assigned through single precision, then rounded.
template <int32_t CInstance::*Field>
bool GetInt(CInstance* self, int32_t, RValue* out) {
    return self && Real(out, self->*Field);
}
template <int32_t CInstance::*Field>
bool SetIntViaFloat(CInstance* self, int32_t, const RValue* value) {
    double d;
    if (!self || !Number(value, &d)) return false;
    // The order matters for large values: 16777217 has no exact float, so it becomes 16777216
    // before Round sees it. Rounding the double directly would store a different number.
    self->*Field = Round(float(d));
    return true;
}

// Flags: Rule is the number-to-flag rule the variable uses.
template <bool CInstance::*Field>
bool GetFlag(CInstance* self, int32_t, RValue* out) {
    // Scripts read a flag as the number 1 or 0.
    return self && Real(out, self->*Field ? 1 : 0);
}
// Rule receives the unnarrowed double, so any narrowing is the rule's own business.
// NonZeroViaFloat narrows first, while timeline_running and timeline_loop use RoundsToOne on the
// double as it comes; the two groups of flags are not interchangeable.
template <bool CInstance::*Field, bool (*Rule)(double)>
bool SetFlag(CInstance* self, int32_t, const RValue* value) {
    double d;
    if (!self || !Number(value, &d)) return false;
    self->*Field = Rule(d);
    return true;
}
bool NonZeroViaFloat(double d) { return RoundsToNonZero(float(d)); }

// A float setter through one of the instance's operations.
template <void (*Apply)(CInstance*, float)>
bool SetThrough(CInstance* self, int32_t, const RValue* value) {
    double d;
    if (!self || !Number(value, &d)) return false;
    // Apply returns nothing, so the write reports success even where the operation decides there
    // is nothing to do, as ApplyDepth does for an unchanged depth.
    Apply(self, float(d));
    return true;
}
// SetPosition takes both coordinates, so the one not being assigned is passed back with its
// current value. ApplyY mirrors this.
void ApplyX(CInstance* i, float v) { i->SetPosition(v, i->i_y); }
void ApplyY(CInstance* i, float v) { i->SetPosition(i->i_x, v); }
void ApplyXScale(CInstance* i, float v) { i->SetImageXScale(v); }
void ApplyYScale(CInstance* i, float v) { i->SetImageYScale(v); }
void ApplyAngle(CInstance* i, float v) { i->SetImageAngle(v); }
void ApplyPathPosition(CInstance* i, float v) { i->SetPathPosition(v); }
void ApplyPathPrevious(CInstance* i, float v) { i->SetPathPositionPrevious(v); }
void ApplyPathSpeed(CInstance* i, float v) { i->SetPathSpeed(v); }
// SetThrough supplies a float for every variable, so the index variables, this one and the mask,
// round here before calling the instance.
void ApplySprite(CInstance* i, float v) { i->SetSpriteIndex(Round(v)); }
void ApplyMask(CInstance* i, float v) { i->SetMaskIndex(Round(v)); }

// The depth list is re-sorted after the event stage; until then the
// instance keeps its place.
void ApplyDepth(CInstance* i, float v) {
    // Writing the depth the instance already has, say 100 over 100, must not queue it for a
    // needless re-sort. Otherwise the field changes at once, so a read in the same event already
    // gives the new depth although the list order still reflects the old one.
    if (v == i->i_depth) return;
    i->i_depth = v;
    g_DepthChangedInstances.AddUnique(i);
}

bool GetObjectIndex(CInstance* self, int32_t, RValue* out) { return self && Real(out, self->i_objindex); }
bool GetId(CInstance* self, int32_t, RValue* out) { return self && Real(out, self->i_id); }

bool GetAlarm(CInstance* self, int32_t index, RValue* out) {
    // This calls the instance's own GetAlarm method, not the enclosing function; the setter below
    // does the same with SetAlarm.
    return self && Real(out, self->GetAlarm(Slot(index, kAlarms)));
}
bool SetAlarm(CInstance* self, int32_t index, const RValue* value) {
    double d;
    if (!self || !Number(value, &d)) return false;
    // Alarms follow the same float-then-round path as the integer fields, so fractions never reach
    // the instance.
    self->SetAlarm(Slot(index, kAlarms), Round(float(d)));
    return true;
}

// Edge indexes the array built below, in the order left, right, top, bottom. The bbox rows of the
// table rely on it: GetBBox<2> is bbox_top. Change the order in both places or not at all.
template <int Edge>
bool GetBBox(CInstance* self, int32_t, RValue* out) {
    if (!self) return false;
    CollisionBox box = Instance_GetBBox(self);
    const int32_t edges[4] = {box.left, box.right, box.top, box.bottom};
    return Real(out, edges[Edge]);
}

bool GetImageSingle(CInstance* self, int32_t, RValue* out) {
    // Derived from two fields rather than stored. With image_speed 0.5 and image_index 3 it reads
    // -1; with image_speed 0 and the same index it reads 3.
    return self && Real(out, self->i_imagespeed != 0 ? -1.0 : double(self->i_imageindex));
}
bool SetImageSingle(CInstance* self, int32_t, const RValue* value) {
    double d;
    if (!self || !Number(value, &d)) return false;
    // A negative value restarts animation at speed 1 and leaves the current frame alone; the
    // earlier speed is not restored. Zero or more freezes the image on that frame: writing 2.5
    // sets image_index to 2.5 and image_speed to 0, so the next read gives 2.5 back.
    if (d < 0) {
        self->i_imagespeed = 1;
    } else {
        self->i_imageindex = float(d);
        self->i_imagespeed = 0;
    }
    return true;
}

// Without a sprite table every sprite is missing: no frames, no extent.
bool SpriteInfo(const CInstance* self, CollisionSpriteInfo* info) {
    // The sign test comes first, so a negative index never reaches the lookup. Callers use info
    // only when this returns true.
    return self->i_spriteindex >= 0 && CollisionSprite_Info(self->i_spriteindex, info);
}
bool GetImageNumber(CInstance* self, int32_t, RValue* out) {
    if (!self) return false;
    int32_t skeletonFrames = Skeleton_InstanceFrameCount(self);
    // The skeleton count takes precedence over the sprite's. Only a negative count falls through
    // to the sprite table, so a skeleton count of zero is returned as it is.
    if (skeletonFrames >= 0) return Real(out, skeletonFrames);
    CollisionSpriteInfo info;
    return Real(out, SpriteInfo(self, &info) ? info.frameCount : 0);
}
template <int32_t CollisionSpriteInfo::*Extent, float CInstance::*Scale>
bool GetSpriteExtent(CInstance* self, int32_t, RValue* out) {
    if (!self) return false;
    CollisionSpriteInfo info;
    // The scale keeps its sign, so a mirrored instance has a negative extent: width 32 at
    // image_xscale -2 reads -64. The same formula scales the origin: originX 16 at 0.5 reads 8.
    // image_angle plays no part.
    return Real(out, SpriteInfo(self, &info) ? double(info.*Extent) * double(self->*Scale) : 0.0);
}

bool GetImageBlend(CInstance* self, int32_t, RValue* out) { return self && Real(out, self->i_imageblend); }
bool SetImageBlend(CInstance* self, int32_t, const RValue* value) {
    double d;
    if (!self || !Number(value, &d)) return false;
    // The colour passes through single precision too. Whole numbers up to 16777216 survive that
    // exactly; larger ones may lose their low bits.
    self->i_imageblend = uint32_t(Round(float(d)));
    return true;
}

// Read only through this family: the path_index row has no setter, unlike the other path
// variables.
bool GetPathIndex(CInstance* self, int32_t, RValue* out) { return self && Real(out, self->i_pathindex); }

// The global values of this family ignore the instance.
bool GetAsyncLoad(CInstance*, int32_t, RValue* out) { return Real(out, g_AsyncLoadMap); }
bool GetIapData(CInstance*, int32_t, RValue* out) { return Real(out, g_IapData); }
bool GetDisplayAA(CInstance*, int32_t, RValue* out) { return Real(out, g_DisplayAALevels); }
bool GetDeltaTime(CInstance*, int32_t, RValue* out) { return Real(out, double(g_DeltaTime)); }
// A constant, whatever the state of the runner.
bool GetWebGLEnabled(CInstance*, int32_t, RValue* out) { return Real(out, 1); }

struct InstanceVariable {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
};

// Rows are registered from top to bottom, so a row's place is its place in the registration order.
// A null third entry registers a variable without a setter. SetThrough rows call an operation of
// the instance, while SetFloat rows store one field and nothing else. image_index and image_speed
// are such plain stores, and image_single reads and writes the same two fields.
constexpr InstanceVariable kBeforePhysics[] = {
    {"x", GetFloat<&CInstance::i_x>, SetThrough<ApplyX>},
    {"y", GetFloat<&CInstance::i_y>, SetThrough<ApplyY>},
    {"xprevious", GetFloat<&CInstance::i_xprevious>, SetFloat<&CInstance::i_xprevious>},
    {"yprevious", GetFloat<&CInstance::i_yprevious>, SetFloat<&CInstance::i_yprevious>},
    {"xstart", GetFloat<&CInstance::i_xstart>, SetFloat<&CInstance::i_xstart>},
    {"ystart", GetFloat<&CInstance::i_ystart>, SetFloat<&CInstance::i_ystart>},
    {"hspeed", GetFloat<&CInstance::i_hspeed>, SetThrough<Instance_SetHSpeed>},
    {"vspeed", GetFloat<&CInstance::i_vspeed>, SetThrough<Instance_SetVSpeed>},
    {"direction", GetFloat<&CInstance::i_direction>, SetThrough<Instance_SetDirection>},
    {"speed", GetFloat<&CInstance::i_speed>, SetThrough<Instance_SetSpeed>},
    {"friction", GetFloat<&CInstance::i_friction>, SetFloat<&CInstance::i_friction>},
    {"gravity", GetFloat<&CInstance::i_gravity>, SetFloat<&CInstance::i_gravity>},
    {"gravity_direction", GetFloat<&CInstance::i_gravitydir>, SetFloat<&CInstance::i_gravitydir>},
    {"object_index", GetObjectIndex, nullptr},
    {"id", GetId, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", GetFlag<&CInstance::i_solid>, SetFlag<&CInstance::i_solid, NonZeroViaFloat>},
    {"visible", GetFlag<&CInstance::i_visible>, SetFlag<&CInstance::i_visible, NonZeroViaFloat>},
    {"persistent", GetFlag<&CInstance::i_persistent>, SetFlag<&CInstance::i_persistent, NonZeroViaFloat>},
    {"depth", GetFloat<&CInstance::i_depth>, SetThrough<ApplyDepth>},
    {"bbox_left", GetBBox<0>, nullptr},
    {"bbox_right", GetBBox<1>, nullptr},
    {"bbox_top", GetBBox<2>, nullptr},
    {"bbox_bottom", GetBBox<3>, nullptr},
    {"sprite_index", GetInt<&CInstance::i_spriteindex>, SetThrough<ApplySprite>},
    {"image_index", GetFloat<&CInstance::i_imageindex>, SetFloat<&CInstance::i_imageindex>},
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", GetImageNumber, nullptr},
    {"sprite_width", GetSpriteExtent<&CollisionSpriteInfo::width, &CInstance::i_imagescalex>, nullptr},
    {"sprite_height", GetSpriteExtent<&CollisionSpriteInfo::height, &CInstance::i_imagescaley>, nullptr},
    {"sprite_xoffset", GetSpriteExtent<&CollisionSpriteInfo::originX, &CInstance::i_imagescalex>, nullptr},
    {"sprite_yoffset", GetSpriteExtent<&CollisionSpriteInfo::originY, &CInstance::i_imagescaley>, nullptr},
    {"image_xscale", GetFloat<&CInstance::i_imagescalex>, SetThrough<ApplyXScale>},
    {"image_yscale", GetFloat<&CInstance::i_imagescaley>, SetThrough<ApplyYScale>},
    {"image_angle", GetFloat<&CInstance::i_imageangle>, SetThrough<ApplyAngle>},
    {"image_alpha", GetFloat<&CInstance::i_imagealpha>, SetFloat<&CInstance::i_imagealpha>},
    {"image_blend", GetImageBlend, SetImageBlend},
    {"image_speed", GetFloat<&CInstance::i_imagespeed>, SetFloat<&CInstance::i_imagespeed>},
    {"mask_index", GetInt<&CInstance::i_maskindex>, SetThrough<ApplyMask>},
    {"path_index", GetPathIndex, nullptr},
    {"path_position", GetFloat<&CInstance::i_pathposition>, SetThrough<ApplyPathPosition>},
    {"path_positionprevious", GetFloat<&CInstance::i_pathpositionprevious>, SetThrough<ApplyPathPrevious>},
    {"path_speed", GetFloat<&CInstance::i_pathspeed>, SetThrough<ApplyPathSpeed>},
    {"path_scale", GetFloat<&CInstance::i_pathscale>, SetFloat<&CInstance::i_pathscale>},
    {"path_orientation", GetFloat<&CInstance::i_pathorientation>, SetFloat<&CInstance::i_pathorientation>},
    {"path_endaction", GetInt<&CInstance::i_pathend>, SetIntViaFloat<&CInstance::i_pathend>},
    {"timeline_index", GetInt<&CInstance::i_timelineindex>, SetIntViaFloat<&CInstance::i_timelineindex>},
    {"timeline_position", GetFloat<&CInstance::i_timelineposition>, SetFloat<&CInstance::i_timelineposition>},
    {"timeline_speed", GetFloat<&CInstance::i_timelinespeed>, SetFloat<&CInstance::i_timelinespeed>},
    {"timeline_running", GetFlag<&CInstance::i_timelinerunning>, SetFlag<&CInstance::i_timelinerunning, RoundsToOne>},
    {"timeline_loop", GetFlag<&CInstance::i_timelineloop>, SetFlag<&CInstance::i_timelineloop, RoundsToOne>},
    {"async_load", GetAsyncLoad, nullptr},
    {"iap_data", GetIapData, nullptr},
};

// Kept apart from the first table so that the physics variables can be registered between the two.
constexpr InstanceVariable kAfterPhysics[] = {
    {"display_aa", GetDisplayAA, nullptr},
    {"delta_time", GetDeltaTime, nullptr},
    {"webgl_enabled", GetWebGLEnabled, nullptr},
};

// Null until a registrar is supplied; registration then simply skips the physics step.
BuiltinVariableFamily g_PhysicsFamily = nullptr;

}  // namespace

// Call this before BuiltinVariable_RegisterInstanceVars, which reads the pointer once as it runs.
// A later call replaces the earlier registrar, and null removes it.
void BuiltinVariable_SetPhysicsFamily(BuiltinVariableFamily registrar) { g_PhysicsFamily = registrar; }

void BuiltinVariable_RegisterInstanceVars() {
    for (const InstanceVariable& v : kBeforePhysics) BuiltinVariable_Register(v.name, v.getter, v.setter);
    // The registrar has to run exactly here. Without one, display_aa follows directly after
    // iap_data, so the variables of the last table take earlier places in the order.
    if (g_PhysicsFamily) g_PhysicsFamily();
    for (const InstanceVariable& v : kAfterPhysics) BuiltinVariable_Register(v.name, v.getter, v.setter);
}
