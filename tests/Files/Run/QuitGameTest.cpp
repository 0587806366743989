// A game stuck in an endless loop can always be stopped: Ctrl+C, SIGTERM
// and closing its window end it, the game-end events still run, and the
// process exits with the status of the signal. A watchdog ends the process
// 5 seconds after the signal when the game has not ended by then (a frame
// held in work that never looks at the quit flag, a game-end event that
// loops); a second Ctrl+C ends it at once. A program the game waits for is
// passed the signal, and never outlives the runner.
#include <SDL2/SDL.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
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

// A frame that waits for a program (execute_program with wait set), here a
// shell script: work in the runner that no quit flag reaches.
std::string WaitsForScript(const std::string& script) {
    return gamescript::Do("execute_program", {"\"/bin/sh\"", "\"" + script + "\"", "1"});
}

// The scripts write their process number, which is also the number of the
// process group they lead, to a file, say so on the runner's output, then
// sleep; the second also ignores the two signals, as a program busy with
// work it will not break off.
std::string SleepingScript(const std::string& pidFile, bool ignoresSignals) {
    return std::string(ignoresSignals ? "trap '' INT TERM\n" : "") + "echo $$ > " + pidFile +
           "\necho program waits\nsleep 120\n";
}

// Processes of the group still alive (a zombie is not: it only waits for
// its parent to collect it).
int LiveInGroup(pid_t group) {
    int live = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return -1;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (command) state ppid pgrp ...: the command may hold blanks.
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0, pgrp = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &parent, &pgrp) != 3) continue;
        if (pgrp == group && state != 'Z' && state != 'X') ++live;
    }
    closedir(proc);
    return live;
}

// The processes a killed group had take a moment to go.
int LiveInGroupAfterAWhile(pid_t group) {
    int live = LiveInGroup(group);
    for (int k = 0; k < 40 && live > 0; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        live = LiveInGroup(group);
    }
    return live;
}

// The runner on a package, its output read until it says ready (the game
// loops, or the program it waits for has started; a minute at most); then the signals are sent and the exit awaited. The
// wait after the first signal is bounded far above the watchdog's 5
// seconds: past it, the runner would never have ended, and is killed.
struct Outcome {
    bool sawLoop = false;
    bool ended = false;
    int status = -1;  // exit code, or 128 + the signal that ended it
    std::string output, errors;
};

Outcome RunAndSignal(const std::string& package, const std::vector<int>& signals, const std::string& ready) {
    Outcome out;
    int outPipe[2], errPipe[2];
    // Kept from the runners that other cases start meanwhile: each runner
    // has only its own.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return out;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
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
    constexpr auto kEndsAfterSignal = std::chrono::seconds(30);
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
        if (!out.sawLoop && out.output.find(ready) != std::string::npos) out.sawLoop = true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            out.ended = true;
            out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        // Each further signal once the game hangs again past the last one.
        if (out.sawLoop && nextSignal < signals.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (nextSignal == 0) deadline = std::min(deadline, std::chrono::steady_clock::now() + kEndsAfterSignal);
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

const std::string kWatchdog = "The game did not end within 5 seconds of ";

struct SignalCase {
    const char* what;
    bool hangAtGameEnd;
    const char* child;  // the script the frame waits for: none, "ends" or "ignores" the signals
    std::vector<int> signals;
    int status;
    bool gameEndRan;
    const char* watchdogFor;  // the signal the watchdog names on the standard error, or null
};

class QuitGameTest : public RunnerExecutableTest {
protected:
    // Each case in a runner of its own, all at once: most wait for the
    // watchdog.
    void RunCases(const std::vector<SignalCase>& cases) {
        // The packages are all written before any runner starts, which
        // would hold the writer's output open.
        std::vector<std::string> ready;
        for (size_t k = 0; k < cases.size(); ++k) {
            const SignalCase& c = cases[k];
            const std::string n = std::to_string(k);
            std::string stuck = "forever:\n    b forever\n";
            ready.push_back("looping");
            if (std::string(c.child) != "none") {
                ready.back() = "program waits";
                Touch("child" + n + ".sh",
                      SleepingScript(Path("pid" + n), std::string(c.child) == "ignores").c_str());
                stuck = WaitsForScript(Path("child" + n + ".sh"));
            }
            ASSERT_TRUE(Write(LoopingGame(c.hangAtGameEnd, "show_debug_message", stuck), "game" + n + ".win"));
        }
        std::vector<std::future<Outcome>> runs;
        for (size_t k = 0; k < cases.size(); ++k)
            runs.push_back(std::async(std::launch::async, RunAndSignal, Path("game" + std::to_string(k) + ".win"),
                                      cases[k].signals, ready[k]));
        for (size_t k = 0; k < cases.size(); ++k) {
            const SignalCase& c = cases[k];
            SCOPED_TRACE(c.what);
            Outcome r = runs[k].get();
            EXPECT_TRUE(r.sawLoop);
            EXPECT_TRUE(r.ended);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.output.find("game end ran") != std::string::npos, c.gameEndRan) << r.output;
            if (c.watchdogFor == nullptr)
                EXPECT_EQ(r.errors.find(kWatchdog), std::string::npos) << r.errors;
            else
                EXPECT_NE(r.errors.find(kWatchdog + c.watchdogFor + "; the runner ends it now.\n"), std::string::npos)
                    << r.errors;
            if (std::string(c.child) == "none") continue;
            // The program and all it started went with the run.
            pid_t group = 0;
            std::ifstream(Path("pid" + std::to_string(k))) >> group;
            if (group <= 1) {
                ADD_FAILURE() << "the program did not say its process number";
                continue;
            }
            EXPECT_EQ(LiveInGroupAfterAWhile(group), 0);
            kill(-group, SIGKILL);
        }
    }
};

TEST_F(QuitGameTest, SignalsEndTheGameAndTheProcessWithTheSignalsStatus) {
    RunCases({
        {"Ctrl+C", false, "none", {SIGINT}, 130, true, nullptr},
        {"SIGTERM", false, "none", {SIGTERM}, 143, true, nullptr},
        {"a second Ctrl+C while the game-end event hangs", true, "none", {SIGINT, SIGINT}, 130, true, nullptr},
        // One signal is enough: the game-end event runs, and the watchdog
        // ends it.
        {"one SIGTERM while the game-end event hangs", true, "none", {SIGTERM}, 143, true, "SIGTERM"},
        {"one Ctrl+C while the game-end event hangs", true, "none", {SIGINT}, 130, true, "SIGINT"},
    });
}

TEST_F(QuitGameTest, AProgramTheGameWaitsForEndsWithTheRun) {
    RunCases({
        // Passed the signal, it ends; so does the frame, and the game ends
        // as it would without the program.
        {"SIGTERM while the frame waits for a program", false, "ends", {SIGTERM}, 143, true, nullptr},
        {"Ctrl+C while the frame waits for a program", false, "ends", {SIGINT}, 130, true, nullptr},
        // One that goes on holds the frame: the watchdog ends both.
        {"SIGTERM while the frame waits for a program that ignores it", false, "ignores", {SIGTERM}, 143, false,
         "SIGTERM"},
        {"Ctrl+C while the frame waits for a program that ignores it", false, "ignores", {SIGINT}, 130, false,
         "SIGINT"},
        {"a second SIGTERM while the frame waits for a program that ignores it", false, "ignores",
         {SIGTERM, SIGTERM}, 143, false, nullptr},
    });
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
