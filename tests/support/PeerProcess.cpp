/*
 * Starts a child program with its standard output on a pipe, reads its first line in the
 * constructor, and ends the child in the destructor.
 */
#include "support/PeerProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

PeerProcess::PeerProcess(std::vector<std::string> argv) {
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int fds[2];
    if (argv.empty() || pipe(fds) != 0) return;
    // Spawned rather than forked, as the tests' other child programs are
    // (support/ChildProcess.cpp): a fork makes every page the test writes
    // next fault once.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // On failure the pid is set back to -1, so the destructor signals no process.
    if (posix_spawnp(&m_pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a child that exits early gives end of file here.
    close(fds[1]);
    m_output = fds[0];
    if (m_pid < 0) return;
    std::string line;
    pollfd wait{m_output, POLLIN, 0};
    char c;
    while (poll(&wait, 1, 60000) == 1 && read(m_output, &c, 1) == 1) {
        if (c == '\n') {
            // Stored only at the newline: "80" and then end of file leaves Started() false.
            m_firstLine = line;
            break;
        }
        line += c;
    }
}

PeerProcess::~PeerProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // Reaps the child, which would otherwise stay a zombie.
        waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0) close(m_output);
}
