#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Platform/Thread.h"

namespace {

struct Worker {
    std::atomic<int> iterations{0};
};

// A worker loop as the debugger and audio threads run it: check the stop
// request under TermMutex once per iteration.
int32_t LoopUntilStopped(Thread* thread) {
    auto* w = static_cast<Worker*>(thread->Argument());
    while (!thread->StopRequested()) {
        ++w->iterations;
        Thread_Sleep(1);
    }
    return 7;
}

int32_t ReturnAtOnce(Thread* thread) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(thread->Argument())); }

TEST(Thread, NewRecordIsZeroWithATermMutex) {
    Thread t;
    EXPECT_FALSE(t.IsRunning());
    EXPECT_FALSE(t.HasHandle());
    EXPECT_EQ(t.LastError(), 0);
    EXPECT_EQ(t.Argument(), nullptr);
    EXPECT_EQ(t.EntryFunction(), nullptr);
    EXPECT_FALSE(t.StopRequested());
    EXPECT_STREQ(t.TermMutex().Name(), "TermMutex");
    t.WaitForExit();  // never started: returns at once
}

TEST(Thread, StartAndStopWithTheTermMutexProtocol) {
    Worker w;
    auto* t = MEM_NEW(Thread);
    ASSERT_TRUE(t->Start(LoopUntilStopped, &w));
    EXPECT_TRUE(t->HasHandle());
    EXPECT_EQ(t->Argument(), &w);
    EXPECT_EQ(t->EntryFunction(), &LoopUntilStopped);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (w.iterations.load() < 3 && std::chrono::steady_clock::now() < deadline) Thread_Sleep(1);
    EXPECT_GE(w.iterations.load(), 3);
    EXPECT_TRUE(t->IsRunning());

    // While the owner holds TermMutex the worker cannot read the flag, so
    // it makes at most the iteration it is in.
    t->TermMutex().Lock();
    Thread_Sleep(5);
    int held = w.iterations.load();
    Thread_Sleep(20);
    EXPECT_LE(w.iterations.load(), held + 1);
    t->TermMutex().Unlock();

    // The owner: lock, set the stop request, unlock; wait; destroy.
    t->RequestStop();
    EXPECT_TRUE(t->StopRequested());
    t->WaitForExit();
    EXPECT_FALSE(t->IsRunning());
    EXPECT_TRUE(t->HasHandle());  // until the record is destroyed
    EXPECT_EQ(t->ExitCode(), 7);
    MEM_DELETE(t);
}

TEST(Thread, RunningClearsWhenTheEntryReturns) {
    Thread t;
    ASSERT_TRUE(t.Start(ReturnAtOnce, reinterpret_cast<void*>(intptr_t{42})));
    t.WaitForExit();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_TRUE(t.HasHandle());
    EXPECT_EQ(t.ExitCode(), 42);
    t.WaitForExit();  // a second wait returns at once
}

TEST(Thread, AFailedStartReturnsFalseAndKeepsTheError) {
    Thread t;
    Thread_FailNextStartForTesting(EAGAIN);
    EXPECT_FALSE(t.Start(ReturnAtOnce, nullptr));
    EXPECT_FALSE(t.IsRunning());
    EXPECT_FALSE(t.HasHandle());
    EXPECT_EQ(t.LastError(), EAGAIN);
    // The injection was for one start only.
    EXPECT_TRUE(t.Start(ReturnAtOnce, nullptr));
    t.WaitForExit();
}

TEST(Thread, DestroyingARunningRecordStopsAndWaits) {
    Worker w;
    {
        Thread t;
        ASSERT_TRUE(t.Start(LoopUntilStopped, &w));
    }
    int after = w.iterations.load();
    Thread_Sleep(5);
    EXPECT_EQ(w.iterations.load(), after);
}

TEST(Mutex, GivesMutualExclusion) {
    struct Shared {
        Mutex lock{"Counter"};
        int64_t counter = 0;
    } shared;
    auto add = [](Thread* t) -> int32_t {
        auto* s = static_cast<Shared*>(t->Argument());
        for (int i = 0; i < 100000; ++i) {
            MutexGuard guard(s->lock);
            ++s->counter;
        }
        return 0;
    };
    Thread a, b, c;
    ASSERT_TRUE(a.Start(add, &shared));
    ASSERT_TRUE(b.Start(add, &shared));
    ASSERT_TRUE(c.Start(add, &shared));
    a.WaitForExit();
    b.WaitForExit();
    c.WaitForExit();
    EXPECT_EQ(shared.counter, 300000);
    EXPECT_STREQ(shared.lock.Name(), "Counter");
    EXPECT_TRUE(shared.lock.Lock());
    shared.lock.Unlock();
}

TEST(Thread, SleepSuspendsForAtLeastTheTime) {
    auto start = std::chrono::steady_clock::now();
    Thread_Sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    Thread_Sleep(0);
}

}  // namespace
