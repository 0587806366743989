// The platform-service builtins in games played in process: digests and
// Base64 against python3, URL decisions with a recording launcher, the
// one-step pause event, the platform variables, the push builtins and the
// queue of script calls run in the asynchronous stage.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Run/MainWindow.h"
#include "Host/Window/Window.h"

#include <SDL.h>
#include "Linux/Platform.h"
#include "WorldGameFixture.h"

namespace {

using namespace worldgame;

// A static behind a function, because the console sink is a lambda without captures and can only
// write to something reachable from anywhere.
std::string& ConsoleText() {
    static std::string text;
    return text;
}

std::vector<std::string>& Launched() {
    static std::vector<std::string> urls;
    return urls;
}
// The answer RecordLaunch gives; false plays an opener that fails to start.
bool g_LauncherStarts = true;
bool RecordLaunch(const char* url) {
    // Recorded before answering, so a failed launch leaves its URL here too.
    Launched().push_back(url);
    return g_LauncherStarts;
}

// Puts a recording launcher and a console sink in place before a test starts its game. What the
// game shows comes back through Take, its reports through ConsoleText and its launches through
// Launched.
class PlatformBuiltinsGame : public WorldGameTest {
protected:
    void SetUp() override {
        WorldGameTest::SetUp();
        ConsoleText().clear();
        Launched().clear();
        // The URL test leaves this false, so it is set again for each test.
        g_LauncherStarts = true;
        // Set before any game runs, so that url_open reaches the recorder and not the desktop's
        // own opener.
        Platform_SetUrlLauncher(RecordLaunch);
        Console_SetDebugSink([](const char* text) { ConsoleText() += text; });
        Console_SetDebuggerLinkActive(true);
    }
    void TearDown() override {
        // The game is taken down while the sink and launcher are still in place, so anything it
        // prints or opens on the way out still goes to the recorders.
        WorldGameTest::TearDown();
        Console_SetDebuggerLinkActive(false);
        Console_SetDebugSink(nullptr);
        Platform_SetUrlLauncher(nullptr);
    }

    // The controller's create event runs create, its step event step; the
    // scripts scr_args (index 0) logs its two arguments.
    bool StartWith(const std::string& create, const std::string& step = "") {
        // Writes the game as text: the two code blocks, one script, one object and a room holding
        // an instance of it. The callers' pieces must end in a newline, because exit.i is added
        // right after them. The script pushes argument1 before argument0, since a call takes its
        // arguments last one first, so t_log gets them in their natural order.
        std::string game = "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code c_create\n" + create +
                           "    exit.i\n.code c_step\n" + step + "    exit.i\n" +
                           ".script scr_args\n    push.v builtin.argument1\n    push.v builtin.argument0\n"
                           "    call.i t_log 2\n    popz.v\n    push.e 0\n    conv.i.v\n    ret.v\n"
                           "[object obj_controller]\nevent create 0 = c_create\nevent step 0 = c_step\n"
                           "[room room_one]\ninstance = obj_controller 0 0\n";
        return Start(game);
    }

    // What python3 prints for the program, or "" when it does not run.
    static std::string Python(const std::string& program) {
        // The names are fixed, so each call overwrites the files of the one before.
        std::string script = testing::TempDir() + "platform_python.py";
        std::string answer = testing::TempDir() + "platform_python.txt";
        FILE* f = std::fopen(script.c_str(), "w");
        if (!f) return "";
        std::fputs(program.c_str(), f);
        std::fclose(f);
        // A script that fails also answers "", which callers assert against, so a Python error is
        // not mistaken for an expected value.
        if (std::system(("python3 " + script + " > " + answer).c_str()) != 0) return "";
        // Read as bytes and appended by length, so UTF-8 text comes through unchanged.
        f = std::fopen(answer.c_str(), "rb");
        if (!f) return "";
        std::string out;
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
        std::fclose(f);
        return out;
    }
};

TEST_F(PlatformBuiltinsGame, DigestsAndBase64MatchPython) {
    if (std::system("python3 -c 'import hashlib' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    // Plain ASCII, two-byte and three-byte characters, and the empty text.
    const std::vector<std::string> texts = {"abc", "h\xc3\xa9llo \xe2\x82\xac!", ""};
    // The two strings grow side by side: calls for the game and byte lists for Python. The five
    // functions must stay in the order of the Python join, since the answers are compared as one
    // text.
    std::string code, pythonTexts;
    for (const std::string& t : texts) {
        for (const char* f : {"md5_string_utf8", "md5_string_unicode", "sha1_string_utf8", "sha1_string_unicode",
                              "base64_encode"})
            code += Show(f, {"\"" + t + "\""});
        pythonTexts += "bytes([";
        // Sent as numbers so that quoting and the script's own encoding play no part. The unsigned
        // type matters: bytes() refuses negative values, which a signed char would give for \xc3.
        for (unsigned char c : t) pythonTexts += std::to_string(c) + ",";
        pythonTexts += "]),";
    }
    // Decoding gives the UTF-8 bytes back, and stops at a coded zero byte ("ab\0cd").
    code += Show("base64_decode", {"\"aMOpbGxv\""}) + Show("base64_decode", {"\"YWIAY2Q=\""});
    // The package itself is a file of the game; a missing name hashes to "".
    code += Show("md5_file", {"\"game.win\""}) + Show("sha1_file", {"\"game.win\""}) +
            Show("md5_file", {"\"missing.bin\""}) + Show("sha1_file", {"\"missing.bin\""});
    ASSERT_TRUE(StartWith(code));
    // Runs after the game has started, because the program opens the package to hash it. The
    // _unicode digests are over UTF-16 little-endian bytes. The closing ';;;' ends the package's
    // SHA-1 and adds two empty answers for the missing file.
    std::string expected = Python(
        "import hashlib, base64, sys\n"
        "out = ''\n"
        "for t in [" + pythonTexts + "]:\n"
        "    u = t.decode().encode('utf-16-le')\n"
        "    out += ';'.join([hashlib.md5(t).hexdigest(), hashlib.md5(u).hexdigest(), hashlib.sha1(t).hexdigest(),\n"
        "                     hashlib.sha1(u).hexdigest(), base64.b64encode(t).decode()]) + ';'\n"
        "for coded in ['aMOpbGxv', 'YWIAY2Q=']:\n"
        "    out += base64.b64decode(coded).split(b'\\0')[0].decode() + ';'\n"
        "package = open('" + Path("game.win") + "', 'rb').read()\n"
        "out += hashlib.md5(package).hexdigest() + ';' + hashlib.sha1(package).hexdigest() + ';;;'\n"
        "sys.stdout.buffer.write(out.encode())\n");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Take(), expected);
}

TEST_F(PlatformBuiltinsGame, UrlOpenDecidesWhatReachesTheLauncher) {
    struct Case {
        std::string argument;
        std::string result;    // what url_open answered
        std::string launched;  // what the launcher got ("" for nothing)
        std::string message;   // a report the console must show ("" for none)
    };
    const std::string package = Path("game.win");
    // A doubled slash after the host and a backslash both end up as one forward slash, while the
    // scheme is matched in either case but passed on as written. A refused file address or missing
    // protocol still answers 0; the answer is 1 only where the launch itself is reported as
    // failed.
    const std::vector<Case> cases = {
        {"\"http://example.com//a\\\\b\"", "0", "http://example.com/a/b", ""},
        {"\"HTTPS://example.com/x\"", "0", "HTTPS://example.com/x", ""},
        {"\"mailto:someone@example.com\"", "0", "mailto:someone@example.com", ""},
        // A file of the game opens by its own path.
        {"\"game.win\"", "0", "file://" + package, ""},
        {"\"file:///etc/passwd\"", "0", "", "file URI protocol not support."},
        {"\"FILE:/etc/passwd\"", "0", "", "file URI protocol not support."},
        {"\"nothing_here\"", "0", "",
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
         "file."},
        // Other schemes would start whatever program claims them.
        {"\"smb://server/share\"", "1", "", "Could not launch openUrl"},
        {"5", "0", "", "Illegal argument type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // Each case is a game of its own, with the call made in the create event.
        ASSERT_TRUE(StartWith(Show("url_open", {c.argument})));
        EXPECT_EQ(Take(), c.result + ";");
        // An empty entry means the launcher must not have been called at all, so it becomes an
        // empty list and not a list holding "".
        EXPECT_EQ(Launched(), c.launched.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.launched});
        if (!c.message.empty()) {
            EXPECT_NE(ConsoleText().find(c.message), std::string::npos) << ConsoleText();
        }
        // The game ends before the records are cleared, so text from its closing does not count
        // towards the next case.
        Finish();
        Launched().clear();
        ConsoleText().clear();
    }
    // An opener that does not start is a failure the game hears of.
    g_LauncherStarts = false;
    // The address is one that passes the checks, so the answer of 1 here comes from the launcher
    // alone.
    ASSERT_TRUE(StartWith(Show("url_open_ext", {"\"http://example.com\"", "\"_blank\""})));
    EXPECT_EQ(Take(), "1;");
    EXPECT_NE(ConsoleText().find("Could not launch openUrl"), std::string::npos);
}

TEST_F(PlatformBuiltinsGame, APauseEventLastsOneStep) {
    // The step event logs both flags, so each step adds one pair to the output.
    ASSERT_TRUE(StartWith("", Show("os_is_paused") + Show("Quib_OSPauseEvent")));
    Frames(1);
    // Two focus messages, 0 then 1, arrive between steps, so the game has focus again before it
    // next runs.
    MainWindow_Proc({WindowMessageKind::Focus, 0, 0, 0, 0});
    MainWindow_Proc({WindowMessageKind::Focus, 1, 0, 0, 0});
    Frames(2);
    // The pairs are 0;0 for the step before the messages, 1;1 for the first step after them and
    // 0;0 for the next.
    EXPECT_EQ(Take(), "0;0;1;1;0;0;");
    EXPECT_NE(ConsoleText().find("Pause event has been registered for this frame\n"), std::string::npos);
    EXPECT_NE(ConsoleText().find("Pause event has been unregistered\n"), std::string::npos);
}

TEST_F(PlatformBuiltinsGame, TheMachineAsTheGameSeesIt) {
    // The language and region come from the locale: da_DK.UTF-8 splits into da and DK, and the
    // encoding part is dropped.
    setenv("LC_ALL", "da_DK.UTF-8", 1);
    std::string code = ShowVar("builtin.os_type") + ShowVar("builtin.os_device") + ShowVar("builtin.os_browser") +
                       ShowVar("builtin.browser_width") + ShowVar("builtin.browser_height") +
                       Show("os_get_language") + Show("os_get_region") + Show("url_get_domain", {"0"}) +
                       Show("qbg_player_restarted") + Show("qbg_player_launch_args") + Show("code_is_compiled") +
                       Show("Quib_GetDevice") + Show("extension_stubfunc_string") +
                       Show("analytics_event_ext", {"\"level\"", "\"score\"", "10", "\"trailing\""}) +
                       Show("analytics_event_ext", {"\"level\"", "10", "\"score\""});
    // The outcome is kept and asserted only after unsetenv, because a failed assertion leaves the
    // test at once and the Danish locale would stay for later ones.
    bool started = StartWith(code);
    unsetenv("LC_ALL");
    ASSERT_TRUE(started);
    EXPECT_EQ(Take(), "6;-1;-1;640;480;da;DK;localhost;0;;0;-1;;0;0;");
    // Only the second call's pairs are malformed.
    std::string console = ConsoleText();
    // The first call ends in a lone name without a number and passes without complaint; the second
    // puts the number before the name. Searching again past the first hit shows that only one was
    // reported.
    size_t first = console.find("malformed analytics parameter must be string, number pair");
    ASSERT_NE(first, std::string::npos) << console;
    EXPECT_EQ(console.find("malformed analytics parameter", first + 1), std::string::npos);
}

// The one adapter: the renderer's name, the driver's version taken from the
// GL version text and an identifier of driver and chip, both made again by
// python3 from the same texts.
TEST_F(PlatformBuiltinsGame, TheAdapterAsTheGameSeesIt) {
    if (std::system("python3 -c 'import hashlib, uuid' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    // The map is kept in global.info so that the lookups below all read the same one.
    std::string code = Keep("info", "os_get_info");
    for (const char* key : {"name", "device_name", "driver_version_high", "driver_version_low", "device_identifier"})
        code += Show("ds_map_find_value", {"global.info", std::string("\"video_adapter_0_") + key + "\""});
    // Five entries in total, so the five keys asked for are all there is.
    code += Show("ds_map_size", {"global.info"});
    ASSERT_TRUE(StartWith(code));
    // Checked after the start, because the expected texts are read from the device the game runs
    // on.
    if (!g_D3DDevice) GTEST_SKIP() << "no GL ES device";
    auto quoted = [](const char* text) {
        std::string out = "bytes([";
        // The cast keeps bytes above 127 positive, as Python's bytes() needs.
        for (const char* c = text; *c; ++c) out += std::to_string(static_cast<unsigned char>(*c)) + ",";
        return out + "])";
    };
    // The driver's version is the last dotted number in the text, padded with zeros to four parts
    // and packed two to a value: 23.1.4 gives high 23 * 65536 + 1 = 1507329 and low 4 * 65536 =
    // 262144. The identifier is the MD5 of vendor, renderer and version, each followed by a
    // newline, marked as a version 3 UUID and written in capitals within braces.
    std::string expected = Python(
        "import hashlib, re, sys, uuid\n"
        "vendor, renderer, version = " + quoted(g_D3DDevice->VendorName()) + ", " +
        quoted(g_D3DDevice->RendererName()) + ", " + quoted(g_D3DDevice->DriverVersionText()) + "\n"
        "numbers = [m for m in re.findall(rb'(?<![0-9])[0-9]+(?:\\.[0-9]+)+', version)]\n"
        "parts = [int(p) for p in numbers[-1].split(b'.')][:4] + [0, 0, 0] if numbers else [0, 0, 0, 0]\n"
        "digest = hashlib.md5(vendor + b'\\n' + renderer + b'\\n' + version + b'\\n').digest()\n"
        "ident = '{' + str(uuid.UUID(bytes=digest, version=3)).upper() + '}'\n"
        "sys.stdout.write(';'.join([renderer.decode(), renderer.decode(), str(parts[0] << 16 | parts[1]),\n"
        "                           str(parts[2] << 16 | parts[3]), ident, '5']) + ';')\n");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Take(), expected);
    EXPECT_STRNE(g_D3DDevice->DriverVersionText(), "");
}

TEST_F(PlatformBuiltinsGame, PushHasNoServiceAndQueuedCallsRunNextStep) {
    std::string code = Show("push_local_notification", {"0", "10", "\"t\"", "\"m\""}) +
                       Show("push_get_first_local_notification", {"0"}) +
                       Show("push_get_first_local_notification", {"0"}) +
                       Show("push_cancel_local_notification", {"0"});
    ASSERT_TRUE(StartWith(code));
    EXPECT_EQ(Take(), "0;-1;-1;-1;");
    EXPECT_NE(ConsoleText().find("Push notification functionality not supported on this platform\n"),
              std::string::npos);
    RValue args[2];
    RValue_InitString(&args[0], "text");
    RValue_InitReal(&args[1], 2.5);
    // A dropped call (no script) takes its own arguments with it: the call
    // behind it still runs whole.
    Platform_QueueScriptCall(-1, 2, args);
    // Index 0 is scr_args, the only script in the game, so both -1 and 999 name none.
    Platform_QueueScriptCall(0, 2, args);
    Platform_QueueScriptCall(999, 1, args);
    // The string is freed before the queue has run, so the call still logs "text" only if queueing
    // took its own copy.
    RValue_Free(&args[0]);
    EXPECT_EQ(Take(), "");  // nothing runs outside the step
    Frames(1);
    EXPECT_EQ(Take(), "text2.50;");
    // A further step logs nothing: a queued call runs once and is gone.
    Frames(1);
    EXPECT_EQ(Take(), "");
}

TEST_F(PlatformBuiltinsGame, ClipboardAndCaptionReachTheDesktop) {
    // The calls with a number, 5 for the clipboard and 3 for the title, must leave the earlier
    // text alone, so the clipboard reads the same twice.
    std::string code = Do("clipboard_set_text", {"\"h\xc3\xa9llo\""}) + Show("clipboard_has_text") +
                       Show("clipboard_get_text") + Do("clipboard_set_text", {"5"}) + Show("clipboard_get_text") +
                       Do("set_application_title", {"\"My game\""}) + Do("set_application_title", {"3"}) +
                       Show("set_program_priority", {"7"});
    ASSERT_TRUE(StartWith(code));
    EXPECT_EQ(Take(), "1;h\xc3\xa9llo;h\xc3\xa9llo;0;");
    // Asked of SDL directly, which shows that the title reached the window itself.
    EXPECT_STREQ(SDL_GetWindowTitle(Window_GetHandle()), "My game");
}

}  // namespace
