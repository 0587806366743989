// The "Networking.." builtins. Arguments are checked first (count, then
// kinds: strings where marked, numbers elsewhere); a failed check reports
// and leaves the default result. A size larger than its buffer is cut to
// the buffer, so no send reads past a buffer's end.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Function.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Code/ScriptError.h"
#include "Files/Networking/NetEvents.h"
#include "Files/Networking/Networking.h"
#include "Files/Networking/NetworkSlots.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/qbServer.h"
#include "Files/Networking/qbSocket.h"

namespace {

bool IsNumber(const RValue& v) {
    const uint32_t k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

// Call this only on a value that passed IsNumber: all kinds but the two integer ones, bool
// included, are read from the real field.
double Number(const RValue& v) {
    switch (v.Kind()) {
    case VALUE_INT32: return v.val.v32;
    case VALUE_INT64: return double(v.val.v64);
    default: return v.val.real;
    }
}

int32_t Int(RValue* args, int i) { return Real_TruncateToInt32(Number(args[i])); }
int64_t Int64(RValue* args, int i) {
    const double d = Number(args[i]);
    // NaN compares unequal to itself and becomes 0. The limits below lie just inside the int64
    // range of about 9.223e18, because converting a double beyond that range is undefined.
    if (!(d == d)) return 0;
    return d >= 9.2e18 ? INT64_MAX : d <= -9.2e18 ? INT64_MIN : int64_t(d);
}

const char* Text(RValue* args, int i) {
    const char* t = RValue_GetString(&args[i]);
    return t ? t : "";
}

// Signature letters: n a number, s a string.
bool Check(int argc, RValue* args, const char* signature) {
    // The signature's length is the required count, so "nsn" asks for exactly three arguments: a
    // number, a string and a number.
    if (argc != int(std::strlen(signature))) {
        ReportScriptError("Illegal argument count", false);
        return false;
    }
    for (int i = 0; i < argc; ++i) {
        const bool ok = signature[i] == 's' ? args[i].Kind() == VALUE_STRING : IsNumber(args[i]);
        if (!ok) {
            ReportScriptError("Illegal argument type", false);
            return false;
        }
    }
    return true;
}

// Frees what the result held before writing to it, so a handler can set its default first and
// replace it later.
void SetReal(RValue& result, double value) {
    RValue_Free(&result);
    RValue_InitReal(&result, value);
}

// The buffer's bytes and the size cut to them; null when there is no buffer.
const uint8_t* BufferBytes(int32_t index, int64_t* size) {
    // The size is cut in place, counted from the start of the buffer: with 200 bytes, 500 becomes
    // 200 and -5 becomes 0. Callers must therefore use the size only after this call.
    IBuffer* b = Buffer_Get(index);
    if (b == nullptr) return nullptr;
    *size = std::clamp<int64_t>(*size, 0, b->m_Size);
    return b->GetDataPtr();
}

void ReportBluetooth() { ReportScriptError("Error: Bluetooth not yet implemented", false); }

int32_t NewSocket(int32_t type) {
    // Type 2 is reported but still goes on to Network_CreateSocket, which decides the outcome as
    // for other types.
    if (type == 2) ReportBluetooth();
    const int32_t slot = Network_CreateSocket(type);
    if (slot < 0) ReportScriptError("Cannot allocate any more sockets", false);
    return slot;
}

// The socket of a slot that can connect: a used slot holding a plain socket.
qbSocket* ConnectableSocket(int32_t slot) {
    // A slot may hold a server instead, with a null socket, and is then refused as well. The used
    // check comes first so that the table is not indexed with a slot it rejects.
    if (!Network_SlotUsed(slot) || g_NetworkSockets[slot].socket == nullptr) {
        ReportScriptError("Illegal socket index", false);
        return nullptr;
    }
    return g_NetworkSockets[slot].socket;
}

void CreateServer(RValue& result, int argc, RValue* args, bool raw) {
    SetReal(result, -1);
    if (!Check(argc, args, "nnn")) return;
    const int32_t type = Int(args, 0), port = Int(args, 1), clients = Int(args, 2);
    // The count may run from 1 up to and including kNetMaxClients. Both ends are checked before a
    // slot is taken, so these returns have nothing to undo.
    if (clients > kNetMaxClients) {
        char message[120];
        std::snprintf(message, sizeof message,
                      "Maximum number of clients for server must be less than %d on this platform", kNetMaxClients);
        ReportScriptError(message, false);
        return;
    }
    if (clients < 1) {
        ReportScriptError("Maximum number of clients for server cannot be less than 1", false);
        return;
    }
    if (type == 2) ReportBluetooth();
    const int32_t slot = Network_AllocSocketSlot();
    if (slot < 0) {
        ReportScriptError("Cannot allocate anymore sockets", false);
        return;
    }
    qbServer* server = new qbServer(raw);
    if (server->Init(type, port, clients, false) != 0) {
        delete server;
        // Puts the slot taken above back to its default state. The result is still the -1 set at
        // the start.
        g_NetworkSockets[slot] = NetworkSlot{};
        return;
    }
    server->SetId(slot);
    g_NetworkSockets[slot].server = server;
    SetReal(result, slot);
}

// Gives each handler the parameter list the function table expects. The two instance parameters
// stay unnamed because no handler here uses them.
#define NET_HANDLER(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

NET_HANDLER(F_NetworkCreateSocket) {
    SetReal(result, -1);
    if (!Check(argc, args, "n")) return;
    SetReal(result, NewSocket(Int(args, 0)));
}

NET_HANDLER(F_NetworkCreateSocketExt) {
    SetReal(result, -1);
    if (!Check(argc, args, "nn")) return;
    const int32_t slot = NewSocket(Int(args, 0));
    if (slot < 0) return;
    qbSocket* s = g_NetworkSockets[slot].socket;
    // The new socket may not have a handle yet, and Bind needs one.
    if (!s->HasHandle()) s->CreateByKind();
    if (!s->HasHandle() || s->Bind(Int(args, 1)) < 0) {
        // The script receives -1 and so never learns this slot's index. The socket has to be
        // destroyed here, as the script could not do it.
        Network_DestroySocket(slot);
        return;
    }
    s->Open();
    // Read back from the handle instead of copied from the argument, since binding to port 0 lets
    // the system choose the port.
    s->m_Port = NetHost_LocalPort(s->m_Handle);
    SetReal(result, slot);
}

NET_HANDLER(F_NetworkCreateServer) { CreateServer(result, argc, args, false); }
NET_HANDLER(F_NetworkCreateServerRaw) { CreateServer(result, argc, args, true); }

// A failed argument check leaves 0, while a slot that cannot connect gives -1. Otherwise the
// result is whatever Connect returns.
NET_HANDLER(F_NetworkConnect) {
    SetReal(result, 0);
    if (!Check(argc, args, "nsn")) return;
    qbSocket* s = ConnectableSocket(Int(args, 0));
    SetReal(result, s ? s->Connect(Text(args, 1), Int(args, 2)) : -1);
}

NET_HANDLER(F_NetworkConnectRaw) {
    SetReal(result, 0);
    if (!Check(argc, args, "nsn")) return;
    qbSocket* s = ConnectableSocket(Int(args, 0));
    SetReal(result, s ? s->ConnectWithTimeout(Text(args, 1), Int(args, 2)) : -1);
}

// The buffer is looked up before sending because that also cuts the size. A missing buffer or
// socket gives -1 with no report, whereas F_NetworkSendBroadcast reports a missing buffer.
void SendStream(RValue& result, int argc, RValue* args, bool framed) {
    SetReal(result, -1);
    if (!Check(argc, args, "nnn")) return;
    int64_t size = Int64(args, 2);
    const uint8_t* data = BufferBytes(Int(args, 1), &size);
    qbSocket* s = Network_SlotSocket(Int(args, 0));
    if (data == nullptr || s == nullptr) return;
    SetReal(result, double(framed ? s->SendPacket(data, size) : s->Send(data, size)));
}

NET_HANDLER(F_NetworkSendPacket) { SendStream(result, argc, args, true); }
NET_HANDLER(F_NetworkSendRaw) { SendStream(result, argc, args, false); }

NET_HANDLER(F_NetworkSendBroadcast) {
    SetReal(result, -1);
    if (!Check(argc, args, "nnnn")) return;
    int64_t size = Int64(args, 3);
    const uint8_t* data = BufferBytes(Int(args, 2), &size);
    if (data == nullptr) {
        ReportScriptError("Illegal Buffer ID", false);
        return;
    }
    qbSocket* s = Network_SlotSocket(Int(args, 0));
    if (s == nullptr) return;
    const int32_t r = s->Broadcast(Int(args, 1), data, size);
    // Success returns the cut size, not Broadcast's own value: asking for 500 bytes of a 200-byte
    // buffer gives 200. Negative codes pass through unchanged.
    SetReal(result, r < 0 ? r : double(size));
}

// Unlike the stream sends, this neither looks up the buffer nor cuts the size: the buffer index
// and the requested size go to Network_SendUdp as given.
void SendUdp(RValue& result, int argc, RValue* args, bool framed) {
    SetReal(result, -1);
    if (!Check(argc, args, "nsnnn")) return;
    SetReal(result, Network_SendUdp(Int(args, 0), Text(args, 1), Int(args, 2), Int(args, 3), Int64(args, 4), framed));
}

NET_HANDLER(F_NetworkSendUdp) { SendUdp(result, argc, args, true); }
NET_HANDLER(F_NetworkSendUdpRaw) { SendUdp(result, argc, args, false); }

NET_HANDLER(F_NetworkResolve) {
    // This empty string remains the result when the check or the lookup fails.
    RValue_SetString(&result, "");
    if (!Check(argc, args, "s")) return;
    // Room for the longest dotted IPv4 text: four three-digit numbers and three dots make 15
    // characters, plus the ending zero.
    char address[16] = {};
    if (Net_Resolve(Text(args, 0), address)) RValue_SetString(&result, address);
}

NET_HANDLER(F_NetworkReceivePacket) {
    SetReal(result, 0);
    if (!Check(argc, args, "nnn")) return;
    if (Buffer_Get(Int(args, 1)) == nullptr) ReportScriptError("Illegal Buffer ID", false);
}

NET_HANDLER(F_NetworkDestroy) {
    // Stays -1 whether or not a socket was destroyed, so scripts cannot read success from it.
    SetReal(result, -1);
    if (!Check(argc, args, "n")) return;
    Network_DestroySocket(Int(args, 0));
}

NET_HANDLER(F_NetworkSetTimeout) {
    // The result is 0 both for a failed check and for a slot without a socket.
    SetReal(result, 0);
    if (!Check(argc, args, "nnn")) return;
    qbSocket* s = Network_SlotSocket(Int(args, 0));
    if (s) SetReal(result, s->SetTimeouts(Int(args, 1), Int(args, 2)));
}

NET_HANDLER(F_NetworkSetConfig) {
    SetReal(result, 0);
    if (argc != 2) {
        ReportScriptError("Illegal argument count", false);
        return;
    }
    // Only two non-numbers together are refused here. A setting that is not a number becomes -1
    // below and ends in the unknown parameter case, while a value that is not a number counts as
    // 0.
    if (!IsNumber(args[0]) && !IsNumber(args[1])) {
        ReportScriptError("Illegal argument type", false);
        return;
    }
    const double value = IsNumber(args[1]) ? Number(args[1]) : 0;
    // Settings 2 and 3 take a socket slot as their second argument, so the same number is also
    // read as an index.
    const int32_t slot = Real_TruncateToInt32(value);
    switch (IsNumber(args[0]) ? Int(args, 0) : -1) {
    // Settings 0 and 1 write globals, not the state of one socket.
    case 0: g_NetConnectTimeoutMs = Real_TruncateToInt32(value); break;
    case 1: g_NetNonBlockingConnect = value > 0.5; break;
    case 2:
    case 3:
        // Setting 2 turns m_ReliableUdp on and 3 turns it off. A slot without a plain socket is
        // passed over with no report, and the result stays 0.
        if (Network_SlotUsed(slot) && g_NetworkSockets[slot].socket)
            g_NetworkSockets[slot].socket->m_ReliableUdp = Int(args, 0) == 2;
        break;
    default:
        ReportScriptError("network_set_config : unknown parameter", false);
        SetReal(result, -1);
        break;
    }
}

struct NetworkBuiltin {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};
// Each count must match what the handler itself checks, such as 5 for "nsnnn". When a handler
// gains an argument, change both.
constexpr NetworkBuiltin kNetworkBuiltins[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1},
    {"network_create_socket_ext", F_NetworkCreateSocketExt, 2},
    {"network_create_server", F_NetworkCreateServer, 3},
    {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
    {"network_connect", F_NetworkConnect, 3},
    {"network_connect_raw", F_NetworkConnectRaw, 3},
    {"network_send_packet", F_NetworkSendPacket, 3},
    {"network_send_raw", F_NetworkSendRaw, 3},
    {"network_send_broadcast", F_NetworkSendBroadcast, 4},
    {"network_send_udp", F_NetworkSendUdp, 5},
    {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
    {"network_resolve", F_NetworkResolve, 1},
    {"network_receive_packet", F_NetworkReceivePacket, 3},
    {"network_destroy", F_NetworkDestroy, 1},
    {"network_set_timeout", F_NetworkSetTimeout, 3},
    {"network_set_config", F_NetworkSetConfig, 2},
};

}  // namespace

// Registering also clears the socket slots and resets the network events, so it belongs at
// startup: a later call would drop slots whose indices scripts still hold.
void RegisterNetworkingFunctions() {
    Network_ClearSlots();
    NetEvent_Reset();
    for (const NetworkBuiltin& b : kNetworkBuiltins) Function_Add(b.name, b.handler, b.argumentCount, true);
}
