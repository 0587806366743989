// The runner's clock and the frame sleep.
#pragma once

#include <cstdint>

void Timing_Init();
// Microseconds since Timing_Init on the monotonic clock; any thread may call it.
int64_t Timing_Time();
// Sleeps for the given microseconds (at most 3 s): the part above the sleep
// margin in one timed sleep; as the margin begins window messages are
// pumped, the rest of it is slept again, and only the last fraction of a
// millisecond is busy-waited, so that the frame ends on time.
void Timing_Sleep(int64_t microseconds);
// Milliseconds at the end of each sleep spent pumping messages (10 by default).
void Timing_SetSleepMargin(int32_t milliseconds);
int32_t Timing_GetSleepMargin();
// Called while busy-waiting and while waiting for a started program; the
// window layer installs its message pump. Null: nothing is pumped.
using Timing_MessagePump = void (*)();
void Timing_SetMessagePump(Timing_MessagePump pump);
void Timing_PumpMessages();
