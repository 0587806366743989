// TCP servers and clients of a game against Python peers and against each
// other: the handshake both ways, framed packets however they arrive, raw
// streams, the client limit, connects that succeed or are refused, and
// disconnects before and after login, each seen as the game's network event.
#include <gmock/gmock.h>

#include "NetGameFixture.h"
#include "support/BuiltinCall.h"

namespace {

using namespace netgame;

std::string N(int port) { return std::to_string(port); }

class TcpGame : public NetGameTest {};

TEST_F(TcpGame, ServerGreetsFramesAndLimitsItsClients) {
    const int port = FreePort();
    Peer peer("P = " + N(port) + R"(
c1 = login(P)
c1.sendall(frame(b'hello') + frame(b'world'))            # two packets in one read
expect(exact(c1, 17), frame(b'hello'), 'first echo')
expect(exact(c1, 17), frame(b'world'), 'second echo')
p = frame(b'split!')
c1.sendall(p[:14]); time.sleep(0.1); c1.sendall(p[14:])  # one packet over two reads
expect(exact(c1, len(p)), p, 'split echo')
q = frame(b'cut')
c1.sendall(q[:2]); time.sleep(0.1); c1.sendall(q[2:7]); time.sleep(0.1); c1.sendall(q[7:])  # a header in pieces
expect(exact(c1, len(q)), q, 'cut echo')
c2 = login(P)
c3 = connect(P)                                           # past the limit of 2
expect(exact(c3, 6), REFUSAL, 'refusal')
expect(closed(c3), True, 'refused client closed')
c2.close(); time.sleep(0.3)
c4 = greeted(P)                                           # leaves before its login
c4.close(); time.sleep(0.3)
c5 = login(P)                                             # room again
c1.close(); time.sleep(0.2); c5.close(); time.sleep(0.3)
say('done')
)");
    ASSERT_TRUE(StartNet(Keep("srv", "network_create_server", {"0", N(port), "2"}) + Set("global.echo", "1")));
    EXPECT_EQ(PlayWith(peer), 0) << peer.Output();
    const std::string p = N(port);
    const std::string connect = "|undefined|" + p + "|127.0.0.1|undefined";
    std::vector<std::string> want{
        "E1|0|1" + connect,
        "E3|1|undefined|5|" + p + "|127.0.0.1|undefined", "Thello",
        "E3|1|undefined|5|" + p + "|127.0.0.1|undefined", "Tworld",
        "E3|1|undefined|6|" + p + "|127.0.0.1|undefined", "Tsplit!",
        "E3|1|undefined|3|" + p + "|127.0.0.1|undefined", "Tcut",
        "E1|0|2" + connect,
        "E2|0|2" + connect,  // no event for the client that never logged in
        "E1|0|2" + connect,
        "E2|0|1" + connect,
        "E2|0|2" + connect,
    };
    EXPECT_EQ(Entries(Take()), want);
    EXPECT_NE(Console().find("Client Refused: 127.0.0.1\n"), std::string::npos);
}

TEST_F(TcpGame, ClientHandshakesBlockingAndNonBlocking) {
    const int port = FreePort(), refused = FreePort(), wrong = FreePort();
    Peer peer("P = " + N(port) + "\nW = " + N(wrong) + R"(
bad = socket.socket(); bad.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
bad.bind(('127.0.0.1', W)); bad.listen(5); bad.settimeout(60)
srv = socket.socket(); srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(('127.0.0.1', P)); srv.listen(5); srv.settimeout(60)
say('listening')
for text in (b'ping', b'pong'):
    c, _ = srv.accept()
    c.settimeout(60)
    c.sendall(GREETING)
    expect(exact(c, 16), LOGIN, 'login answer')
    c.sendall(CONFIRM + frame(text))    # the first packet right behind the confirmation
    expect(exact(c, 12 + len(text)), frame(text), 'echo')
    say('served', text.decode())
c, _ = bad.accept()                     # a server with the wrong greeting
c.sendall(b'X' * len(GREETING))
expect(closed(c), True, 'client gave up')
time.sleep(0.2)
)");
    ASSERT_TRUE(peer.WaitFor("listening")) << peer.Output();
    const std::string create =
        Keep("a", "network_create_socket", {"0"}) +
        Show("network_connect", {"global.a", "\"127.0.0.1\"", N(port)}) +
        Keep("d", "network_create_socket", {"0"}) +
        Show("network_connect_raw", {"global.d", "\"127.0.0.1\"", N(refused)}) +
        Do("network_set_config", {"1", "1"}) +
        Keep("b", "network_create_socket", {"0"}) +
        Show("network_connect", {"global.b", "\"localhost\"", N(port)}) +
        Keep("c", "network_create_socket", {"0"}) +
        Show("network_connect_raw", {"global.c", "\"127.0.0.1\"", N(refused)}) +
        Keep("e", "network_create_socket", {"0"}) +
        Show("network_connect", {"global.e", "\"127.0.0.1\"", N(wrong)}) + Set("global.echo", "1");
    ASSERT_TRUE(StartNet(create));
    EXPECT_EQ(PlayWith(peer), 0) << peer.Output();
    const std::string p = N(port), r = N(refused);
    std::vector<std::string> log = Entries(Take());
    // Blocking: connected at once; refused at once. Non-blocking: 0 now,
    // the outcome as a type-4 event, whenever the peer's answer comes.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 5),
              (std::vector<std::string>{"0", "-1", "0", "0", "0"}));
    EXPECT_THAT(std::vector<std::string>(log.begin() + 5, log.end()),
                testing::UnorderedElementsAre("E3|0|undefined|4|" + p + "|127.0.0.1|undefined", "Tping",
                                              "E4|3|3|undefined|" + r + "|127.0.0.1|0",
                                              "E4|2|2|undefined|" + p + "|127.0.0.1|1",
                                              "E3|2|undefined|4|" + p + "|127.0.0.1|undefined", "Tpong",
                                              "E4|4|4|undefined|" + N(wrong) + "|127.0.0.1|0"));
    EXPECT_NE(Console().find("Socket Connected.\n"), std::string::npos);
}

TEST_F(TcpGame, RawServerAndRawClientPassBytesUnframed) {
    const int port = FreePort(), theirs = FreePort();
    Peer peer("P = " + N(port) + "\nQ = " + N(theirs) + R"(
srv = socket.socket(); srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(('127.0.0.1', Q)); srv.listen(5); srv.settimeout(60)
say('listening')
c = connect(P)
c.sendall(b'raw bytes')
expect(exact(c, 9), b'raw bytes', 'raw echo')
g, _ = srv.accept(); g.settimeout(60)
g.sendall(b'from peer')
expect(exact(g, 9), b'from peer', 'raw client echo')
c.close(); time.sleep(0.3)
)");
    ASSERT_TRUE(peer.WaitFor("listening")) << peer.Output();
    ASSERT_TRUE(StartNet(Keep("srv", "network_create_server_raw", {"0", N(port), "4"}) +
                         Keep("c", "network_create_socket", {"0"}) +
                         Show("network_connect_raw", {"global.c", "\"127.0.0.1\"", N(theirs)}) +
                         Set("global.echo", "2")));
    EXPECT_EQ(PlayWith(peer), 0) << peer.Output();
    const std::string p = N(port), q = N(theirs);
    std::vector<std::string> want{
        "0",
        "E1|0|2|undefined|" + p + "|127.0.0.1|undefined",  // at accept: no login on a raw server
        "E3|2|undefined|9|" + p + "|127.0.0.1|undefined", "Traw bytes",
        "E3|1|undefined|9|" + q + "|127.0.0.1|undefined", "Tfrom peer",
        "E2|0|2|undefined|" + p + "|127.0.0.1|undefined",
    };
    EXPECT_EQ(Entries(Take()), want);
}

TEST_F(TcpGame, AServerAndItsClientInOneGame) {
    // The blocking connect services the game's own server while it waits;
    // the non-blocking one runs its handshake over the frames. Once a
    // client is connected it sends two packets in one go; the server's
    // event destroys the client's slot at the first, so the second (read
    // in the same loop) goes nowhere.
    const int port = FreePort();
    const std::string create =
        Keep("srv", "network_create_server", {"0", N(port), "4"}) +
        Keep("a", "network_create_socket", {"0"}) +
        Show("network_connect", {"global.a", "\"127.0.0.1\"", N(port)}) +
        Do("network_set_config", {"1", "1"}) +
        Keep("b", "network_create_socket", {"0"}) +
        Show("network_connect", {"global.b", "\"127.0.0.1\"", N(port)}) +
        Keep("buf", "buffer_create", {"16", "0", "1"}) +
        Do("buffer_write", {"global.buf", "11", "\"one\""}) +
        Set("global.kill", "1");
    ASSERT_TRUE(StartNet(create));
    const std::string p = N(port);
    for (int k = 0; k < 200 && gamerun::Log().find("E4") == std::string::npos; ++k) {
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<std::string> want{
        "E1|0|2|undefined|" + p + "|127.0.0.1|undefined",  // the blocking client, logged in
        "0", "0",
        "E1|0|4|undefined|" + p + "|127.0.0.1|undefined",
        "E4|3|3|undefined|" + p + "|127.0.0.1|1",
    };
    EXPECT_EQ(Entries(Take()), want);

    // Two packets in one write from the blocking client (slot 1): slot 2,
    // its end on the server, is destroyed at the first.
    const double buffer = 0;  // global.buf, the game's first buffer
    EXPECT_EQ(CallBuiltin("network_send_packet", {V(1.0), V(buffer), V(4.0)}).Real(), 16);
    EXPECT_EQ(CallBuiltin("network_send_packet", {V(1.0), V(buffer), V(4.0)}).Real(), 16);
    for (int k = 0; k < 50; ++k) {
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    want = {"E3|2|undefined|4|" + p + "|127.0.0.1|undefined", "Tone"};
    EXPECT_EQ(Entries(Take()), want);
}

}  // namespace
