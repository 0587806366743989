// Peers that lie: each case sends what it sends to a game server, must be
// disconnected without any data event, and afterwards an honest client
// must still be served. Nothing a peer claims is allocated before it
// arrives, so memory stays bounded while the runner keeps running frames.
#include <sys/resource.h>

#include <gmock/gmock.h>

#include <map>

#include "NetGameFixture.h"

namespace {

using namespace netgame;

std::string N(int port) { return std::to_string(port); }

// Resident memory of this process in bytes.
int64_t Resident() {
    // The second number in statm is the resident size in pages; the first is read only to get past
    // it. With 4,096-byte pages, 1,000 resident pages give 4,096,000 bytes.
    std::ifstream in("/proc/self/statm");
    int64_t size = 0, resident = 0;
    in >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

class HostileGame : public NetGameTest {};

TEST_F(HostileGame, LyingPeersAreDisconnectedAndTheServerGoesOn) {
    struct Case {
        const char* name;
        // Pasted as it stands between the brackets of s.sendall(), so it must be a Python
        // expression that yields bytes. It can use MAGIC and struct, which PeerPrelude() defines.
        const char* send;     // Python: bytes sent after logging in
        const char* console;  // what the runner logs about it
    } cases[] = {
        {"two gigabytes", "struct.pack('<III', MAGIC, 12, 0x80000000)", "packet too large"},
        {"the largest claim", "struct.pack('<III', MAGIC, 12, 0xFFFFFFFF)", "packet too large"},
        {"header size not 12", "struct.pack('<III', MAGIC, 0x7FFFFFFF, 4) + b'abcd'", "bad packet header size"},
    };
    const int port = FreePort();
    std::string script = "P = " + N(port) + "\n";
    // Each case turns into a login, one send and a wait for the server to hang up. The name lands
    // between single quotes in the script, so it must not contain one itself.
    for (const Case& c : cases)
        script += std::string("s = login(P); s.sendall(") + c.send + ")\nexpect(closed(s), True, '" + c.name +
                  " disconnected')\n";
    // These steps run in order after the table's cases, and the first failed expect() ends the
    // script. The honest echo is therefore reached only once the peers before it were dropped. Its
    // 18 bytes are the 12-byte header and the 6 of "honest".
    script += R"(
s = login(P)                                    # claims 100 bytes, sends 10, leaves
s.sendall(struct.pack('<III', MAGIC, 12, 100) + b'0123456789'); time.sleep(0.1); s.close()
s = connect(P)                                  # a wrong login answer
expect(exact(s, len(GREETING)), GREETING, 'greeting')
s.sendall(b'\x00' * 16)
expect(closed(s), True, 'wrong login disconnected')
s = connect(P)                                  # never answers: timed out
expect(exact(s, len(GREETING)), GREETING, 'greeting')
expect(closed(s), True, 'silent client disconnected')
s = login(P)                                    # the log names this peer's own port
say('named', s.getsockname()[1])
s.sendall(struct.pack('<III', MAGIC, 12, 0x80000000))
expect(closed(s), True, 'named peer disconnected')
s = login(P)
s.sendall(frame(b'honest'))
expect(exact(s, 18), frame(b'honest'), 'honest echo')
say('done')
)";
    // Python starts here, before the server exists; connect() in the prelude retries for up to 60
    // seconds, so the order does no harm.
    Peer peer(script);
    // StartNet sets global.echo to 0 before this code runs, so the 1 set here stays and on_net
    // sends each payload back framed.
    ASSERT_TRUE(StartNet(Do("network_set_config", {"0", "2000"}) +
                         Keep("srv", "network_create_server", {"0", N(port), "8"}) + Set("global.echo", "1")));
    EXPECT_EQ(PlayWith(peer), 0) << peer.Output();
    // on_net logs a "T" entry for each data event, so a single entry shows that neither the false
    // claims nor the packet cut off after 10 of its 100 bytes reached the game.
    std::vector<std::string> data = Entries(Take(), "T");
    EXPECT_EQ(data, std::vector<std::string>{"Thonest"});
    const std::string console = Console();
    for (const Case& c : cases) EXPECT_THAT(console, testing::HasSubstr(c.console)) << c.name;
    EXPECT_THAT(console, testing::HasSubstr("ERROR: login failed\n"));
    EXPECT_THAT(console, testing::HasSubstr("login timed out: 127.0.0.1\n"));
    const std::string output = peer.Output();
    const size_t named = output.find("named ");
    // Stops here when the line is absent, since adding 6 to npos would wrap round and cut the port
    // from the wrong place.
    ASSERT_NE(named, std::string::npos) << output;
    // Skips the 6 characters of "named " and stops before the newline: for "named 50123" at offset
    // 0 the newline is at 11, and 11 - 0 - 6 leaves the 5 digits.
    const std::string peerPort = output.substr(named + 6, output.find('\n', named) - named - 6);
    // The " (" after the port makes the whole number match; without it 5012 would also be found in
    // 50123.
    EXPECT_THAT(console, testing::HasSubstr("packet too large from 127.0.0.1:" + peerPort + " ("));
    EXPECT_THAT(console, testing::Not(testing::HasSubstr("from 127.0.0.1:" + N(port) + " ")))
        << "a dropped peer is named by its own port, not the server's";
}

// Eight raw clients send 8 MiB each as fast as they can: one frame reads no
// more than the budget across all of them together (a turn may go one
// small read past it), and every client's bytes all arrive.
TEST_F(HostileGame, OneFrameReadsAtMostItsBudgetAcrossAllClients) {
    const int port = FreePort();
    // The single bytes sent first show that all eight clients are connected before the flood
    // begins. The long sleep keeps the sockets open while the test is still reading; the Peer
    // destructor kills the script if it has not ended by then.
    Peer peer("P = " + N(port) + R"(
import threading
clients = [connect(P) for _ in range(8)]
for s in clients: s.sendall(b'x')          # connected: the server has accepted each
time.sleep(0.5)
def send(s): s.sendall(b'\0' * (8 << 20))
senders = [threading.Thread(target=send, args=(s,)) for s in clients]
for t in senders: t.start()
for t in senders: t.join()
say('sent')
time.sleep(30)
)");
    ASSERT_TRUE(StartNet(Keep("srv", "network_create_server_raw", {"0", N(port), "16"})));
    std::map<std::string, int64_t> perClient;
    int64_t mostInAFrame = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto all = [&] {
        // Without this check an empty map would pass the loop below and end the test before a byte
        // had arrived.
        if (perClient.size() < 8) return false;
        // 8 MiB plus the one byte sent on connecting: 8,388,609 for each client.
        for (const auto& [id, bytes] : perClient)
            if (bytes < (8 << 20) + 1) return false;
        return true;
    };
    while (!all() && std::chrono::steady_clock::now() < until) {
        // One frame for each reading of the log, so that the sum below belongs to that frame
        // alone.
        Frames(1);
        int64_t frame = 0;
        for (const std::string& e : Entries(Take(), "E3|")) {
            // E3|id|socket|size|...
            std::vector<std::string> f;
            // Splits the entry at its bars. The last field has no bar after it, so end is npos,
            // which takes the rest of the text and then stops the loop. "E3|5|7|100" gives f[1] =
            // "5" and f[3] = "100".
            for (size_t at = 0, end; at != std::string::npos; at = end == std::string::npos ? end : end + 1) {
                end = e.find('|', at);
                f.push_back(e.substr(at, end == std::string::npos ? end : end - at));
            }
            perClient[f[1]] += std::stoll(f[3]);
            frame += std::stoll(f[3]);
        }
        mostInAFrame = std::max(mostInAFrame, frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(all()) << "bytes per client: " << testing::PrintToString(perClient);
    EXPECT_LE(mostInAFrame, kNetMaxBytesPerFrame + kNetSocketReceiveSize);
    std::printf("most bytes read in one frame: %lld\n", static_cast<long long>(mostInAFrame));
}

TEST_F(HostileGame, TwoThousandIdleConnections) {
    // With the descriptor limit raised, 2,000 connections that never log
    // in: the server greets as many as its limit allows, refuses the rest,
    // and once they have gone serves an honest client.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Kept so the end of the test can put it back; the limit belongs to the whole process, and the
    // game runs inside it.
    const rlim_t previous = limit.rlim_cur;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
    setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 4096) GTEST_SKIP() << "the descriptor limit cannot be raised far enough";
    const int port = FreePort();
    // The first connect() waits until the server listens, because the non-blocking connects that
    // follow do not retry. A descriptor is unregistered at its first answer, so each socket counts
    // once.
    Peer peer("P = " + N(port) + R"(
import select
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192), hard))
connect(P).close()
# In waves of 100, each answered before the next: greeted while there is
# room, refused after.
idle = []
answers = {}
p = select.poll()
for wave in range(20):
    for k in range(100):
        s = socket.socket(); s.setblocking(False)
        s.connect_ex(('127.0.0.1', P))
        p.register(s, select.POLLIN)
        idle.append(s)
    deadline = time.time() + 60
    while len(answers) < len(idle) and time.time() < deadline:
        for fd, _ in p.poll(100):
            p.unregister(fd)
            answers[fd] = True
byfd = {s.fileno(): s for s in idle}
welcomed = refused = 0
for fd in answers:
    s = byfd[fd]; s.setblocking(True); s.settimeout(60)
    first = s.recv(6)
    if first == REFUSAL: refused += 1
    elif first == GREETING[:6]: welcomed += 1
expect((welcomed, refused), (1014, 986), 'greeted and refused')
for s in idle: s.close()
time.sleep(0.3)
s = login(P)
s.sendall(frame(b'still here'))
expect(exact(s, 22), frame(b'still here'), 'echo')
say('done')
)");
    // The 1014 here is the limit the script's figures rest on: 20 waves of 100 make 2,000
    // connections, 1,014 greeted and 986 refused.
    ASSERT_TRUE(StartNet(Do("network_set_config", {"0", "600000"}) +
                         Keep("srv", "network_create_server", {"0", N(port), "1014"}) + Set("global.echo", "1")));
    // Measured once the game is up, so its own start does not count. Python's memory is in another
    // process and does not count either.
    const int64_t before = Resident();
    EXPECT_EQ(PlayWith(peer, 120), 0) << peer.Output();
    // 256 MiB over 2,000 connections allows about 134 KB for each.
    EXPECT_LT(Resident() - before, int64_t(256) << 20);
    EXPECT_EQ(Entries(Take(), "T"), std::vector<std::string>{"Tstill here"});
    const std::string console = Console();
    auto count = [&](const std::string& line) {
        size_t n = 0;
        for (size_t at = console.find(line); at != std::string::npos; at = console.find(line, at + 1)) ++n;
        return n;
    };
    // An exact count, so the script's pause before its last login matters: greeted() tries again
    // after a refusal, and a further refusal could add a line.
    EXPECT_EQ(count("Client Refused"), 2000u - 1014u);
    limit.rlim_cur = previous;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace
