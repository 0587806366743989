// UDP sockets of a game against Python peers: framed and raw datagrams
// both ways, broadcasts (pointed at the loopback network), and the
// reliable layer with the clock in the test's hands: resends, duplicates,
// acknowledgements and the datagrams it drops.
#include <gmock/gmock.h>

#include "Files/Run/RunnerFlags.h"
#include "Host/Net/NetSocket.h"
#include "NetGameFixture.h"

namespace {

using namespace netgame;

// Each test starts a game whose create code opens a UDP socket or server, plays frames and
// compares what was logged: results of calls, E lines for network events and T lines for the text
// received. Where a Python peer takes part, it checks its own side of the exchange and PlayWith
// must return 0. Start order matters, since a datagram sent to a port nobody has bound is lost:
// whichever side receives first has to be up before the other sends. The reliable tests replace
// the network clock, so resends depend on what the test adds to s_Now.
std::string N(int port) { return std::to_string(port); }

// The value persists from one test to the next, so each test that installs FakeClock sets it
// first.
int64_t s_Now = 0;
int64_t FakeClock() { return s_Now; }

class UdpGame : public NetGameTest {
protected:
    void SetUp() override {
        NetGameTest::SetUp();
        uint32_t loopbackBroadcast = 0;
        NetHost_ParseDotted("127.255.255.255", &loopbackBroadcast);
        NetHost_SetBroadcastAddress(loopbackBroadcast);
    }
    void TearDown() override {
        // The address is a process-wide setting, so the general broadcast address is put back for
        // whatever runs next.
        NetHost_SetBroadcastAddress(0xFFFFFFFFu);
        NetGameTest::TearDown();
    }
    // A UDP socket of the game on the port, with a buffer holding the text in global.buf.
    static std::string UdpSocket(int port, const char* text) {
        // The text is pasted between quotes without escaping, so it must not contain a quote
        // itself. Callers pass the number of bytes to send on their own, for example 5 for
        // "hello".
        return Keep("u", "network_create_socket_ext", {"1", N(port)}) +
               Keep("buf", "buffer_create", {"16", "1", "1"}) +
               Do("buffer_write", {"global.buf", "13", std::string("\"") + text + "\""});
    }
};

TEST_F(UdpGame, DatagramsFramedRawAndBroadcast) {
    const int game = FreePort(SOCK_DGRAM), peerPort = FreePort(SOCK_DGRAM);
    Peer peer("G = " + N(game) + "\nQ = " + N(peerPort) + R"(
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(('', Q)); u.settimeout(60)
say('ready')
d, _ = u.recvfrom(2048)
expect(d, b'bcast', 'broadcast')                       # sent raw from the create event
to = ('127.0.0.1', G)
u.sendto(frame(b'udp1'), to)
expect(u.recvfrom(2048)[0], frame(b'udp1'), 'framed echo')
u.sendto(struct.pack('<III', MAGIC, 12, 100) + b'abc', to)   # claims more than it holds
u.sendto(b'', to)                                             # empty: nothing, and nothing held up
u.sendto(b'plain', to)
expect(u.recvfrom(2048)[0], frame(b'plain'), 'raw datagram echoed framed')
)");
    // The broadcast leaves from the create event, so the peer must be bound before the game
    // starts.
    ASSERT_TRUE(peer.WaitFor("ready")) << peer.Output();
    g_NetworkDebug = true;  // "-networkdebug": what arrives is dumped
    ASSERT_TRUE(StartNet(UdpSocket(game, "bcast") +
                         Show("network_send_broadcast", {"global.u", N(peerPort), "global.buf", "5"}) +
                         Set("global.echo", "3")));
    EXPECT_EQ(PlayWith(peer), 0) << peer.Output();
    g_NetworkDebug = false;
    const std::string q = N(peerPort);
    // The leading 5 is the broadcast's result. Events count payload only: the framed udp1 is 16
    // bytes on the wire but reports 4, while the unframed text reports its full 5. The malformed
    // and the empty datagram leave no entry.
    std::vector<std::string> want{
        "5",
        "E3|0|undefined|4|" + q + "|127.0.0.1|undefined", "Tudp1",
        "E3|0|undefined|5|" + q + "|127.0.0.1|undefined", "Tplain",
    };
    EXPECT_EQ(Entries(Take()), want);
    // The 15 bytes received are the 12-byte header and the 3 bytes of abc; the header claims 100.
    EXPECT_THAT(Console(), testing::HasSubstr("Networking: malformed packet from 127.0.0.1:" + q +
                                              " (100 bytes claimed, 15 received)\n"));
    // The dump shows the datagram as it came in, header included: the magic number, the header
    // size 12 (0c) and the payload size 4, each little-endian, then the four letters.
    EXPECT_THAT(Console(), testing::HasSubstr("RCV : \n00000000 ::  de c0 ad de 0c 00 00 00 04 00 00 00 75 64 70 31\t"
                                              " . . . . . . . . . . . . u d p 1\n"));
}

TEST_F(UdpGame, AnEventMayDestroyTheServerItCameFrom) {
    // Two datagrams wait at the UDP server; the first one's event destroys
    // the server, so the second is never read from it.
    const int server = FreePort(SOCK_DGRAM);
    ASSERT_TRUE(StartNet(Keep("srv", "network_create_server", {"1", N(server), "4"}) + Set("global.kill", "1")));
    // The peer sends once the server is there.
    Peer peer("S = " + N(server) + R"(
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
u.sendto(frame(b'one'), ('127.0.0.1', S)); u.sendto(frame(b'two'), ('127.0.0.1', S))
say('sent')
)");
    // No frame is played until the peer has sent both datagrams, so the first one's event runs
    // with the second already waiting.
    ASSERT_TRUE(peer.WaitFor("sent")) << peer.Output();
    EXPECT_EQ(PlayWith(peer), 0) << peer.Output();
    // These extra frames give the second datagram a chance to appear in the log if it were still
    // read.
    Frames(3);
    std::vector<std::string> log = Entries(Take());
    ASSERT_EQ(log.size(), 2u);
    // Only the start of the entry is compared, because the peer never binds its socket and the
    // system chooses its port.
    EXPECT_EQ(log[0].rfind("E3|0|undefined|3|", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "Tone");
}

TEST_F(UdpGame, ReliableDatagramsAreResentUntilAcknowledgedAndDeliveredOnce) {
    const int game = FreePort(SOCK_DGRAM), peerPort = FreePort(SOCK_DGRAM);
    Peer peer("G = " + N(game) + "\nQ = " + N(peerPort) + R"(
def crc(b): return zlib.crc32(b) ^ 0xFFFFFFFF      # start 0xFFFFFFFF, no final inversion
def packet(kind, seq, body): 
    rest = struct.pack('<II', kind, seq) + body
    return struct.pack('<I', crc(rest)) + rest
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(('127.0.0.1', Q)); u.settimeout(60)
to = ('127.0.0.1', G)
say('ready')
first, _ = u.recvfrom(2048)
expect(struct.unpack('<I', first[:4])[0], crc(first[4:]), 'checksum')
expect(struct.unpack('<I', first[4:8])[0], 1, 'type')
expect(first[12:], b'hello', 'payload')
say('sent')
again, _ = u.recvfrom(2048)
expect(again, first, 'the resend')
u.sendto(packet(2, 900, first[8:12]), to)               # the acknowledgement
u.sendto(packet(1, 5000, b'rely'), to)
u.sendto(packet(1, 5000, b'rely'), to)                  # a repeat
u.sendto(b'abc', to)                                     # shorter than the header
u.sendto(b'\0\0\0\0' + packet(1, 5001, b'bad')[4:], to)  # wrong checksum
u.sendto(packet(7, 5002, b''), to)                       # unknown type
acked = False
# Quiet for this long means the game sends no more: generous, since a
# loaded machine may take seconds over a few frames.
u.settimeout(8)
try:
    while True:
        d, _ = u.recvfrom(2048)
        expect(struct.unpack('<I', d[:4])[0], crc(d[4:]), 'ack checksum')
        kind = struct.unpack('<I', d[4:8])[0]
        if kind == 1: fail('resent after its acknowledgement')
        expect(kind, 2, 'type')
        numbers = [struct.unpack('<I', d[k:k+4])[0] for k in range(12, len(d), 4)]
        if 5000 in numbers: acked = True
except socket.timeout: pass
expect(acked, True, 'acknowledged')
say('done')
)");
    ASSERT_TRUE(peer.WaitFor("ready")) << peer.Output();
    s_Now = 1000000;
    // The clock goes in before the game starts because the create event already sends a reliable
    // packet.
    Network_SetClock(FakeClock);
    // Config 2 has to come before the send, since it is what puts the socket's datagrams under the
    // reliable layer. The send still returns 5, the payload without the 12 bytes of checksum, type
    // and sequence number.
    ASSERT_TRUE(StartNet(UdpSocket(game, "hello") + Do("network_set_config", {"2", "global.u"}) +
                         Show("network_send_udp", {"global.u", "\"127.0.0.1\"", N(peerPort), "global.buf", "5"})));
    // The clock stands still until the peer has checked the first copy, so the next one it reads
    // is a resend, which must match byte for byte.
    ASSERT_TRUE(peer.WaitFor("sent")) << peer.Output();
    EXPECT_EQ(PlayWith(peer, 120, [] { s_Now += 20000; }), 0) << peer.Output();
    const std::string q = N(peerPort);
    // Of the peer's datagrams only the first 5000 becomes an event. The acknowledgement, the
    // repeat and the three bad ones must leave nothing here.
    std::vector<std::string> want{"5", "E3|0|undefined|4|" + q + "|127.0.0.1|undefined", "Trely"};
    EXPECT_EQ(Entries(Take()), want);
    const std::string console = Console();
    EXPECT_THAT(console, testing::HasSubstr("Already received packet 5000 from 127.0.0.1:" + q + "\n"));
    EXPECT_THAT(console, testing::HasSubstr("RELY: short packet from 127.0.0.1:" + q + " (3 bytes), discarding!\n"));
    // This packet was built correctly and then had its first four bytes overwritten, so the
    // checksum alone is at fault. The unknown type below carries a valid checksum and gets as far
    // as the type check.
    EXPECT_THAT(console, testing::HasSubstr("RELY: crc on incoming packet from 127.0.0.1:" + q +
                                            " does not match, discarding!\n"));
    EXPECT_THAT(console, testing::HasSubstr("RELY: malformed packet from 127.0.0.1:" + q +
                                            " (unknown type).  discarding!\n"));
}

TEST_F(UdpGame, APacketNeverAcknowledgedIsGivenUp) {
    // Nobody listens: the packet is sent, resent a bounded number of times
    // (one overdue packet per frame), then dropped.
    const int game = FreePort(SOCK_DGRAM), nobody = FreePort(SOCK_DGRAM);
    s_Now = 0;
    Network_SetClock(FakeClock);
    // Both sends use the same buffer and target but count as two packets, each to be given up
    // separately.
    ASSERT_TRUE(StartNet(UdpSocket(game, "lost") + Do("network_set_config", {"2", "global.u"}) +
                         Do("network_send_udp", {"global.u", "\"127.0.0.1\"", N(nobody), "global.buf", "4"}) +
                         Do("network_send_udp", {"global.u", "\"127.0.0.1\"", N(nobody), "global.buf", "4"})));
    // With one overdue packet handled per frame, the two share these 40 frames, which must cover
    // every resend of both and their final drop. A higher resend limit would need more rounds.
    for (int k = 0; k < 40; ++k) {
        s_Now += 3100000;
        Frames(1);
    }
    const std::string console = Console();
    size_t givenUp = 0;
    for (size_t at = console.find("RELY: no acknowledgement for packet"); at != std::string::npos;
         at = console.find("RELY: no acknowledgement for packet", at + 1))
        ++givenUp;
    // An exact count catches a packet that is never dropped as well as one reported twice.
    EXPECT_EQ(givenUp, 2u);
}

}  // namespace
