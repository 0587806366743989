/*
 * Passes the microsecond count unchanged to Timing_Sleep on the calling thread.
 */
#include "Files/Support/SleepWrapper.h"

#include "Linux/Timing.h"

void Timing_SleepWrapper(int64_t microseconds) { Timing_Sleep(microseconds); }
