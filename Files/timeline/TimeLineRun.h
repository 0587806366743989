// Timelines running on instances: one moment performed on an instance, and
// an instance's timeline advanced by one step with the moments it passes.
#pragma once

#include <cstdint>

class CInstance;

// Runs moment momentIndex of timeline timelineIndex with the given self
// and other: a script moment through the script table without arguments,
// an event moment through its event. False when there is no such timeline
// or moment, or the moment holds nothing. The timeline and its moments
// may be changed or deleted by the code that runs. Event dispatch wraps
// this with the current-event variables (Event_PerformTimelineMoment).
bool TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timelineIndex, int32_t momentIndex);

// One step of the instance's timeline, when it runs one that exists and
// has moments, each moment performed as an event (Event_PerformTimelineMoment): with p its position and s its speed, the moments with times
// in [p, p + s) run in ascending order for s > 0, those in (p + s, p] in
// descending order for s < 0, and for s = 0 those from the previous
// position up to p. Then the position advances by s unless a moment moved
// it, the previous position becomes p, and a looping timeline wraps.
void TimeLine_StepInstance(CInstance* instance);
