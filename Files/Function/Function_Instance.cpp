// The collision, instance and position builtins of the game family: shape
// searches, finding, counting, creating, copying, changing and destroying
// instances, and tests and actions at a point. Searches answer an id or
// noone (-4); a call without a self answers the empty result.
#include "Files/Code/Function.h"
#include "Files/Function/Function_InstanceActivation.h"
#include "Files/Function/Function_InstanceCandidates.h"
#include "Files/Function/Function_Movement.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventPerform.h"
#include "Files/Run/GameCommandsInstances.h"
#include "Files/Run/GameCommandsSearch.h"

namespace {

// Gives the handlers one signature that fits BuiltinHandler; self and other are marked because
// many handlers leave one or both unused.
#define INSTANCE_BUILTIN(name) \
    void name(RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, int, RValue* args)

void SetId(RValue& result, const CInstance* found) { RValue_InitReal(&result, found ? found->i_id : INSTANCE_NOONE); }
void SetTruth(RValue& result, bool b) { RValue_InitReal(&result, b ? 1 : 0); }

INSTANCE_BUILTIN(F_CollisionPoint) {
    float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1);
    int32_t object = QBGetInt32(args, 2);
    bool precise = QBGetBool(args, 3), notMe = QBGetBool(args, 4);
    SetId(result, Command_CollisionPoint(self, x, y, object, precise, notMe));
}

// The four shapes given by two corners share their argument layout.
template <CInstance* (*Search)(CInstance*, float, float, float, float, int32_t, bool, bool)>
void CollisionShape(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    // Search is a template argument, so each shape becomes a plain function the table can hold.
    // The corners pass through unsorted, in the order given.
    float x1 = QBGetFloat(args, 0), y1 = QBGetFloat(args, 1), x2 = QBGetFloat(args, 2), y2 = QBGetFloat(args, 3);
    int32_t object = QBGetInt32(args, 4);
    bool precise = QBGetBool(args, 5), notMe = QBGetBool(args, 6);
    SetId(result, Search(self, x1, y1, x2, y2, object, precise, notMe));
}

INSTANCE_BUILTIN(F_CollisionCircle) {
    float xc = QBGetFloat(args, 0), yc = QBGetFloat(args, 1), r = QBGetFloat(args, 2);
    int32_t object = QBGetInt32(args, 3);
    bool precise = QBGetBool(args, 4), notMe = QBGetBool(args, 5);
    // A circle is searched as an ellipse in its bounding square: centre (100, 50) with radius 10
    // becomes the corners (90, 40) and (110, 60).
    SetId(result, Command_CollisionEllipse(self, xc - r, yc - r, xc + r, yc + r, object, precise, notMe));
}

// The n-th live instance (from 0) in list order, as the lists keep it.
INSTANCE_BUILTIN(F_InstanceFind) {
    int32_t object = QBGetInt32(args, 0), n = QBGetInt32(args, 1);
    // The lists answer with the id they hold, without reading the instance.
    int32_t found = INSTANCE_NOONE;
    // An instance id names a single instance, so only n = 0 can find it.
    if (object >= INSTANCE_ID_BASE) {
        CInstance* i = InstanceTable_FindById(object);
        if (n == 0 && GameFamily_IsLive(i)) found = i->i_id;
    } else if (object == INSTANCE_ALL) {
        // found is set back to noone when the search fails, so the answer doesn't depend on what
        // NthLive left there.
        if (CInstanceList* active = Instance_ActiveList(); !active || !active->NthLive(n, found)) found = INSTANCE_NOONE;
    } else if (CObject* o = object >= 0 ? ObjectTable_Find(object) : nullptr) {
        if (!o->allInstances.NthLive(n, found)) found = INSTANCE_NOONE;
    }
    RValue_InitReal(&result, found);
}

// An object's instance list misses instances activated in this stage until
// the lists are brought up to date, so the changed list is asked as well.
bool ObjectHasLiveInstance(int32_t object) {
    CObject* o = ObjectTable_Find(object);
    if (!o) return false;
    // The object's own list is asked first, and the walk over the changed instances is needed only
    // when it has no live one.
    if (o->allInstances.LiveCount() > 0) return true;
    for (int32_t k = 0; k < g_ActivationChangedInstances.Count(); ++k) {
        CInstance* i = g_ActivationChangedInstances.Get(k);
        // A change may also have deactivated an instance, so being on the list isn't enough: it
        // has to be live, and of this object or a descendant.
        if (GameFamily_IsLive(i) && (i->i_objindex == object || (i->object && i->object->HasAncestor(object))))
            return true;
    }
    return false;
}

INSTANCE_BUILTIN(F_InstanceExists) {
    int32_t object = QBGetInt32(args, 0);
    bool exists = false;
    // The special values are tested before the ranges; a negative number that matches none of them
    // leaves exists false.
    if (object == INSTANCE_ALL) {
        CInstanceList* active = Instance_ActiveList();
        exists = active && active->LiveCount() > 0;
    } else if (object == INSTANCE_SELF) {
        exists = GameFamily_IsLive(self);
    } else if (object == INSTANCE_OTHER) {
        exists = GameFamily_IsLive(other);
    } else if (object >= INSTANCE_ID_BASE) {
        exists = GameFamily_IsLive(InstanceTable_FindById(object));
    } else if (object >= 0) {
        exists = ObjectHasLiveInstance(object);
    }
    SetTruth(result, exists);
}

INSTANCE_BUILTIN(F_InstanceNumber) {
    int32_t object = QBGetInt32(args, 0);
    // self and other stand for one instance each, so the count is 1 when it is live and 0 when
    // not.
    if (object == INSTANCE_SELF) return SetTruth(result, GameFamily_IsLive(self));
    if (object == INSTANCE_OTHER) return SetTruth(result, GameFamily_IsLive(other));
    RValue_InitReal(&result, Command_InstanceNumber(object));
}

// The point searches share (x, y, object).
template <CInstance* (*Search)(float, float, int32_t)>
void PointSearch(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // As with the shapes, the search is fixed at compile time; these searches take no self, so
    // they also work without one.
    float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1);
    SetId(result, Search(x, y, QBGetInt32(args, 2)));
}

INSTANCE_BUILTIN(F_InstancePlace) {
    float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1);
    int32_t object = QBGetInt32(args, 2);
    // Without a self there is nothing to place, and the null makes SetId answer noone.
    SetId(result, self ? Command_InstancePlace(self, x, y, object) : nullptr);
}

INSTANCE_BUILTIN(F_InstanceCreate) {
    float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1);
    CInstance* created = Command_InstanceCreate(QBGetInt32(args, 2), x, y);
    // A failed creation answers -1 here, not the noone that the searches give.
    RValue_InitReal(&result, created ? created->i_id : -1);
}

INSTANCE_BUILTIN(F_InstanceCopy) {
    bool performEvent = QBGetBool(args, 0);
    // With no self or no current room nothing is created and result isn't written.
    if (!self || !g_CurrentRoom) return;
    CInstance* copy = g_CurrentRoom->CreateInstance(self->i_x, self->i_y, self->i_objindex);
    // The new instance's id is kept aside before Assign takes over self's state; SetId then puts
    // it back, so that two instances don't go by one id.
    int32_t id = copy->i_id;
    copy->Assign(self, true);
    copy->SetId(id, false);
    // The copy is listed after Assign, when it has the state taken from self.
    g_DepthChangedInstances.AddUnique(copy);
    if (performEvent) {
        // The copy is both self and other in its create event, and created is set only when that
        // event has run.
        Event_Perform(copy, copy, EVENT_CREATE, 0);
        copy->created = true;
    }
    // The saved id is answered, whatever the create event did to the copy.
    RValue_InitReal(&result, id);
}

INSTANCE_BUILTIN(F_InstanceChange) {
    (void)result;
    int32_t object = QBGetInt32(args, 0);
    bool performEvents = QBGetBool(args, 1);
    if (self) Command_InstanceChange(self, object, performEvents);
}

INSTANCE_BUILTIN(F_InstanceDestroy) {
    (void)result, (void)args;
    if (self) Command_InstanceDestroy(self);
}

INSTANCE_BUILTIN(F_InstanceSprite) {
    (void)result;
    int32_t sprite = QBGetInt32(args, 0);
    if (self) Command_InstanceSetSprite(self, sprite);
}

INSTANCE_BUILTIN(F_PositionEmpty) {
    float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1);
    // A true answer from Command_PositionEmpty is taken to mean that something is at the point: it
    // is negated here and used as it stands by F_PositionMeeting.
    SetTruth(result, !Command_PositionEmpty(x, y, INSTANCE_ALL));
}

INSTANCE_BUILTIN(F_PositionMeeting) {
    float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1);
    // The command takes no self or other, so those special values have to be resolved before the
    // call.
    int32_t object = GameFamily_ResolveSelfOther(QBGetInt32(args, 2), self, other);
    SetTruth(result, Command_PositionEmpty(x, y, object));
}

INSTANCE_BUILTIN(F_PositionDestroy) {
    (void)result;
    float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1);
    Command_PositionDestroy(x, y);
}

INSTANCE_BUILTIN(F_PositionChange) {
    (void)result;
    float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1);
    int32_t object = QBGetInt32(args, 2);
    Command_PositionChange(x, y, object, QBGetBool(args, 3));
}

#undef INSTANCE_BUILTIN

struct InstanceRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

// Template instances stand beside plain handlers here, and the activation builtins come in from
// Function_InstanceActivation.h. Each count has to cover what its handler reads: CollisionShape
// reads arguments 0 to 6, hence 7.
constexpr InstanceRegistration kInstanceFunctions[] = {
    {"collision_point", F_CollisionPoint, 5},
    {"collision_rectangle", CollisionShape<Command_CollisionRectangle>, 7},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_ellipse", CollisionShape<Command_CollisionEllipse>, 7},
    {"collision_line", CollisionShape<Command_CollisionLine>, 7},
    {"instance_find", F_InstanceFind, 2},
    {"instance_exists", F_InstanceExists, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_position", PointSearch<Command_InstancePosition>, 3},
    {"instance_nearest", PointSearch<Command_InstanceNearest>, 3},
    {"instance_furthest", PointSearch<Command_InstanceFurthest>, 3},
    {"instance_place", F_InstancePlace, 3},
    {"instance_create", F_InstanceCreate, 3},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_change", F_InstanceChange, 2},
    {"instance_destroy", F_InstanceDestroy, 0},
    {"instance_sprite", F_InstanceSprite, 1},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
};

}  // namespace

void RegisterInstanceFunctions() {
    for (const InstanceRegistration& r : kInstanceFunctions) Function_Add(r.name, r.handler, r.argumentCount, false);
}
