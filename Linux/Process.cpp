// Programs through posix_spawn with an argument vector.
#include "Linux/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

// The program the game waits for heads a process group of its own, so that
// it ends with the run together with whatever it started. Read by the quit
// signals' handlers, hence sig_atomic_t.
volatile sig_atomic_t s_waitedGroup = 0;
// Whether it was passed the quit signal already (it had its chance to end).
volatile sig_atomic_t s_waitedAsked = 0;

// Waits for the program, pumping the window messages. It did start (a
// failed start is posix_spawnp's own result), so however it ended, even
// with status 127 as a shell whose command is missing does, is its own
// affair. The group is forgotten before its leader is reaped, so that the
// handlers never signal a group whose number is free again.
void WaitFor(pid_t pid) {
    while (true) {
        siginfo_t info = {};
        int rc = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (rc != 0 && errno == EINTR) continue;
        if (rc != 0 || info.si_pid == pid) {
            s_waitedGroup = 0;
            int status = 0;
            if (rc == 0) waitpid(pid, &status, 0);
            return;
        }
        Timing_PumpMessages();
        usleep(50000);
    }
}

// How long a document's opener is watched for a failure. Some openers end
// as soon as they have handed the document over, others stay until the
// application they started ends; a failure (no such document, nothing that
// opens it) comes within a fraction of this, and a game is never held
// longer by an opener that stays.
constexpr int64_t kOpenerWatchMicroseconds = 500 * 1000;

// Whether the opener ended in failure while it was watched; one still
// running is taken as having opened the document, and is reaped later.
bool OpenerFailed(pid_t pid) {
    const int64_t start = Timing_Time();
    while (true) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done < 0 && errno == EINTR) continue;
        if (done == pid) return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (done < 0) return false;
        if (Timing_Time() - start >= kOpenerWatchMicroseconds) {
            g_Unwaited.push_back(pid);
            return false;
        }
        Timing_PumpMessages();
        usleep(10000);
    }
}

// Starts the program; false when it could not be (posix_spawnp reports a
// failed exec by its result). A program the game waits for heads a group
// of its own.
bool Start(const std::vector<std::string>& argv, const char* directory, bool ownGroup, pid_t* pid) {
    ReapFinished();
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> pointers;
    for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (directory != nullptr && *directory != '\0') posix_spawn_file_actions_addchdir_np(&actions, directory);
    // A program started without waiting lives on its own, as a program the
    // player started would; one the game waits for is part of the run.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    int rc = posix_spawnp(pid, pointers[0], &actions, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

bool Spawn(const std::vector<std::string>& argv, const char* directory, bool wait) {
    pid_t pid = 0;
    if (!Start(argv, directory, wait, &pid)) return false;
    if (!wait) {
        g_Unwaited.push_back(pid);
        return true;
    }
    s_waitedAsked = 0;
    s_waitedGroup = pid;
    WaitFor(pid);
    return true;
}

// Hands a document or URL to the desktop's opener. A URL is only handed
// over; a document is first looked for, and the opener watched for a
// moment, so that one that cannot be opened is reported rather than
// answered as opened.
bool OpenWithDesktop(const std::string& target, bool isUrl, const char* directory) {
    pid_t pid = 0;
    if (!Start({"xdg-open", target}, directory, false, &pid)) return false;
    if (isUrl) {
        g_Unwaited.push_back(pid);
        return true;
    }
    return !OpenerFailed(pid);
}

bool IsExecutableFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

// The file as a program started in the directory will look for it.
std::string InDirectory(const char* file, const char* directory) {
    if (file[0] == '/' || directory == nullptr || *directory == '\0') return file;
    return std::string(directory) + "/" + file;
}

bool DocumentExists(const char* file, const char* directory) {
    struct stat st;
    return stat(InDirectory(file, directory).c_str(), &st) == 0;
}

// Whether the whole text names a file (not a directory) there.
bool NamesFile(const char* file, const char* directory) {
    struct stat st;
    return *file != '\0' && stat(InDirectory(file, directory).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A URL's scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
bool HasUrlScheme(const char* text) {
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    const char* p = text + 1;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.') ++p;
    return *p == ':';
}

}  // namespace

void Process_PassOnToWaited(int signal) {
    const pid_t group = s_waitedGroup;
    if (group <= 0) return;
    s_waitedAsked = 1;
    kill(-group, signal);
    // A program stopped (reading a terminal it does not own) acts on it too.
    kill(-group, SIGCONT);
}

void Process_EndWaited() {
    const pid_t group = s_waitedGroup;
    if (group <= 0) return;
    if (s_waitedAsked == 0) {
        // Asked first, given a moment to end in order...
        kill(-group, SIGTERM);
        kill(-group, SIGCONT);
        const timespec step = {0, 20 * 1000 * 1000};
        for (int k = 0; k < 15; ++k) {
            waitpid(group, nullptr, WNOHANG);
            if (kill(-group, 0) != 0) return;
            nanosleep(&step, nullptr);
        }
    }
    // ...then ended outright, with everything it started.
    kill(-group, SIGKILL);
}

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

std::vector<std::string> Process_CommandHead(const char* program, const char* directory) {
    std::vector<std::string> head;
    if (program == nullptr) return head;
    const char* p = program;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '"') {
        // A quoted path runs to its closing quote (or, with none, to the end).
        const char* end = std::strchr(p + 1, '"');
        head.emplace_back(p + 1, end != nullptr ? size_t(end - p - 1) : std::strlen(p + 1));
        if (end != nullptr)
            for (std::string& a : Process_SplitArguments(end + 1)) head.push_back(std::move(a));
        return head;
    }
    // A program whose path holds a blank is run whole when that file is there.
    if (NamesFile(program, directory)) return {program};
    const char* blank = std::strpbrk(p, " \t");
    head.emplace_back(p, blank != nullptr ? size_t(blank - p) : std::strlen(p));
    if (blank != nullptr)
        for (std::string& a : Process_SplitArguments(blank)) head.push_back(std::move(a));
    return head;
}

bool Process_Execute(const char* program, const char* arguments, const char* directory, bool wait) {
    if (program == nullptr) return false;
    std::vector<std::string> argv = Process_CommandHead(program, directory);
    for (std::string& a : Process_SplitArguments(arguments)) argv.push_back(std::move(a));
    return Spawn(argv, directory, wait);
}

bool Shell_Execute(const char* file, const char* parameters, const char* directory) {
    if (file == nullptr || *file == '\0') return false;
    if (IsExecutableFile(file)) {
        std::vector<std::string> argv{file};
        for (std::string& a : Process_SplitArguments(parameters)) argv.push_back(std::move(a));
        return Spawn(argv, directory, false);
    }
    // A file of that name is a document even when its name looks like a URL.
    bool document = DocumentExists(file, directory);
    if (!document && !HasUrlScheme(file)) return false;
    // A name that starts with "-" would be read as one of the opener's options.
    std::string target = file[0] == '-' ? std::string("./") + file : std::string(file);
    return OpenWithDesktop(target, !document, directory);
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
