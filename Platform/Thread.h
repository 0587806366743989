// A worker thread record over std::thread: started with an entry function
// and an argument, asked to stop through its "TermMutex"-guarded flag.
//
// Stopping protocol: the owner calls RequestStop (lock TermMutex, set the
// flag, unlock), then WaitForExit, then destroys the record; the worker's
// loop calls StopRequested (which reads the flag under the same lock) once
// per iteration and returns from its entry function when it is set.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "Platform/Mutex.h"

class Thread {
public:
    using Entry = int32_t (*)(Thread* thread);

    Thread();
    // Asks a still running worker to stop and waits for it, so that a record
    // is never destroyed under its thread.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Records entry and argument, sets running, and starts a thread that runs
    // entry(this) and then clears running. False when the thread could not be
    // made: running is 0 again and LastError holds the system's error code.
    bool Start(Entry entry, void* argument);
    // Waits without a time limit until the thread has ended (at once when
    // it never started or was already waited for).
    void WaitForExit();

    void RequestStop();
    bool StopRequested();

    bool IsRunning() const { return m_running.load(std::memory_order_acquire) != 0; }
    // True from a successful Start until the record is destroyed.
    bool HasHandle() const { return m_started; }
    int32_t LastError() const { return m_lastError; }
    int32_t ExitCode() const { return m_exitCode; }
    void* Argument() const { return m_argument; }
    Entry EntryFunction() const { return m_entry; }
    Mutex& TermMutex() { return m_termMutex; }

private:
    static void Trampoline(Thread* self);

    std::thread m_handle;
    bool m_started = false;
    int32_t m_lastError = 0;
    bool m_stopRequest = false;  // guarded by m_termMutex
    std::atomic<uint8_t> m_running{0};
    void* m_argument = nullptr;
    Entry m_entry = nullptr;
    int32_t m_exitCode = 0;
    Mutex m_termMutex;
};

// Suspends the calling thread.
void Thread_Sleep(int32_t milliseconds);

// Tests only: the next Thread::Start fails as if the system had refused the
// thread with this error code (0 turns the injection off).
void Thread_FailNextStartForTesting(int32_t errorCode);
