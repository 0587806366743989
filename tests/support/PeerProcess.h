// A peer program the tests talk to (a Python server, say), running beside
// the test until the record goes. It announces itself on the first line of
// its standard output (a port number, for a server).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class PeerProcess {
public:
    // Starts argv and waits up to ten seconds for its first output line.
    explicit PeerProcess(std::vector<std::string> argv);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool Started() const { return !m_firstLine.empty(); }
    const std::string& FirstLine() const { return m_firstLine; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_firstLine;
};
