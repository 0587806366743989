// A game stuck in an endless loop can always be stopped: Ctrl+C, SIGTERM
// and closing its window end it, and a second Ctrl+C ends a game that hangs
// again on its way out.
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

extern char** environ;

namespace gamerun {
namespace {

// Says "looping" (through say), then loops for ever; its game-end event
// loops too when asked.
std::string LoopingGame(bool hangAtGameEnd, const std::string& say = "show_debug_message") {
    std::string loop = "forever:\n    b forever\n";
    return "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code create\n"
           "    push.s \"looping\"\n    conv.s.v\n    call.i " + say + " 1\n    popz.v\n" +
           loop + "    exit.i\n.code gameend\n" + (hangAtGameEnd ? loop : "") + "    exit.i\n" +
           "[object obj]\nevent create 0 = create\nevent other 3 = gameend\n[room r]\ninstance = obj 0 0\n";
}

// The runner on a package, its output read until the game says it loops;
// then the signals are sent and the exit awaited (a minute at most).
struct Outcome {
    bool sawLoop = false;
    bool ended = false;
    int status = -1;  // exit code, or 128 + the signal that ended it
};

Outcome RunAndSignal(const std::string& package, const std::vector<int>& signals) {
    Outcome out;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string runner = BuiltProgram(kRunnerProgram);
    std::vector<char*> argv = {runner.data(), const_cast<char*>("-game"), const_cast<char*>(package.c_str()), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, runner.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return out;
    }
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    size_t nextSignal = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p = {pipeEnds[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buffer[4096];
            ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
            if (n > 0) text.append(buffer, size_t(n));
        }
        if (!out.sawLoop && text.find("looping") != std::string::npos) out.sawLoop = true;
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
    close(pipeEnds[0]);
    return out;
}

class QuitGameTest : public RunnerExecutableTest {};

TEST_F(QuitGameTest, SignalsEndAGameStuckInALoop) {
    const struct {
        const char* what;
        bool hangAtGameEnd;
        std::vector<int> signals;
        int status;
    } cases[] = {
        {"Ctrl+C", false, {SIGINT}, 0},
        {"SIGTERM", false, {SIGTERM}, 0},
        {"a second Ctrl+C while the game-end event hangs", true, {SIGINT, SIGINT}, 128 + SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Write(LoopingGame(c.hangAtGameEnd), "game.win"));
        Outcome r = RunAndSignal(Path("game.win"), c.signals);
        EXPECT_TRUE(r.sawLoop);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.status, c.status);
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
