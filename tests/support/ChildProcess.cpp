#include "support/ChildProcess.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

std::string BuiltProgram(const std::string& relativePath) {
    const char* dir = std::getenv("RUNNER_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/" + relativePath;
}

bool ProgramBuilt(const std::string& relativePath) { return access(BuiltProgram(relativePath).c_str(), X_OK) == 0; }

namespace {

// This process's environment for a child: the offscreen video driver, and
// no share of a sharded run (a test binary running itself as a child runs
// the one test it names).
// A runner whose peak is measured runs with the C library's default heap:
// the huge-page tunable the test script sets for speed rounds the resident
// size up by whole 2 MB pages, which no player's runner pays.
std::vector<char*> ChildEnvironment(bool measuringPeak) {
    static std::string video = "SDL_VIDEODRIVER=offscreen";
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with("SDL_VIDEODRIVER=") || entry.starts_with("GTEST_TOTAL_SHARDS=") ||
            entry.starts_with("GTEST_SHARD_INDEX=") || (measuringPeak && entry.starts_with("GLIBC_TUNABLES=")))
            continue;
        env.push_back(*e);
    }
    env.push_back(video.data());
    env.push_back(nullptr);
    return env;
}

// Runs the program with its standard output on one pipe and its standard
// error on the same pipe (merged) or on a second one (apart).
ProgramOutcome Run(std::vector<std::string> argv, bool apart, bool measuringPeak = false) {
    ProgramOutcome out{-1, "", ""};
    if (argv.empty()) return out;
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int fds[2];
    int errFds[2] = {-1, -1};
    if (pipe(fds) != 0) return out;
    if (apart && pipe(errFds) != 0) {
        close(fds[0]);
        close(fds[1]);
        return out;
    }
    // Spawned rather than forked: a fork copies the page tables of a test
    // process (large under the sanitizers) and makes every page it then
    // writes fault once, to start a program that throws them away.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, apart ? errFds[1] : fds[1], STDERR_FILENO);
    for (int fd : {fds[0], fds[1], errFds[0], errFds[1]})
        if (fd >= 0) posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), ChildEnvironment(measuringPeak).data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        for (int fd : {fds[0], fds[1], errFds[0], errFds[1]})
            if (fd >= 0) close(fd);
        // As a shell reports a program it cannot run.
        if (failed == ENOENT || failed == EACCES || failed == ENOEXEC) out.exitCode = 127;
        return out;
    }
    close(fds[1]);
    if (apart) close(errFds[1]);
    struct pollfd polls[2] = {{fds[0], POLLIN, 0}, {errFds[0], POLLIN, 0}};
    std::string* into[2] = {&out.output, &out.errors};
    int open = apart ? 2 : 1;
    char buffer[4096];
    while (open > 0) {
        if (poll(polls, apart ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < (apart ? 2 : 1); ++k) {
            if (polls[k].fd < 0 || polls[k].revents == 0) continue;
            ssize_t n = read(polls[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[k]->append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(polls[k].fd);
                polls[k].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& p : polls)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return out;
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return out;
}

std::vector<std::string> RunnerCommand(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{BuiltProgram(kRunnerProgram)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

}  // namespace

ProgramOutcome RunProgram(std::vector<std::string> argv) { return Run(std::move(argv), false); }
ProgramOutcome RunProgramApart(std::vector<std::string> argv) { return Run(std::move(argv), true); }
ProgramOutcome RunRunner(const std::vector<std::string>& arguments) { return Run(RunnerCommand(arguments), false); }
ProgramOutcome RunRunnerApart(const std::vector<std::string>& arguments) { return Run(RunnerCommand(arguments), true); }

ProgramOutcome RunRunnerApartMeasuringPeak(const std::vector<std::string>& arguments) {
    char figure[] = "/tmp/peak-memory-XXXXXX";
    int fd = mkstemp(figure);
    if (fd < 0) return ProgramOutcome{-1, "", "", -1};
    close(fd);
    std::vector<std::string> argv{BuiltProgram("tools/PeakMemory/peak-memory"), figure};
    for (std::string& a : RunnerCommand(arguments)) argv.push_back(std::move(a));
    ProgramOutcome out = Run(std::move(argv), true, true);
    out.peakKilobytes = -1;
    if (FILE* in = std::fopen(figure, "r")) {
        if (std::fscanf(in, "%ld", &out.peakKilobytes) != 1) out.peakKilobytes = -1;
        std::fclose(in);
    }
    unlink(figure);
    return out;
}

std::vector<std::string> OutputLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        lines.push_back(output.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}
