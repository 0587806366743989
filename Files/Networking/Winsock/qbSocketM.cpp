// The operating-system half of qbSocket: opening, binding, accepting,
// connecting with a time-out, sending and receiving, through Host/Net.
#include <algorithm>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Networking/NetEvents.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/Networking.h"
#include "Files/Networking/qbSocket.h"

// Milliseconds, while Network_Now and the host waits are compared in thousandths of that, hence
// the factor 1000 at each use: 4000 here becomes 4000000 there. The same value also limits the
// handshake steps of PollHandshake and the time a server gives a client to log in.
int32_t g_NetConnectTimeoutMs = kNetDefaultConnectTimeoutMs;
// When true, a connect call returns 0 as soon as the attempt has started, and PollConnect later
// finds out how it ended.
bool g_NetNonBlockingConnect = false;
// Shared by all sockets and cleared by every qbSocket constructor, so a caller has to read it
// before another socket is made.
int32_t g_NetLastError = 0;

namespace {

struct ErrorName {
    int32_t code;
    const char* name;
    const char* text;
};
// Only codes listed here are ever printed by Net_ReportError; a code without a row produces no
// output.
constexpr ErrorName kErrorTable[] = {
    {NET_ERR_INTR, "WSAEINTR", "interrupted system call"},
    {NET_ERR_BADF, "WSAEBADF", "bad file number"},
    {NET_ERR_ACCES, "WSAEACCES", "permission denied"},
    {NET_ERR_FAULT, "WSAEFAULT", "bad address"},
    {NET_ERR_INVAL, "WSAEINVAL", "invalid argument"},
    {NET_ERR_MFILE, "WSAEMFILE", "too many open files"},
    {NET_ERR_WOULDBLOCK, "WSAEWOULDBLOCK", "operation would block"},
    {NET_ERR_INPROGRESS, "WSAEINPROGRESS", "operation now in progress"},
    {NET_ERR_ALREADY, "WSAEALREADY", "operation already in progress"},
    {NET_ERR_NOTSOCK, "WSAENOTSOCK", "socket operation on non-socket"},
    {NET_ERR_DESTADDRREQ, "WSAEDESTADDRREQ", "destination address required"},
    {NET_ERR_MSGSIZE, "WSAEMSGSIZE", "message too long"},
    {NET_ERR_PROTOTYPE, "WSAEPROTOTYPE", "protocol wrong type for socket"},
    {NET_ERR_NOPROTOOPT, "WSAENOPROTOOPT", "bad protocol option / protocol not available"},
    {NET_ERR_PROTONOSUPPORT, "WSAEPROTONOSUPPORT", "protocol not suppported"},
    {NET_ERR_OPNOTSUPP, "WSAEOPNOTSUPP", "operation not supported on socket"},
    {NET_ERR_TIMEDOUT, "WSAETIMEDOUT", "Connection timed out."},
    {NET_ERR_CONNREFUSED, "WSAECONNREFUSED", "Connection refused."},
};

// Resets the handle to kNetNoHandle, so a second call on the same handle does nothing and the rest
// of the class can test for an open socket.
void CloseHandle(NetHandle* h) {
    if (*h != kNetNoHandle) NetHost_Close(*h);
    *h = kNetNoHandle;
}

}  // namespace

// Reads the host's last error, so it has to run straight after the failing call, before another
// host call can replace that code. It leaves g_NetLastError alone.
void Net_ReportError() {
    int32_t code = NetHost_LastError();
    for (const ErrorName& e : kErrorTable)
        if (e.code == code) g_OutputConsole.Output("Error (%s): %s\n", e.name, e.text);
}

// Tries the text as a dotted address first, so numeric hosts never reach the resolver.
// g_NetLastError is written only on the resolver path; a null host or a dotted address leaves it
// as it was.
bool Net_ResolveHost(const char* host, uint32_t* address) {
    if (host == nullptr) return false;
    // Exactly this spelling: any other goes to the resolver.
    if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    if (NetHost_ParseDotted(host, address)) return true;
    int32_t error = 0;
    bool found = NetHost_ResolveIPv4(host, address, &error);
    g_NetLastError = error;
    return found;
}

bool Net_Resolve(const char* host, char out[16]) {
    uint32_t address = 0;
    if (!Net_ResolveHost(host, &address)) return false;
    NetHost_FormatDotted(address, out);
    return true;
}

qbSocket::qbSocket(int32_t kind) : m_Kind(kind) { g_NetLastError = 0; }

// Takes ownership of the accepted handle: from here on the destructor closes it.
qbSocket::qbSocket(NetHandle accepted, int32_t kind, bool withBuffer) : qbSocket(kind) {
    m_Handle = accepted;
    if (withBuffer) AllocReceiveBuffer(kNetClientReceiveSize);
}

qbSocket::~qbSocket() { Close(); }

// The old buffer is released first so that its growth leaves the shared total; the new buffer then
// starts with no growth counted against it.
void qbSocket::AllocReceiveBuffer(int32_t size) {
    ReleaseReceive();
    m_Receive.assign(static_cast<size_t>(size), 0);
}

// Goes further than Shutdown: the receive buffer and the broadcast handle go as well. Calling it
// again is harmless, as each part is left in its empty state.
void qbSocket::Close() {
    ReleaseReceive();
    CloseHandle(&m_Handle);
    CloseHandle(&m_BroadcastHandle);
}

void qbSocket::CreateByKind() { m_Handle = NetHost_Create(m_Kind == NET_KIND_UDP ? NET_KIND_UDP : NET_KIND_TCP); }

// Creates a handle only if there is none yet, then sets its options. A failed TCP option ends the
// call with that result, but a failed switch to non-blocking is only logged.
int32_t qbSocket::Open() {
    if (m_Kind != NET_KIND_TCP && m_Kind != NET_KIND_UDP) return -1;
    if (m_Handle == kNetNoHandle) {
        CreateByKind();
        if (m_Handle == kNetNoHandle) {
            g_OutputConsole.Output("Error: Can't create socket\n");
            return -1;
        }
    }
    if (m_Kind == NET_KIND_TCP) {
        if (int32_t r = NetHost_SetNoDelay(m_Handle); r != 0) {
            g_OutputConsole.Output("Error (0x%8x): Could not set socket option\n", NetHost_LastError());
            return r;
        }
        if (int32_t r = NetHost_SetLingerOff(m_Handle); r != 0) {
            g_OutputConsole.Output("Error (0x%08x): Could not set socket option\n", NetHost_LastError());
            return r;
        }
    }
    if (NetHost_SetNonBlocking(m_Handle, true) != 0) g_OutputConsole.Output("Error: Can't put socket into ASYNC mode\n");
    // Applies the time-outs that SetTimeouts may have stored before a handle existed.
    return SetTimeouts(m_ReceiveTimeoutMs, m_SendTimeoutMs);
}

int32_t qbSocket::Bind(int32_t port, bool loopbackOnly) {
    int32_t r = NetHost_BindAddress(m_Handle, port, loopbackOnly);
    if (r < 0) g_OutputConsole.Output("Error (0x%8x): Can't bind port\n", NetHost_LastError());
    return r;
}

int32_t qbSocket::Listen(int32_t backlog) {
    int32_t r = NetHost_Listen(m_Handle, backlog);
    if (r < 0) g_OutputConsole.Output("Error: Can't listen to socket\n");
    return r;
}

// The caller owns the returned handle and must wrap or close it.
NetHandle qbSocket::Accept(char address[16], int32_t* port) {
    NetHandle h = NetHost_Accept(m_Handle, address, port);
    if (h == kNetNoHandle) Net_ReportError();
    return h;
}

int64_t qbSocket::Recv(void* buffer, int64_t n) { return NetHost_Recv(m_Handle, buffer, n); }

int64_t qbSocket::RecvFrom(void* buffer, int64_t n, char address[16], int32_t* port) {
    return NetHost_RecvFrom(m_Handle, buffer, n, address, port);
}

int32_t qbSocket::BytesAvailable() const { return NetHost_BytesAvailable(m_Handle); }

int64_t qbSocket::Send(const void* data, int64_t n) {
    if (m_Handle == kNetNoHandle) return -1;
    return NetHost_Send(m_Handle, data, n);
}

// Closes only the main handle and keeps the receive buffer, because a caller further up may still
// be working in it. The missing handle is the sign by which ReadTcp stops and ServeTcp disconnects
// the client.
int32_t qbSocket::Shutdown() {
    if (m_Handle == kNetNoHandle) return -1;
    int32_t r = NetHost_Close(m_Handle);
    m_Handle = kNetNoHandle;
    return r;
}

// The values are kept even without a handle, and 0 is returned; Open applies them later.
int32_t qbSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs) {
    m_ReceiveTimeoutMs = receiveMs;
    m_SendTimeoutMs = sendMs;
    if (m_Handle == kNetNoHandle) return 0;
    int32_t r = NetHost_SetReceiveTimeout(m_Handle, receiveMs);
    if (r != 0) return r;
    return NetHost_SetSendTimeout(m_Handle, sendMs);
}

int32_t qbSocket::ConnectWithTimeout(const char* host, int32_t port) {
    uint32_t address = 0;
    if (!Net_ResolveHost(host, &address)) return -1;
    // Filled in before the attempt, so that messages about this socket can name the peer.
    NetHost_FormatDotted(address, m_Address);
    m_Port = port;
    if (m_Handle == kNetNoHandle) m_Handle = NetHost_Create(NET_KIND_TCP);
    if (m_Handle == kNetNoHandle) {
        Net_ReportError();
        return -1;
    }
    NetHost_SetNoDelay(m_Handle);
    // Has to come before the connect, so that the waiting happens below under the time-out and not
    // inside the connect call.
    if (NetHost_SetNonBlocking(m_Handle, true) != 0)
        g_OutputConsole.Output("ioctlsocket failed with error: %ld\n", static_cast<long>(NetHost_LastError()));
    // A negative result is taken as final and closes the handle, so an attempt still under way
    // must not be reported as negative.
    if (NetHost_Connect(m_Handle, address, port) < 0) {
        g_NetLastError = NetHost_LastError();
        g_OutputConsole.Output("connect failed with error: %ld\n", static_cast<long>(g_NetLastError));
        CloseHandle(&m_Handle);
        return -1;
    }
    // Here 0 means started, not connected.
    if (g_NetNonBlockingConnect) {
        m_ConnectPending = true;
        m_ConnectStart = Network_Now();
        return 0;
    }
    // Writable only says that the attempt has ended; the pending error tells success, 0, from a
    // refusal.
    if (NetHost_WaitWritable(m_Handle, int64_t(g_NetConnectTimeoutMs) * 1000) == 1) {
        int32_t error = NetHost_PendingError(m_Handle);
        if (error == 0) {
            // The receive loops read what is there without waiting, so the
            // socket stays non-blocking (a blocking socket here would stall
            // the frame on a peer that announced bytes it never sent).
            return 0;
        }
        g_NetLastError = error;
        CloseHandle(&m_Handle);
        return -1;
    }
    g_OutputConsole.Output("Socket timeout connecting\n");
    CloseHandle(&m_Handle);
    return -1;
}

// Runs two phases in turn, the connect itself and then the wanted handshake, and posts one result
// when the last of them ends. It never waits: while nothing is decided it returns and expects
// another call.
void qbSocket::PollConnect() {
    if (m_ConnectPending) {
        const bool writable = m_Handle != kNetNoHandle && NetHost_WaitWritable(m_Handle, 0) == 1;
        const int32_t error = writable ? NetHost_PendingError(m_Handle) : 0;
        const bool timedOut = Network_Now() - m_ConnectStart > int64_t(g_NetConnectTimeoutMs) * 1000;
        if (writable && error == 0) {
            m_ConnectStart = 0;
            m_ConnectPending = false;
            // No event yet: control drops to the handshake block below, which takes its first step
            // in this same call.
            if (m_HandshakeWanted) {
                m_HandshakeState = 0;
                m_HandshakeRunning = true;
            } else {
                NetEvent_PostConnectResult(m_Slot, true);
                return;
            }
        } else if ((writable && error != 0) || timedOut) {
            // A refused connect ends here at once rather than waiting out the time-out.
            g_NetLastError = writable ? error : NET_ERR_TIMEDOUT;
            m_ConnectPending = false;
            CloseHandle(&m_Handle);
            NetEvent_PostConnectResult(m_Slot, false);
            return;
        } else {
            return;
        }
    }
    if (m_HandshakeRunning) {
        // 0 means failed, 2 finished, and 1 leaves the handshake running for the next call.
        int32_t r = PollHandshake();
        if (r == 0) {
            CloseHandle(&m_Handle);
            m_HandshakeRunning = false;
            NetEvent_PostConnectResult(m_Slot, false);
        } else if (r == 2) {
            m_HandshakeRunning = false;
            NetEvent_PostConnectResult(m_Slot, true);
        }
    }
}

// Uses a UDP handle of its own, made on first use and kept until Close, so it works whatever the
// kind of the main socket. Returns 0 when all was sent, -1 without a socket, -2 on a failed send
// and -3 on a short one.
int32_t qbSocket::Broadcast(int32_t port, const void* data, int64_t n) {
    if (m_BroadcastHandle == kNetNoHandle) {
        m_BroadcastHandle = NetHost_Create(NET_KIND_UDP);
        if (m_BroadcastHandle == kNetNoHandle) return -1;
        NetHost_SetBroadcast(m_BroadcastHandle);
    }
    int64_t sent = NetHost_SendTo(m_BroadcastHandle, NetHost_BroadcastAddress(), port, data, n);
    if (sent < 0) return -2;
    return sent < n ? -3 : 0;
}

// Returns 0 on success, not a byte count; SendTo turns that into a length. A short send gives -3:
// 80 of 100 bytes taken is a failure.
int64_t qbSocket::SendToHost(const char* host, int32_t port, const void* data, int64_t n) {
    uint32_t address = 0;
    // Negative like every other failure, so callers see it as one.
    if (!Net_ResolveHost(host, &address)) return -1;
    if (m_Handle == kNetNoHandle) return -2;
    int64_t sent = NetHost_SendTo(m_Handle, address, port, data, n);
    if (sent < 0) return -2;
    return sent < n ? -3 : 0;
}
