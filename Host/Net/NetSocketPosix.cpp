// The socket interface over POSIX sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Host/Net/NetSocket.h"

namespace {

// Socket operations run as system calls whose results pass through Checked, which on a negative
// result translates errno with CodeOf and keeps it in s_LastError for NetHost_LastError. Success
// does not clear that code, so it means something only right after a failed call. IPv4 addresses
// stay in network byte order throughout, while ports are in host order outside and are swapped in
// Address and Describe. A non-blocking connect takes three steps: NetHost_Connect returns 1,
// NetHost_WaitWritable reports the end of the attempt, and NetHost_PendingError tells how it
// ended.
int32_t s_LastError = 0;
// All bits are set, so the value is the same in either byte order and needs no htonl.
uint32_t s_Broadcast = INADDR_BROADCAST;

// EAGAIN and EWOULDBLOCK are the same number on Linux, so one case covers both. An errno without a
// case becomes NET_ERR_OTHER, so a failure is never stored as 0.
int32_t CodeOf(int e) {
    switch (e) {
    case 0: return 0;
    case EINTR: return NET_ERR_INTR;
    case EBADF: return NET_ERR_BADF;
    case EACCES: return NET_ERR_ACCES;
    case EFAULT: return NET_ERR_FAULT;
    case EINVAL: return NET_ERR_INVAL;
    case EMFILE:
    case ENFILE: return NET_ERR_MFILE;
    case EAGAIN: return NET_ERR_WOULDBLOCK;
    case EINPROGRESS: return NET_ERR_INPROGRESS;
    case EALREADY: return NET_ERR_ALREADY;
    case ENOTSOCK: return NET_ERR_NOTSOCK;
    case EDESTADDRREQ: return NET_ERR_DESTADDRREQ;
    case EMSGSIZE: return NET_ERR_MSGSIZE;
    case EPROTOTYPE: return NET_ERR_PROTOTYPE;
    case ENOPROTOOPT: return NET_ERR_NOPROTOOPT;
    case EPROTONOSUPPORT: return NET_ERR_PROTONOSUPPORT;
    case EOPNOTSUPP: return NET_ERR_OPNOTSUPP;
    case ECONNRESET: return NET_ERR_CONNRESET;
    case ETIMEDOUT: return NET_ERR_TIMEDOUT;
    case ECONNREFUSED: return NET_ERR_CONNREFUSED;
    default: return NET_ERR_OTHER;
    }
}

// Every call's result passes here so the last failure is remembered.
template <typename T>
T Checked(T result) {
    // Only negative results count: 0 is a closed stream or a poll that timed out. errno is read at
    // once, before another call can overwrite it.
    if (result < 0) s_LastError = CodeOf(errno);
    return result;
}

sockaddr_in Address(uint32_t address, int32_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

void Describe(const sockaddr_in& a, char address[16], int32_t* port) {
    NetHost_FormatDotted(a.sin_addr.s_addr, address);
    if (port) *port = ntohs(a.sin_port);
}

int32_t SetInt(NetHandle h, int level, int option, int value) {
    return Checked(setsockopt(h, level, option, &value, sizeof value));
}

// An all-zero timeval means no timeout to the system, so 0 or a negative value makes the socket
// wait without limit. 1500 ms becomes 1 s and 500000 µs.
int32_t SetTimeout(NetHandle h, int option, int32_t milliseconds) {
    timeval t{};
    if (milliseconds > 0) {
        t.tv_sec = milliseconds / 1000;
        t.tv_usec = (milliseconds % 1000) * 1000;
    }
    return Checked(setsockopt(h, SOL_SOCKET, option, &t, sizeof t));
}

// Rounds up, so a short wait does not turn into a mere look: 1 µs gives 1 ms, 1500 µs gives 2 ms.
// Negative values become 0 because poll would take them as waiting forever.
int TimeoutMs(int64_t microseconds) {
    if (microseconds <= 0) return 0;
    int64_t ms = (microseconds + 999) / 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

int32_t NetHost_LastError() { return s_LastError; }

NetHandle NetHost_Create(int32_t kind) {
    if (kind == NET_KIND_UDP) return Checked(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    return Checked(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
}

int32_t NetHost_Close(NetHandle h) {
    if (h < 0) return -1;
    // Fails on a socket that is not connected, which is no reason to skip the close; the result is
    // dropped so that it leaves the last error alone.
    shutdown(h, SHUT_RDWR);
    return Checked(close(h));
}

int32_t NetHost_SetNoDelay(NetHandle h) { return SetInt(h, IPPROTO_TCP, TCP_NODELAY, 1); }

int32_t NetHost_SetLingerOff(NetHandle h) {
    // Zeroed, l_onoff is 0: close returns at once and the system still delivers queued data in the
    // background.
    linger l{};
    return Checked(setsockopt(h, SOL_SOCKET, SO_LINGER, &l, sizeof l));
}

int32_t NetHost_SetNonBlocking(NetHandle h, bool on) {
    // The current flags are read first so that only O_NONBLOCK changes.
    int flags = Checked(fcntl(h, F_GETFL, 0));
    if (flags < 0) return -1;
    return Checked(fcntl(h, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)));
}

int32_t NetHost_SetBroadcast(NetHandle h) { return SetInt(h, SOL_SOCKET, SO_BROADCAST, 1); }
int32_t NetHost_SetReceiveTimeout(NetHandle h, int32_t ms) { return SetTimeout(h, SO_RCVTIMEO, ms); }
int32_t NetHost_SetSendTimeout(NetHandle h, int32_t ms) { return SetTimeout(h, SO_SNDTIMEO, ms); }

int32_t NetHost_BindAddress(NetHandle h, int32_t port, bool loopbackOnly) {
    if (port < 0 || port > 65535) {
        // No system call has run, so the code is set by hand. Without this check the 16-bit cast
        // in Address would turn 65536 into 0, a port the system picks.
        s_LastError = NET_ERR_INVAL;
        return -1;
    }
    // A server started again on its port must not wait out the old
    // connections' TIME_WAIT.
    SetInt(h, SOL_SOCKET, SO_REUSEADDR, 1);
    // The INADDR constants are in host order, and Address expects network order.
    sockaddr_in a = Address(htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY), port);
    return Checked(bind(h, reinterpret_cast<sockaddr*>(&a), sizeof a));
}

int32_t NetHost_LocalPort(NetHandle h) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (Checked(getsockname(h, reinterpret_cast<sockaddr*>(&a), &length)) < 0) return -1;
    return ntohs(a.sin_port);
}

int32_t NetHost_Listen(NetHandle h, int32_t backlog) { return Checked(listen(h, backlog)); }

NetHandle NetHost_Accept(NetHandle h, char address[16], int32_t* port) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    // Accepted sockets do not inherit non-blocking mode here, so it is asked for.
    NetHandle client = Checked(accept4(h, reinterpret_cast<sockaddr*>(&a), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
    // Also the ordinary outcome when a non-blocking listener has nobody waiting; the last error is
    // then NET_ERR_WOULDBLOCK, and address and port are left unwritten.
    if (client < 0) return kNetNoHandle;
    Describe(a, address, port);
    return client;
}

void NetHost_PeerAddress(NetHandle h, char address[16]) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    address[0] = '\0';
    // Not passed through Checked: asking about an unconnected socket leaves the last error as it
    // was and the address empty.
    if (getpeername(h, reinterpret_cast<sockaddr*>(&a), &length) == 0 && a.sin_family == AF_INET)
        Describe(a, address, nullptr);
}

int32_t NetHost_Connect(NetHandle h, uint32_t address, int32_t port) {
    sockaddr_in a = Address(address, port);
    if (connect(h, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 0;
    if (errno == EINPROGRESS || errno == EAGAIN) return 1;
    s_LastError = CodeOf(errno);
    return -1;
}

int32_t NetHost_PendingError(NetHandle h) {
    int e = 0;
    socklen_t length = sizeof e;
    // Reading SO_ERROR also clears it, so a second call would report 0. If the query itself fails,
    // its own error is returned, so that a bad handle does not look connected.
    if (Checked(getsockopt(h, SOL_SOCKET, SO_ERROR, &e, &length)) < 0) return NetHost_LastError();
    return CodeOf(e);
}

int32_t NetHost_WaitWritable(NetHandle h, int64_t timeoutMicroseconds) {
    pollfd p{h, POLLOUT, 0};
    int n = Checked(poll(&p, 1, TimeoutMs(timeoutMicroseconds)));
    if (n <= 0) return n;
    return (p.revents & (POLLOUT | POLLERR | POLLHUP)) ? 1 : 0;
}

int32_t NetHost_WaitReadable(const NetHandle* handles, int32_t count, bool* ready, int64_t timeoutMicroseconds) {
    std::vector<pollfd> fds(static_cast<size_t>(count));
    // poll skips negative descriptors, so a kNetNoHandle entry simply comes out as not ready.
    for (int32_t k = 0; k < count; ++k) fds[k] = {handles[k], POLLIN, 0};
    int n = Checked(poll(fds.data(), fds.size(), TimeoutMs(timeoutMicroseconds)));
    // Every entry is written even after a timeout or failure, so no old value survives in ready.
    for (int32_t k = 0; k < count; ++k) ready[k] = n > 0 && (fds[k].revents & (POLLIN | POLLERR | POLLHUP));
    return n;
}

int32_t NetHost_BytesAvailable(NetHandle h) {
    int n = 0;
    // Failure also gives 0, so 0 alone does not tell an idle socket from a closed or broken one.
    if (h < 0 || Checked(ioctl(h, FIONREAD, &n)) < 0) return 0;
    return n;
}

int64_t NetHost_Send(NetHandle h, const void* data, int64_t n) {
    // May take fewer than n bytes; the caller sends the rest.
    return Checked(static_cast<int64_t>(send(h, data, static_cast<size_t>(n), MSG_NOSIGNAL)));
}

int64_t NetHost_Recv(NetHandle h, void* buffer, int64_t n) {
    return Checked(static_cast<int64_t>(recv(h, buffer, static_cast<size_t>(n), 0)));
}

int64_t NetHost_RecvFrom(NetHandle h, void* buffer, int64_t n, char address[16], int32_t* port) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    int64_t got = Checked(static_cast<int64_t>(
        recvfrom(h, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&a), &length)));
    // An empty datagram gives 0 and still has a sender, hence >= 0.
    if (got >= 0) Describe(a, address, port);
    return got;
}

int64_t NetHost_SendTo(NetHandle h, uint32_t address, int32_t port, const void* data, int64_t n) {
    sockaddr_in a = Address(address, port);
    return Checked(static_cast<int64_t>(
        sendto(h, data, static_cast<size_t>(n), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a)));
}

bool NetHost_ParseDotted(const char* text, uint32_t* address) {
    in_addr a{};
    // Accepts only four decimal parts, so a short form such as "127.1" is refused.
    if (inet_pton(AF_INET, text, &a) != 1) return false;
    *address = a.s_addr;
    return true;
}

bool NetHost_ResolveIPv4(const char* name, uint32_t* address, int32_t* error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // Blocks while the name is looked up. Its result is an EAI code, not a NET_ERR one, and goes
    // to *error rather than to s_LastError.
    int result = getaddrinfo(name, nullptr, &hints, &found);
    *error = result;
    if (result != 0 || found == nullptr) {
        if (found) freeaddrinfo(found);
        if (*error == 0) *error = EAI_NONAME;
        return false;
    }
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            *address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            freeaddrinfo(found);
            return true;
        }
    }
    freeaddrinfo(found);
    *error = EAI_NONAME;
    return false;
}

void NetHost_FormatDotted(uint32_t address, char out[16]) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
    std::snprintf(out, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

uint32_t NetHost_BroadcastAddress() { return s_Broadcast; }
void NetHost_SetBroadcastAddress(uint32_t address) { s_Broadcast = address; }
