#include "Files/Networking/NetEvents.h"

#include "Files/IO/AsyncRequest.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/Networking.h"
#include "Files/Networking/NetworkSlots.h"
#include "Files/Networking/qbServer.h"
#include "Files/Networking/qbSocket.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"

namespace {

// As ds_map_create(8) makes it: a game walking async_load meets the keys in
// that map's order.
constexpr int32_t kNetEventMapBuckets = 8;

int32_t s_Map = -1;
uint64_t s_MapSerial = 0;  // the serial of s_Map when this file made it
NetworkEventDispatch s_Dispatch = nullptr;

// The one map of every network event: emptied before each, made the first
// time (or again when the game destroyed it), never destroyed.
int32_t ReadyMap() {
    // A map the game made in the slot of one it destroyed is the game's.
    if (s_Map >= 0 && DsTable_Serial(DS_KIND_MAP, s_Map) == s_MapSerial) {
        DsMap_Clear(s_Map);
    } else {
        s_Map = DsMap_Create(kNetEventMapBuckets);
        s_MapSerial = DsTable_Serial(DS_KIND_MAP, s_Map);
    }
    return s_Map;
}

void Run(bool dataEvent) {
    // A blocking connect inside an event can raise events of its own; the
    // outer event's async_load comes back afterwards.
    const int32_t outer = g_AsyncLoadMap;
    g_AsyncLoadMap = s_Map;
    if (s_Dispatch) s_Dispatch(dataEvent);
    g_AsyncLoadMap = outer;
}

// "ip" and "port" of data and connect-result events: the slot's socket, or
// a server's main socket (the sender of its last datagram).
void AddPeer(int32_t map, int32_t slot) {
    qbSocket* s = Network_SlotSocket(slot);
    DsMap_AddString(map, "ip", s ? s->m_Address : "");
    DsMap_AddReal(map, "port", s ? s->m_Port : 0);
}

}  // namespace

void Network_SetEventDispatch(NetworkEventDispatch dispatch) { s_Dispatch = dispatch; }

void NetEvent_Reset() { s_Map = -1; }

void NetEvent_PostConnect(int32_t serverSlot, int32_t clientSlot, int32_t port, const char* address, bool connected) {
    const int32_t map = ReadyMap();
    DsMap_AddReal(map, "type", connected ? NET_EVENT_CONNECT : NET_EVENT_DISCONNECT);
    DsMap_AddReal(map, "id", serverSlot);
    DsMap_AddReal(map, "socket", clientSlot);
    DsMap_AddReal(map, "port", port);
    DsMap_AddString(map, "ip", address ? address : "");
    Run(false);
}

void NetEvent_PostData(int32_t slot, int32_t buffer, int64_t size) {
    const int32_t map = ReadyMap();
    DsMap_AddReal(map, "type", NET_EVENT_DATA);
    DsMap_AddReal(map, "id", slot);
    DsMap_AddReal(map, "buffer", buffer);
    DsMap_AddReal(map, "size", double(size));
    AddPeer(map, slot);
    Run(true);
}

void NetEvent_PostConnectResult(int32_t slot, bool succeeded) {
    const int32_t map = ReadyMap();
    DsMap_AddReal(map, "type", NET_EVENT_CONNECT_RESULT);
    DsMap_AddReal(map, "socket", slot);
    DsMap_AddReal(map, "id", slot);
    DsMap_AddReal(map, "succeeded", succeeded ? 1 : 0);
    AddPeer(map, slot);
    Run(false);
}
