/*
 * Looks up an object's event along its parents and runs it with the current-event variables set.
 * Event_Perform, Event_PerformObject and Event_PerformAll first apply the pending-room filter and
 * then go through PerformEvent, which finds the event, counts the nesting and executes it.
 * Timeline moments share the variables but are handed to TimeLine_PerformMoment. The variables are
 * saved and restored around each run, so nested events leave the outer event's values intact.
 */
#include "Files/Object/EventPerform.h"

#include "Files/Code/ScriptError.h"
#include "Files/Object/Event.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"
#include "Files/timeline/TimeLine.h"
#include "Files/timeline/TimeLineRun.h"
#include "Files/timeline/TimeLineTable.h"

int32_t g_EventType = 0;
int32_t g_EventNumber = 0;
int32_t g_EventRecursionDepth = 0;

namespace {

EventRoomQueries g_RoomQueries = {nullptr, nullptr};

// Without an installed query no change counts as pending, so events run before the rooms are set
// up.
bool RoomChangePending() { return g_RoomQueries.pendingRoom && g_RoomQueries.pendingRoom() != -1; }

// While a room change is pending only the events that belong to leaving a
// room (create, destroy, alarm, other) run, and only where something
// outlives the change.
bool PassesPendingRoom(const CInstance* self, int32_t type) {
    if (!RoomChangePending()) return true;
    // self may be null when the call comes from Event_PerformObject; then only the current room's
    // persistence decides.
    bool lasting = (self && self->i_persistent) ||
                   (g_RoomQueries.currentRoomPersistent && g_RoomQueries.currentRoomPersistent());
    if (!lasting) return false;
    return type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_ALARM || type == EVENT_OTHER;
}

// The object's own chain up its parents, for one subtype. The object count
// bounds the walk, whatever a running game did to the parents.
CEvent* FindInChain(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* owner) {
    // A parent cycle ends by the step bound: with 3 objects and two that are each other's parent,
    // steps runs from 0 to 3, four lookups, and the answer is null. owner is written only on a
    // hit, so Event_Find's default survives a miss.
    int32_t index = objectIndex;
    const CObject* o = ObjectTable_Find(index);
    for (int32_t steps = 0; o && steps <= g_ObjectCount; ++steps) {
        if (CEvent* e = o->GetEvent(type, subtype)) {
            *owner = index;
            return e;
        }
        index = o->parentIndex;
        if (index < 0) break;
        o = ObjectTable_Find(index);
    }
    return nullptr;
}

// Saves the running event on construction and puts it back on every way out of the scope. It must
// be declared before the variables are assigned, or it would save the new values.
struct SavedEvent {
    int32_t object, type, number;
    SavedEvent() : object(g_EventObject), type(g_EventType), number(g_EventNumber) {}
    ~SavedEvent() {
        g_EventObject = object;
        g_EventType = type;
        g_EventNumber = number;
    }
};

}  // namespace

void Event_SetRoomQueries(const EventRoomQueries* queries) {
    // The struct is copied, so the caller's need not outlive the call; null removes the filter.
    g_RoomQueries = queries ? *queries : EventRoomQueries{nullptr, nullptr};
}

CEvent* Event_Find(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* owner) {
    int32_t found = objectIndex;
    // Lets the code below write through owner even when the caller passed null.
    if (!owner) owner = &found;
    *owner = objectIndex;
    if (type < 0 || type >= OBJECT_EVENT_ROWS || subtype < 0) {
        // The object reports the bad argument, once.
        if (const CObject* o = ObjectTable_Find(objectIndex)) o->GetEvent(type, subtype);
        return nullptr;
    }
    // The object's whole chain is tried for the exact other object before any ancestor of that
    // one. With object 5 (parent 2) meeting object 9 (parent 7), the order is 5 with 9, 2 with 9,
    // 5 with 7, 2 with 7; an inherited event for 9 thus beats an own event for 7.
    if (CEvent* e = FindInChain(objectIndex, type, subtype, owner)) return e;
    if (type != EVENT_COLLISION) return nullptr;
    const CObject* other = ObjectTable_Find(subtype);
    for (int32_t steps = 0; other && other->parentIndex >= 0 && steps <= g_ObjectCount; ++steps) {
        int32_t ancestor = other->parentIndex;
        other = ObjectTable_Find(ancestor);
        if (!other) break;
        if (CEvent* e = FindInChain(objectIndex, type, ancestor, owner)) return e;
    }
    *owner = objectIndex;
    return nullptr;
}

bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    int32_t owner = objectIndex;
    CEvent* event = Event_Find(objectIndex, type, subtype, &owner);
    if (!event) return false;
    // Counted only once an event is found, so lookups that miss cost no depth. The 32nd nested run
    // passes and the 33rd is refused; the refusal takes its own count back to keep the depth
    // balanced.
    if (++g_EventRecursionDepth > EVENT_MAX_NESTING) {
        ReportScriptError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting",
                          true);
        --g_EventRecursionDepth;
        return false;
    }
    bool ok;
    {
        // The inner block ends the saved scope right after Execute, so the caller's event is
        // current again before the result is returned.
        SavedEvent saved;
        g_EventObject = owner;
        g_EventType = type;
        g_EventNumber = subtype;
        ok = event->Execute(self, other);
    }
    --g_EventRecursionDepth;
    return ok;
}

bool Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
    // The null test comes first because i_objindex is read from self below.
    if (!self || !PassesPendingRoom(self, type)) return false;
    return PerformEvent(self, other, self->i_objindex, type, subtype);
}

bool Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    if (!PassesPendingRoom(self, type)) return false;
    return PerformEvent(self, other, objectIndex, type, subtype);
}

void Event_PerformAll(int32_t type, int32_t subtype) {
    CInstanceList* active = Instance_ActiveList();
    // A change already pending stops the whole pass, even for persistent instances.
    if (RoomChangePending() || !active) return;
    // The successor is taken before the event runs: the event may move its
    // own instance in the list. Instances are only marked while a step
    // runs, so the successor stays valid.
    for (CInstance* i = active->head, *next = nullptr; i; i = next) {
        next = i->next;
        // Tested at each turn, since an event run earlier in this pass may have marked a later
        // instance.
        if (i->i_marked || i->i_deactivated) continue;
        // Catches a room change requested during the pass: from then on a step event stops for the
        // rest, while an alarm event still reaches persistent instances.
        if (!PassesPendingRoom(i, type)) continue;
        PerformEvent(i, i, i->i_objindex, type, subtype);
    }
}

bool Event_PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timelineIndex, int32_t momentIndex) {
    if (RoomChangePending()) return false;
    const CTimeLine* timeline = TimeLine_Data(timelineIndex);
    if (!timeline) return false;
    const CEvent* event = timeline->GetEvent(momentIndex);
    // A moment needs a script index of 0 or more or a present event; otherwise it returns before
    // touching the variables.
    if (timeline->GetScript(momentIndex) < 0 && (!event || !event->Present())) return false;
    SavedEvent saved;
    g_EventObject = timelineIndex;
    g_EventType = EVENT_TIMELINE_MOMENT;
    // Takes the moment's time, not its index; Event_DescribeLocation passes it on as timeStep.
    g_EventNumber = timeline->GetMomentTime(momentIndex);
    return TimeLine_PerformMoment(self, other, timelineIndex, momentIndex);
}
