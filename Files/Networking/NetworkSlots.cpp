#include "Files/Networking/NetworkSlots.h"

#include <algorithm>
#include <vector>

#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/NetEvents.h"
#include "Files/Networking/NetReceiveBudget.h"
#include "Files/Networking/Networking.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/qbServer.h"
#include "Files/Networking/qbSocket.h"
#include "Linux/Timing.h"

NetworkSlot g_NetworkSockets[kNetSlotCount];

namespace {

NetworkClock s_Clock = nullptr;
// Objects whose slot went while a poll or an event may hold them.
std::vector<qbSocket*> s_RetiredSockets;
std::vector<qbServer*> s_RetiredServers;
// How many polls are running (a blocking connect inside an event polls the
// servers again); retired objects are deleted when the outermost ends.
int32_t s_PollDepth = 0;
// The slot whose socket reads first in the next poll.
int32_t s_FirstTurn = 0;

void DeleteRetired() {
    for (qbSocket* s : s_RetiredSockets) delete s;
    for (qbServer* s : s_RetiredServers) delete s;
    s_RetiredSockets.clear();
    s_RetiredServers.clear();
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kNetSlotCount; }

}  // namespace

void Network_SetClock(NetworkClock clock) { s_Clock = clock; }
int64_t Network_Now() { return s_Clock ? s_Clock() : Timing_Time(); }

void Network_Retire(qbSocket* socket) {
    if (socket == nullptr || socket->m_Dead) return;
    socket->m_Dead = true;
    socket->Shutdown();
    s_RetiredSockets.push_back(socket);
}

void Network_Retire(qbServer* server) {
    if (server == nullptr || server->m_Dead) return;
    server->m_Dead = true;
    server->Free();
    s_RetiredServers.push_back(server);
}

void Network_ClearSlots() {
    for (NetworkSlot& slot : g_NetworkSockets) slot = NetworkSlot{};
}

int32_t Network_AllocSocketSlot() {
    for (int32_t k = 0; k < kNetSlotCount; ++k) {
        if (!g_NetworkSockets[k].used) {
            g_NetworkSockets[k] = NetworkSlot{};
            g_NetworkSockets[k].used = true;
            return k;
        }
    }
    return -1;
}

int32_t Network_CreateSocket(int32_t type) {
    const int32_t slot = Network_AllocSocketSlot();
    if (slot < 0) return -1;
    qbSocket* s = new qbSocket(type);
    s->AllocReceiveBuffer(kNetSocketReceiveSize);
    s->m_Slot = slot;
    g_NetworkSockets[slot].socket = s;
    if (type == NET_KIND_UDP) s->Open();
    return slot;
}

int32_t Network_FreeClientSlot(qbSocket* socket) {
    for (int32_t k = 0; k < kNetSlotCount; ++k) {
        NetworkSlot& slot = g_NetworkSockets[k];
        if (!slot.used || slot.socket != socket) continue;
        qbServer* server = slot.server;
        slot = NetworkSlot{};
        Network_Retire(socket);
        Network_Retire(server);
        return k;
    }
    return -1;
}

bool Network_SlotUsed(int32_t slot) { return ValidSlot(slot) && g_NetworkSockets[slot].used; }

qbSocket* Network_SlotSocket(int32_t slot) {
    if (!Network_SlotUsed(slot)) return nullptr;
    const NetworkSlot& e = g_NetworkSockets[slot];
    if (e.socket) return e.socket;
    return e.server ? e.server->m_Main : nullptr;
}

void Network_DestroySocket(int32_t slot) {
    if (!Network_SlotUsed(slot)) return;
    NetworkSlot entry = g_NetworkSockets[slot];
    g_NetworkSockets[slot] = NetworkSlot{};
    if (entry.server) {
        // Its clients live on as sockets of their own.
        for (NetworkSlot& other : g_NetworkSockets)
            if (other.used && other.serverClient && other.socket && entry.server->DropClient(other.socket))
                other.serverClient = false;
        Network_Retire(entry.server);
    }
    if (entry.socket) {
        for (NetworkSlot& other : g_NetworkSockets)
            if (other.used && other.server) other.server->DropClient(entry.socket);
        entry.socket->m_State = SOCKET_CLOSED;
        Network_Retire(entry.socket);
    }
}

void Network_DestroyAll() {
    for (int32_t k = 0; k < kNetSlotCount; ++k) Network_DestroySocket(k);
    RelUdp_Reset();
    DeleteRetired();
    NetEvent_Reset();
    // The settings are the game's; a later game in this process starts afresh.
    g_NetConnectTimeoutMs = kNetDefaultConnectTimeoutMs;
    g_NetNonBlockingConnect = false;
    s_FirstTurn = 0;
}

void Network_ProcessServers() {
    // A blocking handshake's round: a budget of its own, so that the
    // frame's spent one does not keep this game's server from answering.
    NetReceiveBudget budget;
    ++s_PollDepth;
    for (int32_t k = 0; k < kNetSlotCount; ++k)
        if (g_NetworkSockets[k].used && g_NetworkSockets[k].server) g_NetworkSockets[k].server->Process();
    --s_PollDepth;
}

void Network_Process() {
    NetReceiveBudget budget;
    ++s_PollDepth;
    // In rotation from the first slot the last poll's budget left out.
    const int32_t first = s_FirstTurn;
    int32_t leftOut = -1;
    for (int32_t j = 0; j < kNetSlotCount; ++j) {
        const int32_t k = (first + j) % kNetSlotCount;
        if (!g_NetworkSockets[k].used) continue;
        if (qbSocket* s = g_NetworkSockets[k].socket) s->PollConnect();
        // The connect result's event may have changed the slot.
        const NetworkSlot& e = g_NetworkSockets[k];
        if (!e.used) continue;
        const bool spentBefore = budget.Spent();
        if (e.server) {
            // A server serves its own clients in rotation; it accepts
            // whatever the budget.
            e.server->Process();
        } else {
            qbSocket* s = e.socket;
            if (!s || s->m_Dead || e.serverClient || s->m_Receive.empty() || s->m_ConnectPending ||
                s->m_HandshakeRunning || !s->HasHandle())
                continue;
            if (spentBefore) {
                if (leftOut < 0) leftOut = k;
                continue;
            }
            if (s->m_Kind == NET_KIND_TCP) s->ReadTcp(nullptr);
            else if (s->m_Kind == NET_KIND_UDP) s->ReadUdp();
        }
        if (leftOut < 0 && budget.Spent()) leftOut = spentBefore ? k : (k + 1) % kNetSlotCount;
    }
    s_FirstTurn = leftOut < 0 ? 0 : leftOut;
    RelUdp_Process();
    if (--s_PollDepth == 0) DeleteRetired();
}

double Network_SendUdp(int32_t slot, const char* host, int32_t port, int32_t buffer, int64_t size, bool framed) {
    IBuffer* b = Buffer_Get(buffer);
    if (!Network_SlotUsed(slot) || b == nullptr || size < 0) return -1;
    size = std::min<int64_t>(size, b->m_Size);
    qbSocket* own = g_NetworkSockets[slot].socket;
    if (framed && own && own->m_ReliableUdp) return double(RelUdp_Send(slot, host, port, b->GetDataPtr(), size));
    qbSocket* s = Network_SlotSocket(slot);
    if (s == nullptr) return -1;
    return double(s->SendTo(host, port, b->GetDataPtr(), size, framed));
}
