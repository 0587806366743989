// Where the frame time goes: a tree of named scopes, one node per distinct
// path of scopes. The remote debugger switches it on and reads per-frame
// records and totals with every status answer; "-profiledump" writes a text
// report at an interval and at exit. Instrumented code tests
// g_ProfilerEnabled and brackets its work with Begin and End; the time spent
// inside the profiler is kept out of every scope.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class DebugWriter;

// Scope kinds.
constexpr uint32_t PROFILE_BUILTIN = 0;  // id: the builtin's index
constexpr uint32_t PROFILE_CODE = 1;     // id: the code record's index
constexpr uint32_t PROFILE_ENGINE = 6;   // id: an entry of ProfilerScopeNames

enum ProfilerScope : uint32_t {
    PROFILE_HandleCollision, PROFILE_Collision_Instance, PROFILE_Compute_BoundingBox, PROFILE_PreciseCollision,
    PROFILE_HandleStep, PROFILE_HandleInstanceMovement, PROFILE_PhysicsWorldUpdate, PROFILE_UpdateActiveLists,
    PROFILE_HandleAlarm, PROFILE_HandleMouse, PROFILE_HandleOther, PROFILE_ParticleSystem_UpdateAll,
    PROFILE_DrawRoom, PROFILE_DrawTheRoom, PROFILE_GraphicsFlush, PROFILE_SpriteDraw, PROFILE_SpriteDrawSimple,
    PROFILE_SoundTick, PROFILE_ProcessMessages, PROFILE_Mainloop_Process, PROFILE_RoomSpeedSync, PROFILE_DoAStep,
    PROFILE_RoundTrip, PROFILE_ProfileCode, PROFILE_TickDebugger, PROFILE_Start_Frame, PROFILE_End_Frame,
    PROFILE_SCOPE_COUNT
};
extern const char* const ProfilerScopeNames[PROFILE_SCOPE_COUNT];

struct ProfilerNode {
    uint32_t key;
    uint64_t calls;
    uint64_t totalUs;
    int32_t firstChild;
    int32_t nextSibling;
    uint32_t frameUs;
};

class CProfiler {
public:
    using Clock = int64_t (*)();

    // For a dump file (null or empty: none), for the debugger, or both: a
    // run held for the debugger still writes the report it was asked for.
    void Start(const char* fileName, int32_t dumpIntervalSeconds, bool forDebugger);
    void Begin(uint32_t kind, uint32_t id);
    void End();
    void FrameBegin();
    void FrameEnd();
    void StepBegin();
    void StepEnd();
    void SetPaused(bool paused);
    void SetEnabled(bool enabled);
    void SendToDebugger(DebugWriter& reply);
    void DumpToFile();
    void DumpIfRequested();
    void Shutdown();

    // The microsecond clock (tests fix it).
    void SetClock(Clock clock) { m_clock = clock; }

    bool Initialised() const { return m_initialised; }
    const std::vector<ProfilerNode>& Nodes() const { return m_nodes; }
    int32_t Frames() const { return m_frames; }
    const std::string& FileName() const { return m_fileName; }

private:
    struct Open {
        uint32_t key;
        int32_t node;
        uint64_t start;
    };
    uint64_t Now() const;
    void ResetCounters();
    // A dump file takes every frame; the debugger only those after it
    // switched profiling on.
    bool Measuring() const { return m_forFile || m_enabled; }
    std::string ScopeName(uint32_t key) const;

    Clock m_clock = nullptr;
    uint64_t m_overhead = 0;
    std::vector<Open> m_stack;
    std::vector<ProfilerNode> m_nodes;
    bool m_initialised = false, m_inFrame = false;
    bool m_forDebugger = false, m_forFile = false;
    // The debugger's switch and its pause (also a modal dialog's). Set by
    // requests that the main thread serves between frames or, while a modal
    // dialog blocks it, the debug service thread serves: atomics, read by
    // the main thread when a frame begins.
    std::atomic<bool> m_enabled{false}, m_paused{false};
    std::string m_fileName;
    bool m_inSaveArea = false;
    int32_t m_dumpIntervalSeconds = 0;
    uint64_t m_lastDump = 0;
    bool m_dumpTimed = false;
    int32_t m_frames = 0;
    uint64_t m_frameTotal = 0, m_stepTotal = 0, m_frameToFrame = 0;
    uint64_t m_frameStart = 0, m_stepStart = 0, m_stepTime = 0;
    int32_t m_current = 0;
    std::vector<uint32_t> m_records;
};

extern CProfiler g_Profiler;
// Set only inside a frame while the profiler runs, measures and is not
// paused. Tested on every instrumented call; cleared by a pause or a
// switch-off, which the debug service thread may serve while a modal dialog
// blocks the main thread: an atomic, read relaxed (as cheap as a plain byte).
extern std::atomic<bool> g_ProfilerEnabled;
inline bool Profiling() { return g_ProfilerEnabled.load(std::memory_order_relaxed); }

// A scope for the length of a block, opened only while profiling.
class ProfileScope {
public:
    ProfileScope(uint32_t kind, uint32_t id) : m_open(Profiling()) {
        if (m_open) g_Profiler.Begin(kind, id);
    }
    ~ProfileScope() {
        if (m_open) g_Profiler.End();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    bool m_open;
};
