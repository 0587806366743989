// The socket interface the networking layer talks to: IPv4 TCP and UDP
// sockets, non-blocking, polled by the main thread. A thin layer over the
// operating system's sockets; failures come back as negative results and
// the error code of the last failing call reads through NetHost_LastError
// in the networking layer's own numbering (the codes its error table
// names), so nothing above this layer sees errno.
#pragma once

#include <cstdint>

using NetHandle = int;
constexpr NetHandle kNetNoHandle = -1;

// Socket kinds as the scripts number them.
constexpr int32_t NET_KIND_TCP = 0;
constexpr int32_t NET_KIND_UDP = 1;

// Error codes of NetHost_LastError (0: none, or one the table has no name for).
constexpr int32_t NET_ERR_INTR = 10004, NET_ERR_BADF = 10009, NET_ERR_ACCES = 10013, NET_ERR_FAULT = 10014,
                  NET_ERR_INVAL = 10022, NET_ERR_MFILE = 10024, NET_ERR_WOULDBLOCK = 10035,
                  NET_ERR_INPROGRESS = 10036, NET_ERR_ALREADY = 10037, NET_ERR_NOTSOCK = 10038,
                  NET_ERR_DESTADDRREQ = 10039, NET_ERR_MSGSIZE = 10040, NET_ERR_PROTOTYPE = 10041,
                  NET_ERR_NOPROTOOPT = 10042, NET_ERR_PROTONOSUPPORT = 10043, NET_ERR_OPNOTSUPP = 10045,
                  NET_ERR_CONNRESET = 10054, NET_ERR_TIMEDOUT = 10060, NET_ERR_CONNREFUSED = 10061,
                  NET_ERR_OTHER = 10999;
int32_t NetHost_LastError();

// A new socket of the kind, blocking, or kNetNoHandle.
NetHandle NetHost_Create(int32_t kind);
// shutdown both ways, then close.
int32_t NetHost_Close(NetHandle h);
int32_t NetHost_SetNoDelay(NetHandle h);
int32_t NetHost_SetLingerOff(NetHandle h);
int32_t NetHost_SetNonBlocking(NetHandle h, bool on);
int32_t NetHost_SetBroadcast(NetHandle h);
int32_t NetHost_SetReceiveTimeout(NetHandle h, int32_t milliseconds);
int32_t NetHost_SetSendTimeout(NetHandle h, int32_t milliseconds);
// Binds to every local address at the port (0: one the system picks), or
// only at 127.0.0.1 (a link no other machine may reach).
int32_t NetHost_BindAddress(NetHandle h, int32_t port, bool loopbackOnly);
// The port the socket is bound to, or -1.
int32_t NetHost_LocalPort(NetHandle h);
int32_t NetHost_Listen(NetHandle h, int32_t backlog);
// A new non-blocking handle, or kNetNoHandle; the peer's dotted address
// (16 bytes) and port.
NetHandle NetHost_Accept(NetHandle h, char address[16], int32_t* port);
// The peer's dotted address (16 bytes); "" when not connected.
void NetHost_PeerAddress(NetHandle h, char address[16]);

// address: IPv4 in network byte order. 0 connected, 1 under way (the
// socket is non-blocking), -1 failed (see NetHost_LastError).
int32_t NetHost_Connect(NetHandle h, uint32_t address, int32_t port);
// The socket's pending error (0 none): how a connect under way ended.
int32_t NetHost_PendingError(NetHandle h);

// Readiness. Waits at most timeoutMicroseconds (0: a look); 1 ready, 0 not,
// -1 failed. A socket whose connect failed reads as writable.
int32_t NetHost_WaitWritable(NetHandle h, int64_t timeoutMicroseconds);
// For each of count handles, ready[k] becomes true when it can be read
// (data, a connection to accept, or the peer gone). Returns how many are
// ready, or -1.
int32_t NetHost_WaitReadable(const NetHandle* handles, int32_t count, bool* ready, int64_t timeoutMicroseconds);

// Bytes that wait to be read (for UDP: the next datagram's size).
int32_t NetHost_BytesAvailable(NetHandle h);
// The system's results: bytes moved, 0 for a closed stream, -1 on failure.
// Sending never raises a signal when the peer has gone.
int64_t NetHost_Send(NetHandle h, const void* data, int64_t n);
int64_t NetHost_Recv(NetHandle h, void* buffer, int64_t n);
int64_t NetHost_RecvFrom(NetHandle h, void* buffer, int64_t n, char address[16], int32_t* port);
int64_t NetHost_SendTo(NetHandle h, uint32_t address, int32_t port, const void* data, int64_t n);

// "a.b.c.d" into *address (network order); false when it is no dotted address.
bool NetHost_ParseDotted(const char* text, uint32_t* address);
// The first IPv4 address of the name; false with *error set otherwise.
bool NetHost_ResolveIPv4(const char* name, uint32_t* address, int32_t* error);
void NetHost_FormatDotted(uint32_t address, char out[16]);

// Where broadcasts go: 255.255.255.255 unless changed (tests point it at
// the loopback network's broadcast address so that nothing leaves the machine).
uint32_t NetHost_BroadcastAddress();
void NetHost_SetBroadcastAddress(uint32_t address);
