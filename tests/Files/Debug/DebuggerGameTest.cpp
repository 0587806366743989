// A debugger on 127.0.0.1 drives a game played in this process: it logs
// in, reads the game structure, lets the game run, reads instances,
// globals, data structures and buffers, writes into a list, sets and hits
// a breakpoint, steps, and restarts the game. Hostile requests close the
// link and the game plays on.
#include <SDL.h>
#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "Files/Base/Console.h"
#include "Files/Code/VMBreakpoints.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/IO/IO_Main.h"
#include "Files/Networking/NetworkSlots.h"
#include "Files/Networking/qbServer.h"
#include "Files/Networking/qbSocket.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Support/DS_Tables.h"
#include "Host/Dialogs/Dialogs.h"
#include "Host/Window/Window.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"
#include "tests/Files/Support/DsMapModel.h"
#include "DebugClient.h"

namespace gamerun {
namespace {

using namespace gamescript;
using debugclient::Client;
using debugclient::Reply;
using debugclient::Request;

int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    close(s);
    return ntohs(a.sin_port);
}

constexpr uint32_t kTagCode = 0x434F4445;

// The game: its create event makes a list holding 7 and a buffer of 5
// bytes; every step adds one to global.n and logs the list's first value.
std::string Game(int port, bool debugBuild = true) {
    return "[header]\nversion = 15\nwindow = 64 48\ndebugger_port = " + std::to_string(port) + "\n" +
           (debugBuild ? "debug = true\n" : "") + "[asm]\n.code make\n" + Keep("list", "ds_list_create") +
           Do("ds_list_add", {"global.list", "7"}) + Keep("buf", "buffer_create", {"5", "0", "1"}) +
           Set("global.n", "0") + Do("t_log", {"\"created\""}) + "    exit.i\n.code tick\n" +
           "    push.v global.n\n    push.d 1\n    conv.d.v\n    add.v.v\n    pop.v.v global.n\n" +
           Show("ds_list_find_value", {"global.list", "0"}) + "    exit.i\n" +
           ".script peek\n    push.v global.n\n    ret.v\n" +
           "[object obj_a]\nevent create 0 = make\nevent step 0 = tick\n[room room_one]\ninstance = obj_a 0 0\n";
}

class DebuggerTest : public GameRunTest {
protected:
    int m_port = 0;
    std::string m_errors, m_output;

    void SetUp() override {
        GameRunTest::SetUp();
        if (IsSkipped()) return;
        Printer() = "t_log";
        m_errors = Path("errors.log");
        Console_SetLogFile(0, m_errors.c_str());
        m_output = Path("output.log");
        Console_SetLogFile(1, m_output.c_str());
        m_port = FreePort();
    }
    void TearDown() override {
        GameRunTest::TearDown();
        Dialogs_ShowInputOffscreen(false);
        g_DebugMode = false;
        g_DebugOverlayFlags = 0;
        Console_SetLogFile(0, nullptr);
        Console_SetLogFile(1, nullptr);
        Printer() = "show_debug_message";
        DsTables_FreeAll();
    }
    // As a debugger launches a debug build: without "-debug".
    bool m_debugRun = false;
    void AddTestBuiltins() override { g_DebugMode = m_debugRun; }

    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The error console and the runner's own log.
    std::string Errors() const { return Read(m_errors); }
    std::string Output() const { return Read(m_output); }

    // Plays frames until the runner has answered or closed the link. What
    // the client sent reaches the runner's socket some time after the send
    // (later still on a loaded machine), and only a frame serves it: one
    // frame is never assumed to be enough.
    void PlayUntilAnswered(Client& c) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            if (Frames(1) == 0) return;
        } while (!c.Readable(100) && std::chrono::steady_clock::now() < until);
    }

    // Connects and logs in, with the frames the server needs in between.
    void LogIn(Client& c) {
        ASSERT_TRUE(c.Connect(m_port));
        PlayUntilAnswered(c);
        ASSERT_TRUE(c.ReadGreeting());
        c.SendLogin();
        PlayUntilAnswered(c);
        ASSERT_TRUE(c.ReadConfirm());
    }

    // Plays frames while the debugger's script runs on its own thread (the
    // game's thread is held whenever the game stops); its failure, if any.
    std::string WithDebugger(const std::function<void()>& script) {
        std::atomic<bool> done{false};
        std::string failure;
        std::thread debugger([&] {
            try {
                script();
            } catch (const std::exception& e) {
                failure = e.what();
            }
            done = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < until) Frames(1);
        debugger.join();
        return failure;
    }

    // A game that makes global.arr = [4, 5] and, once the debugger writes 1
    // into its flag list, runs onFlag in one step; scripts are its scripts.
    std::string FlaggedGame(const std::string& scripts, const std::string& onFlag) const;
    // Plays the flagged game under the debugger: takes the array's handle
    // from the globals, raises the flag, and once the game stops in probe
    // reads the array by that handle: its values.
    std::vector<std::string> ArrayReadStoppedInProbe();

    // Sends a request, plays frames until it is served, and reads the reply.
    Reply Ask(Client& c, const Request& r, uint32_t expectCommand) {
        return Ask(c, r.Bytes(), expectCommand);
    }
    Reply Ask(Client& c, const std::vector<uint8_t>& bytes, uint32_t expectCommand) {
        c.Send(bytes);
        PlayUntilAnswered(c);
        uint32_t command = 0;
        Reply reply = c.ReadReply(&command);
        EXPECT_EQ(command, expectCommand);
        return reply;
    }
    // A request that answers nothing, sent in one piece with a picked-
    // instance request behind it: that reply proves the first was served.
    // Whatever the frame that served it did has happened on return.
    void Serve(Client& c, const Request& r) {
        std::vector<uint8_t> bytes = r.Bytes();
        const std::vector<uint8_t> marker = Request(15).Bytes();
        bytes.insert(bytes.end(), marker.begin(), marker.end());
        Ask(c, bytes, 15);
    }
};

// Code records by name, from the game structure.
std::map<std::string, uint32_t> CodeIndices(Reply& s) {
    std::map<std::string, uint32_t> codes;
    EXPECT_EQ(s.U32(), 0x5645525Fu);  // 'VER_'
    EXPECT_EQ(s.U32(), 4u);
    EXPECT_EQ(s.U32(), 0u);
    EXPECT_EQ(s.U32(), kTagCode);
    const uint32_t n = s.U32();
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t index = s.U32();
        const std::string name = s.String();
        EXPECT_FALSE(s.Block().empty()) << name;
        codes[name] = index;
    }
    return codes;
}

uint64_t CodeHandle(uint32_t index, uint32_t offset) { return ((uint64_t(index) + 1) << 32) | offset; }

// The stop state once the game has stopped (from the debugger's thread).
Reply StopState(Client& c, int32_t flags) {
    for (int tries = 0; tries < 4000; ++tries) {
        c.Send(Request(11).U32(uint32_t(flags)));
        uint32_t command = 0;
        Reply r = c.ReadReply(&command);
        if (r.U32() == 1) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    throw std::runtime_error("the game never stopped");
}

// A code record's bytecode, from the game structure.
std::vector<uint8_t> CodeBytes(Reply s, const std::string& wanted) {
    s.Skip(4 * 4);
    const uint32_t n = s.U32();
    for (uint32_t k = 0; k < n; ++k) {
        s.U32();
        const std::string name = s.String();
        std::vector<uint8_t> block = s.Block();
        if (name == wanted) return block;
    }
    return {};
}

TEST_F(DebuggerTest, TheDebuggerReadsTheGameRunsItAndChangesItsData) {
    ASSERT_TRUE(Start(Game(m_port))) << Loader_Error();
    ASSERT_NE(g_DebugServer, nullptr);
    // Held before its first room until the debugger lets it go.
    Frames(3);
    EXPECT_EQ(Take(), "");
    // The wait is told where failures go; the port only on the runner's log.
    EXPECT_NE(Errors().find("...Waiting for debugger to connect...\n"), std::string::npos) << Errors();
    EXPECT_EQ(Output().find("Waiting"), std::string::npos) << Output();
    EXPECT_NE(Output().find("Debugger port " + std::to_string(m_port) + "\n"), std::string::npos) << Output();
    Client c;
    LogIn(c);
    EXPECT_NE(Errors().find("Debugger connected"), std::string::npos);

    Reply s = Ask(c, Request(2), 2);
    auto codes = CodeIndices(s);
    ASSERT_EQ(codes.count("make"), 1u);
    ASSERT_EQ(codes.count("tick"), 1u);
    EXPECT_EQ(s.U32(), 0x4F424A5Fu);  // 'OBJ_'
    EXPECT_EQ(s.U32(), 1u);
    EXPECT_EQ(s.U32(), 0u);  // obj_a
    s.Skip(5 * 4);
    EXPECT_EQ(s.String(), "obj_a");
    std::vector<uint32_t> eventsPerRow;
    for (int row = 0; row < 11; ++row) {
        const uint32_t n = s.U32();
        eventsPerRow.push_back(n);
        for (uint32_t e = 0; e < n; ++e) {
            EXPECT_EQ(s.U32(), 0u);  // subtype
            const uint32_t code = s.U32();
            EXPECT_EQ(s.U64(), CodeHandle(code, 0));
            EXPECT_EQ(s.String(), row == 0 ? "make" : "tick");
        }
    }
    EXPECT_EQ(eventsPerRow, (std::vector<uint32_t>{1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.U32(), 0x53435254u);  // 'SCRT'

    Serve(c, Request(4));  // resume: the first room starts, and its first step runs
    Frames(1);
    EXPECT_EQ(Take(), "created;7;7;");

    // A batch of two status requests: both answered, each after its sub-command.
    Reply st = Ask(c, Request(19).U32(2).U32(1).U32(0xAB).U32(0).U32(1).U32(0xCD).U32(0), 19);
    EXPECT_EQ(st.U32(), 2u);
    for (uint32_t token : {0xABu, 0xCDu}) {
        EXPECT_EQ(st.U32(), 1u);
        EXPECT_EQ(st.U32(), 0u);  // not paused
        EXPECT_EQ(st.U32(), token);
        st.S32();  // frames per second
        st.U32();  // memory
        EXPECT_EQ(st.U64(), 0u);
        st.String();                // console output
        EXPECT_EQ(st.S32(), 0);     // no profile: not enabled for the debugger
    }
    EXPECT_EQ(st.Left(), 0u);
    Take();

    // The instance, its first fields, and a missing id.
    Reply in = Ask(c, Request(7).U32(2).U32(100001).U32(5), 7);
    EXPECT_EQ(in.U32(), 2u);
    EXPECT_EQ(in.U32(), 100001u);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), 100001u);
    EXPECT_EQ(in.U32(), 0u);  // object_index
    EXPECT_EQ(in.F32(), 0.0f);
    in.Skip((79 - 3) * 4);
    EXPECT_EQ(in.U32(), 0u);  // no own variables
    EXPECT_EQ(in.U32(), 5u);
    EXPECT_EQ(in.U32(), 0u);  // no such instance
    Take();

    // The running state with globals: list, buffer and n are set.
    Reply run = Ask(c, Request(11).U32(8 | 1), 11);
    EXPECT_EQ(run.U32(), 0u);
    const uint32_t globals = run.U32();
    std::vector<std::string> values;
    for (uint32_t k = 0; k < globals; ++k) {
        run.S32();
        values.push_back(run.Value());
    }
    EXPECT_EQ(globals, 3u);
    EXPECT_NE(std::find(values.begin(), values.end(), "r:0"), values.end()) << "the list id";
    for (int k = 0; k < 6; ++k) run.U32();  // data-structure counts
    EXPECT_EQ(run.U32(), 1u);               // one instance in the room
    EXPECT_EQ(run.U32(), 100001u);
    EXPECT_EQ(run.U32(), 0u);
    Take();

    // A page of the list; then 42 is written into it and the game reads it.
    Reply page = Ask(c, Request(13).U32(2).U32(0).U32(0).U32(uint32_t(-1)).U32(0).U32(9).U32(0), 13);
    EXPECT_EQ(page.U32(), 2u);
    EXPECT_EQ(page.U32(), 0u);
    EXPECT_EQ(page.U32(), 0u);
    EXPECT_EQ(page.U32(), 0u);  // a negative start is sent as 0
    EXPECT_EQ(page.U32(), 1u);  // size
    EXPECT_EQ(page.U32(), 1u);  // page
    EXPECT_EQ(page.Value(), "r:7");
    page.Skip(12);
    EXPECT_EQ(page.U32(), 0xFFFFFFFFu);  // list 9 does not exist
    Reply wrote = Ask(c, Request(17).U32(0).U32(0).U32(0).U32(0).U32(0).F64(42), 17);
    EXPECT_EQ(wrote.U32(), 1u);
    Reply refused = Ask(c, Request(17).U32(0).U32(0).U32(1).U32(0).U32(0).F64(1), 17);
    EXPECT_EQ(refused.U32(), 0u) << "position 1 is beyond the list";
    Take();
    Frames(1);
    EXPECT_EQ(Take(), "42;");

    // The buffer: page 3 lies beyond its 5 bytes, so the last page comes.
    Reply buffers = Ask(c, Request(16).U32(1).U32(0).U32(3), 16);
    EXPECT_EQ(buffers.U32(), 1u);
    EXPECT_EQ(buffers.U32(), 0u);
    EXPECT_EQ(buffers.U32(), 5u);
    buffers.Skip(3 * 4);
    EXPECT_EQ(buffers.U32(), 0u);  // offset
    EXPECT_EQ(buffers.U32(), 5u);  // length
    Take();

    // Pause holds the steps; restart begins the game again from its first room.
    Serve(c, Request(3));
    Take();
    Frames(2);
    EXPECT_EQ(Take(), "");
    // Paused between frames: no code runs; the graphics block as asked.
    Reply stop = Ask(c, Request(11).U32(2), 11);
    EXPECT_EQ(stop.U32(), 1u);
    stop.Skip(4 + 8);
    EXPECT_EQ(stop.U64(), ~uint64_t(0));
    EXPECT_EQ(stop.U32(), 0u);  // globals not asked for
    stop.String();
    stop.Skip(6 * 4);
    EXPECT_EQ(stop.U32(), 0u);  // room instances not asked for
    EXPECT_EQ(stop.U32(), 35u);
    stop.Skip(32 * 4);
    stop.U32();                   // draw colour
    EXPECT_EQ(stop.U32(), 255u);  // draw alpha
    EXPECT_EQ(stop.U32(), 0u);    // not in 3D
    EXPECT_EQ(stop.U32(), 0u);    // surfaces not asked for
    EXPECT_EQ(stop.String(), "");
    EXPECT_EQ(stop.Left(), 0u);
    // The renderer's white page, read back; no surface 77.
    Reply images = Ask(c, Request(18).U32(2).U32(uint32_t(g_WhiteTexture)).U32(1).U32(77).U32(0), 18);
    EXPECT_EQ(images.U32(), 2u);
    EXPECT_EQ(images.S32(), g_WhiteTexture);
    EXPECT_EQ(images.S32(), -1);
    EXPECT_EQ(images.U32(), 1u);
    EXPECT_EQ(images.U32(), 1u);
    EXPECT_EQ(images.U32(), 4u);
    EXPECT_EQ(images.U32(), 0xFFFFFFFFu);
    EXPECT_EQ(images.S32(), -1);
    EXPECT_EQ(images.Left(), 0u);
    Serve(c, Request(14));
    Frames(1);
    EXPECT_EQ(Take().rfind("created;", 0), 0u);

    c.Close();
    Frames(2);
    EXPECT_NE(Errors().find("Debugger disconnected"), std::string::npos);
    EXPECT_EQ(Frames(2), 2);
}

TEST_F(DebuggerTest, ABreakpointStopsTheStepAndAStepStopsAtTheNextInstruction) {
    ASSERT_TRUE(Start(Game(m_port))) << Loader_Error();
    Client c;
    LogIn(c);
    Reply s = Ask(c, Request(2), 2);
    const std::vector<uint8_t> peek = CodeBytes(s, "gml_Script_peek");
    ASSERT_FALSE(peek.empty());
    const uint32_t tick = CodeIndices(s)["tick"];
    // The second instruction's offset: push.v global.n is two words.
    const uint64_t at = CodeHandle(tick, 8);
    c.Send(Request(9).U32(1).U64(at).U32(1));
    c.Send(Request(4));

    // The game stops inside its step: this thread plays the debugger while
    // the game's thread is held in the pause.
    std::vector<std::string> seen;
    const std::string failure = WithDebugger([&] {
        Reply r = StopState(c, 16 | 64 | 8);
        r.U32();
        EXPECT_EQ(r.U64(), 0u);
        EXPECT_EQ(r.U64(), at & ~uint64_t(0xFFFFFFFF));
        seen.push_back("stopped at " + std::to_string(r.U32()));
        EXPECT_EQ(r.U32(), 100001u);  // self
        r.U32();
        EXPECT_EQ(r.U32(), 0u);  // the step code has no locals
        EXPECT_EQ(r.U32(), 0u);  // no self record asked for
        EXPECT_EQ(r.U32(), 0u);  // no script arguments
        EXPECT_EQ(r.U32(), 0u);  // no callers: the event runs at depth 0

        // Watches run in the stopped code's place: the debugger's own
        // bytecode (here the script peek's, which returns global.n),
        // bytecode that is no code at all, and a break word followed by a
        // branch back to it, which would never end. A watch that leaves its
        // value on the stack without a return answers that value: peek's
        // push alone, and push.d 2.5 alone.
        const std::vector<uint8_t> pushOnly(peek.begin(), peek.begin() + 8);
        c.Send(Request(10)
                   .U32(5)
                   .U32(5).Name("global.n").U32(uint32_t(peek.size())).Raw(peek).U32(0).U32(0).U32(0).U32(0)
                   .U32(6).Name("junk").U32(4).U32(0).U32(0).U32(0).U32(0).U32(0)
                   .U32(7).Name("loop").U32(8).U32(0xFFFF0000u).U32(0xB6FFFFFFu).U32(0).U32(0).U32(0).U32(0)
                   .U32(8).Name("global.n").U32(8).Raw(pushOnly).U32(0).U32(0).U32(0).U32(0)
                   .U32(9).Name("2.5").U32(12).U32(0xC0000000u).F64(2.5).U32(0).U32(0).U32(0).U32(0));
        uint32_t command = 0;
        Reply wr = c.ReadReply(&command);
        EXPECT_EQ(command, 10u);
        EXPECT_EQ(wr.U32(), 5u);
        for (uint32_t id : {5u, 6u, 7u, 8u, 9u}) {
            EXPECT_EQ(wr.U32(), id);
            seen.push_back("watch " + wr.Value());
        }

        c.Send(Request(6).U32(0));  // step one
        Reply next = StopState(c, 0);
        next.U32();
        next.U64();
        next.U64();
        seen.push_back("stepped to " + std::to_string(next.U32()));
        // Flags 0 still carry the counts, the output and the error text.
        next.U32();
        next.U32();
        EXPECT_EQ(next.U32(), 0u);           // locals not asked for
        EXPECT_EQ(next.U32(), 0u);           // no self record
        EXPECT_EQ(next.U32(), 0xFFFFFFFFu);  // no call stack
        EXPECT_EQ(next.U32(), 0u);           // no globals
        next.String();
        next.Skip(6 * 4);
        EXPECT_EQ(next.U32(), 0u);
        EXPECT_EQ(next.U32(), 0u);
        EXPECT_EQ(next.U32(), 0u);
        EXPECT_EQ(next.String(), "");
        EXPECT_EQ(next.Left(), 0u);
        c.Send(Request(9).U32(1).U64(at).U32(0));
        c.Send(Request(4));
    });
    ASSERT_EQ(failure, "");
    // push.d 1 follows push.v global.n; the step stops at conv.d.v after it.
    EXPECT_EQ(seen, (std::vector<std::string>{"stopped at 8", "watch r:0", "watch s:Unable to evaluate",
                                              "watch s:Unable to evaluate", "watch r:0", "watch r:2.5",
                                              "stepped to 20"}));
    Take();
    Frames(2);
    EXPECT_EQ(Take(), "7;7;") << "the breakpoint is gone and the game runs";
}

TEST_F(DebuggerTest, ARuntimeErrorStopsTheGameAndReachesTheDebuggerOnce) {
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\ndebug = true\ndebugger_port = " +
                      std::to_string(m_port) + "\n[asm]\n.code tick\n    push.v global.missing\n    popz.v\n"
                      "    exit.i\n[object obj_a]\nevent step 0 = tick\n[room room_one]\ninstance = obj_a 0 0\n"))
        << Loader_Error();
    Client c;
    LogIn(c);
    c.Send(Request(4));
    std::string error, after = "unread";
    const std::string failure = WithDebugger([&] {
        Reply r = StopState(c, 0);
        r.Skip(4 + 8);
        r.U64();
        r.Skip(4 * 3);
        r.Skip(4 * 3);  // locals, self record, call stack
        r.U32();        // globals
        r.String();
        r.Skip(6 * 4 + 3 * 4);
        error = r.String();
        // Still held at the error: the next stop state no longer carries it.
        Reply again = StopState(c, 0);
        again.Skip(4 + 8);
        again.U64();
        again.Skip(4 * 6);
        again.U32();
        again.String();
        again.Skip(6 * 4 + 3 * 4);
        after = again.String();
        c.Send(Request(4));
    });
    ASSERT_EQ(failure, "");
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_EQ(after, "") << "the error is sent once";
    // A fatal error ends the game once the debugger lets it go.
    EXPECT_EQ(Frames(1), 0);
}

TEST_F(DebuggerTest, TheRunnerAnnouncesItselfToTheDebugHostUntilADebuggerLogsIn) {
    // The debugger host's side: a datagram socket on 127.0.0.1.
    int host = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(host, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    getsockname(host, reinterpret_cast<sockaddr*>(&a), &length);
    Touch("options.ini", ("[DEFAULT]\ndebugIP=127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "\n").c_str());
    sockaddr_in sender{};
    auto datagram = [&](int timeoutMs) {
        pollfd p{host, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return std::vector<uint8_t>{};
        std::vector<uint8_t> bytes(256);
        socklen_t senderLength = sizeof sender;
        const ssize_t got =
            recvfrom(host, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
        bytes.resize(got > 0 ? size_t(got) : 0);
        return bytes;
    };
    ASSERT_TRUE(Start(Game(m_port))) << Loader_Error();
    // The ping goes from a socket of the runner's socket table.
    int32_t pingSlot = -1;
    for (int32_t k = 0; k < kNetSlotCount; ++k)
        if (qbSocket* socket = Network_SlotSocket(k); socket && socket->m_Kind == NET_KIND_UDP) pingSlot = k;
    ASSERT_GE(pingSlot, 0);
    Frames(1);
    const std::vector<uint8_t> ping = datagram(5000);
    ASSERT_EQ(ping.size(), 20u);
    // Bound by its first datagram: the one that came.
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    const NetHandle handle = Network_SlotSocket(pingSlot)->m_Handle;
    ASSERT_EQ(getsockname(handle, reinterpret_cast<sockaddr*>(&local), &localLength), 0);
    EXPECT_EQ(sender.sin_port, local.sin_port);
    Reply framed(ping);
    EXPECT_EQ(framed.U32(), kNetPacketMagic);
    EXPECT_EQ(framed.U32(), kNetHeaderSize);
    EXPECT_EQ(framed.U32(), 8u);
    EXPECT_EQ(std::string(ping.begin() + 12, ping.end()), "CLS:Ping");

    Client c;
    LogIn(c);
    while (!datagram(0).empty()) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Frames(2);
    EXPECT_TRUE(datagram(300).empty()) << "a ping after the debugger logged in";
    close(host);
    // The login frees the ping socket's slot and names it.
    const std::string destroyed = "DebuggerDestroyIPSocket " + std::to_string(pingSlot) + "\n";
    EXPECT_NE(Errors().find(destroyed), std::string::npos) << Errors();
    EXPECT_FALSE(Network_SlotUsed(pingSlot));
}

TEST_F(DebuggerTest, AClickWhilePausedPicksTheFirstInstanceUnderIt) {
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\ndebug = true\ndebugger_port = " +
                      std::to_string(m_port) +
                      "\n[object obj_a]\nsprite = 0\n[room room_one]\nsize = 64 48\n"
                      "instance = obj_a 0 0\ninstance = obj_a 5 5\n"
                      "[sprite spr_block]\nsize = 10 10\nbbox = 0 0 9 9\nbbox_mode = 2\nframes = -1\n"))
        << Loader_Error();
    Client c;
    LogIn(c);
    Serve(c, Request(4));
    Frames(1);
    Serve(c, Request(3));
    struct Click {
        int x, y;
        uint32_t picked;
    };
    // Both instances hold (7, 7): the earlier in the room's list is picked.
    for (const Click& k : {Click{7, 7, 100001u}, Click{12, 12, 100002u}, Click{40, 40, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
        IO_OnMouseMove(k.x, k.y);
        IO_OnMouseDown(1, k.x, k.y);
        Frames(1);
        IO_OnMouseUp(1, k.x, k.y);
        Frames(1);
        Reply r = Ask(c, Request(15), 15);
        EXPECT_EQ(r.U32(), k.picked);
    }
}

// Each request is sent on a fresh link; each is refused with a logged line,
// the link closes, and the game goes on.
TEST_F(DebuggerTest, HostileRequestsCloseTheLinkAndTheGameRunsOn) {
    ASSERT_TRUE(Start(Game(m_port))) << Loader_Error();
    auto raw = [](std::vector<uint32_t> words) {
        std::vector<uint8_t> bytes;
        for (uint32_t w : words)
            for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(w >> (8 * b)));
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"a length below the header", raw({kDebugMagic, kDebugRequestWord, 8, 2})},
        {"a length beyond any packet", raw({kDebugMagic, kDebugRequestWord, 0x7FFFFFFF, 2})},
        {"instances counted past the bytes", Request(7).U32(0x40000000).Bytes()},
        {"a status without its flags", Request(1).U32(5).Bytes()},
        {"a name longer than the request", Request(17).U32(0).U32(0).U32(0).U32(0).U32(1).U32(1000).Bytes()},
        {"breakpoints counted past the bytes", Request(9).U32(3).U64(1).U32(1).Bytes()},
        {"a batch inside a batch", Request(19).U32(1).U32(19).U32(0).Bytes()},
        {"a watch whose bytecode is longer than the request",
         Request(10).U32(1).U32(7).Name("x").U32(100000).Bytes()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Client c;
        LogIn(c);
        c.Send(k.bytes);
        PlayUntilAnswered(c);
        EXPECT_TRUE(c.Closed(0)) << "the link stayed open";
        Frames(1);
    }
    const std::string errors = Errors();
    EXPECT_NE(errors.find("Debugger: malformed request"), std::string::npos);
    // The first link that went let the game run; it ran all along.
    EXPECT_EQ(Take().rfind("created;7;", 0), 0u);
    Frames(2);
    EXPECT_EQ(Take(), "7;7;");
}

TEST_F(DebuggerTest, UnknownCommandsAndBadBreakpointsAreLoggedAndTheLinkStays) {
    ASSERT_TRUE(Start(Game(m_port))) << Loader_Error();
    Client c;
    LogIn(c);
    Reply s = Ask(c, Request(2), 2);
    const uint32_t tick = CodeIndices(s)["tick"];
    c.Send(Request(77));
    // Offset 4 is the operand of the first instruction, not an instruction.
    c.Send(Request(9).U32(2).U64(CodeHandle(tick, 4)).U32(1).U64(CodeHandle(9999, 0)).U32(1));
    // Served in the order sent: the status reply comes after both were handled.
    Reply st = Ask(c, Request(1).U32(1).U32(0), 1);
    EXPECT_EQ(st.U32(), 1u) << "still paused before the first room";
    for (const VMBreakpoint& b : g_VMBreakpoints) EXPECT_EQ(b.address, nullptr);
    EXPECT_NE(Errors().find("ProcessDebugPacket called with unknown command 77"), std::string::npos);

    // A request whose header arrives in two pieces is served once whole.
    const std::vector<uint8_t> status = Request(1).U32(2).U32(0).Bytes();
    c.Send(std::vector<uint8_t>(status.begin(), status.begin() + 6));
    // Bytes the runner holds of the link's next request; -1 once it is gone.
    auto held = [] {
        for (qbSocket* entry : g_DebugServer->Server()->m_Master.entries)
            if (entry && entry != g_DebugServer->Server()->m_Main) return entry->m_Received;
        return int64_t(-1);
    };
    int64_t read = 0;
    for (int frames = 0; (read = held()) >= 0 && read < 6 && frames < 3000; ++frames) Frames(1);
    ASSERT_EQ(read, 6) << "the first piece was not kept";
    Reply whole = Ask(c, std::vector<uint8_t>(status.begin() + 6, status.end()), 1);
    EXPECT_EQ(whole.U32(), 1u);
    EXPECT_EQ(whole.U32(), 2u) << "the token of the request cut in two";
}

// The records of what the game holds: an array by the handle its value
// carried (and a handle that names nothing), the surfaces, and the
// physics block of an instance with a body.
// The game fills a map of 3,000 entries; the debugger pages it from any
// start, writes a value by position and pages it again: each page holds the
// entries of the map's iteration order (worked out apart from the runner)
// from its start on, and the write lands on the entry at that position.
TEST_F(DebuggerTest, MapPagesAtAnyPositionFollowTheIterationOrder) {
    constexpr int kEntries = 3000;
    const std::string fill =
        Keep("m", "ds_map_create") + Set("global.i", "0") + "fill:\n    push.v global.i\n    push.d " +
        std::to_string(kEntries) + "\n    conv.d.v\n    set.v.v lt\n    bf filled\n    push.v global.i\n" +
        "    push.s \"k\"\n    conv.s.v\n    push.v global.i\n    call.i string 1\n    add.v.v\n" +
        "    push.v global.m\n    call.i ds_map_add 3\n    popz.v\n"
        "    push.v global.i\n    push.d 1\n    conv.d.v\n    add.v.v\n    pop.v.v global.i\n    b fill\nfilled:\n";
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\ndebug = true\ndebugger_port = " +
                      std::to_string(m_port) + "\n[asm]\n.code make\n" + fill + "    exit.i\n" +
                      "[object obj_a]\nevent create 0 = make\n[room room_one]\ninstance = obj_a 0 0\n"))
        << Loader_Error();
    Client c;
    LogIn(c);
    Serve(c, Request(4));
    std::vector<dsmodel::Entry> inserted;
    for (int i = 0; i < kEntries; ++i) {
        RValue key;
        RValue_InitString(&key, ("k" + std::to_string(i)).c_str());
        inserted.push_back({std::to_string(i), dsmodel::Bucket(&key, 4096)});
        RValue_Free(&key);
    }
    const std::vector<std::string> order = dsmodel::IterationOrder(inserted);
    std::vector<std::string> values(order);  // what each key holds, by position
    auto page = [&](int32_t start) {
        SCOPED_TRACE(start);
        Reply r = Ask(c, Request(13).U32(1).U32(1).U32(0).U32(uint32_t(start)), 13);
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), 0u);
        EXPECT_EQ(r.U32(), uint32_t(start < 0 ? 0 : start));
        EXPECT_EQ(r.U32(), uint32_t(kEntries));
        const int32_t size = start < 0 ? 0 : std::min(kEntries - start, 50);
        EXPECT_EQ(int32_t(r.U32()), size);
        for (int32_t k = 0; k < size; ++k) {
            EXPECT_EQ(r.Value(), "s:k" + order[size_t(start + k)]) << k;
            EXPECT_EQ(r.Value(), "r:" + values[size_t(start + k)]) << k;
        }
        EXPECT_EQ(r.Left(), 0u);
    };
    for (int32_t start : {0, 1, 1499, 2950, 2999, 3000, 3007, -1}) page(start);
    Reply wrote = Ask(c, Request(17).U32(1).U32(0).U32(2990).U32(0).U32(0).F64(77), 17);
    EXPECT_EQ(wrote.U32(), 1u);
    values[2990] = "77";
    Reply refused = Ask(c, Request(17).U32(1).U32(0).U32(3000).U32(0).U32(0).F64(1), 17);
    EXPECT_EQ(refused.U32(), 0u) << "position 3000 is past the last entry";
    page(2980);
    page(2990);
}

TEST_F(DebuggerTest, ArraysSurfacesAndPhysicsReachTheDebuggerByTheirRecords) {
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\ndebug = true\ndebugger_port = " +
                      std::to_string(m_port) +
                      "\n[asm]\n.code make\n    push.d 7\n    conv.d.v\n    push.e 0\n    pop.v.v global.arr[]\n"
                      "    push.d 8\n    conv.d.v\n    push.e 1\n    pop.v.v global.arr[]\n" +
                      Keep("surf", "surface_create", {"8", "8"}) + "    exit.i\n" +
                      "[object obj_ball]\nsprite = 0\nphysics = 0 1 0 0 0 0 0.2 false true false\n"
                      "physics_point = 0 0\nphysics_point = 5 0\nevent create 0 = make\n"
                      "[room room_one]\nphysics = true 0 0 0.1\ninstance = obj_ball 100 50\n"
                      "[sprite spr_any]\nsize = 10 10\nframes = -1\n"))
        << Loader_Error();
    Client c;
    LogIn(c);
    Serve(c, Request(4));

    Reply run = Ask(c, Request(11).U32(8), 11);
    EXPECT_EQ(run.U32(), 0u);
    uint64_t array = 0;
    double surface = -1;
    for (uint32_t k = 0, n = run.U32(); k < n; ++k) {
        run.S32();
        const uint32_t kind = run.U32() & 0xFFFFFF;
        if (kind == 2) array = run.U64();
        else if (kind == 0) surface = run.F64();
        else FAIL() << "a global of kind " << kind;
    }
    ASSERT_NE(array, 0u);
    Reply arrays = Ask(c, Request(12).U32(2).U64(array).U32(uint32_t(-1)).U64(array ^ 1).U32(0), 12);
    EXPECT_EQ(arrays.U32(), 2u);
    EXPECT_EQ(arrays.U64(), array);
    EXPECT_EQ(arrays.U32(), 1u);  // rows
    EXPECT_EQ(arrays.U32(), 0u);  // first row
    EXPECT_EQ(arrays.U32(), 1u);  // rows sent
    EXPECT_EQ(arrays.U32(), 2u);
    EXPECT_EQ(arrays.Value(), "r:7");
    EXPECT_EQ(arrays.Value(), "r:8");
    EXPECT_EQ(arrays.U64(), array ^ 1);
    EXPECT_EQ(arrays.U32(), 0u) << "a handle of nothing the game holds";
    EXPECT_EQ(arrays.U32(), 0u);
    EXPECT_EQ(arrays.U32(), 0u);
    EXPECT_EQ(arrays.Left(), 0u);

    Serve(c, Request(3));
    Reply stop = Ask(c, Request(11).U32(4), 11);
    EXPECT_EQ(stop.U32(), 1u);
    stop.Skip(4 + 8);
    EXPECT_EQ(stop.U64(), ~uint64_t(0));
    EXPECT_EQ(stop.U32(), 0u);
    stop.String();
    stop.Skip(6 * 4);
    EXPECT_EQ(stop.U32(), 0u);  // room instances not asked for
    EXPECT_EQ(stop.U32(), 0u);  // graphics not asked for
    EXPECT_GE(stop.U32(), 1u);  // texture slots
    stop.U32();                 // the application surface
    std::vector<uint32_t> surfaces;
    for (uint32_t k = 0, n = stop.U32(); k < n; ++k) surfaces.push_back(stop.U32());
    EXPECT_NE(std::find(surfaces.begin(), surfaces.end(), uint32_t(surface)), surfaces.end()) << surface;
    EXPECT_EQ(stop.String(), "");

    Reply in = Ask(c, Request(7).U32(1).U32(100001), 7);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), 100001u);
    EXPECT_EQ(in.U32(), 1u);
    in.Skip(56 * 4);
    EXPECT_EQ(in.U32(), 1u);  // phy_active
    EXPECT_EQ(in.U32(), 0u);  // phy_fixed_rotation
    in.Skip(5 * 4);           // angular and linear velocity, speed
    EXPECT_NEAR(in.F32(), 100.0f, 0.01f);  // phy_position_x
    EXPECT_NEAR(in.F32(), 50.0f, 0.01f);   // phy_position_y
    in.Skip(4);                            // phy_rotation
    EXPECT_EQ(in.U32(), 0u);               // phy_bullet
    in.Skip(2 * 4);                        // centre of mass
    EXPECT_EQ(in.U32(), 1u);               // phy_dynamic
    EXPECT_EQ(in.U32(), 0u);               // phy_kinematic
    in.Skip(4);                            // phy_inertia
    EXPECT_GT(in.F32(), 0.0f);             // phy_mass
}

// A value as the debugger keeps it: its kind and, for arrays and objects,
// the handle it hands back; any other value as the client prints it.
struct Held {
    uint32_t kind = 0;
    uint64_t handle = 0;
    std::string text;
};
Held ReadHeld(Reply& r) {
    Reply peek = r;
    const uint32_t kind = peek.U32() & 0xFFFFFF;
    if (kind != 2 && kind != 6) return {kind, 0, r.Value()};
    r.U32();
    return {kind, r.U64(), ""};
}
std::map<std::string, Held> ReadProperties(Reply& r) {
    std::map<std::string, Held> properties;
    for (uint32_t k = 0, n = r.U32(); k < n; ++k) {
        const std::string name = r.String();
        properties[name] = ReadHeld(r);
    }
    return properties;
}
// An array record: its rows as the values the client prints.
std::vector<std::vector<std::string>> ReadArray(Reply& r, uint64_t handle) {
    EXPECT_EQ(r.U64(), handle);
    const uint32_t rows = r.U32();
    r.U32();
    EXPECT_EQ(r.U32(), rows) << "every row of a small array is sent";
    std::vector<std::vector<std::string>> out(rows);
    for (auto& row : out)
        for (uint32_t c = 0, n = r.U32(); c < n; ++c) row.push_back(r.Value());
    return out;
}

// Arrays and script objects wherever the game holds them: a global array
// of two rows, an array in an instance variable, an object held only by
// another object and an array held only by that object. The handles the
// debugger got still name them after the game has collected garbage many
// times; once the game lets go of the outer object it answers as missing.
TEST_F(DebuggerTest, ArraysAndObjectsAreReadWhereverTheGameHoldsThem) {
    const std::string make =
        ".code make\n.locals a\n"
        "    push.d 1\n    conv.d.v\n    push.i 0\n    pop.v.v global.grid2[]\n"
        "    push.s \"b\"\n    conv.s.v\n    push.i 32002\n    pop.v.v global.grid2[]\n"
        "    push.d 5\n    conv.d.v\n    push.i 1\n    pop.v.v self.mine[]\n"
        "    push.d 9\n    conv.d.v\n    push.i 0\n    pop.v.v local.a[]\n"
        "    push.d 3\n    conv.d.v\n    push.s \"hp\"\n    conv.s.v\n    call.i @@NewObject@@ 2\n"
        "    pop.v.v global.inner\n"
        "    push.v local.a\n    push.s \"list\"\n    conv.s.v\n"
        "    push.v global.inner\n    push.s \"inner\"\n    conv.s.v\n    call.i @@NewObject@@ 4\n"
        "    pop.v.v global.outer\n" +
        Set("global.inner", "0") + Keep("flag", "ds_list_create") + Do("ds_list_add", {"global.flag", "0"}) +
        "    exit.i\n.code tick\n" + Invoke("ds_list_find_value", {"global.flag", "0"}) +
        "    push.e 1\n    set.i.v eq\n    bf kept\n" + Set("global.outer", "0") + "kept:\n    exit.i\n";
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\ndebug = true\noption_flags = 0x8000\n"
                      "debugger_port = " + std::to_string(m_port) + "\n[asm]\n" + make +
                      "[object obj_a]\nevent create 0 = make\nevent step 0 = tick\n"
                      "[room room_one]\ninstance = obj_a 0 0\n"))
        << Loader_Error();
    Client c;
    LogIn(c);
    Serve(c, Request(4));

    Reply run = Ask(c, Request(11).U32(8), 11);
    EXPECT_EQ(run.U32(), 0u);
    std::vector<Held> globals;
    for (uint32_t k = 0, n = run.U32(); k < n; ++k) {
        run.S32();
        globals.push_back(ReadHeld(run));
    }
    Held grid, outer;
    for (const Held& g : globals) {
        if (g.kind == 2) grid = g;
        if (g.kind == 6) outer = g;
    }
    ASSERT_NE(grid.handle, 0u);
    ASSERT_NE(outer.handle, 0u);

    Reply objects = Ask(c, Request(8).U32(1).U64(outer.handle), 8);
    EXPECT_EQ(objects.U32(), 1u);
    EXPECT_EQ(objects.U64(), outer.handle);
    ASSERT_EQ(objects.U32(), 1u);
    std::map<std::string, Held> properties = ReadProperties(objects);
    const Held inner = properties["inner"], list = properties["list"];
    ASSERT_EQ(inner.kind, 6u);
    ASSERT_EQ(list.kind, 2u);

    Reply in = Ask(c, Request(7).U32(1).U32(100001), 7);
    in.Skip(3 * 4 + 74 * 4 + 5 * 4);
    uint64_t mine = 0;
    for (uint32_t k = 0, n = in.U32(); k < n; ++k) {
        in.S32();
        const Held v = ReadHeld(in);
        if (v.kind == 2) mine = v.handle;
    }
    ASSERT_NE(mine, 0u) << "the instance's array variable";

    Frames(30);  // a collection every step
    Reply arrays = Ask(c, Request(12).U32(3).U64(grid.handle).U32(uint32_t(-1)).U64(list.handle).U32(0)
                              .U64(mine).U32(0), 12);
    EXPECT_EQ(arrays.U32(), 3u);
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(ReadArray(arrays, grid.handle), (Rows{{"r:1"}, {"r:0", "r:0", "s:b"}}));
    EXPECT_EQ(ReadArray(arrays, list.handle), (Rows{{"r:9"}}));
    EXPECT_EQ(ReadArray(arrays, mine), (Rows{{"r:0", "r:5"}}));
    EXPECT_EQ(arrays.Left(), 0u);
    Reply nested = Ask(c, Request(8).U32(1).U64(inner.handle), 8);
    nested.U32();
    EXPECT_EQ(nested.U64(), inner.handle);
    ASSERT_EQ(nested.U32(), 1u) << "an object held only by another object";
    EXPECT_EQ(ReadProperties(nested)["hp"].text, "r:3");

    // The debugger raises the game's flag (list 0); the game drops the
    // outer object and with it everything only it held.
    EXPECT_EQ(Ask(c, Request(17).U32(0).U32(0).U32(0).U32(0).U32(0).F64(1), 17).U32(), 1u);
    Frames(3);
    Reply gone = Ask(c, Request(8).U32(1).U64(inner.handle), 8);
    gone.U32();
    gone.U64();
    EXPECT_EQ(gone.U32(), 0u) << "an object the game let go of";
    Reply gone2 = Ask(c, Request(12).U32(1).U64(list.handle).U32(0), 12);
    gone2.U32();
    gone2.U64();
    EXPECT_EQ(gone2.U32(), 0u) << "an array the game let go of";
}

// The step event's three source lines: global.a = 1 (offsets 0 to 23),
// global.b = bump(2) (24 to 55, the call at 40 and its store at 48) and
// global.c = 3 (56 on). The placed instance runs creation code of its own.
// With debugFile the package carries its debug file: the step event's
// source and lines, and the text it lists for the placed instance.
std::string SteppedGame(int port, bool debugFile) {
    std::string game = "[header]\nversion = 15\nwindow = 64 48\ndebug = true\ndebugger_port = " +
                       std::to_string(port) +
                       "\n[asm]\n.script bump\n    push.v builtin.argument0\n    push.d 1\n    conv.d.v\n"
                       "    add.v.v\n    ret.v\n"
                       ".code tick\n    push.d 1\n    conv.d.v\n    pop.v.v global.a\n"
                       "    push.d 2\n    conv.d.v\n    call.i bump 1\n    pop.v.v global.b\n"
                       "    push.d 3\n    conv.d.v\n    pop.v.v global.c\n    exit.i\n"
                       ".code placed\n    exit.i\n"
                       "[object obj_a]\nevent step 0 = tick\n[room room_one]\ninstance = obj_a 0 0 code = placed\n";
    if (debugFile)
        game += "[debug tick]\nsource = \"global.a = 1;\\nglobal.b = bump(2);\\nglobal.c = 3;\\n\"\n"
                "line = 0 0\nline = 24 14\nline = 56 34\n"
                "[debug placed]\nsource = \"label = 1;\\n\"\ninstance = \"inst_placed_text\"\n";
    return game;
}

// The game structure's room section: per room instance with creation
// code, its code index, handle, the name the debug file gives it and its id.
std::vector<std::string> PlacedInstanceNames(Reply s) {
    CodeIndices(s);
    EXPECT_EQ(s.U32(), 0x4F424A5Fu);  // 'OBJ_'
    for (uint32_t k = 0, n = s.U32(); k < n; ++k) {
        s.Skip(6 * 4);
        s.String();
        for (int row = 0; row < 11; ++row)
            for (uint32_t e = 0, events = s.U32(); e < events; ++e) {
                s.Skip(2 * 4 + 8);
                s.String();
            }
    }
    EXPECT_EQ(s.U32(), 0x53435254u);  // 'SCRT'
    for (uint32_t k = 0, n = s.U32(); k < n; ++k) {
        if (s.S32() >= 0) s.U64();
        s.String();
    }
    EXPECT_EQ(s.U32(), 0x46554E43u);  // 'FUNC'
    for (int table = 0; table < 2; ++table)
        for (uint32_t k = 0, n = s.U32(); k < n; ++k) s.String();
    for (int table = 0; table < 3; ++table)
        for (uint32_t k = 0, n = s.U32(); k < n; ++k) {
            s.S32();
            s.String();
        }
    s.U64();
    for (uint32_t k = 0, n = s.U32(); k < n; ++k) s.String();
    EXPECT_EQ(s.U32(), 0x43434F44u);  // 'CCOD'
    std::vector<std::string> names;
    for (uint32_t k = 0, rooms = s.U32(); k < rooms; ++k) {
        s.String();
        if (s.U32() != 0xFFFFFFFFu) s.U64();
        for (uint32_t i = 0, n = s.U32(); i < n; ++i) {
            s.Skip(4 + 8);
            names.push_back(s.String());
            s.U32();
        }
    }
    return names;
}

// With the debug file a step goes by source line: over the first line,
// into the script called on the second, out of it back to the second
// line's store, and over to the third. Without it the step goes by
// instruction. The room section names the placed instance's code by the
// text the debug file gives it, else by the code's own name.
TEST_F(DebuggerTest, WithADebugFileAStepGoesToTheNextSourceLine) {
    struct Variant {
        bool debugFile;
        std::vector<int32_t> modes;
        std::vector<std::string> stops;
        const char* placedName;
    };
    const Variant variants[] = {
        {true, {1, 0, 2, 1}, {"tick@0", "tick@24", "bump@0", "tick@48", "tick@56"}, "inst_placed_text"},
        {false, {1, 0}, {"tick@0", "tick@12", "tick@16"}, "placed"},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.debugFile ? "with the debug file" : "without it");
        if (m_started) Finish();
        std::remove(Path("game.qbdebug").c_str());  // the previous variant's
        m_port = FreePort();
        ASSERT_TRUE(Start(SteppedGame(m_port, v.debugFile))) << Loader_Error();
        Client c;
        LogIn(c);
        Reply s = Ask(c, Request(2), 2);
        EXPECT_EQ(PlacedInstanceNames(s), std::vector<std::string>{v.placedName});
        auto codes = CodeIndices(s);
        std::map<uint64_t, std::string> names{{CodeHandle(codes["tick"], 0), "tick"},
                                              {CodeHandle(codes["gml_Script_bump"], 0), "bump"}};
        const uint64_t at = CodeHandle(codes["tick"], 0);
        c.Send(Request(9).U32(1).U64(at).U32(1));
        c.Send(Request(4));
        std::vector<std::string> stops;
        const std::string failure = WithDebugger([&] {
            auto where = [&] {
                Reply r = StopState(c, 0);
                r.U32();
                r.U64();
                const uint64_t code = r.U64();
                stops.push_back(names[code] + "@" + std::to_string(r.U32()));
            };
            where();
            for (int32_t mode : v.modes) {
                c.Send(Request(6).U32(uint32_t(mode)));
                where();
            }
            c.Send(Request(9).U32(1).U64(at).U32(0));
            c.Send(Request(4));
        });
        ASSERT_EQ(failure, "");
        EXPECT_EQ(stops, v.stops);
        c.Close();
        Frames(2);
    }
}

// An array held only by an outer call frame's argument: the step event
// passes global.arr to outer, which lets go of the global and calls inner.
// Stopped in inner, the debugger reads the array by the handle the call
// stack gave it.
TEST_F(DebuggerTest, AnArrayHeldOnlyByAnOuterFramesArgumentIsRead) {
    ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\ndebug = true\ndebugger_port = " +
                      std::to_string(m_port) +
                      "\n[asm]\n.code make\n    push.d 4\n    conv.d.v\n    push.e 0\n    pop.v.v global.arr[]\n"
                      "    push.d 5\n    conv.d.v\n    push.e 1\n    pop.v.v global.arr[]\n    exit.i\n"
                      ".script inner\n    push.d 1\n    conv.d.v\n    ret.v\n"
                      ".script outer\n" + Set("global.arr", "0") +
                      "    call.i inner 0\n    popz.v\n    push.d 0\n    conv.d.v\n    ret.v\n"
                      ".code tick\n    push.v global.arr\n    call.i outer 1\n    popz.v\n    exit.i\n"
                      "[object obj_a]\nevent create 0 = make\nevent step 0 = tick\n"
                      "[room room_one]\ninstance = obj_a 0 0\n"))
        << Loader_Error();
    Client c;
    LogIn(c);
    Reply s = Ask(c, Request(2), 2);
    const uint64_t at = CodeHandle(CodeIndices(s)["gml_Script_inner"], 0);
    c.Send(Request(9).U32(1).U64(at).U32(1));
    c.Send(Request(4));
    std::vector<std::string> seen;
    const std::string failure = WithDebugger([&] {
        Reply r = StopState(c, 64);
        r.Skip(4 + 8);
        EXPECT_EQ(r.U64(), at);
        r.Skip(4 * 3);
        EXPECT_EQ(r.U32(), 0u);  // no locals asked for
        EXPECT_EQ(r.U32(), 0u);  // no self record
        EXPECT_EQ(r.U32(), 0u);  // inner has no arguments
        ASSERT_EQ(r.U32(), 2u);  // called by outer, called by the step event
        r.U64();
        r.Skip(3 * 4);
        ASSERT_EQ(r.U32(), 1u);  // outer's one argument
        const Held array = ReadHeld(r);
        ASSERT_EQ(array.kind, 2u);
        c.Send(Request(12).U32(1).U64(array.handle).U32(uint32_t(-1)));
        uint32_t command = 0;
        Reply a = c.ReadReply(&command);
        EXPECT_EQ(command, 12u);
        EXPECT_EQ(a.U32(), 1u);
        for (const auto& row : ReadArray(a, array.handle))
            for (const std::string& value : row) seen.push_back(value);
        c.Send(Request(9).U32(1).U64(at).U32(0));
        c.Send(Request(4));
    });
    ASSERT_EQ(failure, "");
    EXPECT_EQ(seen, (std::vector<std::string>{"r:4", "r:5"}));
}

std::string DebuggerTest::FlaggedGame(const std::string& scripts, const std::string& onFlag) const {
    return "[header]\nversion = 15\nwindow = 64 48\ndebug = true\ndebugger_port = " + std::to_string(m_port) +
           "\n[asm]\n" + scripts +
           ".code make\n    push.d 4\n    conv.d.v\n    push.e 0\n    pop.v.v global.arr[]\n"
           "    push.d 5\n    conv.d.v\n    push.e 1\n    pop.v.v global.arr[]\n" +
           Keep("flag", "ds_list_create") + Do("ds_list_add", {"global.flag", "0"}) + "    exit.i\n"
           ".code tick\n" + Invoke("ds_list_find_value", {"global.flag", "0"}) +
           "    push.e 1\n    set.i.v eq\n    bf idle\n" + Do("ds_list_clear", {"global.flag"}) + onFlag +
           "idle:\n    exit.i\n"
           "[object obj_a]\nevent create 0 = make\nevent step 0 = tick\n"
           "[room room_one]\ninstance = obj_a 0 0\n";
}

std::vector<std::string> DebuggerTest::ArrayReadStoppedInProbe() {
    std::vector<std::string> seen;
    Client c;
    LogIn(c);
    Reply s = Ask(c, Request(2), 2);
    const uint64_t at = CodeHandle(CodeIndices(s)["gml_Script_probe"], 0);
    Serve(c, Request(4));
    Reply run = Ask(c, Request(11).U32(8), 11);
    EXPECT_EQ(run.U32(), 0u);
    uint64_t array = 0;
    for (uint32_t k = 0, n = run.U32(); k < n; ++k) {
        run.S32();
        const Held v = ReadHeld(run);
        if (v.kind == 2) array = v.handle;
    }
    EXPECT_NE(array, 0u);
    if (array == 0) return seen;
    c.Send(Request(9).U32(1).U64(at).U32(1));
    c.Send(Request(17).U32(0).U32(0).U32(0).U32(0).U32(0).F64(1));
    const std::string failure = WithDebugger([&] {
        uint32_t command = 0;
        EXPECT_EQ(c.ReadReply(&command).U32(), 1u) << "the flag was written";
        Reply r = StopState(c, 0);
        r.Skip(4 + 8);
        EXPECT_EQ(r.U64(), at);
        c.Send(Request(12).U32(1).U64(array).U32(uint32_t(-1)));
        Reply a = c.ReadReply(&command);
        EXPECT_EQ(command, 12u);
        EXPECT_EQ(a.U32(), 1u);
        for (const auto& row : ReadArray(a, array))
            for (const std::string& value : row) seen.push_back(value);
        c.Send(Request(9).U32(1).U64(at).U32(0));
        c.Send(Request(4));
    });
    EXPECT_EQ(failure, "");
    return seen;
}

// An array held only by the arguments of a script whose run another run
// interrupted: once the debugger raises the game's flag, the step event
// passes global.arr to outer, which lets go of the global and runs probe
// through action_execute_script, a run of its own; the debugger stops the game
// in probe and reads the array by the handle it had from the global.
TEST_F(DebuggerTest, AnArrayHeldOnlyByAnInterruptedRunsArgumentIsRead) {
    ASSERT_TRUE(Start(FlaggedGame(".script outer\n" + Set("global.arr", "0") +
                                      Do("action_execute_script", {"1", "0", "0", "0", "0", "0"}) +
                                      "    push.d 0\n    conv.d.v\n    ret.v\n"
                                      ".script probe\n    push.d 1\n    popz.d\n    exit.i\n",
                                  "    push.v global.arr\n    call.i outer 1\n    popz.v\n")))
        << Loader_Error();
    EXPECT_EQ(ArrayReadStoppedInProbe(), (std::vector<std::string>{"r:4", "r:5"}));
}

// An array held only by the arguments of the builtin that started a run:
// once the debugger raises the game's flag, the step event passes global.arr
// to outer through action_execute_script; outer lets go of the global and of
// its own argument, then reaches probe (called, or through a builtin of its
// own), where the debugger stops the game and reads the array by the handle
// it had from the global.
TEST_F(DebuggerTest, AnArrayHeldOnlyByTheArgumentsOfTheBuiltinThatStartedARunIsRead) {
    const std::string run = "action_execute_script";
    const struct {
        const char* how;
        std::string reachProbe;
    } variants[] = {
        {"outer calls probe", "    call.i probe 0\n    popz.v\n"},
        {"outer runs probe through the builtin", Do(run, {"0", "0", "0", "0", "0", "0"})},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.how);
        if (m_started) Finish();
        m_port = FreePort();
        ASSERT_TRUE(Start(FlaggedGame(".script probe\n    push.d 1\n    popz.d\n    exit.i\n"
                                      ".script outer\n" + Set("global.arr", "0") + Set("builtin.argument0", "0") +
                                          v.reachProbe + "    push.d 0\n    conv.d.v\n    ret.v\n",
                                      Do(run, {"1", "global.arr", "0", "0", "0", "0"}))))
            << Loader_Error();
        EXPECT_EQ(ArrayReadStoppedInProbe(), (std::vector<std::string>{"r:4", "r:5"}));
        Frames(2);
    }
}

// The game's window, put behind (hidden here), comes back in front when
// the debugger resumes the game, restarts it, or goes away.
TEST_F(DebuggerTest, TheWindowComesToTheFrontWhenTheGameGoesOn) {
    ASSERT_TRUE(Start(Game(m_port))) << Loader_Error();
    SDL_Window* window = Window_GetHandle();
    ASSERT_NE(window, nullptr);
    auto shown = [&] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0; };
    Client c;
    LogIn(c);
    for (uint32_t command : {4u, 14u}) {
        SCOPED_TRACE(command);
        Serve(c, Request(3));
        SDL_HideWindow(window);
        ASSERT_FALSE(shown());
        Serve(c, Request(command));
        EXPECT_TRUE(shown());
    }
    Serve(c, Request(3));
    SDL_HideWindow(window);
    c.Close();
    for (int k = 0; k < 3000 && g_DebugConnected; ++k) Frames(1);
    EXPECT_TRUE(shown()) << "the debugger went away and the game goes on";
}

// The debugger's profile while the game runs: with profiling switched on,
// each request the game answers between frames is a round trip inside the
// debugger's tick, and each frame's processing holds the step; a status
// hands it all over.
TEST_F(DebuggerTest, TheProfileOfARunningGameCountsEachRequestAsARoundTrip) {
    ASSERT_TRUE(Start(Game(m_port))) << Loader_Error();
    Client c;
    LogIn(c);
    Serve(c, Request(4));
    Ask(c, Request(1).U32(1).U32(1), 1);  // profiling on from the next frame
    for (int k = 0; k < 3; ++k) Ask(c, Request(15), 15);
    struct Node {
        uint32_t key, calls;
        int32_t child, sibling;
    };
    auto profile = [&](std::vector<Node>* nodes) {
        Reply st = Ask(c, Request(1).U32(2).U32(1), 1);
        EXPECT_EQ(st.U32(), 0u);  // running
        EXPECT_EQ(st.U32(), 2u);
        st.S32();
        st.U32();
        st.U64();
        st.String();
        const int32_t frames = st.S32();
        if (frames <= 0) return frames;
        st.Skip(3 * 4);
        nodes->resize(st.U32());
        for (Node& n : *nodes) {
            n.key = st.U32();
            n.calls = st.U32();
            st.U32();
            n.child = st.S32();
            n.sibling = st.S32();
        }
        EXPECT_EQ(st.U32(), 1u);  // the per-frame records follow
        return frames;
    };
    std::vector<Node> nodes;
    const int32_t frames = profile(&nodes);
    ASSERT_GE(frames, 3);
    auto children = [&](int32_t parent, uint32_t key) {
        std::vector<int32_t> found;
        for (int32_t k = nodes.at(size_t(parent)).child; k >= 0; k = nodes.at(size_t(k)).sibling)
            if (nodes[size_t(k)].key == key) found.push_back(k);
        return found;
    };
    constexpr uint32_t kMainloop = 600019, kSync = 600020, kStep = 600021, kRoundTrip = 600022, kTick = 600024;
    const auto frame = children(0, kMainloop);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(nodes[size_t(frame[0])].calls, uint32_t(frames));
    EXPECT_EQ(children(frame[0], kStep).size(), 1u);
    // The status turned the frame limiter on: frames wait for their turn.
    EXPECT_EQ(children(0, kSync).size(), 1u);
    const auto tick = children(0, kTick);
    ASSERT_EQ(tick.size(), 1u);
    EXPECT_GE(nodes[size_t(tick[0])].calls, uint32_t(frames) - 1);
    const auto trips = children(tick[0], kRoundTrip);
    ASSERT_EQ(trips.size(), 1u);
    EXPECT_EQ(nodes[size_t(trips[0])].calls, 3u) << "the three picked-instance requests";
}

// A game whose step asks for a name in a blocking dialog, once; every step
// counts global.n up first.
std::string AskingGame(int port) {
    return "[header]\nversion = 15\nwindow = 64 48\ndebug = true\ndebugger_port = " + std::to_string(port) +
           "\n[asm]\n.code make\n" + Set("global.n", "0") + "    exit.i\n.code tick\n" +
           "    push.v global.n\n    push.d 1\n    conv.d.v\n    add.v.v\n    pop.v.v global.n\n    exit.i\n"
           ".code ask\n" + Show("get_string", {"\"name?\"", "\"d\""}) + Do("instance_destroy") + "    exit.i\n" +
           "[object obj_a]\nevent create 0 = make\nevent step 0 = tick\n[object obj_ask]\nevent step 0 = ask\n"
           "[room room_one]\ninstance = obj_a 0 0\ninstance = obj_ask 0 0\n";
}

// From the debugger's thread while the game's thread serves the link (or
// waits in a dialog while the service thread does): the reply.
Reply Answered(Client& c, const std::vector<uint8_t>& bytes, uint32_t expect) {
    c.Send(bytes);
    uint32_t command = 0;
    Reply reply = c.ReadReply(&command);
    if (command != expect)
        throw std::runtime_error("reply " + std::to_string(command) + " to request " + std::to_string(expect));
    return reply;
}

// A request that answers nothing, with a picked-instance request behind it.
std::vector<uint8_t> Marked(const Request& r) {
    std::vector<uint8_t> bytes = r.Bytes();
    const std::vector<uint8_t> marker = Request(15).Bytes();
    bytes.insert(bytes.end(), marker.begin(), marker.end());
    return bytes;
}

void WaitUntil(const char* what, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) throw std::runtime_error(what);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Enter, pressed in the dialog on screen.
void PressEnter() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&e);
}

// A status answer's pause word and the frames of its profile (0: none).
struct Status {
    uint32_t paused = 99;
    int32_t frames = -1;
};
Status ReadStatus(Reply r) {
    Status s;
    s.paused = r.U32();
    r.U32();
    r.S32();
    r.U32();
    r.U64();
    r.String();
    s.frames = r.S32();
    return s;
}

// While a blocking dialog holds the game's thread, the debugger still
// pauses the game, reads it and lets it go on. A pause it leaves in force
// when the dialog closes holds the game, and its profile measures nothing
// until the game goes on.
TEST_F(DebuggerTest, ADialogLeavesTheLinkServedAndThePauseTheDebuggerLeftInForce) {
    Dialogs_ShowInputOffscreen(true);
    ASSERT_TRUE(Start(AskingGame(m_port))) << Loader_Error();
    Client c;
    LogIn(c);
    const std::vector<uint8_t> status = Request(1).U32(7).U32(1).Bytes();  // profiling on
    EXPECT_EQ(ReadStatus(Ask(c, status, 1)).paused, 1u) << "held for the debugger";
    Status pausedInDialog, resumedInDialog, afterDialog, goingOn;
    uint32_t waitingIn = 0;
    std::vector<std::string> globals;
    const std::string failure = WithDebugger([&] {
        c.Send(Request(4));  // the first room starts, and its first step asks
        WaitUntil("the dialog never opened", [] { return Debug_OnServiceThread(); });
        Answered(c, Marked(Request(3)), 15);
        pausedInDialog = ReadStatus(Answered(c, status, 1));
        Reply stop = Answered(c, Request(11).U32(0).Bytes(), 11);
        stop.Skip(4 + 4 + 8 + 8 + 4);  // paused, memory, 0, the code and the offset
        waitingIn = stop.U32();        // self
        Answered(c, Marked(Request(4)), 15);
        resumedInDialog = ReadStatus(Answered(c, status, 1));
        Reply run = Answered(c, Request(11).U32(8).Bytes(), 11);
        run.U32();
        for (uint32_t k = run.U32(); k > 0; --k) {
            run.S32();
            globals.push_back(run.Value());
        }
        // Paused again as the player closes the dialog: the service thread's
        // last turn serves it while the dialog ends.
        c.Send(Request(3));
        PressEnter();
        WaitUntil("the dialog never closed", [] { return !Debug_OnServiceThread(); });
    });
    ASSERT_EQ(failure, "");
    Frames(3);
    afterDialog = ReadStatus(Ask(c, status, 1));
    Serve(c, Request(4));
    Frames(3);
    goingOn = ReadStatus(Ask(c, status, 1));
    EXPECT_EQ(pausedInDialog.paused, 1u);
    EXPECT_EQ(waitingIn, 100002u) << "the instance whose step waits in the dialog";
    EXPECT_EQ(resumedInDialog.paused, 0u);
    EXPECT_EQ(globals, std::vector<std::string>{"r:1"});
    EXPECT_EQ(afterDialog.paused, 1u);
    EXPECT_EQ(afterDialog.frames, 0) << "frames measured while the debugger held the game";
    EXPECT_EQ(goingOn.paused, 0u);
    EXPECT_GT(goingOn.frames, 0);
    EXPECT_EQ(Take().substr(0, 2), "d;") << "the dialog's answer";
}

// A debugger that leaves while a dialog holds the game: the service thread
// ends with the dialog, and the next debugger is served by the game's thread.
TEST_F(DebuggerTest, ADebuggerThatLeavesWhileADialogWaitsLeavesTheLinkToTheGame) {
    Dialogs_ShowInputOffscreen(true);
    ASSERT_TRUE(Start(AskingGame(m_port))) << Loader_Error();
    Client c;
    LogIn(c);
    const std::string failure = WithDebugger([&] {
        c.Send(Request(4));
        WaitUntil("the dialog never opened", [] { return Debug_OnServiceThread(); });
        c.Close();
        WaitUntil("the debugger's leave was not seen",
                  [&] { return Errors().find("Debugger disconnected") != std::string::npos; });
        PressEnter();
        WaitUntil("the service thread outlived the dialog", [] { return !Debug_OnServiceThread(); });
    });
    ASSERT_EQ(failure, "");
    Client again;
    LogIn(again);
    Ask(again, Request(15), 15);
    EXPECT_FALSE(Debug_OnServiceThread());
}

TEST_F(DebuggerTest, ADebugBuildListensOnLoopbackForTheDebuggerThatLaunchedIt) {
    // What a launch of the package gives: whether it listens.
    struct Case {
        const char* what;
        bool debugBuild;
        bool debugRun;        // "-debug" on the command line
        const char* options;  // options.ini beside the package; null: none
        bool listens;
    } cases[] = {
        {"a debug build launched as it is", true, false, nullptr, true},
        {"a debug build in a debug run", true, true, nullptr, false},
        {"a debug build in a debug run that asks for the debugger", true, true, "[DEFAULT]\nNewDebugger=1\n", true},
        {"a debug build in a debug run with a debug host", true, true, "[DEFAULT]\ndebugIP=127.0.0.1:1\n", true},
        {"a debug build that options.ini makes a debug run", true, false, "[DEFAULT]\nDebug=1\n", false},
        {"a release build", false, false, nullptr, false},
        {"a release build in a debug run that asks for the debugger", false, true, "[DEFAULT]\nNewDebugger=1\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.options) Touch("options.ini", c.options);
        else std::remove(Path("options.ini").c_str());
        m_debugRun = c.debugRun;
        ASSERT_TRUE(Start(Game(m_port, c.debugBuild))) << Loader_Error();
        EXPECT_EQ(g_DebugServer != nullptr, c.listens);
        if (g_DebugServer) {
            sockaddr_in a{};
            socklen_t length = sizeof a;
            ASSERT_EQ(getsockname(g_DebugServer->Server()->m_Main->m_Handle, reinterpret_cast<sockaddr*>(&a), &length),
                      0);
            EXPECT_EQ(ntohl(a.sin_addr.s_addr), uint32_t(INADDR_LOOPBACK));
            EXPECT_EQ(ntohs(a.sin_port), m_port);
            // Held before its first room until a debugger lets it go.
            Frames(2);
            EXPECT_EQ(Take(), "");
            Client client;
            LogIn(client);
            EXPECT_NE(Errors().find("Debugger connected"), std::string::npos);
            Serve(client, Request(4));
        }
        Frames(1);
        EXPECT_EQ(Take().rfind("created;7;", 0), 0u) << "the game plays";
        Finish();
    }
}

// The runner executable, held for the debugger, with "-profiledump": the
// report is written at exit and counts the frames the game played once the
// debugger let it go, none of the wait.
class HeldRunner : public RunnerExecutableTest {};

TEST_F(HeldRunner, AProfileDumpIsWrittenWhenTheStartWaitsForTheDebugger) {
    const int port = FreePort();
    ASSERT_TRUE(Write("[header]\nversion = 15\nwindow = 64 48\ndebug = true\ndebugger_port = " +
                          std::to_string(port) + "\n[asm]\n.code make\n" + Set("global.n", "0") +
                          "    exit.i\n.code tick\n    push.v global.n\n    push.d 1\n    conv.d.v\n    add.v.v\n"
                          "    pop.v.v global.n\n    push.v global.n\n    push.i 10\n    set.i.v lt\n    bt more\n" +
                          Do("game_end") + "more:\n    exit.i\n"
                          "[object obj_a]\nevent create 0 = make\nevent step 0 = tick\n[room room_one]\n"
                          "instance = obj_a 0 0\n",
                      "game.win"));
    const std::string dump = Path("prof.txt");
    ProgramOutcome played{};
    std::thread runner([&] { played = RunRunner({"-game", "game.win", "-profiledump", dump, "0"}); });
    Client c;
    bool greeted = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!greeted && std::chrono::steady_clock::now() < until) {
        greeted = c.Connect(port) && c.ReadGreeting();
        if (!greeted) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (greeted) {
        c.SendLogin();
        greeted = c.ReadConfirm();
        c.Send(Request(4));
    }
    runner.join();
    ASSERT_TRUE(greeted) << played.output;
    EXPECT_EQ(played.exitCode, 0) << played.output;
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    EXPECT_NE(report.find("\nFrame Count:                   10\n"), std::string::npos) << report << played.output;
    for (const char* scope : {"[DoAStep]", "tick"}) {
        const size_t at = report.find(std::string("\n") + scope + " ");
        ASSERT_NE(at, std::string::npos) << scope << "\n" << report;
        const std::string line = report.substr(at + 1, report.find('\n', at + 1) - at - 1);
        EXPECT_EQ(line.substr(line.size() - 6), " 1.000") << line;
    }
}

}  // namespace
}  // namespace gamerun
