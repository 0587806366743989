// The one socket object of the networking layer: a TCP or UDP socket with
// its receive state. The operating-system half (opening, connecting,
// sending) is in Winsock/qbSocketM.cpp; the protocol half (framing, the
// handshake, the receive loops) in qbSocket.cpp.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Host/Net/NetSocket.h"

class qbServer;

// A socket's receive bytes. It grows in place where the system can (a large
// block moves by remapping its pages, not by copying them) and leaves the
// new bytes as they are, since a read writes them before anything looks:
// growing towards a long packet costs the frame no copy and no clearing.
class NetReceiveBuffer {
public:
    NetReceiveBuffer() = default;
    ~NetReceiveBuffer() { std::free(m_Data); }
    NetReceiveBuffer(const NetReceiveBuffer&) = delete;
    NetReceiveBuffer& operator=(const NetReceiveBuffer&) = delete;

    uint8_t* data() { return m_Data; }
    const uint8_t* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    // Keeps the first bytes; the new ones are unset.
    void resize(size_t n);
    // A fresh block of n bytes, all set to value (none when n is 0).
    void assign(size_t n, uint8_t value);

private:
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
};

// 0 new, 1 accepted and waiting for the client's login, 2 connected, 3 closed.
enum qbSocketState : int32_t {
    SOCKET_NEW = 0,
    SOCKET_GREETED = 1,
    SOCKET_CONNECTED = 2,
    SOCKET_CLOSED = 3,
};

// Module state of the socket layer.
extern int32_t g_NetConnectTimeoutMs;   // connect and handshake time-out
extern bool g_NetNonBlockingConnect;    // connects report through an event
extern int32_t g_NetLastError;          // the last connect or resolve error

// Logs the line of the error table for the last socket error (nothing for
// codes it does not name).
void Net_ReportError();
// The IPv4 address of the host ("localhost" is 127.0.0.1 without asking
// the resolver); false when it does not resolve (g_NetLastError holds why).
bool Net_ResolveHost(const char* host, uint32_t* address);
// The dotted text of the host's address into out; false when it does not resolve.
bool Net_Resolve(const char* host, char out[16]);
// Rows of 16 bytes: offset, hex, then letters and digits.
void Net_HexDump(const uint8_t* data, int64_t n);

class qbSocket {
public:
    explicit qbSocket(int32_t kind);
    // An accepted handle; withBuffer gives it a small receive buffer.
    qbSocket(NetHandle accepted, int32_t kind, bool withBuffer);
    ~qbSocket();
    qbSocket(const qbSocket&) = delete;
    qbSocket& operator=(const qbSocket&) = delete;

    // Operating-system half.
    void AllocReceiveBuffer(int32_t size);
    void Close();
    int32_t Open();
    void CreateByKind();
    int32_t Bind(int32_t port, bool loopbackOnly = false);
    int32_t Listen(int32_t backlog);
    NetHandle Accept(char address[16], int32_t* port);
    int64_t Recv(void* buffer, int64_t n);
    int64_t RecvFrom(void* buffer, int64_t n, char address[16], int32_t* port);
    int32_t BytesAvailable() const;
    int64_t Send(const void* data, int64_t n);
    int32_t Shutdown();
    int32_t SetTimeouts(int32_t receiveMs, int32_t sendMs);
    int32_t ConnectWithTimeout(const char* host, int32_t port);
    void PollConnect();
    int32_t Broadcast(int32_t port, const void* data, int64_t n);
    int64_t SendToHost(const char* host, int32_t port, const void* data, int64_t n);

    // Protocol half.
    int32_t Connect(const char* host, int32_t port);
    int32_t WaitHandshake(int32_t timeoutMs, int32_t n);
    int32_t ReadHandshake(int32_t n);
    int32_t PollHandshake();
    int64_t SendPacket(const void* data, int64_t n);
    int64_t SendTo(const char* host, int32_t port, const void* data, int64_t n, bool framed);
    bool ReadHeader();
    bool ReadTcp(qbServer* server);
    void DeliverRaw(qbServer* server);
    void ReadUdp();
    // Posts one packet (data null: the receive buffer); false when a framed
    // packet's length does not fit the bytes given.
    bool ReceivePacket(int64_t n, const uint8_t* data);

    bool HasHandle() const { return m_Handle != kNetNoHandle; }

    NetHandle m_Handle = kNetNoHandle;
    NetHandle m_BroadcastHandle = kNetNoHandle;
    int32_t m_Kind;
    int32_t m_State = SOCKET_NEW;
    bool m_Debugger = false;
    bool m_ConnectPending = false;
    bool m_HandshakeWanted = false;
    bool m_HandshakeRunning = false;
    bool m_ReliableUdp = false;
    int32_t m_HandshakeState = 0;
    int64_t m_HandshakeStart = 0;
    int64_t m_ConnectStart = 0;
    NetReceiveBuffer m_Receive;
    std::vector<uint8_t> m_SendBuffer;
    int32_t m_Slot = -1;
    char m_Address[16] = {};
    int32_t m_Port = 0;
    // A server's client: the peer's own port (m_Port is the server's
    // listening port, which the game's events report). 0 elsewhere, where
    // m_Port is the peer's.
    int32_t m_PeerPort = 0;
    int32_t PeerPort() const { return m_PeerPort != 0 ? m_PeerPort : m_Port; }
    int32_t m_ReceiveTimeoutMs = 120;
    int32_t m_SendTimeoutMs = 120;
    // 0: no header read yet; -1: raw data; above 0: the packet's whole length.
    int64_t m_ExpectedSize = 0;
    int64_t m_Received = 0;
    // Set when the socket's slot was destroyed while a receive loop or an
    // event may still hold it: the loops stop at once and the object is
    // deleted at the end of the poll.
    bool m_Dead = false;

private:
    // Bytes of m_Receive past kNetSocketReceiveSize, counted in the total
    // that kNetMaxHeldReceiveBytes caps.
    int64_t m_Grown = 0;
    bool HasReceiveBuffer() const { return !m_Receive.empty(); }
    // Grows the receive buffer; false (the connection dropped and logged)
    // when its growth would take every connection's past the total cap.
    bool GrowReceive(int64_t capacity);
    // Back to the first size once a long packet is handed over.
    void ShrinkReceive();
    // The receive buffer given up, and its growth taken off the total.
    void ReleaseReceive();
    // The peer broke the framing: logged and the handle closed, so that
    // the peer is disconnected and nothing of its claim is allocated.
    void Violation(const char* what, int64_t claimed);
    bool ReadHandshakeMessage(int32_t expected);
};
