// libFuzzer target over what a network peer sends: the first byte picks
// the reader, the rest is what arrives. Streams go through a real socket
// pair into the receive loop of a client, of a game server's client (with
// or without its login first) and of the debugger's link (login, framing,
// requests); datagrams go to the packet reader, plain or through reliable
// UDP; the client handshake reads the server's greeting and confirmation.
// Nothing may crash, read out of bounds or hang.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/NetworkSlots.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/qbServer.h"
#include "Files/Networking/qbSocket.h"
#include "Files/Networking/Networking.h"
#include "Files/Run/RunnerFlags.h"
#include "Platform/CRC32.h"

namespace {

enum Reader : uint8_t {
    CLIENT_STREAM,
    SERVER_STREAM,
    SERVER_LOGIN,
    DEBUGGER_LINK,
    DATAGRAM,
    RELIABLE_DATAGRAM,
    CLIENT_HANDSHAKE,
    READER_COUNT,
};

// What the runner sends back (confirmations, debugger replies) is read
// and dropped, so that its sends never wait.
void Drain(int fd) {
    char sink[65536];
    while (read(fd, sink, sizeof sink) > 0) {
    }
}

void Feed(int fd, const uint8_t* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        const ssize_t n = send(fd, data + written, size - written, MSG_NOSIGNAL);
        if (n <= 0) break;
        written += size_t(n);
    }
}

void Stream(Reader reader, const uint8_t* data, size_t size) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) __builtin_trap();
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    // The client reads the greeting alone, answers, and only then gets the
    // confirmation and what follows it.
    const size_t first = reader == CLIENT_HANDSHAKE ? std::min<size_t>(size, kNetGreetingSize) : size;
    Feed(fds[1], data, first);
    qbSocket* socket = new qbSocket(fds[0], NET_KIND_TCP, true);
    qbServer server(false);
    server.m_Kind = NET_KIND_TCP;
    if (reader == DEBUGGER_LINK) socket->m_Debugger = true;
    bool receive = true;
    if (reader == CLIENT_HANDSHAKE) {
        socket->m_State = SOCKET_NEW;
        int32_t step = 1;
        for (int k = 0; k < 4 && step == 1 && socket->HasHandle(); ++k) {
            step = socket->PollHandshake();
            Drain(fds[1]);
            if (k == 1) Feed(fds[1], data + first, size - first);
        }
        // Connected: what followed the confirmation is the first packet.
        receive = step == 2;
        socket->m_State = SOCKET_CONNECTED;
    } else {
        socket->m_State = reader == SERVER_LOGIN || reader == DEBUGGER_LINK ? SOCKET_GREETED : SOCKET_CONNECTED;
    }
    shutdown(fds[1], SHUT_WR);
    qbServer* through = reader == CLIENT_STREAM || reader == CLIENT_HANDSHAKE ? nullptr : &server;
    // The receive loop takes a budget a call; the rest waits for the next.
    for (int call = 0; receive && call < 64 && !socket->m_Dead && socket->HasHandle() && socket->BytesAvailable() > 0;
         ++call) {
        socket->ReadTcp(through);
        Drain(fds[1]);
    }
    if (reader == DEBUGGER_LINK) Debug_ClientGone();
    if (socket->m_Dead) Network_Process();  // deletes what was retired
    else delete socket;
    close(fds[1]);
}

void Datagram(Reader reader, const uint8_t* data, size_t size) {
    qbSocket socket(NET_KIND_UDP);
    socket.AllocReceiveBuffer(kNetSocketReceiveSize);
    if (reader == DATAGRAM) {
        socket.ReceivePacket(int64_t(size), data);
        return;
    }
    // Its checksum made right, or nearly every input would stop there.
    std::vector<uint8_t> datagram(data, data + size);
    if (datagram.size() >= 4) {
        const uint32_t sum = CRC32_OfData(datagram.data() + 4, datagram.size() - 4);
        std::memcpy(datagram.data(), &sum, 4);
    }
    RelUdp_Reset();
    const uint8_t* d = datagram.data();
    if (const uint8_t* payload = RelUdp_Receive(-1, d, int64_t(size), "127.0.0.1", 6510))
        socket.ReceivePacket(int64_t(size) - (payload - d), payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Peers that break the framing are logged; a headless run keeps the
    // consoles off the standard streams.
    g_Headless = true;
    if (size == 0) return 0;
    const Reader reader = Reader(data[0] % READER_COUNT);
    ++data;
    --size;
    if (reader == DATAGRAM || reader == RELIABLE_DATAGRAM) Datagram(reader, data, size);
    else Stream(reader, data, size);
    return 0;
}
