/*
 * Keeps a per-thread chain of receive budgets, the innermost being current, and sizes or ends each
 * socket's turn by its own limits and that budget.
 */
#include "Files/Networking/NetReceiveBudget.h"

#include <algorithm>

#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/Networking.h"

namespace {
thread_local NetReceiveBudget* t_CurrentReceiveBudget = nullptr;
}

NetReceiveBudget::NetReceiveBudget()
    : m_BytesLeft(kNetMaxBytesPerFrame), m_Deadline(Network_Now() + kNetMaxReceiveMicrosPerFrame),
      m_Outer(t_CurrentReceiveBudget) {
    t_CurrentReceiveBudget = this;
}

// Budgets must end in reverse order of creation, on their own thread, or the pointer would name a
// dead one.
NetReceiveBudget::~NetReceiveBudget() { t_CurrentReceiveBudget = m_Outer; }

bool NetReceiveBudget::Spent() const { return m_BytesLeft <= 0 || Network_Now() >= m_Deadline; }

NetReceiveBudget* NetReceive_Budget() { return t_CurrentReceiveBudget; }

bool NetReceive_TurnOver(int32_t packets, int64_t bytes) {
    if (packets >= kNetMaxPacketsPerPoll || bytes >= kNetMaxBytesPerPoll) return true;
    return t_CurrentReceiveBudget != nullptr && t_CurrentReceiveBudget->Spent();
}

int64_t NetReceive_ReadLimit(int64_t want, int64_t bytes) {
    int64_t limit = kNetMaxBytesPerPoll - bytes;
    if (t_CurrentReceiveBudget != nullptr) limit = std::min(limit, t_CurrentReceiveBudget->BytesLeft());
    // The floor can overdraw the budget: with 10000 bytes left and a large want this gives 65536,
    // so BytesLeft may go negative, which Spent counts as spent.
    return std::min({want, std::max<int64_t>(limit, kNetSocketReceiveSize), kNetMaxBytesPerRead});
}

void NetReceive_Took(int64_t bytes) {
    if (t_CurrentReceiveBudget != nullptr) t_CurrentReceiveBudget->Take(bytes);
}
