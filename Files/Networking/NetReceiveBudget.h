// What one pass over the game's sockets may take in, across all of them
// together: a number of bytes and a slice of the frame's time (the events
// its packets raise included), whichever runs out first. A socket whose
// turn does not come before the budget is spent keeps its bytes in the
// system until the next pass, which starts with it, so that every socket
// has its turn however many peers send at once.
#pragma once

#include <cstdint>

class NetReceiveBudget {
public:
    // Starts now and is the current budget until destroyed (the one it
    // replaced, if any, is current again then).
    NetReceiveBudget();
    ~NetReceiveBudget();
    NetReceiveBudget(const NetReceiveBudget&) = delete;
    NetReceiveBudget& operator=(const NetReceiveBudget&) = delete;

    bool Spent() const;
    void Take(int64_t bytes) { m_BytesLeft -= bytes; }
    int64_t BytesLeft() const { return m_BytesLeft; }

private:
    int64_t m_BytesLeft;
    int64_t m_Deadline;
    NetReceiveBudget* m_Outer;
};

// The pass's budget on this thread, or null (the debugger's link served on
// its own: its turns have only their own bounds).
NetReceiveBudget* NetReceive_Budget();
// Whether one socket's turn is over after it has handed over `packets`
// packets and read `bytes` bytes: its own bounds, or the pass's budget.
bool NetReceive_TurnOver(int32_t packets, int64_t bytes);
// How much the next read of a turn that has read `bytes` may ask for, at
// most `want`: what its own bound and the pass's budget leave, but never
// less than a small read, so that a turn always moves its socket on, and
// never more than one read's bound.
int64_t NetReceive_ReadLimit(int64_t want, int64_t bytes);
// Counts bytes read against the pass's budget (when there is one).
void NetReceive_Took(int64_t bytes);
