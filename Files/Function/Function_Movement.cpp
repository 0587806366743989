// The movement and placement builtins of the game family: random and
// snapped placement, free places, moving to contact or out of collisions,
// bouncing, wrapping, motion, distances and starting or ending a path. The
// calling instance (self) is the one moved and tested; a call without one
// does nothing and answers the empty result.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_InstanceCandidates.h"
#include "Files/Function/Function_Movement.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceBBox.h"
#include "Files/Object/InstanceGrid.h"
#include "Files/Object/InstanceMotion.h"
#include "Files/Object/InstanceMotionPath.h"
#include "Files/Object/Object.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/GameCommandsMove.h"
#include "Files/Run/GameCommandsSearch.h"

namespace {

constexpr double kFarAway = 1000000;

#define MOVEMENT_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Halves to even, as every position rounding of the runner; positions far
// outside any room are held at the ends of the integer range.
int32_t RoundEven(double v) {
    if (std::isnan(v)) return 0;
    return int32_t(std::clamp(std::nearbyint(v), double(INT32_MIN), double(INT32_MAX)));
}

// The span to draw from, held to what the draw takes.
int32_t Span(int32_t low, int32_t high) {
    return int32_t(std::clamp(int64_t(high) - low, int64_t(INT32_MIN) + 1, int64_t(INT32_MAX)));
}

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    Movement_MoveRandom(self, QBGetInt32(args, 0), QBGetInt32(args, 1), 100);
}

MOVEMENT_BUILTIN(F_PlaceFree) {
    (void)other, (void)argc;
    RValue_InitReal(&result, self && Command_PlaceFree(self, QBGetFloat(args, 0), QBGetFloat(args, 1)) ? 1 : 0);
}

MOVEMENT_BUILTIN(F_PlaceEmpty) {
    (void)other, (void)argc;
    RValue_InitReal(&result, self && Command_PlaceEmpty(self, QBGetFloat(args, 0), QBGetFloat(args, 1)) ? 1 : 0);
}

MOVEMENT_BUILTIN(F_PlaceMeeting) {
    (void)argc;
    float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1);
    int32_t object = GameFamily_ResolveSelfOther(QBGetInt32(args, 2), self, other);
    RValue_InitReal(&result, self && Command_PlaceMeeting(self, object, x, y) ? 1 : 0);
}

bool OffSnap(double v, double snap) { return snap > 0 && std::fabs(v - std::nearbyint(v / snap) * snap) >= 0.001; }

MOVEMENT_BUILTIN(F_PlaceSnapped) {
    (void)other, (void)argc;
    double hsnap = QBGetReal(args, 0), vsnap = QBGetReal(args, 1);
    if (!self) return;
    RValue_InitReal(&result, OffSnap(self->i_x, hsnap) || OffSnap(self->i_y, vsnap) ? 0 : 1);
}

MOVEMENT_BUILTIN(F_MoveSnap) {
    (void)result, (void)other, (void)argc;
    float hsnap = QBGetFloat(args, 0), vsnap = QBGetFloat(args, 1);
    if (self) Command_MoveSnap(self, hsnap, vsnap);
}

MOVEMENT_BUILTIN(F_MoveTowardsPoint) {
    (void)result, (void)other, (void)argc;
    float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1), speed = QBGetFloat(args, 2);
    if (self) Command_MoveTowardsPoint(self, x, y, speed);
}

MOVEMENT_BUILTIN(F_MoveContact) {
    (void)result, (void)other, (void)argc;
    float direction = QBGetFloat(args, 0);
    if (!self) return;
    if (Command_PlaceFree(self, self->i_x, self->i_y))
        Command_MoveContact(self, direction, -1, false);
    else
        Command_MoveOutside(self, direction, -1, false);
}

MOVEMENT_BUILTIN(F_MoveContactSolid) {
    (void)result, (void)other, (void)argc;
    float direction = QBGetFloat(args, 0), distance = QBGetFloat(args, 1);
    if (self) Command_MoveContact(self, direction, distance, false);
}

MOVEMENT_BUILTIN(F_MoveContactAll) {
    (void)result, (void)other, (void)argc;
    float direction = QBGetFloat(args, 0), distance = QBGetFloat(args, 1);
    if (self) Command_MoveContact(self, direction, distance, true);
}

MOVEMENT_BUILTIN(F_MoveOutsideSolid) {
    (void)result, (void)other, (void)argc;
    float direction = QBGetFloat(args, 0), distance = QBGetFloat(args, 1);
    if (self) Command_MoveOutside(self, direction, distance, false);
}

MOVEMENT_BUILTIN(F_MoveOutsideAll) {
    (void)result, (void)other, (void)argc;
    float direction = QBGetFloat(args, 0), distance = QBGetFloat(args, 1);
    if (self) Command_MoveOutside(self, direction, distance, true);
}

MOVEMENT_BUILTIN(F_MoveBounceSolid) {
    (void)result, (void)other, (void)argc;
    bool advanced = QBGetBool(args, 0);
    if (self) Command_MoveBounce(self, advanced, false);
}

MOVEMENT_BUILTIN(F_MoveBounceAll) {
    (void)result, (void)other, (void)argc;
    bool advanced = QBGetBool(args, 0);
    if (self) Command_MoveBounce(self, advanced, true);
}

MOVEMENT_BUILTIN(F_MoveWrap) {
    (void)result, (void)other, (void)argc;
    bool horizontal = QBGetBool(args, 0), vertical = QBGetBool(args, 1);
    float margin = QBGetFloat(args, 2);
    if (!self || !g_CurrentRoom) return;
    float m2 = 2 * margin;
    float width = float(g_CurrentRoom->width), height = float(g_CurrentRoom->height);
    if (horizontal) {
        float x = self->i_x;
        if (x < -margin) x = width + x + m2;
        if (x > width + margin) x = x - width - m2;
        if (x != self->i_x) self->SetPosition(x, self->i_y);
    }
    if (vertical) {
        float y = self->i_y;
        if (y < -margin) y = height + y + m2;
        if (y > height + margin) y = y - height - m2;
        if (y != self->i_y) self->SetPosition(self->i_x, y);
    }
}

MOVEMENT_BUILTIN(F_MotionSet) {
    (void)result, (void)other, (void)argc;
    float direction = QBGetFloat(args, 0), speed = QBGetFloat(args, 1);
    if (!self) return;
    Instance_SetDirection(self, direction);
    Instance_SetSpeed(self, speed);
}

MOVEMENT_BUILTIN(F_MotionAdd) {
    (void)result, (void)other, (void)argc;
    float direction = QBGetFloat(args, 0), speed = QBGetFloat(args, 1);
    if (self) Instance_AddMotion(self, direction, speed);
}

double AxisGap(double p, double low, double high) { return p < low ? p - low : p > high ? p - high : 0; }

MOVEMENT_BUILTIN(F_DistanceToPoint) {
    (void)other, (void)argc;
    double px = QBGetReal(args, 0), py = QBGetReal(args, 1);
    if (!self) return;
    Instance_RefreshBoundingBox(self);
    double dx = AxisGap(px, self->i_bbox[0], self->i_bbox[2]);
    double dy = AxisGap(py, self->i_bbox[1], self->i_bbox[3]);
    RValue_InitReal(&result, std::sqrt(dx * dx + dy * dy));
}

// The gap between two boxes, a the candidate and b the caller.
double InstanceGap(CInstance* a, CInstance* b) {
    if (!a || a == b || a->i_marked || a->i_deactivated) return kFarAway;
    Instance_RefreshBoundingBox(a);
    Instance_RefreshBoundingBox(b);
    const int32_t* p = a->i_bbox;
    const int32_t* q = b->i_bbox;
    double dx = p[2] < q[0] ? double(p[2]) - q[0] : q[2] < p[0] ? double(p[0]) - q[2] : 0;
    double dy = p[3] < q[1] ? double(p[3]) - q[1] : q[3] < p[1] ? double(p[1]) - q[3] : 0;
    return float(std::sqrt(dx * dx + dy * dy));
}

// The smallest gap from self to the instances of the list, found in
// growing regions around self's box: once the best gap found is at most
// the region's margin e, a box outside it (at least e + 1 away on one
// axis) cannot come nearer; nor can anything past kFarAway change the
// answer. False when the grid cannot tell.
bool NearestGapByGrid(CInstance* self, int32_t object, double* best) {
    CObject* o = object == INSTANCE_ALL ? nullptr : ObjectTable_Find(object);
    if (object != INSTANCE_ALL && !o) return false;
    const GridList list = o ? GridList::AllOf : GridList::Active;
    Instance_RefreshBoundingBox(self);
    const int32_t* b = self->i_bbox;
    // Edges the wrong way round by more than a pixel (a saved game's box):
    // the walk measures those.
    if (int64_t(b[2]) < int64_t(b[0]) - 1 || int64_t(b[3]) < int64_t(b[1]) - 1) return false;
    static std::vector<CInstance*> s_candidates;
    for (int64_t e = 16;; e *= 2) {
        GridQuery query;
        query.list = list;
        query.object = o;
        query.region = {b[0] - e, b[1] - e, b[2] + e, b[3] + e};
        query.sorted = false;
        query.asker = self;  // its own gap counts as far away
        query.wellFormed = true;
        if (!InstanceGrid_Candidates(query, s_candidates)) return false;
        *best = kFarAway;
        for (CInstance* candidate : s_candidates) *best = std::min(*best, InstanceGap(candidate, self));
        if (*best <= double(e) || double(e) >= kFarAway) return true;
    }
}

MOVEMENT_BUILTIN(F_DistanceToObject) {
    (void)argc;
    int32_t object = QBGetInt32(args, 0);
    double best = kFarAway;
    const bool byGrid = object == INSTANCE_ALL || (object >= 0 && object < INSTANCE_ID_BASE);
    if (self && !(byGrid && NearestGapByGrid(self, object, &best))) {
        best = kFarAway;
        GameFamily_ForEachCandidate(object, self, other, [&](CInstance* candidate) {
            double d = InstanceGap(candidate, self);
            if (d < best) best = d;
        });
    }
    RValue_InitReal(&result, best);
}

MOVEMENT_BUILTIN(F_PathStart) {
    (void)result, (void)other, (void)argc;
    int32_t path = QBGetInt32(args, 0);
    float speed = QBGetFloat(args, 1);
    int32_t endAction = QBGetInt32(args, 2);
    bool absolute = QBGetBool(args, 3);
    if (self) Instance_StartPath(self, path, speed, 1, 0, !absolute, endAction);
}

MOVEMENT_BUILTIN(F_PathEnd) {
    (void)result, (void)other, (void)argc, (void)args;
    if (self) Instance_StartPath(self, -1, 0, 1, 0, false, PATH_END_STOP);
}

#undef MOVEMENT_BUILTIN

struct MovementRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

constexpr MovementRegistration kMovementFunctions[] = {
    {"move_random", F_MoveRandom, 2},
    {"place_free", F_PlaceFree, 2},
    {"place_empty", F_PlaceEmpty, 2},
    {"place_meeting", F_PlaceMeeting, 3},
    {"place_snapped", F_PlaceSnapped, 2},
    {"move_snap", F_MoveSnap, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_contact", F_MoveContact, 1},
    {"move_contact_solid", F_MoveContactSolid, 2},
    {"move_contact_all", F_MoveContactAll, 2},
    {"move_outside_solid", F_MoveOutsideSolid, 2},
    {"move_outside_all", F_MoveOutsideAll, 2},
    // move_bounce is the solid form under its older name.
    {"move_bounce", F_MoveBounceSolid, 1},
    {"move_bounce_solid", F_MoveBounceSolid, 1},
    {"move_bounce_all", F_MoveBounceAll, 1},
    {"move_wrap", F_MoveWrap, 3},
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"distance_to_object", F_DistanceToObject, 1},
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
};

}  // namespace

void Movement_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t tries) {
    if (!self || !g_CurrentRoom) return;
    int32_t left = 0, right = g_CurrentRoom->width, top = 0, bottom = g_CurrentRoom->height;
    if (GameFamily_HasSprite(self)) {
        Instance_RefreshBoundingBox(self);
        right = RoundEven(double(g_CurrentRoom->width) + self->i_x - self->i_bbox[2]);
        bottom = RoundEven(double(g_CurrentRoom->height) + self->i_y - self->i_bbox[3]);
        left = RoundEven(double(self->i_x) - self->i_bbox[0]);
        top = RoundEven(double(self->i_y) - self->i_bbox[1]);
    }
    for (int32_t attempt = 0; attempt < tries; ++attempt) {
        // A box exactly as wide (or tall) as the room leaves an empty span:
        // the draw then gives 0 and the only place is the edge itself.
        double gx = double(left) + Random_Int(Span(left, right));
        if (hsnap > 0) gx = hsnap * std::floor(gx / hsnap);
        double gy = double(top) + Random_Int(Span(top, bottom));
        if (vsnap > 0) gy = vsnap * std::floor(gy / vsnap);
        if (Command_PlaceFree(self, float(gx), float(gy))) {
            self->SetPosition(float(gx), float(gy));
            return;
        }
    }
}

void RegisterMovementFunctions() {
    for (const MovementRegistration& r : kMovementFunctions) Function_Add(r.name, r.handler, r.argumentCount, false);
}
