// The socket slot table: the 1024 entries whose indices are the socket
// ids scripts hold. Each entry owns its socket or server. Objects whose
// slot is destroyed while a poll or an event may still hold them are kept
// until the poll ends (their handles close at once).
#pragma once

#include <cstdint>

#include "Files/Networking/NetProtocol.h"

class qbSocket;
class qbServer;

struct NetworkSlot {
    bool used = false;
    bool serverClient = false;  // read by its server, not by Network_Process
    qbSocket* socket = nullptr;
    qbServer* server = nullptr;
};
extern NetworkSlot g_NetworkSockets[kNetSlotCount];

void Network_ClearSlots();
// The first free slot, marked used; -1 when all are taken.
int32_t Network_AllocSocketSlot();
// A new socket of the kind in the first free slot (a datagram socket is
// opened at once); its slot, or -1 when all are taken.
int32_t Network_CreateSocket(int32_t type);
// The slot that holds the socket (freed, the socket deleted), or -1.
int32_t Network_FreeClientSlot(qbSocket* socket);
void Network_DestroySocket(int32_t slot);
// qbServer::Process for every server (while a blocking handshake waits).
void Network_ProcessServers();
// The socket of a used slot (a server's main socket for a server slot), or null.
qbSocket* Network_SlotSocket(int32_t slot);
bool Network_SlotUsed(int32_t slot);
// Deletes the object once no poll holds it.
void Network_Retire(qbSocket* socket);
void Network_Retire(qbServer* server);
// Sends the first size bytes of the buffer as a datagram.
double Network_SendUdp(int32_t slot, const char* host, int32_t port, int32_t buffer, int64_t size, bool framed);
