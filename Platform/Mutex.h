// A named lock over std::mutex: the name serves diagnostics only. Not
// re-entrant: no user locks it twice.
#pragma once

#include <mutex>

class Mutex {
public:
    explicit Mutex(const char* name = nullptr);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Blocks until the lock is held; always true.
    bool Lock();
    void Unlock();
    const char* Name() const { return m_name; }

private:
    std::mutex m_lock;
    char m_name[32];
};

// Holds a Mutex for a scope.
class MutexGuard {
public:
    explicit MutexGuard(Mutex& m) : m_mutex(m) { m_mutex.Lock(); }
    ~MutexGuard() { m_mutex.Unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex& m_mutex;
};
