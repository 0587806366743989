// HTTP requests made by games, against a Python server on 127.0.0.1: what
// the result events (62) carry, files and buffers filled, progress while a
// body arrives, the eight-worker limit, failures reported as failures, and
// certificates checked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/BufferTable.h"
#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/HttpRequest.h"
#include "support/FileContents.h"
#include "support/GameRunFixture.h"
#include "support/PeerProcess.h"

namespace {

std::string PeerScript() {
    const char* source = std::getenv("RUNNER_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tests/Files/IO/http_peer.py";
}

std::string Text(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }
std::string Number(double n) { return "    push.d " + std::to_string(n) + "\n    conv.d.v\n"; }
// Leaves the value of call f(args...) on the stack; each arg is code that
// pushes one value.
std::string Call(const std::string& f, const std::vector<std::string>& args) {
    std::string code;
    for (size_t k = args.size(); k > 0; --k) code += args[k - 1];
    return code + "    call.i " + f + " " + std::to_string(args.size()) + "\n";
}
std::string Do(const std::string& f, const std::vector<std::string>& args) { return Call(f, args) + "    popz.v\n"; }
std::string Keep(const std::string& global, const std::string& value) { return value + "    pop.v.v global." + global + "\n"; }
// Starts a request and logs "I<id>", so the test knows the ids in the order made.
std::string Request(const std::string& f, const std::vector<std::string>& args) {
    return Do("t_log", {Text("I"), Call(f, args)});
}
std::string Field(const std::string& key) { return Call("ds_map_find_value", {"    push.v builtin.async_load\n", Text(key)}); }

// The handler logs "P<id>|<downloaded>|<announced>" for a progress event and
// "R<id>|<status>|<http status>|<result>" for a result, with "|<X-Twice>"
// ("undefined" when absent) when the response had headers.
const char* kHandler =
    ".code on_http\n";
std::string HandlerCode() {
    return std::string(kHandler) + Field("status") + "    push.e 1\n    set.i.v eq\n    bf result\n" +
           Do("t_log", {Text("P"), Field("id"), Text("|"), Field("sizeDownloaded"), Text("|"), Field("contentLength")}) +
           "    exit.i\nresult:\n" +
           Keep("h", Field("response_headers")) +
           "    push.v global.h\n    push.e 0\n    set.i.v lt\n    bt noheaders\n" +
           Do("t_log", {Text("R"), Field("id"), Text("|"), Field("status"), Text("|"), Field("http_status"), Text("|"),
                        Field("result"), Text("|"), Call("ds_map_find_value", {"    push.v global.h\n", Text("X-Twice")})}) +
           "    exit.i\nnoheaders:\n" +
           Do("t_log", {Text("R"), Field("id"), Text("|"), Field("status"), Text("|"), Field("http_status"), Text("|"),
                        Field("result")}) +
           "    exit.i\n";
}

std::string Game(const std::string& createCode) {
    return "[header]\nversion = 15\nlast_instance_id = 100001\n[asm]\n.code ctl_create\n" + createCode +
           "    exit.i\n" + HandlerCode() +
           "[object obj_ctl]\nevent create 0 = ctl_create\nevent other 62 = on_http\n"
           "[room room_one]\ninstance = obj_ctl 0 0 id = 100001\n";
}

class HttpGame : public gamerun::GameRunTest {
protected:
    std::unique_ptr<PeerProcess> m_peer;
    std::string m_base;

    void SetUp() override {
        GameRunTest::SetUp();
        if (IsSkipped()) return;
        StartPeer({});
    }

    void StartPeer(std::vector<std::string> extra) {
        std::vector<std::string> argv{"python3", PeerScript()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        m_peer = std::make_unique<PeerProcess>(argv);
        if (!m_peer->Started()) GTEST_SKIP() << "the Python HTTP peer did not start";
        m_base = "http://127.0.0.1:" + m_peer->FirstLine();
    }

    // Another host: a peer on a port of its own. Empty when it did not start.
    std::vector<std::unique_ptr<PeerProcess>> m_others;
    std::string OtherHost() {
        m_others.push_back(std::make_unique<PeerProcess>(std::vector<std::string>{"python3", PeerScript()}));
        return m_others.back()->Started() ? "http://127.0.0.1:" + m_others.back()->FirstLine() : "";
    }

    // Entries of the log, in order, split at ';'.
    std::vector<std::string> m_entries;

    // Runs frames until the game has logged `results` result entries (or a
    // minute has passed: a loaded machine is slow); answers the entries logged.
    std::vector<std::string> RunUntilResults(size_t results) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        size_t seen = 0;
        while (seen < results && std::chrono::steady_clock::now() < deadline) {
            Frames(1);
            std::string taken = Take();
            size_t at = 0;
            while (at < taken.size()) {
                size_t end = taken.find(';', at);
                m_entries.push_back(taken.substr(at, end - at));
                if (m_entries.back()[0] == 'R') ++seen;
                at = end + 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return m_entries;
    }

    // Runs frames until the log holds `marker` (or a minute has passed);
    // answers everything logged.
    std::string RunUntilLogged(const std::string& marker) {
        std::string logged;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (logged.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            Frames(1);
            logged += Take();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return logged;
    }

    // The id of the k-th request the game made.
    std::string IdOf(size_t k) {
        size_t made = 0;
        for (const std::string& e : m_entries)
            if (e[0] == 'I' && made++ == k) return e.substr(1);
        return "?";
    }

    // The result entry of the k-th request, without its "R<id>|" prefix.
    std::string ResultOf(size_t k) {
        std::string prefix = "R" + IdOf(k) + "|";
        for (const std::string& e : m_entries)
            if (e.rfind(prefix, 0) == 0) return e.substr(prefix.size());
        return "(none)";
    }
};

TEST_F(HttpGame, RequestsOfEveryKindReachTheGameAsResultEvents) {
    std::string code =
        Request("http_get", {Text(m_base + "/hello")}) +
        Request("http_post_string", {Text(m_base + "/echo"), Text("name=value&x=1")}) +
        // The header map: "Content-Length" cuts the text body to 3 bytes.
        Keep("m", Call("ds_map_create", {})) + Do("ds_map_add", {"    push.v global.m\n", Text("X-Test"), Text("yes")}) +
        Do("ds_map_add", {"    push.v global.m\n", Text("Content-Length"), Text("3")}) +
        Request("http_request", {Text(m_base + "/echo"), Text("PUT"), "    push.v global.m\n", Text("abcdef")}) +
        // A buffer whose position is past 0 is sent up to its first zero byte.
        Keep("b", Call("buffer_create", {Number(16), Number(0), Number(1)})) +
        Do("buffer_write", {"    push.v global.b\n", Number(11), Text("buffered")}) +
        Request("http_request", {Text(m_base + "/echo"), Text("DELETE"), Number(-1), "    push.v global.b\n"}) +
        // An empty buffer receives the response.
        Keep("into", Call("buffer_create", {Number(4), Number(0), Number(1)})) +
        Request("http_request", {Text(m_base + "/hello"), Text("GET"), Number(-1), "    push.v global.into\n"}) +
        Request("http_get_file", {Text(m_base + "/hello"), Text("dl/sub/hello.txt")}) +
        Request("http_get", {Text(m_base + "/redirect")}) +
        Request("http_get", {Text("ftp://127.0.0.1/x")}) + Request("http_get", {Text("HTTP://127.0.0.1/x")});
    ASSERT_TRUE(Start(Game(code)));
    RunUntilResults(7);
    EXPECT_EQ(IdOf(7), "-1") << "only http:// and https:// URLs start a request";
    EXPECT_EQ(IdOf(8), "-1");

    // Ids follow the order of the calls: get, post, put, del, tobuf, file, redirect.
    EXPECT_EQ(ResultOf(0), "0|200|hello world|first") << "a repeated header keeps its first value";
    std::string post = ResultOf(1);
    EXPECT_NE(post.find("\"method\": \"POST\""), std::string::npos) << post;
    EXPECT_NE(post.find("\"body\": \"name=value&x=1\""), std::string::npos) << post;
    EXPECT_NE(post.find("\"content-type\": \"application/x-www-form-urlencoded\""), std::string::npos) << post;
    EXPECT_NE(post.find("\"user-agent\": \"Craftloom HTTP\""), std::string::npos) << post;
    std::string put = ResultOf(2);
    EXPECT_NE(put.find("\"method\": \"PUT\""), std::string::npos) << put;
    EXPECT_NE(put.find("\"body\": \"abc\""), std::string::npos) << put;
    EXPECT_NE(put.find("\"x-test\": \"yes\""), std::string::npos) << put;
    EXPECT_NE(put.find("\"content-length\": \"3\""), std::string::npos) << put;
    std::string del = ResultOf(3);
    EXPECT_NE(del.find("\"method\": \"DELETE\""), std::string::npos) << del;
    EXPECT_NE(del.find("\"body\": \"buffered\""), std::string::npos) << del;
    EXPECT_EQ(ResultOf(4), "0|200|11|first") << "the result is the buffer's position after the response";
    IBuffer* into = Buffer_Get(1);
    ASSERT_NE(into, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(into->GetDataPtr()), 11), "hello world");
    std::string file = ResultOf(5);
    ASSERT_EQ(file.substr(0, 6), "0|200|") << file;
    std::string path = file.substr(6, file.rfind('|') - 6);
    EXPECT_NE(path.find("/dl/sub/hello.txt"), std::string::npos) << path;
    EXPECT_EQ(ReadWholeFile(path), "hello world");
    EXPECT_EQ(ResultOf(6), "0|200|hello world|first") << "redirects within http are followed";
}

TEST_F(HttpGame, ABodyThatArrivesOverFramesRaisesProgressEvents) {
    ASSERT_TRUE(Start(Game(Request("http_get", {Text(m_base + "/drip")}) + Request("http_get", {Text(m_base + "/big")}))));
    RunUntilResults(2);
    int progress = 0;
    for (const std::string& e : m_entries) {
        if (e.rfind("P" + IdOf(0) + "|", 0) != 0) continue;
        ++progress;
        EXPECT_EQ(e.substr(e.rfind('|')), "|3000") << "the announced length";
    }
    EXPECT_GE(progress, 2) << "one progress event per frame while the body arrives";
    EXPECT_EQ(ResultOf(0).substr(0, 7), "0|200|d");
    std::string big = ResultOf(1);
    EXPECT_EQ(big.size(), std::string("0|200||undefined").size() + (1u << 20)) << "all of the 1 MiB body";
}

// "status" says whether bytes came: an error reply's body reaches the game,
// which tells it apart by "http_status". No bytes, a body cut short and no
// server at all are failures.
TEST_F(HttpGame, StatusSaysWhetherAResponseBodyArrived) {
    std::string code = Request("http_get", {Text(m_base + "/missing")}) + Request("http_get", {Text(m_base + "/empty")}) +
                       Request("http_get", {Text(m_base + "/cut")}) + Request("http_get", {Text(m_base + "/redirect-file")}) +
                       Request("http_get", {Text("http://127.0.0.1:1/refused")});
    ASSERT_TRUE(Start(Game(code)));
    RunUntilResults(5);
    EXPECT_EQ(ResultOf(0), "0|404|not here|undefined") << "an error status with a body";
    EXPECT_EQ(ResultOf(1), "-1|200||undefined") << "no body";
    EXPECT_EQ(ResultOf(2).substr(0, 17), "-1|200|0123456789") << "a body cut short";
    EXPECT_EQ(ResultOf(3).substr(0, 3), "-1|") << "a redirect to a file: URL is not followed";
    EXPECT_EQ(ResultOf(4), "-1|200|") << "no server: no response, the status stays 200";
}

TEST_F(HttpGame, HeadersAndMethodsThatWouldBreakTheRequestAreRefused) {
    std::string code = Keep("m", Call("ds_map_create", {})) +
                       Do("ds_map_add", {"    push.v global.m\n", Text("X-Bad"), Text("a\\r\\nInjected: 1")}) +
                       Do("t_log", {Call("http_request", {Text(m_base + "/echo"), Text("GET"), "    push.v global.m\n",
                                                          Text("")})}) +
                       Do("t_log", {Call("http_request", {Text(m_base + "/echo"), Text("GET / HTTP/1.0\\r\\nX: y"),
                                                          Number(-1), Text("")})});
    ASSERT_TRUE(Start(Game(code)));
    Frames(1);
    EXPECT_EQ(Take(), "-1;-1;");
}

TEST_F(HttpGame, TheNinthRequestWaitsForAFreeWorker) {
    // Made in turn to two hosts, so that neither is held to its share: the
    // ninth is the first host's fifth.
    const std::string other = OtherHost();
    if (other.empty()) GTEST_SKIP() << "a second HTTP peer did not start";
    std::string code;
    for (int i = 0; i < 9; ++i) code += Request("http_get", {Text((i % 2 == 0 ? m_base : other) + "/slow?ms=700")});
    ASSERT_TRUE(Start(Game(code)));
    Frames(1);
    EXPECT_EQ(HTTP_RunningCount(), 8);
    int waiting = 0, waitingId = -1;
    for (HTTP_REQ_CONTEXT* r = g_AsyncRequestList; r != nullptr; r = r->m_Next)
        if (r->m_State.load() == ASYNC_STATE_WAIT_GET) ++waiting, waitingId = r->m_Id;
    EXPECT_EQ(waiting, 1);
    RunUntilResults(9);
    EXPECT_EQ(std::to_string(waitingId), IdOf(8)) << "the last one made waits";
    for (size_t k = 0; k < 9; ++k) EXPECT_EQ(ResultOf(k), "0|200|slow|undefined") << k;
    // The waiting request started only after one of the eight had ended.
    size_t firstResult = m_entries.size(), ninth = 0;
    for (size_t k = 0; k < m_entries.size(); ++k) {
        if (m_entries[k][0] == 'R' && firstResult == m_entries.size()) firstResult = k;
        if (m_entries[k].rfind("R" + IdOf(8) + "|", 0) == 0) ninth = k;
    }
    EXPECT_GT(ninth, firstResult);
}

// Where the result entry of the k-th request stands in the log.
size_t PlaceOfResult(const std::vector<std::string>& entries, const std::string& id) {
    for (size_t k = 0; k < entries.size(); ++k)
        if (entries[k].rfind("R" + id + "|", 0) == 0) return k;
    return entries.size();
}

TEST_F(HttpGame, OneHostHoldsAtMostHalfTheWorkers) {
    // Six slow requests to one host take four workers; a request to another
    // host made after them goes out at once and is answered first.
    const std::string other = OtherHost();
    if (other.empty()) GTEST_SKIP() << "a second HTTP peer did not start";
    std::string code;
    for (int i = 0; i < 6; ++i) code += Request("http_get", {Text(m_base + "/slow?ms=1500")});
    code += Request("http_get", {Text(other + "/hello")});
    ASSERT_TRUE(Start(Game(code)));
    EXPECT_EQ(HTTP_RunningCount(), HTTP_MAX_THREADS_PER_HOST + 1);
    int waiting = 0;
    for (HTTP_REQ_CONTEXT* r = g_AsyncRequestList; r != nullptr; r = r->m_Next)
        if (r->m_State.load() == ASYNC_STATE_WAIT_GET) ++waiting;
    EXPECT_EQ(waiting, 6 - HTTP_MAX_THREADS_PER_HOST);
    RunUntilResults(7);
    EXPECT_EQ(ResultOf(6), "0|200|hello world|first");
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(ResultOf(k), "0|200|slow|undefined") << k;
        EXPECT_LT(PlaceOfResult(m_entries, IdOf(6)), PlaceOfResult(m_entries, IdOf(k))) << k;
    }
}

// Eight servers announce a gigabyte and send 2 bytes a second: each holds a
// worker only until it has stayed below 1 KiB a second for the window (2 s
// here), and then the request waiting behind them goes out.
TEST_F(HttpGame, TricklingServersFailAndFreeTheirWorkers) {
    const std::string first = OtherHost(), second = OtherHost();
    if (first.empty() || second.empty()) GTEST_SKIP() << "the trickling HTTP peers did not start";
    setenv("RUNNER_HTTP_TIMEOUT", "2", 1);
    std::string log = Path("console.txt");
    Console_SetLogFile(1, log.c_str());
    std::string code;
    for (int i = 0; i < 8; ++i) code += Request("http_get", {Text((i < 4 ? first : second) + "/trickle")});
    code += Request("http_get", {Text(m_base + "/hello")});
    ASSERT_TRUE(Start(Game(code)));
    RunUntilResults(9);
    Console_SetLogFile(1, nullptr);
    unsetenv("RUNNER_HTTP_TIMEOUT");
    EXPECT_EQ(ResultOf(8), "0|200|hello world|first");
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(ResultOf(k).substr(0, 9), "-1|200|tt") << k;
    EXPECT_NE(ReadWholeFile(log).find("HttpError:InternetReadFile: Operation too slow. Less than 1024 bytes/sec"),
              std::string::npos)
        << ReadWholeFile(log);
}

// The text of a result is the worker's own string record: whole, ended at
// the body's first zero byte, and still the game's after its request is gone.
TEST_F(HttpGame, AResultTextIsWholeAndOutlivesItsRequest) {
    constexpr int kLength = 3000000;
    auto at = [](int k) { return char('a' + (k * 7 + k / 4099) % 26); };
    std::string head, tail;
    for (int k = 0; k < 16; ++k) head += at(k), tail += at(kLength - 16 + k);
    const std::string kept = "    push.v global.m\n";
    auto keptText = [&](const std::string& id) { return Call("ds_map_find_value", {kept, "    push.v global." + id + "\n"}); };
    std::string game =
        "[header]\nversion = 15\nlast_instance_id = 100001\n[asm]\n.code ctl_create\n" + Keep("m", Call("ds_map_create", {})) +
        Keep("zero", Call("http_get", {Text(m_base + "/zero")})) +
        Keep("long", Call("http_get", {Text(m_base + "/pattern?n=" + std::to_string(kLength))})) + Keep("done", Number(0)) +
        "    exit.i\n.code on_http\n" + Field("status") + "    push.e 1\n    set.i.v eq\n    bt progress\n" +
        Do("ds_map_add", {kept, Field("id"), Field("result")}) + "progress:\n    exit.i\n.code ctl_step\n" +
        "    push.v global.done\n    push.e 1\n    set.i.v eq\n    bt out\n" + Call("ds_map_size", {kept}) +
        "    push.e 2\n    set.i.v lt\n    bt out\n" + Keep("done", Number(1)) +
        Do("t_log", {Text("Z"), Call("string_byte_length", {keptText("zero")}), Text("|"), keptText("zero")}) +
        Do("t_log", {Text("P"), Call("string_byte_length", {keptText("long")}), Text("|"),
                     Call("string_copy", {keptText("long"), Number(1), Number(16)}), Text("|"),
                     Call("string_copy", {keptText("long"), Number(kLength - 15), Number(16)})}) +
        "out:\n    exit.i\n[object obj_ctl]\nevent create 0 = ctl_create\nevent step 0 = ctl_step\n"
        "event other 62 = on_http\n[room room_one]\ninstance = obj_ctl 0 0 id = 100001\n";
    ASSERT_TRUE(Start(game));
    std::string logged;
    for (int frame = 0; frame < 6000 && logged.find("P") == std::string::npos; ++frame) {
        Frames(1);
        logged += Take();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(logged, "Z3|abc;P" + std::to_string(kLength) + "|" + head + "|" + tail + ";");
}

TEST_F(HttpGame, ASelfSignedCertificateIsRefused) {
    std::string key = Path("key.pem"), cert = Path("cert.pem");
    ProgramOutcome made = RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                      key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"});
    if (made.exitCode != 0) GTEST_SKIP() << "openssl could not make a certificate";
    StartPeer({"--tls", cert, key});
    std::string https = "https" + m_base.substr(4);
    std::string log = Path("console.txt");
    Console_SetLogFile(1, log.c_str());
    ASSERT_TRUE(Start(Game(Request("http_get", {Text(https + "/hello")}))));
    RunUntilResults(1);
    Console_SetLogFile(1, nullptr);
    EXPECT_EQ(ResultOf(0), "-1|200|");
    EXPECT_NE(ReadWholeFile(log).find("HttpError:HttpSendRequest: SSL certificate problem"), std::string::npos)
        << ReadWholeFile(log);
}

// The response_headers map lives until its request record goes, right after
// the event; a game that destroys it in the event frees the slot, and what
// takes the slot next is not the record's to destroy. The game makes a map
// of its own in the freed slot (json_decode), or waits in the event until
// a second request's worker has published its headers there.
std::string DestroyedHeadersGame(const std::string& base, bool secondRequest) {
    const std::string h = "    push.v global.h\n", kept = "    push.v global.kept\n", map = Number(1);
    std::string create = Keep("a", Call("http_get", {Text(base + "/hello")})) + Keep("kept", Number(-1));
    std::string afterDestroy;
    if (!secondRequest) {
        afterDestroy = Keep("kept", Call("json_decode", {Text("{\\\"k\\\": 5}")})) +
                       Do("t_log", {Text("A"), h, Text("|"), kept});
    } else {
        create += Keep("b", Call("http_get", {Text(base + "/slow?ms=1000")}));
        afterDestroy = Keep("until", "    push.v builtin.current_time\n    push.d 20000\n    add.d.v\n") +
                       "wait:\n" + Call("ds_exists", {h, map}) + "    conv.v.b\n    bt taken\n" +
                       "    push.v builtin.current_time\n    push.v global.until\n    set.v.v lt\n    bt wait\n" +
                       "taken:\n" + Do("t_log", {Text("A|"), Call("ds_exists", {h, map})});
    }
    std::string handler =
        ".code on_http\n" + Field("status") + "    push.e 1\n    set.i.v eq\n    bt done\n" + Field("id") +
        "    push.v global.a\n    set.v.v eq\n    bf other\n" + Keep("h", Field("response_headers")) +
        Do("ds_map_destroy", {h}) + afterDestroy + "    exit.i\nother:\n" + Keep("hb", Field("response_headers")) +
        Do("t_log", {Text("B|"), Call("ds_map_find_value", {"    push.v global.hb\n", Text("Content-Length")}), Text("|"),
                     "    push.v global.hb\n", Text("|"), "    push.v builtin.async_load\n", Text("|"), h}) +
        "done:\n    exit.i\n";
    // The step after the event: is the game's map still there?
    std::string step = ".code ctl_step\n" + kept + "    push.e 0\n    set.i.v lt\n    bt out\n" +
                       Do("t_log", {Text("K"), Call("ds_exists", {kept, map})}) + Call("ds_exists", {kept, map}) +
                       "    conv.v.b\n    bf gone\n" + Do("t_log", {Text("V"), Call("ds_map_find_value", {kept, Text("k")})}) +
                       "gone:\n" + Keep("kept", Number(-1)) + "out:\n    exit.i\n";
    return "[header]\nversion = 15\nlast_instance_id = 100001\n[asm]\n.code ctl_create\n" + create + "    exit.i\n" +
           handler + step +
           "[object obj_ctl]\nevent create 0 = ctl_create\nevent step 0 = ctl_step\nevent other 62 = on_http\n"
           "[room room_one]\ninstance = obj_ctl 0 0 id = 100001\n";
}

TEST_F(HttpGame, AMapInTheSlotOfDestroyedResponseHeadersOutlivesTheEvent) {
    ASSERT_TRUE(Start(DestroyedHeadersGame(m_base, false)));
    std::string logged = RunUntilLogged("K");
    // "A<headers>|<decoded>": the decoded map took the headers' slot.
    size_t bar = logged.find('|'), end = logged.find(';');
    ASSERT_NE(end, std::string::npos) << logged;
    EXPECT_EQ(logged.substr(1, bar - 1), logged.substr(bar + 1, end - bar - 1)) << logged;
    EXPECT_EQ(logged.substr(end + 1), "K1;V5;") << logged;
}

TEST_F(HttpGame, HeadersPublishedIntoTheSlotOfDestroyedHeadersAreTheirRequestsOwn) {
    ASSERT_TRUE(Start(DestroyedHeadersGame(m_base, true)));
    std::string logged = RunUntilLogged("B|");
    // The second request's headers took the slot while the first's event ran.
    ASSERT_EQ(logged.substr(0, 4), "A|1;") << logged;
    std::string b = logged.substr(logged.find("B|") + 2);
    std::vector<std::string> parts;
    for (size_t at = 0, bar; (bar = b.find_first_of("|;", at)) != std::string::npos; at = bar + 1)
        parts.push_back(b.substr(at, bar - at));
    ASSERT_EQ(parts.size(), 4u) << logged;
    EXPECT_EQ(parts[0], "4") << "its own headers: \"slow\" is 4 bytes long; " << logged;
    EXPECT_NE(parts[1], parts[2]) << "the headers are not the event's own map; " << logged;
    EXPECT_EQ(parts[1], parts[3]) << "in the slot the first request's headers had; " << logged;
}

// A game of the object runtime makes objects every step, so its collector
// walks the container tables every frame while the workers publish each
// answer's header map into the map table.
TEST_F(HttpGame, AnswersArriveWhileTheObjectRuntimeCollects) {
    std::string requests;
    for (int k = 0; k < 12; ++k) requests += Request("http_get", {Text(m_base + (k % 2 ? "/hello" : "/redirect"))});
    const std::string garbage = "    call.i @@NewObject@@ 0\n    popz.v\n";
    const std::string game =
        "[header]\nversion = 15\nlast_instance_id = 100001\noption_flags = 0x8000\n[asm]\n.code ctl_create\n" +
        requests + "    exit.i\n.code ctl_step\n" + garbage + garbage + garbage + "    exit.i\n" + HandlerCode() +
        "[object obj_ctl]\nevent create 0 = ctl_create\nevent step 0 = ctl_step\nevent other 62 = on_http\n"
        "[room room_one]\ninstance = obj_ctl 0 0 id = 100001\n";
    ASSERT_TRUE(Start(game));
    RunUntilResults(12);
    for (size_t k = 0; k < 12; ++k) EXPECT_EQ(ResultOf(k), "0|200|hello world|first") << k;
}

// The runner executable: a request made and answered in a real run.
class HttpRunner : public gamerun::RunnerExecutableTest {};

TEST_F(HttpRunner, AGameFetchesATextAndEnds) {
    PeerProcess peer({"python3", PeerScript()});
    if (!peer.Started()) GTEST_SKIP() << "the Python HTTP peer did not start";
    std::string game =
        "[header]\nversion = 15\nlast_instance_id = 100001\n[asm]\n.code ctl_create\n" +
        Do("http_get", {Text("http://127.0.0.1:" + peer.FirstLine() + "/hello")}) + "    exit.i\n.code on_http\n" +
        Do("show_debug_message", {Call("string", {Field("result")})}) + Do("game_end", {}) + "    exit.i\n" +
        "[object obj_ctl]\nevent create 0 = ctl_create\nevent other 62 = on_http\n"
        "[room room_one]\ninstance = obj_ctl 0 0 id = 100001\n";
    ASSERT_TRUE(Write(game, "http.win"));
    ProgramOutcome run = RunRunner({"-game", Path("http.win")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\nhello world\n"), std::string::npos) << run.output;
}

}  // namespace
