// Sprites and backgrounds fetched over HTTP from a Python server on
// 127.0.0.1: the slot is there at once and filled when the download ends,
// the image event (60) carries its map, and failures say what happened.
#include <chrono>
#include <memory>

#include "Files/Background/BackgroundTable.h"
#include "Files/Base/Console.h"
#include "Files/Sprite/ImageUrl.h"
#include "Files/Sprite/SpritePixelFixture.h"
#include "support/FileContents.h"
#include "support/GameScript.h"
#include "support/PeerProcess.h"

namespace {

using namespace gamescript;

// Gives the script a one-argument way to start a sprite download and returns the slot number as a
// real. The 2 asks for two frames, so the 8-pixel-wide strip must come out as frames 4 pixels
// wide. The converted text belongs to this function and is freed only after Sprite_Add has
// returned.
void T_SpriteAdd(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    char* url = RValue_ToText(&args[0]);
    RValue_InitReal(&result, Sprite_Add(url, 2, false, false, false, true, 0, 0));
    MEM_FREE(url);
}
void T_BackgroundAdd(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    char* url = RValue_ToText(&args[0]);
    RValue_InitReal(&result, Background_Add(url, false, false, true));
    MEM_FREE(url);
}

// Returns script text, not the value: the lookup is spliced into the event's code and runs when
// the event does, while async_load holds that download's map.
std::string Field(const std::string& key) {
    return Invoke("ds_map_find_value", {"builtin.async_load", "\"" + key + "\""});
}

class ImageUrlGame : public SpritePixels {
protected:
    // Kept as a member so that the server lasts through the whole test body.
    std::unique_ptr<PeerProcess> m_server;
    std::string m_base;

    void SetUp() override {
        SpritePixels::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be noticed here
        // before a server is started.
        if (IsSkipped()) return;
        // What the scripts show now goes through t_log, whose text the tests collect with Take.
        Printer() = "t_log";
        // A plain file server over the test's folder.
        m_server = std::make_unique<PeerProcess>(std::vector<std::string>{
            "python3", "-c",
            "import http.server,os,sys\nos.chdir(sys.argv[1])\nclass H(http.server.SimpleHTTPRequestHandler):\n"
            "    def log_message(self,*a): pass\n"
            "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),H)\nprint(s.server_address[1],flush=True)\n"
            "s.serve_forever()\n",
            Path("")});
        if (!m_server->Started()) GTEST_SKIP() << "the Python file server did not start";
        // The server binds port 0, so the system picks a free port. It prints the number once the
        // socket is listening, and a request made after this line has been read can already
        // connect.
        m_base = "http://127.0.0.1:" + m_server->FirstLine() + "/";
    }
    void TearDown() override {
        SpritePixels::TearDown();
        // Printer is shared beyond this fixture and has to be put back for later tests. TearDown
        // runs after a skipped SetUp too.
        Printer() = "show_debug_message";
    }
    void AddTestBuiltins() override {
        Function_Add("t_sprite_add", T_SpriteAdd, 1, false);
        Function_Add("t_background_add", T_BackgroundAdd, 1, false);
    }
    // Runs frames until the log holds n image events (a minute at most).
    std::string RunUntilEvents(size_t n) {
        std::string log;
        // A steady clock keeps the limit right if the system time changes.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto events = [&] {
            size_t k = 0;
            for (size_t at = log.find("E|"); at != std::string::npos; at = log.find("E|", at + 1)) ++k;
            return k;
        };
        // Recounts the whole collected log after each frame. On a timeout the partial log is still
        // returned, so the caller's checks fail with the log in their message.
        while (events() < n && std::chrono::steady_clock::now() < deadline) {
            Frames(1);
            log += Take();
        }
        return log;
    }
};

TEST_F(ImageUrlGame, DownloadsFillTheirSlotsAndReportWhatHappened) {
    std::vector<uint32_t> strip(8 * 2, kGreen);
    WritePng("strip.png", strip, 8, 2);
    // The server delivers this with status 200, so only decoding can fail; missing.png is never
    // written and gives the 404.
    Touch("text.png", "not an image");
    std::string add = "";
    for (const char* name : {"strip.png", "missing.png", "text.png?token=secret"})
        add += Do("t_log", {"\"I\"", "\"" + std::string(name) + "\""}) +
               Show("t_sprite_add", {"\"" + m_base + name + "\""});
    // Backgrounds have their own numbering, so this is slot 0 again, like the first sprite.
    add += Show("t_background_add", {"\"" + m_base + "strip.png\""});
    std::string game = "[header]\nversion = 15\nwindow = 64 48\nlast_instance_id = 100001\n[asm]\n.code ctl_create\n" +
                       add + "    exit.i\n.code on_image\n" +
                       // t_log("E|", id, "|", status, "|", http_status): the first argument ends on top.
                       Field("http_status") + Push("\"|\"") + Field("status") + Push("\"|\"") + Field("id") +
                       Push("\"E|\"") + "    call.i t_log 6\n    popz.v\n" +
                       "    exit.i\n[object obj_ctl]\nevent create 0 = ctl_create\nevent other 60 = on_image\n"
                       "[room r]\ninstance = obj_ctl 0 0 id = 100001\n";
    ASSERT_TRUE(Start(game));
    // Each t_log call ends in a semicolon: a label such as "Istrip.png;" is followed by the slot
    // returned, and the last "0;" is the background's.
    std::string started = Take();
    // Each addition answers its slot at once, empty until the data comes.
    EXPECT_EQ(started, "Istrip.png;0;Imissing.png;1;Itext.png?token=secret;2;0;");
    // These two checks must come before any frame is run for the downloads, or the slots might
    // already be filled.
    EXPECT_EQ(Sprite_Data(0)->m_FrameCount, 0);
    EXPECT_EQ(Background_Data(0)->GetWidth(), 0);

    // The log file has to be open before the frames run, since the decoding failure is reported
    // during them, and is closed again before it is read.
    Console_SetLogFile(1, Path("console.log").c_str());
    std::string log = RunUntilEvents(4);
    Console_SetLogFile(1, nullptr);
    // Sprites and background finish in whatever order the server answers.
    for (const char* entry : {"E|0|0|200;", "E|1|0|404;", "E|2|0|200;"})
        EXPECT_NE(log.find(entry), std::string::npos) << entry << " in " << log;
    // Sprite 0 and background 0 both report id 0, so the log entry cannot tell which one arrived;
    // the sizes checked here and below can.
    EXPECT_EQ(Sprite_Data(0)->m_FrameCount, 2);
    EXPECT_EQ(Sprite_Data(0)->m_Width, 4);
    EXPECT_EQ(Sprite_Data(1)->m_FrameCount, 0) << "a 404 page is not an image";
    EXPECT_EQ(Sprite_Data(2)->m_FrameCount, 0);
    EXPECT_EQ(Background_Data(0)->GetWidth(), 8);
    // The failure is logged without the query, which may hold a secret.
    std::string console = ReadWholeFile(Path("console.log"));
    // The line break right after text.png shows that the address was cut at the question mark.
    EXPECT_NE(console.find("Failed to decode data in Sprite_Add " + m_base + "text.png\n"), std::string::npos)
        << console;
    EXPECT_EQ(console.find("secret"), std::string::npos);
}

// The user part is dropped with or without a path after the host, but an @ inside the path stays.
// The port is kept; query and fragment go.
TEST(ImageUrl, LogsKeepNeitherCredentialsNorQueries) {
    struct Case {
        const char* url;
        const char* logged;
    } cases[] = {
        {"http://host/a.png", "http://host/a.png"},
        {"https://user:pw@host:8080/a.png?key=1#top", "https://host:8080/a.png"},
        {"http://host/a@b.png", "http://host/a@b.png"},
        {"http://user@host", "http://host"},
    };
    for (const Case& c : cases) EXPECT_EQ(ImageUrl_ForLog(c.url), c.logged) << c.url;
    EXPECT_TRUE(ImageUrl_IsUrl("https://x"));
    EXPECT_FALSE(ImageUrl_IsUrl("file://x"));
    // One slash is not enough: the test wants the full "://" after the scheme.
    EXPECT_FALSE(ImageUrl_IsUrl("http:/x"));
}

}  // namespace
