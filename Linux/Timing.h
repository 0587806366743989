// The runner's clock and the frame sleep.
#pragma once

#include <cstdint>

void Timing_Init();
// Microseconds since Timing_Init on the monotonic clock; any thread may call it.
int64_t Timing_Time();
// Sleeps for the given microseconds (at most 3 s) in one timed sleep to just
// before the end; window messages are pumped there, and only the last
// fraction of a millisecond (no more than the sleep margin) is busy-waited,
// so that the frame ends on time.
void Timing_Sleep(int64_t microseconds);
// Milliseconds at the end of each sleep within which messages are pumped
// (10 by default); it also bounds the busy-waited part.
void Timing_SetSleepMargin(int32_t milliseconds);
int32_t Timing_GetSleepMargin();
// Called while busy-waiting and while waiting for a started program; the
// window layer installs its message pump. Null: nothing is pumped.
using Timing_MessagePump = void (*)();
void Timing_SetMessagePump(Timing_MessagePump pump);
void Timing_PumpMessages();
