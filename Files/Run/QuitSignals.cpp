#include "Files/Run/QuitSignals.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "Files/Code/VM.h"
#include "Linux/Process.h"

namespace {

// How long the game has to end after a quit signal.
constexpr unsigned kWatchdogSeconds = 5;

volatile sig_atomic_t s_received = 0;
volatile sig_atomic_t s_ending = 0;
volatile sig_atomic_t s_watching = 0;

void Say(const char* text, size_t length) {
    ssize_t ignored = write(STDERR_FILENO, text, length);
    (void)ignored;
}

void OnQuitSignal(int signal) {
    if (s_ending != 0) {
        Process_EndWaited();
        _exit(128 + signal);
    }
    s_ending = signal;
    s_received = 1;
    VM_RequestQuit(true);
    if (s_watching != 0) alarm(kWatchdogSeconds);
    Process_PassOnToWaited(signal);
}

// What the watchdog says for each signal, written before any signal can
// arrive: the handler may only write and exit.
char s_watchdogText[2][128];
size_t s_watchdogLength[2];

void PrepareWatchdogText(int slot, const char* signalName) {
    int n = std::snprintf(s_watchdogText[slot], sizeof s_watchdogText[slot],
                          "The game did not end within %u seconds of %s; the runner ends it now.\n", kWatchdogSeconds,
                          signalName);
    s_watchdogLength[slot] = n > 0 ? size_t(n) : 0;
}

void OnWatchdog(int) {
    if (s_ending == 0) return;
    const int slot = s_ending == SIGINT ? 0 : 1;
    Say(s_watchdogText[slot], s_watchdogLength[slot]);
    Process_EndWaited();
    _exit(128 + s_ending);
}

}  // namespace

void QuitSignals_Install() {
    PrepareWatchdogText(0, "SIGINT");
    PrepareWatchdogText(1, "SIGTERM");
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Blocking calls (a sleep between frames) go on after the handler; the
    // flag is read at the next pump.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = OnWatchdog;
    sigaction(SIGALRM, &action, nullptr);
}

bool QuitSignals_Received() { return s_received != 0; }

void QuitSignals_Reset() { s_received = 0; }

int QuitSignals_Ending() { return s_ending; }

void QuitSignals_WatchRun(bool watching) {
    s_watching = watching ? 1 : 0;
    if (!watching) {
        alarm(0);
    } else if (s_ending != 0) {
        // The signal came between two runs: this one has the 5 seconds.
        alarm(kWatchdogSeconds);
    }
}
