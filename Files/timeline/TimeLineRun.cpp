#include "Files/timeline/TimeLineRun.h"

#include "Files/Code/VM.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventPerform.h"
#include "Files/Object/Instance.h"
#include "Files/Script/Script_Main.h"
#include "Files/timeline/TimeLineTable.h"
#include "Platform/MemoryManager.h"

bool TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timelineIndex, int32_t momentIndex) {
    CTimeLine* timeline = TimeLine_Data(timelineIndex);
    if (!timeline) return false;
    int32_t script = timeline->GetScript(momentIndex);
    CEvent* event = timeline->GetEvent(momentIndex);
    if (script < 0 && (!event || !event->Present())) return false;
    RValue result;
    RValue_InitUndefined(&result);
    // While the moment runs, whatever its code drops of this timeline (the
    // running event among it) is kept until the run has ended.
    timeline->BeginRun();
    bool ok = script >= 0 ? Script_Perform(script, self, other, 0, &result, nullptr) : event->Execute(self, other);
    timeline->EndRun();
    RValue_Free(&result);
    // The code deleted the timeline: its table slot is empty, and the last
    // run to end deletes it.
    if (!timeline->Running() && TimeLine_Data(timelineIndex) != timeline) MEM_DELETE(timeline);
    return ok;
}

void TimeLine_StepInstance(CInstance* instance) {
    if (!instance || !instance->i_timelinerunning) return;
    const int32_t index = instance->i_timelineindex;
    const CTimeLine* timeline = TimeLine_Data(index);
    if (!timeline || timeline->GetMomentCount() == 0) return;
    const float p = instance->i_timelineposition;
    const float s = instance->i_timelinespeed;
    const double next = double(p) + double(s);
    // The moments are found before any runs; a moment that changes the
    // timeline only shifts which of them the remaining indices name.
    if (s >= 0) {
        int32_t from = s == 0 ? timeline->FindMomentAtOrAfter(instance->timelinePrevious)
                              : timeline->FindMomentAtOrAfter(p);
        int32_t to = timeline->FindMomentAtOrAfter(s == 0 ? double(p) : next);
        for (int32_t i = from; i < to; ++i) Event_PerformTimelineMoment(instance, instance, index, i);
    } else {
        int32_t from = timeline->FindMomentAtOrBefore(p);
        int32_t to = timeline->FindMomentAtOrBefore(next);
        for (int32_t i = from; i > to; --i) Event_PerformTimelineMoment(instance, instance, index, i);
    }
    // A moment may have set the position itself; then that stands.
    if (instance->i_timelineposition == p) instance->i_timelineposition = float(next);
    instance->timelinePrevious = p;
    if (!instance->i_timelineloop) return;
    // The moments may all be gone by now; then there is no end to wrap at.
    timeline = TimeLine_Data(index);
    if (!timeline || timeline->GetMomentCount() == 0) return;
    int32_t last = timeline->GetMomentTime(timeline->GetMomentCount() - 1);
    if (s >= 0 && instance->i_timelineposition > float(last)) instance->i_timelineposition = 0;
    else if (s < 0 && instance->i_timelineposition < 0) instance->i_timelineposition = float(last);
}
