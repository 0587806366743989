#include "Files/Run/MessagePump.h"

#include <chrono>
#include <thread>

#include "Files/Code/VM.h"
#include "Files/Debug/Profiler.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/QuitSignals.h"
#include "Files/Run/Relaunch.h"
#include "Host/Window/Window.h"

namespace {

bool s_quitSeen = false;
constexpr std::chrono::milliseconds kWaitPoll{50};

// A key or button going down sets the live last key or button again.
bool KeyWentDown() { return g_IOLiveState.lastKey != 0; }
bool ButtonWentDown() { return g_IOLiveState.mouseLastButton != 0; }

// Pumps until pressed() or the quit message; the press that ends the wait
// stays in the live record for the next step to see.
bool WaitFor(bool (*pressed)()) {
    while (!s_quitSeen) {
        ProcessMessages();
        if (pressed()) return true;
        if (s_quitSeen || !Window_Exists()) return false;
        std::this_thread::sleep_for(kWaitPoll);
    }
    return false;
}

}  // namespace

void ProcessMessages() {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_ProcessMessages);
    if (!Window_ProcessMessages() || QuitSignals_Received()) {
        s_quitSeen = true;
        g_RunningFlag = 0;
        // A script in a long loop ends at its next look at the flag.
        VM_RequestQuit(true);
    }
}

void PostQuit() { Window_PostQuit(); }
bool MessagePump_QuitSeen() { return s_quitSeen; }
void MessagePump_Reset() {
    s_quitSeen = false;
    QuitSignals_Reset();
    VM_RequestQuit(false);
}

bool Run_WaitForKey() {
    g_IOState.lastKey = g_IOLiveState.lastKey = 0;
    return WaitFor(KeyWentDown);
}

bool Run_WaitForMouseButton() {
    g_IOState.mouseLastButton[0] = g_IOLiveState.mouseLastButton = 0;
    return WaitFor(ButtonWentDown);
}
