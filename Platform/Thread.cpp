/*
 * Runs an entry function on a std::thread and passes state between owner and worker. Start stores
 * entry and argument before making the thread, whose Trampoline then reads them. The stop request
 * crosses under the mutex, the end of the run through an atomic flag.
 */
#include "Platform/Thread.h"

#include <cerrno>
#include <chrono>
#include <system_error>

namespace {
std::atomic<int32_t> g_failNextStart{0};
}

Thread::Thread() : m_termMutex("TermMutex") {}

Thread::~Thread() {
    if (m_handle.joinable()) {
        RequestStop();
        m_handle.join();
    }
}

void Thread::Trampoline(Thread* self) {
    self->m_exitCode = self->m_entry(self);
    // Stored after the exit code with release order, so a reader that sees this 0 through
    // IsRunning sees the code too.
    self->m_running.store(0, std::memory_order_release);
}

bool Thread::Start(Entry entry, void* argument) {
    // A finished thread stays joinable until joined, so starting again before WaitForExit gives
    // EBUSY.
    if (m_handle.joinable() || entry == nullptr) {
        m_lastError = entry == nullptr ? EINVAL : EBUSY;
        return false;
    }
    m_argument = argument;
    m_entry = entry;
    // Set before the thread exists, or a quick worker's 0 could be overwritten by this 1.
    m_running.store(1, std::memory_order_release);
    int32_t injected = g_failNextStart.exchange(0);
    if (injected != 0) {
        m_lastError = injected;
        m_running.store(0, std::memory_order_release);
        return false;
    }
    try {
        m_handle = std::thread(Trampoline, this);
    } catch (const std::system_error& e) {
        m_lastError = e.code().value();
        m_running.store(0, std::memory_order_release);
        return false;
    }
    m_started = true;
    return true;
}

void Thread::WaitForExit() {
    if (m_handle.joinable() && m_handle.get_id() != std::this_thread::get_id()) m_handle.join();
}

void Thread::RequestStop() {
    m_termMutex.Lock();
    m_stopRequest = true;
    m_termMutex.Unlock();
}

bool Thread::StopRequested() {
    m_termMutex.Lock();
    bool stop = m_stopRequest;
    m_termMutex.Unlock();
    return stop;
}

void Thread_Sleep(int32_t milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    else std::this_thread::yield();
}

void Thread_FailNextStartForTesting(int32_t errorCode) { g_failNextStart.store(errorCode); }
