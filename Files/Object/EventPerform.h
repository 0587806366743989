// Finding an object's event through its parents and running it: the
// nesting limit, the current-event variables, the filter that holds events
// back while a room change is pending, and the dispatch forms built on it.
#pragma once

#include <cstdint>

class CEvent;
class CInstance;

// The running event (read by event_type, event_number; g_EventObject,
// with the object table, names the object that owns the running code, an
// ancestor's when inherited, or the timeline of a moment).
extern int32_t g_EventType;
extern int32_t g_EventNumber;
// How many performs are nested now.
extern int32_t g_EventRecursionDepth;
// Nested performs run up to this depth; one more is refused with an error.
constexpr int32_t EVENT_MAX_NESTING = 32;

// What the pending-room filter reads: the pending room change (-1 none)
// and whether the room being played is persistent. The frame loop and the
// rooms install it; until then no change is ever pending.
struct EventRoomQueries {
    int32_t (*pendingRoom)();
    bool (*currentRoomPersistent)();
};
void Event_SetRoomQueries(const EventRoomQueries* queries);

// The event of the object or its nearest ancestor that has one; owner
// receives the object it belongs to. A collision event (type 4) matches the
// other object's ancestors too, nearest first, after the other object
// itself. Null when none.
CEvent* Event_Find(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* owner);

// Runs the event found for objectIndex with self and other, the
// current-event variables set for its run. False when there is none or the
// nesting limit refused it.
bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The event of self's object, when the pending-room filter lets it through.
bool Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
// The event of the given object (inherited events, room start), filtered on self.
bool Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The event on every active instance of the room, each its own other.
void Event_PerformAll(int32_t type, int32_t subtype);
// One timeline moment, with the current-event variables naming the
// timeline and the moment's time; nothing while a room change is pending.
bool Event_PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timelineIndex, int32_t momentIndex);
