#include "Files/Debug/Debug_NetworkInterface.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "Files/Base/Console.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBreakpoints.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debug_GameData.h"
#include "Files/Debug/Debug_Records.h"
#include "Files/Debug/Debug_Watch.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/IO/IO_Main.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/Networking.h"
#include "Files/Networking/NetworkSlots.h"
#include "Files/Networking/qbServer.h"
#include "Files/Networking/qbSocket.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceCollision.h"
#include "Files/Run/GameCommandsRooms.h"
#include "Files/Run/MessagePump.h"
#include "Files/Run/RoomTransitions.h"
#include "Files/Run/RunState.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/OptionsIni.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Runner/RunnerForm.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Host/Window/Window.h"
#include "Linux/Timing.h"

CDebugServer* g_DebugServer = nullptr;
bool g_DebugServerRunning = false;
bool g_DebugConnected = false;
bool g_DebugWaitForDebugger = false;
int32_t g_DebugPort = 6502;
bool g_DebugListenEverywhere = false;
int32_t g_DebugPickedInstance = -1;
float g_DebugFpsSum = 0;
int32_t g_DebugFpsCount = 0;

namespace {
constexpr size_t kOutputCapacity = 32768;
constexpr size_t kOutputLimit = 32766;
constexpr int32_t kDefaultPort = 6502;
constexpr int32_t kHeaderPortVersion = 13;
constexpr int32_t kServiceSleepMs = 16;

// Console lines arrive from whichever thread prints; the service thread
// may send them meanwhile.
std::mutex s_outputLock;
std::string s_output;
std::string s_errorText;
bool s_breakHookInstalled = false;

// The announcement to a debugger host named in options.ini ("debugIP"):
// a small datagram every half second until a debugger logs in.
constexpr int64_t kPingIntervalUs = 500000;
constexpr char kPingText[] = "CLS:Ping";
// The ping socket lives in the runner's socket table like any datagram
// socket; the socket made there is kept beside its slot so that a slot the
// game freed and took again is never pinged through nor closed.
int32_t s_pingSlot = -1;
qbSocket* s_pingSocket = nullptr;
int64_t s_lastPing = 0;
bool s_pinged = false;  // the first ping goes at once

qbSocket* PingSocket() {
    return s_pingSocket && Network_SlotSocket(s_pingSlot) == s_pingSocket ? s_pingSocket : nullptr;
}

void DebuggerCreateIPSocket() {
    if (g_OptionsIni.debugAddress[0] == '\0') return;
    g_ErrorConsole.Output("DebuggerCreateIPSocket\n");
    s_pingSlot = Network_CreateSocket(NET_KIND_UDP);
    s_pingSocket = Network_SlotSocket(s_pingSlot);
    if (s_pingSocket && !s_pingSocket->HasHandle()) {
        Network_DestroySocket(s_pingSlot);
        s_pingSlot = -1;
        s_pingSocket = nullptr;
    }
}

void DebuggerDestroyIPSocket() {
    if (s_pingSlot < 0) return;
    g_ErrorConsole.Output("DebuggerDestroyIPSocket %d\n", s_pingSlot);
    if (PingSocket()) Network_DestroySocket(s_pingSlot);
    s_pingSlot = -1;
    s_pingSocket = nullptr;
}

void PingIP() {
    const int64_t now = Timing_Time();
    if (s_pinged && now - s_lastPing <= kPingIntervalUs) return;
    s_pinged = true;
    s_lastPing = now;
    g_ErrorConsole.Output("PingIP %s Port:%d\n", g_OptionsIni.debugAddress, g_OptionsIni.debugPort);
    qbSocket* socket = PingSocket();
    if (!socket) return;
    const int64_t sent = socket->SendTo(g_OptionsIni.debugAddress, g_OptionsIni.debugPort, kPingText,
                                        int64_t(sizeof kPingText - 1), true);
    g_OutputConsole.Output("---sent= %d\n", int32_t(sent));
}

// While a modal dialog blocks the main thread, this thread serves the link.
// The main thread, waiting in the dialog, touches none of the game's or the
// debugger's state meanwhile: all that the requests read and write (the
// game, the pause and step state, the profiler's tree) is handed to the
// thread when it starts and back when it is joined, and the dialog's end
// touches nothing of it before the join. The profiler's switches are
// atomics besides (Profiler.h).
struct ServiceThread {
    std::thread thread;  // the main thread's
    std::mutex mutex;    // "TermMutex": guards stop
    bool stop = false;
    bool running = false;  // the main thread's
};
ServiceThread s_service;
std::atomic<bool> s_onServiceThread{false};

// A request the link cannot read: logged once, and the link closed by the
// caller. Nothing of it is acted on.
bool Refuse(const char* why, int64_t n) {
    g_ErrorConsole.Output("Debugger: malformed request (%s, %lld bytes), closing the link\n", why,
                          static_cast<long long>(n));
    return false;
}

// The link's socket does not block: a reply larger than the room left in
// its send buffer (a game structure, an image) goes out over several sends
// as the debugger reads. A debugger that takes nothing for this long loses
// the link; a reply cut short would leave the stream unreadable.
constexpr int64_t kSendStallUs = 5000000;

bool Send(qbSocket* client, DebugWriter& reply) {
    reply.Patch(4, uint32_t(reply.Size()));
    const uint8_t* data = reply.Bytes().data();
    const int64_t n = int64_t(reply.Size());
    for (int64_t sent = 0; sent < n;) {
        const int64_t r = client->Send(data + sent, n - sent);
        if (r > 0) {
            sent += r;
            continue;
        }
        if (r < 0 && NetHost_LastError() == NET_ERR_WOULDBLOCK &&
            NetHost_WaitWritable(client->m_Handle, kSendStallUs) == 1)
            continue;
        g_ErrorConsole.Output("Debugger: the reply could not be sent (%lld of %lld bytes), closing the link\n",
                              static_cast<long long>(sent), static_cast<long long>(n));
        return false;
    }
    return true;
}

void ReplyHeader(DebugWriter& reply, uint32_t command) {
    reply.Clear();
    reply.U32(kDebugMagic);
    reply.U32(0);
    reply.U32(command);
}

void ModalHook(bool entering) {
    // The end of a dialog stops the service thread even when the debugger
    // left while it was open (the thread saw it go).
    if (entering) {
        if (g_DebugConnected) Debug_BeginModalDialog();
    } else if (s_service.running) {
        Debug_EndModalDialog();
    }
}

// The window calls belong to the main thread: a resume served while a
// dialog holds it leaves the dialog in front.
void BringGameToFront() {
    if (!Debug_OnServiceThread()) Window_BringToFront();
}

void BreakHook(VMExecContext*) {
    if (g_DebugConnected && !Debug_EvaluatingWatch()) Debug_WaitWhilePaused();
}

void SetBreakpoints(DebugReader& r) {
    const uint32_t count = r.Count(12);
    for (uint32_t k = 0; k < count && !r.Failed(); ++k) {
        const uint64_t handle = r.U64();
        const uint32_t flag = r.U32();
        CCode* code = nullptr;
        int32_t offset = 0;
        if (r.Failed()) return;
        if (!Debug_ResolveInstruction(handle, &code, &offset)) {
            g_OutputConsole.Output("Debugger: no instruction at breakpoint %llx\n",
                                   static_cast<unsigned long long>(handle));
            continue;
        }
        uint8_t* address = code->bytecode->data + offset;
        if (flag) VM_AddBreakpoint(address);
        else VM_RemoveBreakpoint(address);
    }
}

// The game's window comes back in front of the debugger that resumed it.
void Resume() {
    g_Profiler.SetPaused(false);
    g_DebugPaused = 0;
    g_VMStep.code = nullptr;
    g_VMStep.line = -1;
    BringGameToFront();
}

}  // namespace

CDebugServer::CDebugServer() : m_Server(new qbServer(false)) {}
CDebugServer::~CDebugServer() { delete m_Server; }

bool CDebugServer::Listen() {
    g_OutputConsole.Output("Creating Debugger server port:%d\n", g_DebugPort);
    return m_Server->Init(NET_KIND_TCP, g_DebugPort, 1, true) == 0;
}

int32_t CDebugServer::Port() const { return m_Server->m_Port; }

void CDebugServer::Destroy() {
    if (!g_DebugServer) return;
    qbServer* server = g_DebugServer->m_Server;
    // A debugger still logged in has no network slot to own its socket: it
    // goes with the server.
    for (qbSocket*& entry : server->m_Master.entries) {
        if (!entry || entry == server->m_Main) continue;
        delete entry;
        entry = nullptr;
    }
    server->Free();
    delete g_DebugServer;
    g_DebugServer = nullptr;
}

bool Debug_ListenEverywhere() { return g_DebugListenEverywhere; }

bool Debug_StartServer() {
    g_DebugPort = g_Gen8Header.version > kHeaderPortVersion && g_Gen8Header.debuggerPort > 0
                      ? g_Gen8Header.debuggerPort
                      : kDefaultPort;
    g_ErrorConsole.Output("Start debug server\n");
    g_DebugServer = new CDebugServer();
    if (!g_DebugServer->Listen()) {
        g_ErrorConsole.Output("Failed to create debug server\n");
        CDebugServer::Destroy();
        return false;
    }
    g_DebugServerRunning = true;
    DebuggerCreateIPSocket();
    g_DebugWaitForDebugger = true;
    Console_SetDebugSink(Debug_AppendOutput);
    Console_SetDebuggerLinkActive(true);
    VM_SetBreakHook(BreakHook);
    MessageBox_SetModalHook(ModalHook);
    s_breakHookInstalled = true;
    return true;
}

bool Debug_HoldsStart() { return g_DebugServer && g_DebugWaitForDebugger; }

void Debug_Shutdown() {
    if (s_service.running) Debug_EndModalDialog();
    if (g_DebugServer) {
        Debug_ResetBreakpoints();
        CDebugServer::Destroy();
    }
    DebuggerDestroyIPSocket();
    s_pinged = false;
    if (s_breakHookInstalled) {
        VM_SetBreakHook(nullptr);
        MessageBox_SetModalHook(nullptr);
    }
    s_breakHookInstalled = false;
    if (g_DebugServerRunning) {
        Console_SetDebuggerLinkActive(false);
        Console_SetDebugSink(nullptr);
    }
    g_DebugServerRunning = g_DebugConnected = g_DebugWaitForDebugger = false;
    g_VMStep = VMStepState{};
    Debug_FreeWatchScratch();
    Debug_TakeOutput();
    s_errorText.clear();
    g_DebugFpsSum = 0;
    g_DebugFpsCount = 0;
    g_DebugPickedInstance = -1;
}

void Debug_Poll() {
    if (!g_DebugServer) return;
    const bool armed = g_VMBreakpointsArmed;
    VM_DisarmBreakpoints();
    g_DebugServer->Server()->Process();
    if (armed || g_DebugConnected) VM_ArmBreakpoints();
    if (g_DebugWaitForDebugger && !g_DebugPaused) {
        g_DebugWaitForDebugger = false;
        g_OutputConsole.Output("Debugger: the game starts\n");
        StartGame();
    }
    if (s_pingSlot >= 0) PingIP();
    if (g_DebugPaused) Debug_PickInstance();
    if (g_DebugPaused) return;
    g_DebugFpsSum += g_FPSReal;
    ++g_DebugFpsCount;
}

int32_t Debug_WaitWhilePaused() {
    if (!g_DebugServer) return 0;
    g_DebugPaused = 1;
    while (g_DebugPaused && g_DebugServer) {
        Debug_PickInstance();
        ProcessMessages();
        g_DebugServer->Server()->Process();
        if (g_VMStep.mode >= 0) return 1;
        if (g_DebugPaused) Timing_Sleep(1000);
    }
    return 0;
}

void Debug_SetPaused(bool paused) {
    g_Profiler.SetPaused(paused);
    g_DebugPaused = paused ? 1 : 0;
    g_VMStep.line = -1;
    g_VMStep.code = nullptr;
    if (!paused) BringGameToFront();
}

void Debug_SetConnected(bool connected) {
    g_DebugConnected = connected;
    g_ErrorConsole.Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    g_FrameLimiter = true;
    g_Profiler.SetEnabled(false);
}

bool Debug_IsConnected() { return g_DebugConnected; }

void Debug_Step(int32_t mode) {
    const VMExecContext* context = g_VMCurrentContext;
    if (context && context->code) {
        g_VMStep.line = VM_LineAt(context, context->instructionOffset);
        g_VMStep.code = context->code;
        g_VMStep.depth = context->callDepth;
    } else {
        g_VMStep.line = -1;
        g_VMStep.code = nullptr;
        g_VMStep.depth = 0;
    }
    g_DebugPaused = 0;
    VM_SetStepMode(mode);
}

void Debug_ResetBreakpoints() { VM_ClearBreakpoints(); }

void Debug_PickInstance() {
    // A click while paused: the first live instance of the room under it.
    static bool leftWasDown = false;
    const bool down = g_IOLiveState.buttonDown[0] != 0;
    if (down == leftWasDown) return;
    leftWasDown = down;
    if (!down) return;
    g_DebugPickedInstance = -1;
    int32_t x = 0, y = 0;
    Window_MapToRoom(g_IOLiveState.mouseX, g_IOLiveState.mouseY, &x, &y);
    CInstanceList* active = Instance_ActiveList();
    for (CInstance* i = active ? active->head : nullptr; i; i = i->next) {
        if (i->i_marked || i->i_deactivated || !Instance_CollisionPoint(i, float(x), float(y), true)) continue;
        g_DebugPickedInstance = i->i_id;
        return;
    }
}

void Debug_ClientLoggedIn() {
    // Found: the announcement stops for good.
    DebuggerDestroyIPSocket();
    Debug_SetConnected(true);
}

void Debug_ClientGone() {
    Debug_ResetBreakpoints();
    g_VMStep.mode = -1;
    Debug_SetPaused(false);
    Debug_SetConnected(false);
}

bool Debug_HandleRequest(const uint8_t* data, int64_t n, DebugWriter& reply) {
    DebugReader r(data, size_t(n > 0 ? n : 0));
    const uint32_t magic = r.U32(), word = r.U32(), length = r.U32(), command = r.U32();
    if (r.Failed()) return Refuse("shorter than its header", n);
    if (magic != kDebugMagic || word != kDebugRequestWord) return Refuse("not a debugger request", n);
    if (int64_t(length) != n) return Refuse("length does not match the bytes received", n);
    reply.Clear();
    switch (command) {
        case 2:
            ReplyHeader(reply, 2);
            Debug_WriteGameStructure(reply);
            g_OutputConsole.Output("Debug_SendGameStructure: packet size %d\n", int32_t(reply.Size()));
            return true;
        case 3:
            g_Profiler.SetPaused(true);
            g_VMStep.code = nullptr;
            g_DebugPaused = 1;
            g_VMStep.line = -1;
            return true;
        case 4:
            Resume();
            return true;
        case 5:
            return true;
        case 6: {
            const int32_t mode = r.S32();
            if (r.Failed()) return Refuse("step without its mode", n);
            Debug_Step(mode);
            return true;
        }
        case 9:
            SetBreakpoints(r);
            return !r.Failed() || Refuse(r.Why(), n);
        case 14:
            g_PendingRoom = PENDING_ROOM_RESTART;
            // A restart from a breakpoint leaves the code first.
            Resume();
            return true;
        case 15:
            ReplyHeader(reply, 15);
            reply.U32(uint32_t(g_DebugPickedInstance));
            return true;
        case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18: case 19:
            ReplyHeader(reply, command);
            if (!Debug_ProcessReadPacket(command, r, reply)) {
                reply.Clear();
                return Refuse(r.Failed() ? r.Why() : "bad batch", n);
            }
            return true;
        default:
            g_ErrorConsole.Output("ProcessDebugPacket called with unknown command %d\n", int32_t(command));
            return true;
    }
}

bool ProcessDebugPacket(qbSocket* client, const uint8_t* data, int64_t n) {
    // A request read, acted on and answered: what the debugger itself costs
    // the game. A status answer that hands the profile over starts a new
    // one, and this scope goes with the old.
    ProfileScope scope(PROFILE_ENGINE, PROFILE_RoundTrip);
    DebugWriter reply;
    if (!Debug_HandleRequest(data, n, reply)) return false;
    return reply.Size() == 0 || Send(client, reply);
}

void Debug_BeginModalDialog() {
    if (s_service.running || !g_DebugServer) return;
    g_Profiler.SetPaused(true);
    s_service.stop = false;
    s_service.running = true;
    s_service.thread = std::thread([] {
        s_onServiceThread = true;
        for (;;) {
            g_DebugServer->Server()->Process();
            {
                std::lock_guard<std::mutex> lock(s_service.mutex);
                if (s_service.stop) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kServiceSleepMs));
        }
        s_onServiceThread = false;
    });
}

void Debug_EndModalDialog() {
    if (!s_service.running) return;
    {
        std::lock_guard<std::mutex> lock(s_service.mutex);
        s_service.stop = true;
    }
    s_service.thread.join();
    s_service.running = false;
    // Profiling goes on, unless the debugger paused the game meanwhile.
    g_Profiler.SetPaused(g_DebugPaused != 0);
}

bool Debug_OnServiceThread() { return s_onServiceThread; }

void Debug_AppendOutput(const char* text) {
    if (!text) return;
    const size_t n = std::strlen(text);
    std::lock_guard<std::mutex> lock(s_outputLock);
    if (s_output.capacity() < kOutputCapacity) s_output.reserve(kOutputCapacity);
    if (s_output.size() + n > kOutputLimit) return;
    s_output += text;
}

std::string Debug_TakeOutput() {
    std::lock_guard<std::mutex> lock(s_outputLock);
    std::string out;
    out.swap(s_output);
    return out;
}

void Debug_ReportError(const char* text) {
    s_errorText = text ? text : "";
    Debug_WaitWhilePaused();
    s_errorText.clear();
}

std::string Debug_TakeErrorText() {
    std::string out;
    out.swap(s_errorText);
    return out;
}
