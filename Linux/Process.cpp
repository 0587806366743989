// Programs through posix_spawn with an argument vector.
#include "Linux/Process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Linux/Timing.h"
#include "Platform/MemoryManager.h"

extern char** environ;

namespace {

// Programs started without waiting; reaped whenever another one starts so
// that none is left as a zombie for long.
std::vector<pid_t> g_Unwaited;

void ReapFinished() {
    for (size_t i = 0; i < g_Unwaited.size();) {
        int status = 0;
        pid_t done = waitpid(g_Unwaited[i], &status, WNOHANG);
        if (done == g_Unwaited[i] || done < 0) {
            g_Unwaited.erase(g_Unwaited.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

bool Spawn(const std::vector<std::string>& argv, const char* directory, bool wait) {
    ReapFinished();
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> pointers;
    for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (directory != nullptr && *directory != '\0') posix_spawn_file_actions_addchdir_np(&actions, directory);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    if (!wait) {
        g_Unwaited.push_back(pid);
        return true;
    }
    // A program that could not be executed ends at once with status 127.
    while (true) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
        if (done < 0) return true;
        Timing_PumpMessages();
        usleep(50000);
    }
}

bool IsExecutableFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

}  // namespace

std::vector<std::string> Process_SplitArguments(const char* arguments) {
    std::vector<std::string> out;
    if (arguments == nullptr) return out;
    const char* p = arguments;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') break;
        std::string argument;
        bool quoted = false;
        for (; *p != '\0'; ++p) {
            if (*p == '\\' && p[1] == '"') {
                argument += '"';
                ++p;
            } else if (*p == '"') {
                quoted = !quoted;
            } else if (!quoted && (*p == ' ' || *p == '\t')) {
                break;
            } else {
                argument += *p;
            }
        }
        out.push_back(argument);
    }
    return out;
}

bool Process_Execute(const char* program, const char* arguments, const char* directory, bool wait) {
    if (program == nullptr) return false;
    std::vector<std::string> argv{program};
    for (std::string& a : Process_SplitArguments(arguments)) argv.push_back(std::move(a));
    return Spawn(argv, directory, wait);
}

bool Shell_Execute(const char* file, const char* parameters, const char* directory) {
    if (file == nullptr || *file == '\0') return false;
    if (IsExecutableFile(file)) return Process_Execute(file, parameters, directory, false);
    // A name that starts with "-" would be read as one of the opener's options.
    std::string target = file[0] == '-' ? std::string("./") + file : std::string(file);
    return Spawn({"xdg-open", target}, directory, false);
}

char* Env_GetVariable(const char* name) {
    if (name == nullptr) return nullptr;
    const char* value = getenv(name);
    if (value == nullptr) return nullptr;
    size_t n = strlen(value) + 1;
    char* copy = static_cast<char*>(MEM_ALLOC(n));
    memcpy(copy, value, n);
    return copy;
}
