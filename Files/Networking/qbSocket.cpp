// The protocol half of qbSocket: the 12-byte packet header, the connect
// handshake, and the receive loops that turn a byte stream or datagrams
// into whole packets handed to the game. Every length a peer sends is
// checked against the limit and the bytes actually received before it is
// used; a peer that lies is disconnected.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/NetEvents.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/NetReceiveBudget.h"
#include "Files/Networking/Networking.h"
#include "Files/Networking/NetworkSlots.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/qbServer.h"
#include "Files/Networking/qbSocket.h"
#include "Files/Run/RunnerFlags.h"
#include "Platform/MemoryManager.h"

namespace {

// Reads the lowest byte first, one byte at a time, so neither alignment nor the machine's byte
// order matters. It returns an unsigned value; callers widen it to 64 bits before doing sums with
// a peer's length.
uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutWord(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The third word counts the payload without the header: 5 bytes of payload store 5 and make a
// packet of 17 bytes.
void PutHeader(uint8_t* p, uint32_t payload) {
    PutWord(p, kNetPacketMagic);
    PutWord(p + 4, kNetHeaderSize);
    PutWord(p + 8, payload);
}

// Four words, the last of them zero. The server compares the first three.
void LoginAnswer(uint8_t out[kNetLoginSize]) {
    PutWord(out, kNetLoginWord1);
    PutWord(out + 4, kNetLoginWord2);
    PutWord(out + 8, kNetLoginSize);
    PutWord(out + 12, 0);
}

// Reads 12 bytes without a check of its own; callers make sure that a whole confirmation has
// arrived.
bool IsConfirmation(const uint8_t* p) {
    return Word(p) == kNetConfirmWord1 && Word(p + 4) == kNetConfirmWord2 && Word(p + 8) == kNetConfirmSize;
}

bool TimedOut(int64_t since) { return Network_Now() - since > int64_t(g_NetConnectTimeoutMs) * 1000; }

}  // namespace

// Prints 16 bytes to a row, first in hex and then as characters: 20 bytes give a full row and one
// of 4. A full row needs 12 + 48 + 1 + 32 = 93 characters, which fits the line buffer.
void Net_HexDump(const uint8_t* data, int64_t n) {
    for (int64_t row = 0; row < n; row += 16) {
        char line[160];
        int at = std::snprintf(line, sizeof line, "%08x :: ", static_cast<unsigned>(row));
        const int64_t end = std::min(n, row + 16);
        for (int64_t k = row; k < end; ++k) at += std::snprintf(line + at, sizeof line - at, " %02x", data[k]);
        at += std::snprintf(line + at, sizeof line - at, "\t");
        for (int64_t k = row; k < end; ++k)
            at += std::snprintf(line + at, sizeof line - at, std::isalnum(data[k]) ? " %c" : " .", data[k]);
        g_OutputConsole.Output("%s\n", line);
    }
}

// Keeps the bytes already received; those added are not set to anything. Zero is handled apart
// because realloc with size 0 has no dependable result.
void NetReceiveBuffer::resize(size_t n) {
    if (n == 0) {
        assign(0, 0);
        return;
    }
    void* grown = std::realloc(m_Data, n);
    // The next lines store the pointer unconditionally, so the handler must not come back.
    if (grown == nullptr) OutOfMemoryHandler(static_cast<int64_t>(n));
    m_Data = static_cast<uint8_t*>(grown);
    m_Size = n;
}

// Unlike resize it drops the old contents, and it frees the old block before asking for the new
// one. A size of 0 leaves no buffer at all.
void NetReceiveBuffer::assign(size_t n, uint8_t value) {
    std::free(m_Data);
    m_Data = nullptr;
    m_Size = 0;
    if (n == 0) return;
    m_Data = static_cast<uint8_t*>(std::malloc(n));
    if (m_Data == nullptr) OutOfMemoryHandler(static_cast<int64_t>(n));
    std::memset(m_Data, value, n);
    m_Size = n;
}

namespace {
// Every connection's receive growth together (see m_Grown). Atomic: the
// debugger's link is also served from its own thread while a dialog holds
// the game.
std::atomic<int64_t> s_GrownTotal{0};

// Only what lies above the basic size counts: 100 bytes more than kNetSocketReceiveSize give 100,
// and a smaller buffer gives 0.
int64_t GrowthOf(int64_t size) { return std::max<int64_t>(size - kNetSocketReceiveSize, 0); }
}  // namespace

// Makes room for capacity bytes and keeps what has been received. False means that the connection
// has been closed, so the caller has to stop using it.
bool qbSocket::GrowReceive(int64_t capacity) {
    if (capacity <= int64_t(m_Receive.size())) return true;
    const int64_t grown = GrowthOf(capacity);
    // The socket's present share is taken out before the new one goes in: with a total of 100, a
    // share of 30 and a new growth of 50, the limit is compared with 120.
    if (s_GrownTotal.load() - m_Grown + grown > kNetMaxHeldReceiveBytes) {
        g_OutputConsole.Output(
            "Networking: partly received packets would hold more than %lld bytes, dropping %s:%d\n",
            static_cast<long long>(kNetMaxHeldReceiveBytes), m_Address, PeerPort());
        Shutdown();
        m_ExpectedSize = 0;
        m_Received = 0;
        return false;
    }
    m_Receive.resize(static_cast<size_t>(capacity));
    s_GrownTotal += grown - m_Grown;
    m_Grown = grown;
    return true;
}

// Discards the contents, so it may run only after a packet has been handed over and m_Received is
// 0. A buffer that never grew is left as it is, which spares ordinary packets a new allocation.
void qbSocket::ShrinkReceive() {
    if (m_Grown == 0) return;
    m_Receive.assign(kNetSocketReceiveSize, 0);
    s_GrownTotal -= m_Grown;
    m_Grown = 0;
}

// Gives up the buffer and its part of the shared total together; otherwise a closed connection
// would go on using up the limit for the others.
void qbSocket::ReleaseReceive() {
    m_Receive.assign(0, 0);
    s_GrownTotal -= m_Grown;
    m_Grown = 0;
}

// Prints m_Received before clearing it. Afterwards the missing handle makes ReadTcp return false,
// which lets a server remove the client.
void qbSocket::Violation(const char* what, int64_t claimed) {
    g_OutputConsole.Output("Networking: %s from %s:%d (%lld bytes claimed, %lld received), disconnecting\n", what,
                           m_Address, PeerPort(), static_cast<long long>(claimed), static_cast<long long>(m_Received));
    Shutdown();
    m_ExpectedSize = 0;
    m_Received = 0;
}

// ---- handshake ----

int32_t qbSocket::Connect(const char* host, int32_t port) {
    if (int32_t r = ConnectWithTimeout(host, port); r != 0) return r;
    // Nothing has been exchanged yet: PollConnect sees m_HandshakeWanted once the connect succeeds
    // and then runs PollHandshake.
    if (g_NetNonBlockingConnect) {
        m_HandshakeWanted = true;
        return 0;
    }
    // The order is fixed: greeting in, login out, confirmation in. Each wait has its own 5000 ms,
    // and a failure at either point ends in the Shutdown below.
    if (WaitHandshake(5000, kNetGreetingSize) == kNetGreetingSize &&
        std::memcmp(m_Receive.data(), kNetGreeting, kNetGreetingSize) == 0) {
        uint8_t login[kNetLoginSize];
        LoginAnswer(login);
        Send(login, sizeof login);
        if (WaitHandshake(5000, kNetConfirmSize) >= int32_t(kNetConfirmSize) && IsConfirmation(m_Receive.data())) {
            g_OutputConsole.Output("Socket Connected.\n");
            return 0;
        }
    }
    Shutdown();
    return -1;
}

// Returns the number of bytes read, or 0 when the time ran out or the handle was lost.
int32_t qbSocket::WaitHandshake(int32_t timeoutMs, int32_t n) {
    const int64_t start = Network_Now();
    for (;;) {
        int32_t count = ReadHandshake(n);
        if (count != 0) return count;
        if (Network_Now() - start > int64_t(timeoutMs) * 1000) return 0;
        // A server of this same game may be the one to answer.
        Network_ProcessServers();
        // Serving the servers can run game events, and one of those may have closed this socket.
        if (m_Handle == kNetNoHandle) return 0;
        bool ready = false;
        NetHost_WaitReadable(&m_Handle, 1, &ready, 1000);
    }
}

int32_t qbSocket::ReadHandshake(int32_t n) {
    if (!HasReceiveBuffer() || m_Handle == kNetNoHandle) return 0;
    int32_t total = 0;
    for (;;) {
        int32_t waiting = BytesAvailable();
        if (waiting <= 0) break;
        if (!GrowReceive(n)) break;
        // Asks for no more than n bytes, so whatever follows the message stays in the system for
        // the normal receive loop.
        int64_t got = Recv(m_Receive.data(), n);
        if (got <= 0) break;
        total = static_cast<int32_t>(got);
        if (got == n) break;
    }
    return total;
}

// One step of the client side of the handshake in non-blocking mode.
bool qbSocket::ReadHandshakeMessage(int32_t expected) {
    return GrowReceive(expected) && Recv(m_Receive.data(), expected) == expected;
}

// Takes one step and returns 0 for failed, 1 for still waiting and 2 for finished. The states run
// 0, 1, 3: start the clock, await the greeting, await the confirmation. PollConnect calls it again
// as long as the answer is 1.
int32_t qbSocket::PollHandshake() {
    switch (m_HandshakeState) {
    case 0:
        // The clock starts here, so the time spent connecting does not count against the
        // handshake.
        m_HandshakeStart = Network_Now();
        g_OutputConsole.Output("handshake start %lld\n", static_cast<long long>(m_HandshakeStart));
        m_HandshakeState = 1;
        return 1;
    case 1: {
        const int32_t count = BytesAvailable();
        g_OutputConsole.Output("handshake wait1 peek %d\n", count);
        if (count == 0 && TimedOut(m_HandshakeStart)) {
            g_OutputConsole.Output("handshake wait1 time_expired %lld %lld\n",
                                   static_cast<long long>(m_HandshakeStart), static_cast<long long>(Network_Now()));
            Shutdown();
            return 0;
        }
        // A greeting that has come only in part may still be completed while there is time.
        if (count < kNetGreetingSize && !TimedOut(m_HandshakeStart)) {
            g_OutputConsole.Output("handshake wait1 %d < %d\n", count, kNetGreetingSize);
            return 1;
        }
        // Reached with too few bytes after the time-out or with too many at any time. The server
        // sends nothing beyond its greeting until it has the login, so extra bytes cannot be a
        // proper greeting.
        if (count != kNetGreetingSize) {
            Shutdown();
            return 0;
        }
        g_OutputConsole.Output("handshake wait1 read %d\n", count);
        if (ReadHandshakeMessage(kNetGreetingSize) &&
            std::memcmp(m_Receive.data(), kNetGreeting, kNetGreetingSize) == 0) {
            uint8_t login[kNetLoginSize];
            LoginAnswer(login);
            Send(login, sizeof login);
            // Restarted so that the wait for the confirmation gets the full time again.
            m_HandshakeStart = Network_Now();
            m_HandshakeState = 3;
            return 1;
        }
        Shutdown();
        return 0;
    }
    case 3: {
        const int32_t count = BytesAvailable();
        g_OutputConsole.Output("handshake wait2 peek %d\n", count);
        if (count == 0 && TimedOut(m_HandshakeStart)) {
            Shutdown();
            return 0;
        }
        if (count < int32_t(kNetConfirmSize)) {
            // A peer that answers with too little must not hold the socket forever.
            if (TimedOut(m_HandshakeStart)) {
                Shutdown();
                return 0;
            }
            return 1;
        }
        // Only the confirmation is taken: the server's first packet may
        // follow it in the same read, and stays for the receive loop.
        if (ReadHandshakeMessage(kNetConfirmSize) && IsConfirmation(m_Receive.data())) {
            g_OutputConsole.Output("Socket Connected.\n");
            return 2;
        }
        Shutdown();
        return 0;
    }
    default:
        return 1;
    }
}

// ---- sending ----

int64_t qbSocket::SendPacket(const void* data, int64_t n) {
    if (g_NetworkDebug) {
        g_OutputConsole.Output("WRI : \n");
        Net_HexDump(static_cast<const uint8_t*>(data), n);
    }
    // The buffer only grows and is used again for later sends. Header and payload are put together
    // in it so that both leave in a single send.
    if (m_SendBuffer.size() < size_t(n + kNetHeaderSize)) m_SendBuffer.resize(size_t(n + kNetHeaderSize));
    PutHeader(m_SendBuffer.data(), static_cast<uint32_t>(n));
    if (n > 0) std::memcpy(m_SendBuffer.data() + kNetHeaderSize, data, size_t(n));
    // The result counts the header too: a payload of 5 sent in full gives 17.
    return Send(m_SendBuffer.data(), n + kNetHeaderSize);
}

int64_t qbSocket::SendTo(const char* host, int32_t port, const void* data, int64_t n, bool framed) {
    const int64_t front = framed ? kNetHeaderSize : 0;
    if (m_SendBuffer.size() < size_t(n + front)) m_SendBuffer.resize(size_t(n + front));
    if (framed) PutHeader(m_SendBuffer.data(), static_cast<uint32_t>(n));
    if (n > 0) std::memcpy(m_SendBuffer.data() + front, data, size_t(n));
    int64_t r = SendToHost(host, port, m_SendBuffer.data(), n + front);
    // SendToHost answers 0 for success, so the length is worked out again here, with the header if
    // there is one. Negative results pass through unchanged.
    return r < 0 ? r : n + front;
}

// ---- receiving ----

namespace {

// Compares only as many bytes as have arrived, at most 4: with 2 bytes it tells whether they could
// still be the start of a packet.
bool BeginsPacketMagic(const uint8_t* p, int64_t n) {
    uint8_t magic[4];
    PutWord(magic, kNetPacketMagic);
    return std::memcmp(p, magic, size_t(std::min<int64_t>(n, 4))) == 0;
}

}  // namespace

// Sets m_ExpectedSize for ReadTcp: 0 while the header is incomplete, a positive total with the
// header included for a framed packet, and -1 for a raw stream. False means that nothing was read
// or that the socket was closed; the caller tells them apart by the handle.
bool qbSocket::ReadHeader() {
    if (BytesAvailable() <= 0) return false;
    if (!GrowReceive(kNetHeaderSize)) return false;
    // Asks only for the part of the header still missing: after 5 bytes it wants 7, and no payload
    // is touched.
    int64_t got = Recv(m_Receive.data() + m_Received, kNetHeaderSize - m_Received);
    if (got <= 0) return false;
    m_Received += got;
    if (m_Received < int64_t(kNetHeaderSize)) {
        // A header that TCP cut into pieces waits for its rest (m_ExpectedSize
        // stays 0) rather than passing as raw bytes and losing the packet:
        // always on the debugger's link, which carries nothing but whole
        // requests, and elsewhere while what came so far begins the packet
        // magic. Anything else is a raw stream.
        if (!m_Debugger && !BeginsPacketMagic(m_Receive.data(), m_Received)) m_ExpectedSize = -1;
        return true;
    }
    const uint8_t* h = m_Receive.data();
    if (m_Debugger && Word(h) == kDebugMagic && Word(h + 4) == kDebugRequestWord) {
        // A debugger request names its whole length, header included.
        const int64_t total = Word(h + 8);
        // A total below the header's own size would describe a request that ends before the bytes
        // already read.
        if (total < int64_t(kDebugRequestHeaderSize) || total > kNetMaxPacketSize) {
            Violation("bad debugger request length", total);
            return false;
        }
        m_ExpectedSize = total;
    } else if (Word(h) == kNetPacketMagic) {
        const int64_t headerSize = Word(h + 4);
        // Added in 64 bits so that the largest claim, 4294967295, cannot wrap to a small total and
        // is refused below.
        const int64_t total = int64_t(Word(h + 8)) + kNetHeaderSize;
        if (headerSize != kNetHeaderSize) {
            Violation("bad packet header size", headerSize);
            return false;
        }
        if (total > kNetMaxPacketSize) {
            Violation("packet too large", total);
            return false;
        }
        m_ExpectedSize = total;
    } else {
        m_ExpectedSize = -1;
    }
    return true;
}

// Returns whether this turn read anything; ServeTcp takes false on a readable socket as the end of
// the connection. A partly received packet stays in m_Receive, with m_Received and m_ExpectedSize,
// until the next turn.
bool qbSocket::ReadTcp(qbServer* server) {
    bool result = false;
    int32_t packets = 0;
    int64_t bytes = 0;
    for (;;) {
        if (m_Dead || m_Handle == kNetNoHandle) return false;
        // The rest waits in the socket for a later turn; a turn reads at
        // least once, so that every socket moves on.
        if (result && NetReceive_TurnOver(packets, bytes)) break;
        if (m_ExpectedSize == 0) {
            if (!ReadHeader()) {
                if (m_Handle == kNetNoHandle) return false;
                break;
            }
            result = true;
            // The header is still incomplete, so try for the rest; if none is waiting, the next
            // ReadHeader ends the loop.
            if (m_ExpectedSize == 0) continue;
        }
        // A packet without payload is complete once its header is in, 12 of 12 bytes, and must be
        // delivered even though nothing more is waiting.
        const bool complete = m_ExpectedSize > 0 && m_Received >= m_ExpectedSize;
        const int32_t waiting = BytesAvailable();
        if (waiting <= 0) {
            if (!complete) break;
        } else if (!complete) {
            if (m_ExpectedSize < 1 && m_Received >= kNetMaxPacketSize) {
                // A raw stream is handed over in chunks of at most the limit.
                DeliverRaw(server);
                if (m_Dead) return result;
                continue;
            }
            // For a framed packet only its own remainder is read, so the next packet's header
            // stays in the socket. For a raw stream it is the free space in the buffer.
            const int64_t room = m_ExpectedSize > 0 ? m_ExpectedSize - m_Received
                                                    : std::max<int64_t>(int64_t(m_Receive.size()) - m_Received, 0);
            // With a full buffer, room is 0 and the request may go up to the packet limit, which
            // is what makes the buffer grow below.
            int64_t want = NetReceive_ReadLimit(
                std::min<int64_t>(waiting, room > 0 ? room : kNetMaxPacketSize - m_Received), bytes);
            // The buffer grows with the bytes that came, never with a claim.
            if (m_Received + want > int64_t(m_Receive.size()) &&
                !GrowReceive(std::min<int64_t>(std::max<int64_t>(m_Receive.size() * 2, m_Received + want),
                                               m_ExpectedSize > 0 ? m_ExpectedSize : kNetMaxPacketSize)))
                return false;
            // Cut to the space that really exists, so the read cannot run past the buffer.
            want = std::min<int64_t>(want, int64_t(m_Receive.size()) - m_Received);
            int64_t got = Recv(m_Receive.data() + m_Received, want);
            if (got <= 0) break;
            m_Received += got;
            bytes += got;
            NetReceive_Took(got);
            result = true;
        }
        if (m_ExpectedSize > 0 && m_Received >= m_ExpectedSize) {
            const int64_t n = m_Received;
            // Both counters are cleared before the hand-over, so that the loop begins with a new
            // header afterwards. The bytes stay in the buffer and are passed with the saved length
            // n.
            m_ExpectedSize = 0;
            m_Received = 0;
            ++packets;
            if (server) server->HandleClientData(this, m_Receive.data(), n);
            else ReceivePacket(n, nullptr);
            // The event may have destroyed this socket, so its buffer is not touched again.
            if (m_Dead) return result;
            ShrinkReceive();
        }
    }
    // A raw stream has no length to wait for, so what this turn collected goes out now. A framed
    // packet that is still incomplete is kept instead.
    if (m_ExpectedSize < 0 && m_Received > 0) DeliverRaw(server);
    return result;
}

void qbSocket::DeliverRaw(qbServer* server) {
    const int64_t n = m_Received;
    // Cleared first, so the next bytes are judged afresh and may begin a framed packet.
    m_Received = 0;
    m_ExpectedSize = 0;
    if (server) server->HandleClientData(this, m_Receive.data(), n);
    else if (!ReceivePacket(n, nullptr)) Shutdown();
    if (!m_Dead) ShrinkReceive();
}

void qbSocket::ReadUdp() {
    // Bounded so that a peer sending without pause cannot hold the frame.
    int64_t bytes = 0;
    for (int32_t datagrams = 0; datagrams < kNetMaxDatagramsPerPoll && !(datagrams > 0 && NetReceive_TurnOver(0, bytes));
         ++datagrams) {
        if (m_Dead || m_Handle == kNetNoHandle) return;
        const int32_t waiting = BytesAvailable();
        if (waiting <= 0) {
            // An empty datagram also reads as nothing waiting, and it would
            // hold back every datagram behind it: look whether one is there.
            bool ready = false;
            NetHost_WaitReadable(&m_Handle, 1, &ready, 0);
            if (!ready) return;
        }
        if (waiting > int32_t(m_Receive.size()) && !GrowReceive(int64_t(m_Receive.size()) + 32768)) return;
        char address[16] = {};
        int32_t port = 0;
        const int64_t got = RecvFrom(m_Receive.data(), int64_t(m_Receive.size()), address, &port);
        if (got < 0) return;
        if (got == 0) continue;
        bytes += got;
        NetReceive_Took(got);
        std::memcpy(m_Address, address, sizeof m_Address);
        m_Port = port;
        if (m_ReliableUdp) {
            const uint8_t* payload = RelUdp_Receive(m_Slot, m_Receive.data(), got, m_Address, m_Port);
            // The payload points into m_Receive, so its offset is what the reliable layer used: 40
            // bytes received with the payload 12 bytes in leave 28.
            if (payload) ReceivePacket(got - (payload - m_Receive.data()), payload);
        } else {
            ReceivePacket(got, nullptr);
        }
    }
}

// Posts one packet to the game as a buffer, without its header if it has one. A null data means
// the socket's own receive buffer. False is returned only for a malformed frame; when no buffer
// can be made the packet is lost but the result stays true, so the connection is kept.
bool qbSocket::ReceivePacket(int64_t n, const uint8_t* data) {
    if (data == nullptr) data = m_Receive.data();
    if (g_NetworkDebug) {
        g_OutputConsole.Output("RCV : \n");
        Net_HexDump(data, n);
    }
    const uint8_t* payload = data;
    int64_t size = n;
    if (n >= 8 && Word(payload) == kNetPacketMagic) {
        // Framed, wherever it came from: the length must fit what arrived.
        const int64_t headerSize = Word(payload + 4);
        // Between 8 and 11 bytes there is no length word to read, and -1 makes the check below
        // refuse the packet.
        const int64_t claimed = n >= int64_t(kNetHeaderSize) ? int64_t(Word(payload + 8)) : -1;
        // With a different header size the bytes are not treated as framed and go to the game
        // whole.
        if (headerSize == kNetHeaderSize) {
            // With 20 bytes received, 8 follow the header: a claim of 9 is refused, while a claim
            // of 5 passes and the last 3 bytes are left out.
            if (claimed < 0 || claimed > n - int64_t(kNetHeaderSize)) {
                g_OutputConsole.Output("Networking: malformed packet from %s:%d (%lld bytes claimed, %lld received)\n",
                                       m_Address, PeerPort(), static_cast<long long>(claimed),
                                       static_cast<long long>(n));
                return false;
            }
            payload += kNetHeaderSize;
            size = claimed;
        }
    }
    const int32_t buffer = Buffer_Create(static_cast<int32_t>(size), buffer_fixed, 1);
    if (buffer < 0) return true;
    if (size > 0) std::memcpy(Buffer_Get(buffer)->GetDataPtr(), payload, size_t(size));
    const int64_t serial = Buffer_GetSerial(buffer);
    NetEvent_PostData(m_Slot, buffer, size);
    // Gone with the event; a buffer the game made later in the same slot stays.
    if (Buffer_GetSerial(buffer) == serial) Buffer_Delete(buffer);
    return true;
}
