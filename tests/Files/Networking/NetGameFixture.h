// Networking games played in process against Python peers on 127.0.0.1.
// A peer is a Python script started beside the game: it speaks the wire
// protocol from the constants of NetProtocol.h, checks what the game sends
// byte for byte, and prints what it saw; a failed check prints "FAIL" and
// ends it with a non-zero status. The game's network event logs every
// event it gets ("E" and the map's keys) and, for data, the payload.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Files/Base/Console.h"
#include "support/GameScript.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/Networking.h"
#include "Files/Support/DS_Tables.h"
#include "support/GameRunFixture.h"

namespace netgame {

using namespace gamescript;

// A port nobody listens on now (the system's pick, released at once).
inline int FreePort(int type = SOCK_STREAM) {
    int s = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    close(s);
    return ntohs(a.sin_port);
}

// What every peer script starts with.
inline std::string PeerPrelude() {
    char text[1400];
    std::snprintf(text, sizeof text,
                  "import socket, struct, sys, time, zlib, resource\n"
                  "MAGIC = 0x%08X\n"
                  "GREETING = b'%s\\x00'\n"
                  "LOGIN = struct.pack('<IIII', 0x%08X, 0x%08X, %u, 0)\n"
                  "CONFIRM = struct.pack('<III', 0x%08X, 0x%08X, %u)\n"
                  "REFUSAL = b'%s'\n"
                  "def frame(p): return struct.pack('<III', MAGIC, 12, len(p)) + p\n"
                  "def fail(why):\n"
                  "    print('FAIL', why, flush=True); sys.exit(1)\n"
                  "def expect(got, want, what):\n"
                  "    if got != want: fail('%%s: %%r != %%r' %% (what, got, want))\n"
                  "def exact(s, n):\n"
                  "    data = b''\n"
                  "    while len(data) < n:\n"
                  "        more = s.recv(n - len(data))\n"
                  "        if not more: break\n"
                  "        data += more\n"
                  "    return data\n"
                  "def connect(port):\n"
                  "    until = time.time() + 60\n"
                  "    while time.time() < until:\n"
                  "        try: return socket.create_connection(('127.0.0.1', port), timeout=60)\n"
                  "        except OSError: time.sleep(0.02)\n"
                  "    fail('no server on %%d' %% port)\n"
                  "def greeted(port):\n"
                  "    while True:\n"
                  "        s = connect(port)\n"
                  "        first = exact(s, len(GREETING))\n"
                  "        if first != REFUSAL: break\n"
                  "        s.close(); time.sleep(0.05)  # the server has not yet seen a client leave\n"
                  "    expect(first, GREETING, 'greeting')\n"
                  "    return s\n"
                  "def login(port):\n"
                  "    s = greeted(port)\n"
                  "    s.sendall(LOGIN)\n"
                  "    expect(exact(s, 12), CONFIRM, 'confirmation')\n"
                  "    return s\n"
                  "def closed(s):\n"
                  "    try: return s.recv(1) == b''\n"
                  "    except ConnectionResetError: return True\n"
                  "def say(*a): print(*a, flush=True)\n",
                  kNetPacketMagic, kNetGreeting, kNetLoginWord1, kNetLoginWord2, kNetLoginSize, kNetConfirmWord1,
                  kNetConfirmWord2, kNetConfirmSize, kNetRefusal);
    return text;
}

// A Python script running beside the game. The waits are generous: on a
// loaded machine Python alone can take seconds to start.
class Peer {
public:
    explicit Peer(const std::string& script) {
        m_out = "peer-" + std::to_string(getpid()) + "-" + std::to_string(s_count++) + ".out";
        std::string source = PeerPrelude() + script;
        // Spawned rather than forked (see support/ChildProcess.cpp).
        std::string program = "python3", flag = "-c";
        char* argv[] = {program.data(), flag.data(), source.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv, environ) != 0) {
            // Ended as a shell reports a program it cannot run.
            m_pid = -1;
            m_done = true;
            m_status = 127;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Peer() {
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // True once it ended; its status into *status.
    bool Ended(int* status) {
        if (m_done) {
            *status = m_status;
            return true;
        }
        int raw = 0;
        if (waitpid(m_pid, &raw, WNOHANG) != m_pid) return false;
        m_done = true;
        m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        *status = m_status;
        return true;
    }
    // Waits until the peer printed the line (false when it ended or the seconds passed first).
    bool WaitFor(const std::string& line, double seconds = 90) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        int status;
        while (std::chrono::steady_clock::now() < until) {
            if (Output().find(line + "\n") != std::string::npos) return true;
            if (Ended(&status)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::string Output() const {
        std::ifstream in(m_out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    static inline int s_count = 0;
    pid_t m_pid = -1;
    std::string m_out;
    bool m_done = false;
    int m_status = 0;
};

// Code that leaves async_load[? key] on the stack.
inline std::string MapValue(const std::string& key) {
    return "    push.s \"" + key + "\"\n    conv.s.v\n    push.v builtin.async_load\n    call.i ds_map_find_value 2\n";
}
// A call whose arguments are code that each leave one value.
inline std::string CallWith(const std::string& f, const std::vector<std::string>& args) {
    std::string code;
    for (size_t k = args.size(); k > 0; --k) code += args[k - 1];
    return code + "    call.i " + f + " " + std::to_string(args.size()) + "\n";
}
inline std::string Text(const std::string& t) { return Push("\"" + t + "\""); }

// The game's network event: logs "E<type>|<id>|<socket>|<size>|<port>|<ip>|<succeeded>"
// and for data "T<text>"; then, as global.echo says, sends the payload back
// where it came from (1 framed, 2 raw, 3 a framed datagram, 4 a raw
// datagram); with global.kill set it destroys the socket it came from.
inline std::string NetEventCode() {
    std::vector<std::string> fields{Text("E")};
    for (const char* k : {"type", "id", "socket", "size", "port", "ip", "succeeded"}) {
        if (fields.size() > 1) fields.push_back(Text("|"));
        fields.push_back(MapValue(k));
    }
    const std::string id = MapValue("id"), buffer = MapValue("buffer"), size = MapValue("size");
    const std::string ip = MapValue("ip"), port = MapValue("port");
    auto when = [](int mode, const std::string& label, const std::string& body) {
        return "    push.v global.echo\n    push.e " + std::to_string(mode) + "\n    set.i.v eq\n    bf " + label +
               "\n" + body + "    popz.v\n" + label + ":\n";
    };
    return ".code on_net\n" + CallWith("t_log", fields) + "    popz.v\n" + MapValue("type") +
           "    push.e 3\n    set.i.v eq\n    bf net_done\n" +
           CallWith("t_log", {Text("T"), CallWith("buffer_read", {buffer, Push("11")})}) + "    popz.v\n" +
           when(1, "net_e1", CallWith("network_send_packet", {id, buffer, size})) +
           when(2, "net_e2", CallWith("network_send_raw", {id, buffer, size})) +
           when(3, "net_e3", CallWith("network_send_udp", {id, ip, port, buffer, size})) +
           when(4, "net_e4", CallWith("network_send_udp_raw", {id, ip, port, buffer, size})) +
           "    push.v global.kill\n    push.e 1\n    set.i.v eq\n    bf net_done\n" +
           CallWith("network_destroy", {id}) + "    popz.v\n" + "net_done:\n    exit.i\n";
}

class NetGameTest : public gamerun::GameRunTest {
protected:
    std::string m_console;

    void SetUp() override {
        GameRunTest::SetUp();
        if (IsSkipped()) return;
        Printer() = "t_log";
        m_console = Path("console.log");
        Console_SetLogFile(1, m_console.c_str());
    }
    void TearDown() override {
        GameRunTest::TearDown();
        Console_SetLogFile(1, nullptr);
        Printer() = "show_debug_message";
        Network_SetClock(nullptr);
        DsTables_FreeAll();
    }

    // Starts a game whose controller runs `create` (with global.echo and
    // global.kill cleared first) and logs network events.
    bool StartNet(const std::string& create) {
        std::string game = "[header]\nversion = 15\n[asm]\n.code net_create\n" + Set("global.echo", "0") +
                           Set("global.kill", "0") + create + "    exit.i\n" + NetEventCode() +
                           "[object obj_net]\nevent create 0 = net_create\nevent other 68 = on_net\n"
                           "[room room_one]\ninstance = obj_net 0 0\n";
        return Start(game);
    }

    // Frames (a few milliseconds apart) until the peer ends and one more
    // frame has run, or the seconds pass; the peer's status.
    int PlayWith(Peer& peer, double seconds = 120, const std::function<void()>& eachFrame = nullptr) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        int status = -1;
        while (std::chrono::steady_clock::now() < until) {
            if (eachFrame) eachFrame();
            Frames(1);
            if (peer.Ended(&status)) {
                Frames(2);
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "the peer did not end:\n" << peer.Output();
        return -1;
    }

    std::string Console() {
        std::ifstream in(m_console);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The log's entries that start with the prefix, in order.
    std::vector<std::string> Entries(const std::string& log, const std::string& prefix = "") {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < log.size()) {
            size_t end = log.find(';', at);
            if (end == std::string::npos) end = log.size();
            std::string e = log.substr(at, end - at);
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
            at = end + 1;
        }
        return out;
    }
};

}  // namespace netgame
