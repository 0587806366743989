#include "Files/Run/QuitSignals.h"

#include <csignal>
#include <unistd.h>

#include "Files/Code/VM.h"

namespace {

volatile sig_atomic_t s_received = 0;
volatile sig_atomic_t s_count = 0;

void OnQuitSignal(int signal) {
    if (s_count != 0) _exit(128 + signal);
    s_count = 1;
    s_received = 1;
    VM_RequestQuit(true);
}

}  // namespace

void QuitSignals_Install() {
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Blocking calls (a sleep between frames) go on after the handler; the
    // flag is read at the next pump.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool QuitSignals_Received() { return s_received != 0; }

void QuitSignals_Reset() { s_received = 0; }
