#include "Files/Run/FrameLoop.h"

#include <cmath>
#include <vector>

#include "Files/Animation/SkeletonWorld.h"
#include "Files/Base/Console.h"
#include "Files/Code/VMGarbage.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics/VirtualKeyDraw.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/Joystick.h"
#include "Files/Networking/Networking.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventLists.h"
#include "Files/Object/EventPerform.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceMotion.h"
#include "Files/Object/Object.h"
#include "Files/Option/Option.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Physics/PhysicsRoom.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/MainWindow.h"
#include "Files/Run/MessagePump.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/RoomTransitions.h"
#include "Files/Run/RunState.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Steam/Steam.h"
#include "Linux/Timing.h"

namespace {

constexpr int32_t kOtherAnimationEnd = 7;
constexpr int32_t kOtherEndOfPath = 8;
constexpr int64_t kSecond = 1000000;

int64_t s_scheduled = 0;     // the scheduled time of the current frame
int64_t s_secondStart = 0;   // the start of the counting second
int32_t s_secondFrames = 0;  // frames counted in it
int64_t s_lastStep = 0;      // the start of the last step
RunPendingLoad s_pendingLoad = nullptr;
RunDrawRoom s_drawRoom = nullptr;

void ClearToRoomColour() {
    const CRoom* room = g_CurrentRoom;
    uint32_t bgr = room && room->showColour ? uint32_t(room->colour) & 0xFFFFFF : 0;
    ClearScreen(0xFF000000u | bgr, 1.0f, 0, 1);
}

// After a stage: the queued changes applied; true when the step must end.
bool StageEnds() {
    UpdateActiveLists();
    return g_PendingRoom != PENDING_ROOM_NONE;
}

// The sprite's frame count (a skeleton's: its animation's frames); 0
// without a sprite. Asked of every instance each step, where neighbours
// mostly share their sprite: the last sprite's count is kept until game
// code runs, which alone can change sprites. A skeleton's count is the
// instance's own and is asked each time.
class FrameCounter {
public:
    int32_t Of(CInstance* i) {
        const int32_t skeletonFrames = Skeleton_InstanceFrameCount(i);
        if (skeletonFrames >= 0) return skeletonFrames;
        if (!m_known || i->i_spriteindex != m_sprite) {
            CollisionSpriteInfo info;
            m_sprite = i->i_spriteindex;
            m_frames = CollisionSprite_Info(m_sprite, &info) ? info.frameCount : 0;
            m_known = true;
        }
        return m_frames;
    }
    void Forget() { m_known = false; }

private:
    int32_t m_sprite = -1, m_frames = 0;
    bool m_known = false;
};

struct AnimationResult {
    bool timeline;
    bool path;
};

AnimationResult Animate() {
    AnimationResult seen{false, false};
    CInstanceList* active = Instance_ActiveList();
    if (!active) return seen;
    // Without an object that has the event a wrap has nothing to run.
    const bool endEvents = !ObjectEventLists_NoneRespond(EVENT_OTHER, kOtherAnimationEnd);
    FrameCounter frames;
    for (CInstance* i = active->head, *next = nullptr; i; i = next) {
        next = i->next;
        i->i_xprevious = i->i_x;
        i->i_yprevious = i->i_y;
        i->i_pathpositionprevious = i->i_pathposition;
        i->i_imageindex = float(double(i->i_imageindex) + double(i->i_imagespeed));
        const int32_t n = frames.Of(i);
        // Truncated as a real: a game may store any float here, far beyond
        // the integers or not a number, and neither may fault the step.
        bool wrapped = false;
        if (std::trunc(double(i->i_imageindex)) >= double(n)) {
            i->i_imageindex -= float(n);
            wrapped = true;
        } else if (i->i_imageindex < 0) {
            i->i_imageindex += float(n);
            wrapped = true;
        }
        if (wrapped && endEvents) {
            Event_Perform(i, i, EVENT_OTHER, kOtherAnimationEnd);
            frames.Forget();
        }
        if (i->i_timelinerunning && i->i_timelineindex >= 0) seen.timeline = true;
        if (i->i_pathindex >= 0) seen.path = true;
    }
    return seen;
}

}  // namespace

void Run_SetPendingLoadHook(RunPendingLoad hook) { s_pendingLoad = hook; }
void Run_SetRoomDrawer(RunDrawRoom drawer) { s_drawRoom = drawer; }

int64_t Run_FrameSleep(int32_t roomSpeed, int64_t elapsed) {
    if (roomSpeed <= 0) roomSpeed = 1;
    double d = 1000000.0 / double(roomSpeed) - double(elapsed);
    if (d < 0) d = 0;
    int64_t sleep = int64_t(d);
    return sleep >= kSecond ? kSecond : sleep;
}

void Run_Start() {
    const bool held = Debug_HoldsStart();
    // A run held for the debugger profiles for it, and for the dump file
    // too when one was asked for.
    const bool dump = g_ProfileDumpFile && g_ProfileDumpFile[0];
    if (held || dump) g_Profiler.Start(g_ProfileDumpFile, g_ProfileDumpSeconds, held);
    if (held) {
        // The first room is entered by the debugger's poll once the
        // debugger lets the game run, so that its first events can break.
        g_RunningFlag = 1;
        // Paused by the debugger until it lets the game go: the frames of
        // the wait are not the game's and are not measured.
        g_DebugPaused = 1;
        g_Profiler.SetPaused(true);
        g_ErrorConsole.Output("...Waiting for debugger to connect...\n");
        // The port goes on the runner's own log, for whoever starts the
        // debugger by hand.
        g_OutputConsole.Output("Debugger port %d\n", g_DebugServer->Port());
        Run_EnterMainLoop();
        return;
    }
    if (!g_RunningFlag) {
        g_RunningFlag = 1;
        StartGame();
    }
    // A quit seen while the first room was entered (the window closed on a
    // creation code stuck in a loop) ends the game before its first frame.
    g_RunningFlag = MessagePump_QuitSeen() ? 0 : 1;
    g_DebugPaused = 0;
    Run_EnterMainLoop();
}

void Run_EnterMainLoop() {
    const int64_t now = Timing_Time();
    s_scheduled = now;
    g_FPS = 0;
    s_secondFrames = 0;
    s_secondStart = now;
    ProcessMessages();
    g_OutputConsole.Output("**********************************.\n");
    g_OutputConsole.Output("Entering main loop.\n");
    g_OutputConsole.Output("**********************************.\n");
    s_lastStep = Timing_Time();
}

namespace {
// The frame's work between the profiler's frame bounds, inside the main
// loop's own scope so that a profile shows what one frame's processing
// costs beside the stages it is made of.
void ProcessFrame() {
    ProfileScope frame(PROFILE_ENGINE, PROFILE_Mainloop_Process);
    Sound_Tick();

    if (!g_DebugPaused) {
        // The window, the back buffer and the drawing size take a new size
        // together at the reset, so the frames of the countdown have nothing
        // to apply: each is drawn and shown once, as any other frame.
        if (g_DisplayChangeCountdown > 1) {
            --g_DisplayChangeCountdown;
        } else if (g_DisplayChangeCountdown == 1) {
            GR_ResetDisplay();
            g_DisplayChangeCountdown = 0;
        }
        GR_D3D_StartFrame();
        g_Profiler.StepBegin();
        DoAStep();
        g_Profiler.StepEnd();
        IO_DrawVirtualKeys();
        // The frame before a change to another room is not shown. A step
        // that draws nothing (one that restarts or ends the game) shows the
        // last picture again, which the back buffer still holds, unless a
        // reset or a room's new size has cleared it since (in this frame or
        // an earlier one): the window then keeps the picture it shows
        // instead of a black one.
        GR_D3D_EndFrame(g_PendingRoom < 0 && g_DrawEnabled && !GR_BackbufferBlank());
        if (g_PlayerRunGame) g_PendingRoom = PENDING_ROOM_ABORT;
        switch (g_PendingRoom) {
            case PENDING_ROOM_END_GAME:
            case PENDING_ROOM_ABORT:
                g_RunningFlag = 0;
                break;
            case PENDING_ROOM_RESTART:
                Run_GameEnd();
                StartGame();
                Gamepad_PostDiscoveredEvents();
                break;
            case PENDING_ROOM_NONE:
                break;
            default:
                Run_GotoRoom(g_PendingRoom);
                break;
        }
    }
}
}  // namespace

void Run_Frame() {
    int64_t now = Timing_Time();
    if (now < s_scheduled) s_scheduled = now;
    int32_t speed = 60;
    if (g_CurrentRoom) {
        if (g_CurrentRoom->speed <= 0) g_CurrentRoom->speed = 1;
        speed = g_CurrentRoom->speed;
    }
    const int64_t sleep = Run_FrameSleep(speed, now - s_scheduled);
    if (g_FrameLimiter && sleep > 0) {
        ProfileScope scope(PROFILE_ENGINE, PROFILE_RoomSpeedSync);
        Timing_Sleep(sleep);
    }
    if (!g_RunningFlag) return;
    s_scheduled = now + sleep;
    if (s_scheduled < s_secondStart) s_secondStart = s_scheduled;
    if (s_scheduled / kSecond > s_secondStart / kSecond) {
        g_FPS = s_secondFrames;
        s_secondFrames = 0;
        s_secondStart = s_scheduled;
    }
    ++s_secondFrames;
    // The debugger is served between the profiler's frames: a status
    // answer carries the profile only when no frame is being measured.
    {
        ProfileScope scope(PROFILE_ENGINE, PROFILE_TickDebugger);
        Debug_Poll();
    }
    if (!g_RunningFlag) return;
    g_Profiler.FrameBegin();
    ProcessFrame();
    g_Profiler.FrameEnd();
}

namespace {
// The stages from the animation to the particles, inside the overlay's
// "Update" mark; false when a stage ended the step.
bool UpdateStages() {
    PerfMarkScope update(0xFF0000FFu, "Update");
    const uint64_t pathStarts = g_PathStarts;
    const AnimationResult seen = Animate();
    HandleStep(STEP_BEGIN);
    if (StageEnds()) return false;
    // Network events run as each socket is polled; the store callbacks join here when they exist.
    Network_Process();
    // Steam callbacks and call results are delivered here, on this thread.
    Steam_Update();
    if (StageEnds()) return false;
    if (seen.timeline) HandleTimeLine();
    if (StageEnds()) return false;
    HandleAlarm();
    if (StageEnds()) return false;
    HandleKeyboard();
    if (StageEnds()) return false;
    HandleJoystick(HandleJoystickEvent);
    if (StageEnds()) return false;
    HandleMouse();
    if (StageEnds()) return false;
    HandleStep(STEP_NORMAL);
    if (StageEnds()) return false;
    const bool physics = HandleInstanceMovement(seen.path || g_PathStarts != pathStarts);
    if (StageEnds()) return false;
    HandleOther();
    if (StageEnds()) return false;
    HandleAsync();
    if (StageEnds()) return false;
    if (!physics) {
        HandleCollision();
        if (StageEnds()) return false;
    }
    HandleStep(STEP_END);
    if (StageEnds()) return false;
    ParticleSystem_UpdateAll();
    return true;
}
}  // namespace

void DoAStep() {
    const int64_t now = Timing_Time();
    g_DeltaTime = now - s_lastStep;
    s_lastStep = now;
    VM_CollectGarbage();
    if (s_pendingLoad) s_pendingLoad();
    {
        PerfMarkScope io(0xFF00FF00u, "IO&Quib");
        IO_StepUpdate();
        Platform_Tick();
    }
    if (g_GameOptions.pauseWhenBehind && !g_WindowActive) return;

    if (!UpdateStages()) return;

    {
        PerfMarkScope draw(0xFF00FFFFu, "Draw");
        if (g_CurrentRoom) g_CurrentRoom->RemoveMarkedInstances();
        if (g_DrawEnabled) {
            if (s_drawRoom) {
                s_drawRoom();
            } else {
                ClearToRoomColour();
                // Without the room's depth merge the systems that draw
                // themselves are drawn here, each once.
                ParticleSystem_DrawAll();
            }
            GR_MarkBackbufferDrawn();
            UpdateActiveLists();
        }
    }
    PerfMarkScope scroll(0xFF008080u, "Scroll");
    if (g_CurrentRoom) g_CurrentRoom->ScrollBackgrounds();
    UpdateActiveLists();
    ++g_FrameCounter;
}

bool HandleInstanceMovement(bool anyPath) {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_HandleInstanceMovement);
    // A room with a physics world moves its instances there, and its
    // contacts stand in for the ordinary collision stage.
    if (Physics_StepRoom(g_CurrentRoom, anyPath)) return true;
    CInstanceList* active = Instance_ActiveList();
    if (!active) return false;
    const uint64_t stamp = g_EventPassStamp++;
    for (CInstance* i = active->head, *next = nullptr; i; i = next) {
        next = i->next;
        if (i->i_marked || i->i_deactivated) continue;
        if (Instance_StepMotion(i) && i->creationStamp <= stamp) Event_Perform(i, i, EVENT_OTHER, kOtherEndOfPath);
    }
    return false;
}

void Run_ResortInstances() {
    CRoom* room = g_CurrentRoom;
    if (!room) {
        g_DepthChangedInstances.Clear();
        return;
    }
    // Only members of the active list go back in: an instance outside the
    // room (the debugger's stand-in self of a watch) stays outside, and one
    // still in the deactivated list is placed by the activation that follows.
    std::vector<CInstance*> moving;
    moving.reserve(size_t(g_DepthChangedInstances.Count()));
    for (int32_t k = 0; k < g_DepthChangedInstances.Count(); ++k) {
        CInstance* i = g_DepthChangedInstances.Get(k);
        if (!i->i_deactivated) moving.push_back(i);
    }
    room->active.Reinsert(moving.data(), int32_t(moving.size()));
    g_DepthChangedInstances.Clear();
}

void UpdateActiveLists() {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_UpdateActiveLists);
    if (g_ObjectChangedInstances.Count() > 0) {
        for (int32_t k = 0; k < g_ObjectChangedInstances.Count(); ++k)
            g_ObjectChangedInstances.Get(k)->RelinkAfterObjectChange();
        g_ObjectChangedInstances.Clear();
    }
    if (g_DepthChangedInstances.Count() > 0) Run_ResortInstances();
    if (g_ActivationChangedInstances.Count() > 0) {
        if (g_CurrentRoom) g_CurrentRoom->UpdateActivation();
        g_ActivationChangedInstances.Clear();
    }
}
