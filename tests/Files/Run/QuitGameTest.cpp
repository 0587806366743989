// A game stuck in an endless loop can always be stopped: Ctrl+C, SIGTERM
// and closing its window end it, the game-end events still run, and the
// process exits with the status of the signal; a second Ctrl+C ends a game
// that hangs again on its way out, and a watchdog one whose frame is held
// in work that never looks at the quit flag.
#include <SDL2/SDL.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/GameRunFixture.h"
#include "support/GameScript.h"

extern char** environ;

namespace gamerun {
namespace {

std::string Say(const std::string& text) { return gamescript::Do("show_debug_message", {"\"" + text + "\""}); }

// Says "looping" (through say), then runs stuck (an endless script loop by
// default); its game-end event says so and loops too when asked.
std::string LoopingGame(bool hangAtGameEnd, const std::string& say = "show_debug_message",
                        const std::string& stuck = "forever:\n    b forever\n") {
    std::string loop = "forever:\n    b forever\n";
    return "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code create\n"
           "    push.s \"looping\"\n    conv.s.v\n    call.i " + say + " 1\n    popz.v\n" +
           stuck + "    exit.i\n.code gameend\n" + Say("game end ran") + (hangAtGameEnd ? loop : "") + "    exit.i\n" +
           "[object obj]\nevent create 0 = create\nevent other 3 = gameend\n[room r]\ninstance = obj 0 0\n";
}

// A program that waits for a started program: work in the runner that no
// quit flag reaches. (The program outlives the runner; the test ends it.)
const std::string kWaitsForAProgram = gamescript::Do("execute_program", {"\"sleep\"", "\"120\"", "1"});

// The runner on a package, its output read until the game says it loops;
// then the signals are sent and the exit awaited (a minute at most).
struct Outcome {
    bool sawLoop = false;
    bool ended = false;
    int status = -1;  // exit code, or 128 + the signal that ended it
    std::string output, errors;
};

Outcome RunAndSignal(const std::string& package, const std::vector<int>& signals) {
    Outcome out;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0) return out;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return out;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    // A group of its own, so that what the runner started can be ended too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string runner = BuiltProgram(kRunnerProgram);
    std::vector<char*> argv = {runner.data(), const_cast<char*>("-game"), const_cast<char*>(package.c_str()), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, runner.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return out;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    size_t nextSignal = 0;
    auto drain = [&](int timeout) {
        pollfd p[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        if (poll(p, 2, timeout) <= 0) return;
        char buffer[4096];
        for (int k = 0; k < 2; ++k) {
            if (!(p[k].revents & POLLIN)) continue;
            ssize_t n = read(p[k].fd, buffer, sizeof buffer);
            if (n > 0) (k == 0 ? out.output : out.errors).append(buffer, size_t(n));
        }
    };
    while (std::chrono::steady_clock::now() < deadline) {
        drain(100);
        if (!out.sawLoop && out.output.find("looping") != std::string::npos) out.sawLoop = true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            out.ended = true;
            out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        // Each further signal once the game hangs again past the last one.
        if (out.sawLoop && nextSignal < signals.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(pid, signals[nextSignal++]);
        }
    }
    if (!out.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // Whatever the runner started goes too; then what is left in the pipes
    // is read (the program started held them open).
    kill(-pid, SIGKILL);
    for (int k = 0; k < 10; ++k) drain(10);
    close(outPipe[0]);
    close(errPipe[0]);
    return out;
}

class QuitGameTest : public RunnerExecutableTest {};

TEST_F(QuitGameTest, SignalsEndTheGameAndTheProcessWithTheSignalsStatus) {
    const std::string watchdog = "The game did not end within 5 seconds of ";
    const struct {
        const char* what;
        bool hangAtGameEnd;
        std::string stuck;  // empty: an endless script loop
        std::vector<int> signals;
        int status;
        bool gameEndRan;
        std::string told;  // on the standard error, or empty
    } cases[] = {
        {"Ctrl+C", false, "", {SIGINT}, 130, true, ""},
        {"SIGTERM", false, "", {SIGTERM}, 143, true, ""},
        {"a second Ctrl+C while the game-end event hangs", true, "", {SIGINT, SIGINT}, 130, true, ""},
        {"SIGTERM while the frame waits for a program", false, kWaitsForAProgram, {SIGTERM}, 143, false,
         watchdog + "SIGTERM; the runner ends it now.\n"},
        {"Ctrl+C while the frame waits for a program", false, kWaitsForAProgram, {SIGINT}, 130, false,
         watchdog + "SIGINT; the runner ends it now.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Write(c.stuck.empty() ? LoopingGame(c.hangAtGameEnd) : LoopingGame(false, "show_debug_message", c.stuck),
                          "game.win"));
        Outcome r = RunAndSignal(Path("game.win"), c.signals);
        EXPECT_TRUE(r.sawLoop);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.output.find("game end ran") != std::string::npos, c.gameEndRan) << r.output;
        if (c.told.empty())
            EXPECT_EQ(r.errors.find(watchdog), std::string::npos) << r.errors;
        else
            EXPECT_NE(r.errors.find(c.told), std::string::npos) << r.errors;
    }
}

// In this process: the window closes (from another thread, as the window
// system would) while the first room's creation runs the endless loop.
std::atomic<bool> s_looping{false};

class QuitWindowGameTest : public GameRunTest {
protected:
    void AddTestBuiltins() override {
        Function_Add("t_looping", [](RValue&, CInstance*, CInstance*, int, RValue*) { s_looping = true; }, 1, false);
    }
};

TEST_F(QuitWindowGameTest, ClosingTheWindowEndsAGameStuckInALoop) {
    s_looping = false;
    std::thread closer([] {
        while (!s_looping) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
    });
    Start(LoopingGame(false, "t_looping"));
    EXPECT_TRUE(s_looping);
    closer.join();
    Frames(1);
    EXPECT_TRUE(MessagePump_QuitSeen());
    EXPECT_EQ(g_RunningFlag, 0);
}

}  // namespace
}  // namespace gamerun
