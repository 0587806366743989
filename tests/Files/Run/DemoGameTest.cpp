// The demo the runner plays when it is given no game, as the build wrote
// it: headless, it prints its first room's line and ends; played, each room
// shows its name and the instructions in the package's font, the rolling
// ball sprite and its trail of particles.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputRecord.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Platform/MemoryManager.h"
#include "support/FileContents.h"
#include "support/GameRunFixture.h"

namespace gamerun {
namespace {

std::string DemoPackage() { return std::string(std::getenv("RUNNER_BINARY_DIR")) + "/examples/demo/data.win"; }

// One frame of the room as drawn into the application surface, 0xAARRGGBB.
struct Frame {
    static constexpr int32_t W = 640, H = 480;
    std::vector<uint32_t> pixels;

    static Frame Read() {
        Frame f;
        TexturePage* page = Texture_Get(Surface_GetTexture(g_ApplicationSurface));
        uint32_t* p = page ? ReadSurfacePixels(page, 0, 0, W, H) : nullptr;
        if (p) f.pixels.assign(p, p + size_t(W) * H);
        MEM_FREE(p);
        return f;
    }
    // Pixels of the band of rows [y1, y2) that pass the test.
    int32_t Count(const std::function<bool(int, int, int)>& test, int32_t y1 = 0, int32_t y2 = H) const {
        int32_t n = 0;
        for (int32_t y = y1; y < y2; ++y)
            for (int32_t x = 0; x < W; ++x) n += Passes(test, x, y);
        return n;
    }
    // The rightmost column of the band with a pixel that passes, -1 for none.
    int32_t Rightmost(const std::function<bool(int, int, int)>& test, int32_t y1, int32_t y2) const {
        for (int32_t x = W - 1; x >= 0; --x)
            for (int32_t y = y1; y < y2; ++y)
                if (Passes(test, x, y)) return x;
        return -1;
    }
    bool Passes(const std::function<bool(int, int, int)>& test, int32_t x, int32_t y) const {
        uint32_t p = pixels[size_t(y) * W + size_t(x)];
        return test(int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF));
    }
};

// The text is white, the ball red (its spot yellow), the trail green.
bool White(int r, int g, int b) { return r >= 0xF0 && g >= 0xF0 && b >= 0xF0; }
bool Red(int r, int g, int b) { return r >= 0xC0 && g < 0x50 && b < 0x60; }
bool Green(int r, int g, int b) { return g >= 0xC0 && r < 0x80 && b < 0x80; }

class DemoGameTest : public RunnerExecutableTest {
protected:
    void SetUp() override {
        RunnerExecutableTest::SetUp();
        if (IsSkipped()) return;
        if (access(DemoPackage().c_str(), R_OK) != 0) GTEST_SKIP() << "the demo is not built";
    }
};

TEST_F(DemoGameTest, HeadlessDemoPrintsItsFirstRoomsLineAndEnds) {
    ProgramOutcome r =
        RunRunner({"-headless", "-game", DemoPackage(), "-output", Path("log.txt"), "-debugoutput", Path("log.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The runner's own log and the game's lines share the file.
    std::vector<std::string> lines;
    for (const std::string& line : OutputLines(ReadWholeFile(Path("log.txt"))))
        if (line.rfind("Demo:", 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"Demo: day (Enter switches rooms, Escape ends the demo)"}));
}

// A "-playback" file of the steps before the demo's Escape: the last one
// presses it, which ends the game. The keys go in the file's order:
// lastChar, keyboard_string, lastKey, currentKey, then the down, released and
// pressed flags.
std::string EscapeAtStep(size_t steps) {
    constexpr size_t kEscape = 27;
    const IOState& s = g_IOState;
    const size_t down = sizeof s.lastChar + sizeof s.keyboardString + 2 * sizeof(int32_t);
    const size_t pressed = down + sizeof s.keyDown + sizeof s.keyReleased;
    std::string file(kInputRecordStepSize * steps, '\0');
    const size_t last = kInputRecordStepSize * (steps - 1);
    file[last + down + kEscape] = file[last + pressed + kEscape] = 1;
    return file;
}

// A run that went well says nothing on its standard error (the sound
// library's complaints at exit included) but, played with no display, that
// nothing is shown. Each run opens the sound device (the demo plays a chime
// as its room starts) and ends on a different path: headless in its first
// room, played until the game ends. No Wayland runtime directory either:
// its library would complain of that on the standard error.
TEST_F(DemoGameTest, SuccessfulRunsSayNothingOnStandardErrorButThatNothingIsShown) {
    WriteWholeFile(Path("escape.rec"), EscapeAtStep(20));
    const std::string notice = "No display is available: the game runs offscreen and nothing is shown.\n";
    const std::vector<std::string> noDisplay = {"/usr/bin/env",   "-u", "SDL_VIDEODRIVER", "-u", "DISPLAY",
                                                "-u",             "WAYLAND_DISPLAY", "-u", "WAYLAND_SOCKET",
                                                "-u",             "XDG_RUNTIME_DIR", "ALSOFT_DRIVERS=null"};
    const std::vector<std::string> offscreen = {"/usr/bin/env", "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"};
    const std::vector<std::string> played = {"-game", DemoPackage(), "-playback", Path("escape.rec")};
    const struct {
        const char* what;
        std::vector<std::string> environment, arguments;
        std::string errors;
    } cases[] = {
        {"headless, no display", noDisplay, {"-headless", "-game", DemoPackage()}, ""},
        {"headless, offscreen driver", offscreen, {"-headless", "-game", DemoPackage()}, ""},
        {"offscreen driver asked for, ended by Escape", offscreen, played, notice},
        {"no display to fall back from, ended by Escape", noDisplay, played, notice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> command = c.environment;
        command.push_back(BuiltProgram(kRunnerProgram));
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        ProgramOutcome r = RunProgramApart(command);
        EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
        EXPECT_EQ(r.errors, c.errors);
    }
}

// A shell that writes around the runner, whose logs are named as its own
// standard output (as scripts/run-demo does), gets every line whole and in
// the order written: the runner's lines take no bytes of the shell's.
TEST_F(DemoGameTest, LogsNamedAsTheStandardOutputKeepTheirPlaceInIt) {
    // The runner's log alone, to hold the shell's file against.
    ProgramOutcome alone = RunRunner({"-headless", "-game", DemoPackage(), "-output", Path("log.txt"), "-debugoutput",
                                      Path("log.txt")});
    ASSERT_EQ(alone.exitCode, 0) << alone.output;
    const std::vector<std::string> log = OutputLines(ReadWholeFile(Path("log.txt")));
    ASSERT_GE(log.size(), 2u);
    for (const char* redirect : {">", ">>"}) {
        SCOPED_TRACE(redirect);
        std::remove(Path("out.txt").c_str());
        const std::string script = std::string("{ echo before; \"$0\" -headless -game \"$1\" -output /dev/stdout "
                                               "-debugoutput /dev/stdout; echo \"after $?\"; } ") +
                                   redirect + " \"$2\"";
        ProgramOutcome r =
            RunProgramApart({"/bin/sh", "-c", script, BuiltProgram(kRunnerProgram), DemoPackage(), Path("out.txt")});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        const std::vector<std::string> lines = OutputLines(ReadWholeFile(Path("out.txt")));
        ASSERT_EQ(lines.size(), log.size() + 2) << ReadWholeFile(Path("out.txt"));
        EXPECT_EQ(lines.front(), "before");
        EXPECT_EQ(lines[1], log.front());
        EXPECT_EQ(lines[log.size()], log.back());
        EXPECT_EQ(lines.back(), "after 0");
    }
}

TEST_F(DemoGameTest, EachRoomDrawsItsNameTheInstructionsTheBallAndItsTrail) {
    ASSERT_TRUE(StartPackage(DemoPackage()));
    // Half a second into each room: the rooms change after two seconds.
    const struct {
        int frames;
        int32_t room;
    } moments[] = {{30, 0}, {120, 1}};
    int32_t nameEnds[2] = {-1, -1};
    for (const auto& m : moments) {
        SCOPED_TRACE("room " + std::to_string(m.room));
        ASSERT_EQ(Frames(m.frames), m.frames);
        ASSERT_EQ(g_CurrentRoomIndex, m.room);
        Frame f = Frame::Read();
        ASSERT_FALSE(f.pixels.empty()) << "no application surface to read";
        // The room's name on the first line, the instructions below it.
        EXPECT_GT(f.Count(White, 24, 46), 100);
        EXPECT_GT(f.Count(White, 56, 100), 200);
        nameEnds[m.room] = f.Rightmost(White, 24, 46);
        EXPECT_GT(f.Count(Red), 150);
        EXPECT_GT(f.Count(Green), 20);
    }
    // "Room: room_night" runs longer than "Room: room_day".
    EXPECT_GT(nameEnds[1], nameEnds[0] + 8);
}

}  // namespace
}  // namespace gamerun
