/*
 * Accepts TCP clients and reads them in turn, or reads datagrams from one bound UDP socket, and
 * passes what arrives to the game's events or to the debugger's packet handler. Init must succeed
 * before Process does anything; Process then runs one bounded step of ServeTcp or ServeUdp.
 * Received bytes pass through HandleClientData, which holds back data until a greeted client has
 * logged in. Closing is split in two: a handler shuts the client's handle, and ServeTcp then sees
 * the missing handle or the failed read and removes the client. Events can destroy the server or a
 * client in the middle of a step, so the loops test m_Dead after each call that may post one.
 */
#include "Files/Networking/qbServer.h"

#include <algorithm>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Networking/NetEvents.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/NetReceiveBudget.h"
#include "Files/Networking/Networking.h"
#include "Files/Networking/NetworkSlots.h"
#include "Files/Networking/qbSocket.h"

namespace {

// Builds the value lowest byte first, whatever the machine's own order or the pointer's alignment:
// the bytes 01 02 00 00 give 513. The casts come before the shifts so that a high top byte cannot
// overflow a signed int.
uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The length test comes first because the three words need 12 bytes. Longer input is accepted and
// its remainder ignored; the client's own answer carries a fourth word.
bool IsLogin(const uint8_t* data, int64_t n) {
    return n >= 12 && Word(data) == kNetLoginWord1 && Word(data + 4) == kNetLoginWord2 &&
           Word(data + 8) == kNetLoginSize;
}

// Writes the three words lowest byte first, the order in which the client's IsConfirmation reads
// them.
void Confirmation(uint8_t out[kNetConfirmSize]) {
    const uint32_t words[3] = {kNetConfirmWord1, kNetConfirmWord2, kNetConfirmSize};
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 4; ++b) out[k * 4 + b] = uint8_t(words[k] >> (8 * b));
}

}  // namespace

// Only ServeUdp reads into this buffer; each TCP client has its own.
qbServer::qbServer(bool raw) : m_Raw(raw) { m_Receive.assign(kNetSocketReceiveSize, 0); }

// Frees the main socket alone. Accepted clients are not deleted here.
qbServer::~qbServer() { delete m_Main; }

// Looks through the whole table for the socket before filling a gap, since a gap may lie in front
// of its existing entry. With a full table nothing is added; the default limit of 1014 clients
// plus the main socket fits the 1024 places.
void qbServer::AddClient(qbClientSet& set, qbSocket* socket) {
    for (qbSocket*& entry : set.entries)
        if (entry == socket) return;
    for (qbSocket*& entry : set.entries) {
        if (entry == nullptr) {
            entry = socket;
            return;
        }
    }
}

bool qbServer::RemoveClient(qbClientSet& set, qbSocket* socket) {
    for (qbSocket*& entry : set.entries) {
        // A null socket must not match an empty place, or callers would lower m_ClientCount for a
        // client that was never there.
        if (entry == socket && socket != nullptr) {
            entry = nullptr;
            return true;
        }
    }
    return false;
}

// m_Main is set only once everything has succeeded, so after a failure Process stays idle and
// nothing is left open.
int32_t qbServer::Init(int32_t kind, int32_t port, int32_t clientLimit, bool debugger) {
    m_ClientLimit = clientLimit;
    m_Kind = kind;
    if (kind != NET_KIND_TCP && kind != NET_KIND_UDP) return -1;
    qbSocket* main = new qbSocket(kind);
    main->m_Debugger = debugger;
    main->Open();
    // The handle decides, not the result of Open, so a socket whose options could not all be set
    // still goes on to be bound.
    if (!main->HasHandle()) {
        g_OutputConsole.Output("Error: Can't open main server socket\n");
        delete main;
        return -1;
    }
    if (int32_t r = main->Bind(port, debugger && !Debug_ListenEverywhere()); r < 0) {
        g_OutputConsole.Output("cannot bind port \n");
        delete main;
        return r;
    }
    if (kind == NET_KIND_TCP) {
        if (int32_t r = main->Listen(kNetListenBacklog); r < 0) {
            g_OutputConsole.Output("cannot listen on selected port\n");
            delete main;
            return r;
        }
    }
    m_Main = main;
    // Port 0 asks the system for one; the events report the one it gave.
    m_Port = port != 0 ? port : NetHost_LocalPort(main->m_Handle);
    main->m_Port = m_Port;
    m_Master = qbClientSet{};
    // The main socket shares the table with the clients so that one wait covers both;
    // m_ClientCount does not include it.
    AddClient(m_Master, main);
    return 0;
}

void qbServer::SetId(int32_t slot) {
    m_Slot = slot;
    // Datagrams are handed on through the main socket, whose events carry its own slot number.
    if (m_Main) m_Main->m_Slot = slot;
}

void qbServer::Process() {
    // A blocking connect made inside one of this server's events services
    // the servers again; this one is already in the middle of its step.
    if (!m_Main || m_Serving || m_Dead) return;
    m_Serving = true;
    if (m_Kind == NET_KIND_TCP) ServeTcp();
    else ServeUdp();
    m_Serving = false;
}

// Deletes the client directly, which is possible only because it has not yet entered the table or
// a network slot.
void qbServer::Refuse(qbSocket* client) {
    char address[16];
    NetHost_PeerAddress(client->m_Handle, address);
    g_OutputConsole.Output("Client Refused: %s\n", address);
    if (client->Send(kNetRefusal, kNetRefusalSize) < kNetRefusalSize) g_OutputConsole.Output("send error\n");
    client->Shutdown();
    delete client;
}

void qbServer::AcceptClient() {
    char address[16] = {};
    int32_t port = 0;
    NetHandle handle = m_Main->Accept(address, &port);
    if (handle == kNetNoHandle) return;
    // Wrapped before any check so that the handle has an owner on every path that follows.
    qbSocket* client = new qbSocket(handle, m_Kind, true);
    // Clients still in the handshake count too, as the count rises on accepting, not on login.
    if (m_ClientCount >= m_ClientLimit) {
        Refuse(client);
        return;
    }
    // The debugger's client takes no network slot and keeps -1, which is why the closing paths
    // must cope with a socket that has none.
    const int32_t slot = m_Main->m_Debugger ? -1 : Network_AllocSocketSlot();
    if (!m_Main->m_Debugger) {
        if (slot < 0) {
            Refuse(client);
            return;
        }
        g_NetworkSockets[slot].serverClient = true;
        g_NetworkSockets[slot].socket = client;
    }
    client->m_Debugger = m_Main->m_Debugger;
    AddClient(m_Master, client);
    NetHost_PeerAddress(handle, client->m_Address);
    g_OutputConsole.Output("Client(%d) Connected: %s\n", slot, client->m_Address);
    // The game's events name the listening port; the logs name the peer's.
    client->m_Port = m_Port;
    client->m_PeerPort = port;
    client->m_Slot = slot;
    ++m_ClientCount;
    // A greeted client is announced only after its login, in HandleClientData; a raw one is
    // announced below at once.
    if (!m_Raw) {
        client->m_State = SOCKET_GREETED;
        client->m_HandshakeStart = Network_Now();
        if (client->Send(kNetGreeting, kNetGreetingSize) < kNetGreetingSize) {
            g_OutputConsole.Output("send error\n");
            DropGreeted(client);
        }
        return;
    }
    client->m_State = SOCKET_CONNECTED;
    NetEvent_PostConnect(m_Slot, slot, m_Port, client->m_Address, true);
}

// A client that never logged in leaves without an event.
void qbServer::DropGreeted(qbSocket* client) {
    // The count falls only if the client was really in the table, so dropping it twice cannot
    // count twice.
    if (RemoveClient(m_Master, client)) --m_ClientCount;
    client->Shutdown();
    client->m_State = SOCKET_CLOSED;
    // Without a slot, as with the debugger's client, the socket goes to Network_Retire instead of
    // being deleted here: when the call came through ReadTcp, that loop still tests m_Dead on the
    // same object.
    if (Network_FreeClientSlot(client) < 0) Network_Retire(client);
}

void qbServer::Disconnect(qbSocket* client) {
    g_OutputConsole.Output("Client(%d) Disconnected: %s\n", client->m_Slot, client->m_Address);
    char address[16];
    // Address, port and state are copied because the event is posted after the slot has been
    // freed, when the client's fields may no longer be relied on.
    std::memcpy(address, client->m_Address, sizeof address);
    const int32_t port = client->m_Port;
    const int32_t state = client->m_State;
    if (RemoveClient(m_Master, client)) --m_ClientCount;
    client->Shutdown();
    client->m_State = SOCKET_CLOSED;
    if (client->m_Debugger && state >= SOCKET_CONNECTED) Debug_ClientGone();
    const int32_t slot = Network_FreeClientSlot(client);
    if (slot < 0) {
        Network_Retire(client);
        return;
    }
    // Only a client that had reached the connected state gets a leaving event, matching the one
    // posted on its arrival.
    if (state >= SOCKET_CONNECTED) NetEvent_PostConnect(m_Slot, slot, port, address, false);
}

// Works on a copy of the table, since accepting and events change it during the loop. The three
// lists run in parallel: entry k of each describes the same socket.
void qbServer::ServeTcp() {
    // In rotation from the first client the last step's budget left out.
    std::vector<qbSocket*> working;
    std::vector<int32_t> places;
    std::vector<NetHandle> handles;
    const int32_t capacity = int32_t(m_Master.entries.size());
    for (int32_t j = 0; j < capacity; ++j) {
        // With m_FirstTurn 3 and 1024 places the order is 3 to 1023, then 0 to 2.
        const int32_t at = (m_FirstTurn + j) % capacity;
        qbSocket* s = m_Master.entries[at];
        if (s == nullptr) continue;
        working.push_back(s);
        // The place is kept because empty entries are skipped, so k alone does not give it.
        places.push_back(at);
        handles.push_back(s->m_Handle);
    }
    std::unique_ptr<bool[]> ready(new bool[working.size()]());
    // A client the peer's violation closed has no handle left to watch.
    const int32_t watched = NetHost_WaitReadable(handles.data(), int32_t(handles.size()), ready.get(), 0);
    if (watched < 0) Net_ReportError();
    const NetReceiveBudget* budget = NetReceive_Budget();
    int32_t leftOut = -1;
    for (size_t k = 0; k < working.size(); ++k) {
        if (m_Dead) return;
        qbSocket* s = working[k];
        if (s->m_Dead) continue;
        if (s == m_Main) {
            // Everything waiting is taken now, a bounded number per step.
            if (ready[k])
                for (int32_t n = 0; n < kNetMaxAcceptsPerStep && !m_Dead; ++n) {
                    bool more = false;
                    NetHost_WaitReadable(&m_Main->m_Handle, 1, &more, 0);
                    if (!more) break;
                    AcceptClient();
                }
            continue;
        }
        // Comes before the readiness test: a closed client will never become readable, yet it
        // still has to be removed.
        if (!s->HasHandle()) {
            Disconnect(s);
            continue;
        }
        if (!ready[k]) continue;
        if (budget != nullptr && budget->Spent()) {
            // Its bytes wait in the system; it reads first next step.
            if (leftOut < 0) leftOut = places[k];
            continue;
        }
        // False from a readable socket means that nothing could be read or that the handle was
        // closed, and both end the client.
        if (!s->ReadTcp(this) && !s->m_Dead && !m_Dead) Disconnect(s);
        // This client used up the budget, so the one after it leads next time; after place 1023
        // that is place 0.
        if (budget != nullptr && leftOut < 0 && budget->Spent()) leftOut = (places[k] + 1) % capacity;
    }
    if (!m_Dead) m_FirstTurn = leftOut < 0 ? 0 : leftOut;
    if (m_Dead) return;
    // Clients that never finish the handshake do not keep their slot.
    for (qbSocket* s : m_Master.entries) {
        if (s == nullptr || s == m_Main || s->m_Dead || s->m_State != SOCKET_GREETED) continue;
        if (Network_Now() - s->m_HandshakeStart > int64_t(g_NetConnectTimeoutMs) * 1000) {
            g_OutputConsole.Output("Client(%d) login timed out: %s\n", s->m_Slot, s->m_Address);
            DropGreeted(s);
        }
    }
}

void qbServer::ServeUdp() {
    bool ready = false;
    if (NetHost_WaitReadable(&m_Main->m_Handle, 1, &ready, 100) <= 0 || !ready) return;
    int64_t bytes = 0;
    // The first datagram is tried regardless of the budget, so the socket always moves on.
    for (int32_t datagrams = 0; datagrams < kNetMaxDatagramsPerPoll && !(datagrams > 0 && NetReceive_TurnOver(0, bytes));
         ++datagrams) {
        if (m_Dead || !m_Main->HasHandle()) return;
        const int32_t waiting = m_Main->BytesAvailable();
        // An empty datagram also shows as nothing waiting. If the socket is readable all the same,
        // the read below takes it off the queue so that it does not block those behind it.
        if (waiting <= 0) {
            bool more = false;
            NetHost_WaitReadable(&m_Main->m_Handle, 1, &more, 0);
            if (!more) return;
        }
        if (waiting > int32_t(m_Receive.size())) m_Receive.resize(m_Receive.size() + 32768);
        char address[16] = {};
        int32_t port = 0;
        const int64_t got = m_Main->RecvFrom(m_Receive.data(), int64_t(m_Receive.size()), address, &port);
        if (got < 0) return;
        if (got == 0) continue;
        bytes += got;
        NetReceive_Took(got);
        // The main socket takes on the sender's address and port for each datagram, so the events
        // raised for it name the right peer.
        std::memcpy(m_Main->m_Address, address, sizeof address);
        m_Main->m_Port = port;
        HandleClientData(m_Main, m_Receive.data(), got);
    }
}

void qbServer::HandleClientData(qbSocket* client, const uint8_t* data, int64_t n) {
    if (client->m_State == SOCKET_GREETED) {
        if (IsLogin(data, n)) {
            uint8_t confirm[kNetConfirmSize];
            Confirmation(confirm);
            // Sent before the event is posted, so anything the game sends from its handler follows
            // the confirmation.
            client->Send(confirm, sizeof confirm);
            client->m_State = SOCKET_CONNECTED;
            // The debugger's link is no game's business: no event.
            if (client->m_Debugger) Debug_ClientLoggedIn();
            else NetEvent_PostConnect(m_Slot, client->m_Slot, client->m_Port, client->m_Address, true);
            return;
        }
        g_OutputConsole.Output("ERROR: login failed\n");
        // Freed once: the slot owns the socket.
        DropGreeted(client);
        return;
    }
    // Drops data for a TCP client that is already closed. The test is limited to TCP because a UDP
    // main socket is never moved to the connected state here.
    if (m_Kind == NET_KIND_TCP && client->m_State != SOCKET_CONNECTED) return;
    if (client->m_Debugger) {
        // A request the link cannot read closes it: what follows in the
        // stream cannot be trusted to start a packet.
        if (!ProcessDebugPacket(client, data, n)) client->Shutdown();
        return;
    }
    // Only the handle is closed; the entry stays until ServeTcp notices and calls Disconnect.
    if (!client->ReceivePacket(n, data)) client->Shutdown();
}

// Takes the client out of the table and the count but neither closes nor frees it; that is left to
// the caller. The main socket is refused.
bool qbServer::DropClient(qbSocket* socket) {
    if (socket == m_Main || !RemoveClient(m_Master, socket)) return false;
    --m_ClientCount;
    return true;
}

void qbServer::Free() {
    if (m_Main) m_Main->Shutdown();
    m_Master = qbClientSet{};
    // Swapping with an empty vector gives the memory back, which clearing alone would not do.
    std::vector<uint8_t>().swap(m_Receive);
}
