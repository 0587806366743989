#include "support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

std::string BuiltProgram(const std::string& relativePath) {
    const char* dir = std::getenv("RUNNER_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/" + relativePath;
}

bool ProgramBuilt(const std::string& relativePath) { return access(BuiltProgram(relativePath).c_str(), X_OK) == 0; }

ProgramOutcome RunProgram(std::vector<std::string> argv) {
    if (argv.empty()) return {-1, ""};
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return {-1, ""};
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {-1, ""};
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    close(fds[1]);
    ProgramOutcome out{-1, ""};
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.output.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return out;
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return out;
}

ProgramOutcome RunRunner(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{BuiltProgram(kRunnerProgram)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv);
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
