/*
 * Carries out creation, destruction and change of instances at once, with the create and destroy
 * events run inside the call. The commands for one instance check their arguments and then act on
 * it; the position commands walk the active instances through ForEachAtPoint and apply the same
 * steps to those they find. Events can lead back into these commands, so the destroying flag and
 * the order of steps matter: they keep a destroy event from starting again inside itself.
 */
#include "Files/Run/GameCommandsInstances.h"

#include <vector>

#include "Files/Code/ScriptError.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventPerform.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceCollision.h"
#include "Files/Object/InstanceGrid.h"
#include "Files/Object/Object.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/GameCommandsError.h"

namespace {

constexpr const char* kChangeToMissingObject = "Asking to change into non-existing object: ";

// The flag goes up before the event, so that a destroy command given inside the event finds it and
// does nothing instead of recursing. The instance is marked only once its event has run.
void RunDestroy(CInstance* i) {
    i->destroying = true;
    Event_Perform(i, i, EVENT_DESTROY, 0);
    Instance_Mark(i);
}

bool HoldsPoint(CInstance* i, float x, float y) { return !i->i_deactivated && Instance_CollisionPoint(i, x, y, true); }

// Calls visit on every active instance that holds the point. The next
// instance is taken before the visit, whose events may change the list:
// the walk goes on from it. The instance grid names the instances from
// there on whose boxes may hold the point, in list order; after a visit it
// is asked again.
template <typename Visit>
void ForEachAtPoint(float x, float y, Visit visit) {
    CInstanceList* active = Instance_ActiveList();
    CInstance* from = active ? active->head : nullptr;
    GridQuery query;
    query.inclusive = true;
    const bool bounded = GridRegion_Span(x, y, x, y, &query.region);
    std::vector<CInstance*> candidates;
    while (from) {
        query.after = from;
        // With no bounded region, or no answer from the grid, the rest of the list is walked
        // directly and the search is over.
        if (!bounded || !InstanceGrid_Candidates(query, candidates)) {
            for (CInstance* i = from, *next = nullptr; i; i = next) {
                next = i->next;
                if (HoldsPoint(i, x, y)) visit(i);
            }
            return;
        }
        // Stays null when no candidate holds the point, which ends the outer loop.
        from = nullptr;
        for (CInstance* i : candidates) {
            if (!HoldsPoint(i, x, y)) continue;
            from = i->next;
            visit(i);
            break;
        }
    }
}

}  // namespace

CInstance* Command_InstanceCreate(int32_t object, float x, float y) {
    if (!Object_Exists(object)) {
        ReportScriptError(Command_FormatError("Creating instance for non-existing object: ", object), false);
        return nullptr;
    }
    // Without a room the result is null too, but no message is given.
    if (!g_CurrentRoom) return nullptr;
    CInstance* i = g_CurrentRoom->CreateInstance(x, y, object);
    Event_Perform(i, i, EVENT_CREATE, 0);
    i->created = true;
    return i;
}

void Command_InstanceDestroy(CInstance* i) {
    if (!i || i->destroying) return;
    RunDestroy(i);
}

void Command_InstanceChange(CInstance* i, int32_t object, bool performEvents) {
    if (!Object_Exists(object)) {
        ReportScriptError(Command_FormatError(kChangeToMissingObject, object), false);
        return;
    }
    // Changing into the object it already has runs no events, even with performEvents set.
    if (!i || object == i->i_objindex) return;
    // An instance changed while it is being destroyed does not get a second destroy event.
    if (performEvents && !i->destroying) Event_Perform(i, i, EVENT_DESTROY, 0);
    i->ChangeObject(object);
    if (performEvents) Event_Perform(i, i, EVENT_CREATE, 0);
}

void Command_InstanceSetSprite(CInstance* i, int32_t sprite) {
    // The info only serves to prove that the sprite exists; a bad sprite is reported even when
    // there is no instance.
    CollisionSpriteInfo info;
    if (!CollisionSprite_Info(sprite, &info)) {
        ReportScriptError(Command_FormatError("Setting instance to non-existing sprite: ", sprite), false);
        return;
    }
    if (i) i->SetSpriteIndex(sprite);
}

void Command_PositionDestroy(float x, float y) {
    ForEachAtPoint(x, y, [](CInstance* i) {
        if (!i->destroying) RunDestroy(i);
    });
}

void Command_PositionChange(float x, float y, int32_t object, bool performEvents) {
    if (!Object_Exists(object)) {
        ReportScriptError(Command_FormatError(kChangeToMissingObject, object), false);
        return;
    }
    ForEachAtPoint(x, y, [&](CInstance* i) { Command_InstanceChange(i, object, performEvents); });
}
