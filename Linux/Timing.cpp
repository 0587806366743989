// The clock over CLOCK_MONOTONIC and the sleep over clock_nanosleep.
#include "Linux/Timing.h"

#include <time.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int64_t> g_StartNanoseconds{0};
int32_t g_SleepMargin = 10;
Timing_MessagePump g_Pump = nullptr;

int64_t NowNanoseconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

void Timing_Init() { g_StartNanoseconds.store(NowNanoseconds()); }

int64_t Timing_Time() { return (NowNanoseconds() - g_StartNanoseconds.load()) / 1000; }

void Timing_SetSleepMargin(int32_t milliseconds) { g_SleepMargin = milliseconds < 0 ? 0 : milliseconds; }
int32_t Timing_GetSleepMargin() { return g_SleepMargin; }
void Timing_SetMessagePump(Timing_MessagePump pump) { g_Pump = pump; }
void Timing_PumpMessages() {
    if (g_Pump != nullptr) g_Pump();
}

void Timing_Sleep(int64_t microseconds) {
    if (microseconds <= 0) return;
    if (microseconds > 2999999) microseconds = 3000000;
    int64_t start = Timing_Time();
    int64_t timed = microseconds - static_cast<int64_t>(g_SleepMargin) * 1000;
    if (timed > 0) {
        int64_t until = g_StartNanoseconds.load() + (start + timed) * 1000;
        struct timespec ts;
        ts.tv_sec = static_cast<time_t>(until / 1000000000);
        ts.tv_nsec = static_cast<long>(until % 1000000000);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    while (true) {
        Timing_PumpMessages();
        int64_t now = Timing_Time();
        if (now < start || now - start >= microseconds) break;
    }
}
