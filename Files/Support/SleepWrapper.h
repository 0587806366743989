// The frame limiter's sleep, reached from code that must not depend on the
// platform's timing layer directly.
#pragma once

#include <cstdint>

void Timing_SleepWrapper(int64_t microseconds);
