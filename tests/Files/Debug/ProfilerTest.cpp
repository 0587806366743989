// The profiler under a clock the test sets: the node tree and the records
// the debugger receives, the text of the dump file, and the dump interval.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "Files/Code/Code.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Profiler.h"
#include "Files/Runner/RunnerForm.h"
#include "DebugClient.h"

namespace {

int64_t s_now = 0;
int64_t Clock() { return s_now; }

class ProfilerTest : public testing::Test {
protected:
    CProfiler p;
    void SetUp() override {
        s_now = 0;
        p.SetClock(Clock);
    }
    void TearDown() override { p.Shutdown(); }
    void At(int64_t t) { s_now = t; }
};

TEST_F(ProfilerTest, NodesFollowThePathsOfScopesAndReachTheDebugger) {
    p.Start(nullptr, 0, true);
    EXPECT_FALSE(g_ProfilerEnabled);
    p.FrameBegin();
    EXPECT_FALSE(g_ProfilerEnabled) << "not enabled for the debugger until a status asks";
    p.FrameEnd();
    p.SetEnabled(true);
    At(1000);
    p.FrameBegin();
    ASSERT_TRUE(g_ProfilerEnabled);
    p.StepBegin();
    At(1100);
    p.Begin(PROFILE_CODE, 7);
    At(1400);
    p.End();
    p.Begin(PROFILE_BUILTIN, 3);
    At(1450);
    p.End();
    At(1500);
    p.StepEnd();
    At(1600);
    p.FrameEnd();

    DebugWriter w;
    p.SendToDebugger(w);
    debugclient::Reply r(w.Bytes());
    EXPECT_EQ(r.S32(), 1);
    EXPECT_FLOAT_EQ(r.F32(), 0.6f);
    EXPECT_FLOAT_EQ(r.F32(), 0.5f);
    EXPECT_FLOAT_EQ(r.F32(), 0.0f);
    EXPECT_EQ(r.S32(), 4);
    struct Node {
        uint32_t key, calls, total;
        int32_t child, sibling;
    };
    const Node nodes[4] = {{0, 0, 0, 1, -1}, {600021, 1, 500, 2, -1}, {100007, 1, 300, -1, 3}, {3, 1, 50, -1, -1}};
    for (const Node& n : nodes) {
        EXPECT_EQ(r.U32(), n.key);
        EXPECT_EQ(r.U32(), n.calls);
        EXPECT_EQ(r.U32(), n.total);
        EXPECT_EQ(r.S32(), n.child);
        EXPECT_EQ(r.S32(), n.sibling);
    }
    EXPECT_EQ(r.U32(), 1u);
    // The frame's record: frame and step time, the nodes with their time in it.
    const uint32_t record[3 + 12] = {600, 500, 4, 0, 0, 0xFFFF0001u, 600021, 500, 0xFFFF0002u,
                                     100007, 300, 0x0003FFFFu, 3, 50, 0xFFFFFFFFu};
    for (uint32_t word : record) EXPECT_EQ(r.U32(), word);
    EXPECT_EQ(r.Left(), 0u);

    // Answered and reset: the next status has no frame.
    DebugWriter again;
    p.SendToDebugger(again);
    EXPECT_EQ(again.Size(), 4u);
}

TEST_F(ProfilerTest, TheDumpMergesAScopeCalledFromTwoPlacesIntoOneLine) {
    char* previousName = g_GameFileName;
    char name[] = "game.win";
    g_GameFileName = name;
    CCode* code = new CCode(5, false);
    code->name = "gml_Script_shared";
    const std::string file = testing::TempDir() + "profile-" + std::to_string(getpid()) + ".txt";
    p.Start(file.c_str(), 0, false);
    p.FrameBegin();
    p.Begin(PROFILE_ENGINE, PROFILE_HandleStep);
    p.Begin(PROFILE_CODE, 5);
    At(400);
    p.End();
    At(500);
    p.End();
    p.Begin(PROFILE_ENGINE, PROFILE_HandleOther);
    p.Begin(PROFILE_CODE, 5);
    At(700);
    p.End();
    At(1000);
    p.End();
    p.FrameEnd();
    EXPECT_EQ(p.Nodes().size(), 5u) << "the script under each stage is a node of its own";
    p.DumpIfRequested();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string expected =
        "game.win (Win32)\n"
        "\n"
        "Frame Count:                   1\n"
        "Frame total ms:                1\n"
        "Average frame time(ms):        1.00\n"
        "Average step time(ms):         0.00\n"
        "\n"
        "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME\n"
        "gml_Script_shared                                  0.600        0.300        2.000\n"
        "[HandleStep]                                       0.500        0.500        1.000\n"
        "[HandleOther]                                      0.500        0.500        1.000\n";
    EXPECT_EQ(text.str(), expected);
    std::remove(file.c_str());
    g_GameFileName = previousName;
    delete code;
}

TEST_F(ProfilerTest, AFileIsDumpedEveryIntervalAndNotWhilePaused) {
    const std::string file = testing::TempDir() + "interval-" + std::to_string(getpid()) + ".txt";
    auto exists = [&] { return access(file.c_str(), F_OK) == 0; };
    p.Start(file.c_str(), 5, false);
    auto frame = [&](int64_t t) {
        At(t);
        p.FrameBegin();
        p.FrameEnd();
    };
    frame(0);
    frame(4000000);
    EXPECT_FALSE(exists());
    frame(5000001);
    EXPECT_TRUE(exists());
    std::remove(file.c_str());
    // The dump is the profiler's own work: the next one lists it.
    p.DumpToFile();
    std::ifstream dumped(file);
    std::stringstream text;
    text << dumped.rdbuf();
    EXPECT_NE(text.str().find("\n[ProfileCode] "), std::string::npos) << text.str();
    std::remove(file.c_str());
    p.SetPaused(true);
    frame(20000000);
    EXPECT_FALSE(g_ProfilerEnabled);
    EXPECT_FALSE(exists()) << "a paused profiler measures nothing";
    p.SetPaused(false);
    frame(20000001);
    EXPECT_TRUE(exists());
    std::remove(file.c_str());
    // An unwritable file is reported and skipped.
    p.Start("/nonexistent-directory/p.txt", 0, false);
    p.DumpToFile();
}

// A run held for the debugger with a dump file: the file takes every frame
// whether or not the debugger asks, a status answer leaves the file's
// counts whole, and the debugger receives per-frame records only while it
// asked for them.
TEST_F(ProfilerTest, WithADumpFileTheDebuggersAnswersLeaveTheReportWhole) {
    const std::string file = testing::TempDir() + "both-" + std::to_string(getpid()) + ".txt";
    p.Start(file.c_str(), 0, true);
    auto frame = [&](int64_t t) {
        At(t);
        p.FrameBegin();
        At(t + 100);
        p.FrameEnd();
    };
    // Frames and the records that follow the totals (their flag word first).
    auto answer = [&] {
        DebugWriter w;
        p.SendToDebugger(w);
        debugclient::Reply r(w.Bytes());
        const int32_t frames = r.S32();
        r.Skip(3 * 4);
        EXPECT_EQ(r.S32(), 1) << "the root alone";
        std::vector<uint32_t> records;
        while (r.Left() > 0) records.push_back(r.U32());
        return std::make_pair(frames, records);
    };
    frame(0);
    EXPECT_EQ(answer(), std::make_pair(1, std::vector<uint32_t>{1}));
    p.SetEnabled(true);
    frame(1000);
    EXPECT_EQ(answer(), std::make_pair(2, std::vector<uint32_t>{1, 100, 0, 1})) << "totals since the start";
    p.SetEnabled(false);  // the debugger left
    frame(2000);
    p.DumpIfRequested();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\nFrame Count:                   3\n"), std::string::npos) << text.str();
    std::remove(file.c_str());
}

}  // namespace
