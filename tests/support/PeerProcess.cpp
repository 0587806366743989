#include "support/PeerProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

PeerProcess::PeerProcess(std::vector<std::string> argv) {
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int fds[2];
    if (argv.empty() || pipe(fds) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execvp(pointers[0], pointers.data());
        _exit(127);
    }
    close(fds[1]);
    m_output = fds[0];
    if (m_pid < 0) return;
    std::string line;
    pollfd wait{m_output, POLLIN, 0};
    char c;
    while (poll(&wait, 1, 10000) == 1 && read(m_output, &c, 1) == 1) {
        if (c == '\n') {
            m_firstLine = line;
            break;
        }
        line += c;
    }
}

PeerProcess::~PeerProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0) close(m_output);
}
