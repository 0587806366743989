// The clock over CLOCK_MONOTONIC and the sleep over clock_nanosleep.
#include "Linux/Timing.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace {

std::atomic<int64_t> g_StartNanoseconds{0};
int32_t g_SleepMargin = 10;
Timing_MessagePump g_Pump = nullptr;

// The last microseconds of a sleep, spun rather than slept.
constexpr int64_t kSpinTail = 60;
// The kernel may wake a sleeper up to its timer slack late (50 us by
// default); a microsecond of slack lets the spun tail above stay short.
constexpr unsigned long kTimerSlackNanoseconds = 1000;

int64_t NowNanoseconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Sleeps on the system timer until that many microseconds after Timing_Init.
void SleepUntil(int64_t microseconds) {
    int64_t until = g_StartNanoseconds.load() + microseconds * 1000;
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(until / 1000000000);
    ts.tv_nsec = static_cast<long>(until % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace

void Timing_Init() {
    g_StartNanoseconds.store(NowNanoseconds());
    prctl(PR_SET_TIMERSLACK, kTimerSlackNanoseconds, 0, 0, 0);
}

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
    const int64_t start = Timing_Time();
    const int64_t end = start + microseconds;
    // The thread wakes once: each wake-up costs more than a pump, and a
    // sleep broken at the margin's start to pump there cost an idle frame
    // a second one. It sleeps to just before the end and pumps there, the
    // latest point a message can still reach the frame that follows; what
    // is left, never more than the margin and only the fraction of a
    // millisecond a timed wake-up could come late by, is spun.
    const int64_t spun = std::min(kSpinTail, static_cast<int64_t>(g_SleepMargin) * 1000);
    if (microseconds > spun) SleepUntil(end - spun);
    Timing_PumpMessages();
    for (int64_t now = Timing_Time(); now >= start && now < end; now = Timing_Time()) {
    }
}
