/*
 * Measures where frame time goes, as a tree of scopes held in one vector and linked by index:
 * firstChild leads to a node's children, nextSibling from one child to the next. FrameBegin
 * decides whether a frame is measured and sets g_ProfilerEnabled; scopes closed within the frame
 * add their calls and time to their nodes, and FrameEnd adds up the frame. The results leave
 * through SendToDebugger or DumpToFile. Start has to come before the first Begin, since it makes
 * the root node the tree hangs from.
 */
#include "Files/Debug/Profiler.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "Files/Base/Console.h"
#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Debug/DebugWire.h"
#include "Files/IO/SaveArea.h"
#include "Files/Runner/RunnerForm.h"
#include "Linux/FileSystem.h"
#include "Linux/Timing.h"

CProfiler g_Profiler;
std::atomic<bool> g_ProfilerEnabled{false};

// Indexed by ProfilerScope, so the names stay in the order of that enum.
const char* const ProfilerScopeNames[PROFILE_SCOPE_COUNT] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame",
};

namespace {
constexpr size_t kFirstRecordWords = 131072 / 4;
constexpr size_t kDumpLine = 1024;

// The kind takes the top 4 bits and the id the lower 28; a larger id loses its high bits rather
// than spilling into the kind.
uint32_t Key(uint32_t kind, uint32_t id) { return (kind << 28) | (id & 0x0FFFFFFFu); }
uint32_t KindOf(uint32_t key) { return key >> 28; }
uint32_t IdOf(uint32_t key) { return key & 0x0FFFFFFFu; }
// Keys go out in decimal form: DoAStep, id 21 of kind 6, becomes 600021. Ids must stay below
// 100000, as id 100000 of kind 0 would equal id 0 of kind 1.
uint32_t WireKey(uint32_t key) { return KindOf(key) * 100000u + IdOf(key); }

// Key 0 is also the key of builtin 0, so the root is told by its index 0 and not by its key.
ProfilerNode Root() { return ProfilerNode{0, 0, 0, -1, -1, 0}; }
}  // namespace

uint64_t CProfiler::Now() const { return uint64_t(m_clock ? m_clock() : Timing_Time()); }

// Puts the root back at once, because Begin indexes the nodes with m_current. m_frameStart is left
// alone, so the next frame still counts the time since the last one began.
void CProfiler::ResetCounters() {
    m_frames = 0;
    m_frameTotal = m_stepTotal = m_frameToFrame = 0;
    m_stack.clear();
    m_nodes.clear();
    m_nodes.reserve(128);
    m_nodes.push_back(Root());
    m_current = 0;
}

void CProfiler::Start(const char* fileName, int32_t dumpIntervalSeconds, bool forDebugger) {
    m_initialised = true;
    m_inFrame = m_paused = false;
    m_forFile = fileName != nullptr && fileName[0] != '\0';
    m_forDebugger = forDebugger;
    m_enabled = false;
    m_overhead = 0;
    m_frameStart = m_stepStart = m_stepTime = 0;
    m_dumpTimed = false;
    ResetCounters();
    m_stack.reserve(10);
    // Measuring begins with the next FrameBegin, and in a run without a dump file only after
    // SetEnabled(true).
    g_ProfilerEnabled = false;
    m_records.clear();
    if (m_forDebugger) m_records.reserve(kFirstRecordWords);
    m_dumpIntervalSeconds = dumpIntervalSeconds;
    m_fileName.clear();
    if (m_forFile) {
        // A bare name goes to the save area, beside the game's other files.
        const std::string name = fileName;
        m_inSaveArea = name.find('/') == std::string::npos;
        m_fileName = m_inSaveArea ? LoadSave_ResolveSavePath(fileName) : name;
    }
}

void CProfiler::Begin(uint32_t kind, uint32_t id) {
    const uint64_t t1 = Now();
    const uint32_t key = Key(kind, id);
    int32_t node = m_nodes[size_t(m_current)].firstChild;
    int32_t last = -1;
    // last keeps the final child passed, so that a new node joins the end of the list and the
    // others keep their places.
    while (node >= 0 && m_nodes[size_t(node)].key != key) {
        last = node;
        node = m_nodes[size_t(node)].nextSibling;
    }
    if (node < 0) {
        node = int32_t(m_nodes.size());
        m_nodes.push_back(ProfilerNode{key, 0, 0, -1, -1, 0});
        // Looked up again by index: push_back may have moved the nodes, and a reference taken
        // before it would dangle.
        if (last < 0) m_nodes[size_t(m_current)].firstChild = node;
        else m_nodes[size_t(last)].nextSibling = node;
    }
    m_current = node;
    m_stack.push_back(Open{key, node, 0});
    const uint64_t t2 = Now();
    m_overhead += t2 - t1;
    // Starts are kept on a clock with the overhead taken out. With none so far, t1 = 100 and t2 =
    // 103 give overhead 3 and start 100; an End that reads 150 gets 150 - 3 - 100 = 47, the time
    // since t2. If a nested Begin cost 2 meanwhile, the overhead is 5 and the outer scope gets 45.
    m_stack.back().start = t2 - m_overhead;
}

void CProfiler::End() {
    // Pairs are the callers' duty; an End without a Begin changes nothing.
    if (m_stack.empty()) return;
    const Open top = m_stack.back();
    m_stack.pop_back();
    const uint64_t elapsed = Now() - m_overhead - top.start;
    ProfilerNode& node = m_nodes[size_t(top.node)];
    ++node.calls;
    node.totalUs += elapsed;
    node.frameUs += uint32_t(elapsed);
    m_current = m_stack.empty() ? 0 : m_stack.back().node;
}

void CProfiler::FrameBegin() {
    if (!m_initialised || !Measuring() || m_paused) {
        g_ProfilerEnabled = false;
        // With 0 here the first frame after a pause adds nothing to m_frameToFrame; otherwise the
        // whole pause would count.
        m_frameStart = 0;
        return;
    }
    g_ProfilerEnabled = true;
    m_inFrame = true;
    // Open scopes hold starts that depend on the overhead, so both are reset together; a scope
    // left open by the last frame is dropped uncounted.
    m_overhead = 0;
    m_stack.clear();
    m_current = 0;
    const uint64_t now = Now();
    if (m_frameStart != 0) m_frameToFrame += now - m_frameStart;
    m_frameStart = now;
}

void CProfiler::StepBegin() {
    if (!Profiling()) return;
    // Read before Begin, whose cost StepEnd takes off again through the overhead.
    m_stepStart = Now() - m_overhead;
    m_stepTime = 0;
    Begin(PROFILE_ENGINE, PROFILE_DoAStep);
}

void CProfiler::StepEnd() {
    if (!Profiling()) return;
    End();
    m_stepTime = Now() - m_overhead - m_stepStart;
    m_stepTotal += m_stepTime;
}

void CProfiler::FrameEnd() {
    // Cleared before the test, so that a frame cut short by a pause also ends; SendToDebugger
    // answers 0 while it is set.
    m_inFrame = false;
    if (!Profiling()) return;
    ++m_frames;
    const uint64_t frameTime = Now() - m_overhead - m_frameStart;
    m_frameTotal += frameTime;
    // Records pile up until a status answer takes them: kept only while the
    // debugger has asked for them.
    if (m_forDebugger && m_enabled) {
        m_records.push_back(uint32_t(frameTime));
        m_records.push_back(uint32_t(m_stepTime));
        m_records.push_back(uint32_t(m_nodes.size()));
        if (m_nodes.size() > 1) {
            for (ProfilerNode& n : m_nodes) {
                m_records.push_back(WireKey(n.key));
                m_records.push_back(n.frameUs);
                // Both links share a word, 16 bits each, with -1 as 0xFFFF: next sibling 3 and no
                // child give 0x0003FFFF.
                m_records.push_back((uint32_t(n.nextSibling) << 16) | (uint32_t(n.firstChild) & 0xFFFFu));
                n.frameUs = 0;
            }
        }
    }
    if (m_forFile && m_dumpIntervalSeconds >= 1) {
        const uint64_t now = Now();
        // The first measured frame only starts the interval; nothing is written yet.
        if (!m_dumpTimed) {
            m_lastDump = now;
            m_dumpTimed = true;
        } else if (now - m_lastDump > uint64_t(m_dumpIntervalSeconds) * 1000000u) {
            // The dump is the profiler's own work, done after the frame's
            // time was taken: with no scope of its own it would show only
            // as time between frames.
            Begin(PROFILE_ENGINE, PROFILE_ProfileCode);
            DumpToFile();
            End();
            m_lastDump = now;
        }
    }
}

// Resuming leaves the flag to the next FrameBegin, so that no frame is measured from its middle.
void CProfiler::SetPaused(bool paused) {
    m_paused = paused;
    if (paused) g_ProfilerEnabled = false;
}

void CProfiler::SetEnabled(bool enabled) {
    m_enabled = enabled;
    // With a dump file Measuring stays true, and the debugger's switch-off does not stop the
    // report's frames.
    if (!Measuring()) g_ProfilerEnabled = false;
}

void CProfiler::SendToDebugger(DebugWriter& reply) {
    if (m_inFrame || m_frames < 1) {
        reply.S32(0);
        return;
    }
    reply.S32(m_frames);
    reply.F32(float(double(m_frameTotal) / 1000.0));
    reply.F32(float(double(m_stepTotal) / 1000.0));
    reply.F32(float(double(m_frameToFrame) / 1000.0));
    reply.S32(int32_t(m_nodes.size()));
    if (m_nodes.size() > 1) {
        for (const ProfilerNode& n : m_nodes) {
            reply.U32(WireKey(n.key));
            reply.U32(uint32_t(n.calls));
            reply.U32(uint32_t(n.totalUs));
            reply.S32(n.firstChild);
            reply.S32(n.nextSibling);
        }
    }
    if (m_forDebugger) {
        reply.U32(1);
        for (uint32_t w : m_records) reply.U32(w);
        m_records.clear();
    } else {
        reply.U32(0);
    }
    // A dump file's report covers the whole run: with one, the debugger
    // reads the totals since the start rather than since its last answer.
    if (!m_forFile) ResetCounters();
}

std::string CProfiler::ScopeName(uint32_t key) const {
    const uint32_t id = IdOf(key);
    const char* name = nullptr;
    switch (KindOf(key)) {
        case PROFILE_ENGINE:
            if (id < PROFILE_SCOPE_COUNT) return std::string("[") + ProfilerScopeNames[id] + "]";
            break;
        case PROFILE_CODE:
            for (CCode* c = g_CodeList; c; c = c->next)
                if (c->codeIndex == int32_t(id)) {
                    name = c->name;
                    break;
                }
            break;
        case PROFILE_BUILTIN:
            if (const BuiltinFunction* f = Function_Get(int32_t(id))) name = f->name;
            break;
        default:
            break;
    }
    return name ? name : "<?>";
}

void CProfiler::DumpToFile() {
    g_OutputConsole.Output("Dumping profile data to %s\n", m_fileName.c_str());
    // The save area is made when something is first saved into it.
    if (m_inSaveArea) {
        const size_t slash = m_fileName.rfind('/');
        if (slash != std::string::npos) Directory_CreateTree(m_fileName.substr(0, slash).c_str());
    }
    FILE* file = std::fopen(m_fileName.c_str(), "w");
    if (!file) {
        g_OutputConsole.Output("...FAILED to open file\n");
        return;
    }
    struct Merged {
        uint64_t calls = 0, totalUs = 0;
    };
    // Nodes with the same key under different parents become one line. A scope's time includes the
    // scopes nested in it, so the lines overlap and do not add up to the frame total.
    std::map<uint32_t, Merged> merged;
    for (size_t i = 1; i < m_nodes.size(); ++i) {
        Merged& m = merged[m_nodes[i].key];
        m.calls += m_nodes[i].calls;
        m.totalUs += m_nodes[i].totalUs;
    }
    // The map yields ascending keys, and the stable sort keeps that order among equal times.
    std::vector<std::pair<uint32_t, Merged>> order(merged.begin(), merged.end());
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second.totalUs > b.second.totalUs; });
    char line[kDumpLine];
    auto put = [&](int n) {
        (void)n;
        std::fputs(line, file);
        std::fputc('\n', file);
    };
    const double frames = m_frames > 0 ? double(m_frames) : 1.0;
    put(std::snprintf(line, sizeof line - 2, "%s (%s)\n", g_GameFileName ? g_GameFileName : "", "Win32"));
    put(std::snprintf(line, sizeof line - 2, "%-30s %d", "Frame Count:", m_frames));
    put(std::snprintf(line, sizeof line - 2, "%-30s %d", "Frame total ms:", int32_t(m_frameTotal / 1000)));
    put(std::snprintf(line, sizeof line - 2, "%-30s %.2f", "Average frame time(ms):",
                      double(float(m_frameTotal) / 1000.0f) / frames));
    put(std::snprintf(line, sizeof line - 2, "%-30s %.2f", "Average step time(ms):",
                      double(float(m_stepTotal) / 1000.0f) / frames));
    line[0] = '\0';
    put(0);
    put(std::snprintf(line, sizeof line - 2, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME"));
    for (const auto& [key, m] : order) {
        const float total = float(m.totalUs), calls = float(m.calls);
        // For example, 3000 microseconds in 4 calls over 2 frames print as 1.500, 0.750 and 2.000.
        // Calls can be 0: in the first timed dump the ProfileCode node exists but its scope is
        // still open.
        put(std::snprintf(line, sizeof line - 2, "%-50s %-12.3f %-12.3f %.3f", ScopeName(key).c_str(),
                          double(total / float(frames) * 0.001f),
                          double(calls > 0 ? total / calls * 0.001f : 0.0f), double(calls / float(frames))));
    }
    std::fclose(file);
}

// Has to run before Shutdown, which clears the file name. The interval plays no part here, so a
// run with interval 0 still gets its report.
void CProfiler::DumpIfRequested() {
    if (m_initialised && m_forFile && !m_fileName.empty()) DumpToFile();
}

void CProfiler::Shutdown() {
    m_initialised = m_enabled = m_inFrame = false;
    g_ProfilerEnabled = false;
    // Swapping with an empty vector gives the memory back, which clear() would not. A ProfileScope
    // still open finds the stack empty in End and does nothing.
    std::vector<Open>().swap(m_stack);
    std::vector<ProfilerNode>().swap(m_nodes);
    std::vector<uint32_t>().swap(m_records);
    m_fileName.clear();
}
