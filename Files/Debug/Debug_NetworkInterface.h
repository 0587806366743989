// The remote debugger's link: a server on the debug port that takes one
// debugger, the pause, step and breakpoint control, and the command
// dispatch. Requests are served from the frame loop (Debug_Poll), from the
// interpreter's pause (Debug_WaitWhilePaused) and, while a modal dialog
// holds the main thread, from a service thread.
#pragma once

#include <cstdint>
#include <string>

class qbServer;
class qbSocket;
struct VMExecContext;

class CDebugServer {
public:
    CDebugServer();
    ~CDebugServer();
    CDebugServer(const CDebugServer&) = delete;
    CDebugServer& operator=(const CDebugServer&) = delete;
    bool Listen();
    static void Destroy();
    qbServer* Server() { return m_Server; }
    int32_t Port() const;

private:
    qbServer* m_Server;
};

extern CDebugServer* g_DebugServer;
extern bool g_DebugServerRunning;
extern bool g_DebugConnected;
extern bool g_DebugWaitForDebugger;
extern int32_t g_DebugPort;             // 6502 unless the package names one
extern bool g_DebugListenEverywhere;    // off: 127.0.0.1 only
extern int32_t g_DebugPickedInstance;   // -1: none
extern float g_DebugFpsSum;
extern int32_t g_DebugFpsCount;

// Listens on the debug port (127.0.0.1 only); the start-up calls it for a
// debug build (see the start-up for which runs). False (with "Failed to
// create debug server") when it could not.
bool Debug_StartServer();
// Whether the game waits for the debugger before its first room.
bool Debug_HoldsStart();
void Debug_Shutdown();
bool Debug_ListenEverywhere();

void Debug_Poll();
// 1 when a step was asked for, 0 when the pause ended otherwise.
int32_t Debug_WaitWhilePaused();
void Debug_SetPaused(bool paused);
void Debug_SetConnected(bool connected);
bool Debug_IsConnected();
void Debug_Step(int32_t mode);
void Debug_ResetBreakpoints();
void Debug_PickInstance();

// The server's calls for its debugger client.
void Debug_ClientLoggedIn();
void Debug_ClientGone();
// One whole request of the debugger client (its header's length already
// matched). False when the request cannot be read: the link is closed.
bool ProcessDebugPacket(qbSocket* client, const uint8_t* data, int64_t n);
// The same without the link: the reply (its length patched in by the
// sender) stays empty for commands that answer nothing.
bool Debug_HandleRequest(const uint8_t* data, int64_t n, class DebugWriter& reply);

void Debug_BeginModalDialog();
void Debug_EndModalDialog();
// True while the service thread answers for a blocked main thread.
bool Debug_OnServiceThread();

// Console lines for the debugger; a line that does not fit is dropped whole.
void Debug_AppendOutput(const char* text);
std::string Debug_TakeOutput();
// A runtime error while a debugger is connected: held for the next stop
// state while the game waits.
void Debug_ReportError(const char* text);
std::string Debug_TakeErrorText();
