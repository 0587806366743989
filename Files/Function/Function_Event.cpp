// Events run on demand and an instance's alarms. The handlers check
// nothing of the event themselves: a missing event, the nesting limit and
// the pending-room filter belong to the event dispatcher.
#include "Files/Function/Function_Event.h"

#include "Files/Object/EventPerform.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"

namespace {
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventUserBase = 10;
constexpr int32_t kAlarms = 12;
}  // namespace

// g_EventObject owns the running code, not self's object: a chain of
// inherited calls climbs one ancestor per level.
void F_EventInherited(RValue& result, CInstance* self, CInstance* other, int, RValue*) {
    RValue_InitReal(&result, 0);
    CObject* owner = ObjectTable_Find(g_EventObject);
    if (!owner || !ObjectTable_Find(owner->parentIndex)) return;
    Event_PerformObject(self, other, owner->parentIndex, g_EventType, g_EventNumber);
}

void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    RValue_InitReal(&result, 0);
    int32_t type = QBGetInt32(args, 0);
    int32_t subtype = QBGetInt32(args, 1);
    if (self) Event_Perform(self, other, type, subtype);
}

void F_EventUser(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    RValue_InitReal(&result, 0);
    // A number past the subtype range names no event; it never wraps round
    // to name another.
    int64_t subtype = int64_t(kEventUserBase) + QBGetInt32(args, 0);
    if (self && subtype <= INT32_MAX) Event_Perform(self, other, kEventOther, int32_t(subtype));
}

void F_EventPerformObject(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    RValue_InitReal(&result, 0);
    int32_t object = QBGetInt32(args, 0);
    int32_t type = QBGetInt32(args, 1);
    int32_t subtype = QBGetInt32(args, 2);
    if (self) Event_PerformObject(self, other, object, type, subtype);
}

void F_AlarmSet(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, 0);
    int32_t index = QBGetInt32(args, 0);
    int32_t steps = QBGetInt32(args, 1);
    if (self && index >= 0 && index < kAlarms) self->SetAlarm(index, steps);
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    int32_t index = QBGetInt32(args, 0);
    RValue_InitReal(&result, self && index >= 0 && index < kAlarms ? self->GetAlarm(index) : -1);
}
