/*
 * Checks where a message goes when no box can be shown: into the output console's log, with a
 * result of 0. Headless mode skips the leave-fullscreen hook, while the normal path calls it and
 * asks for a caption before the box fails to open on the offscreen driver. The hooks are plain
 * functions that count their calls in globals, which the fixture resets along with the log.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Run/RunnerFlags.h"
#include "support/FileContents.h"

namespace {

int g_leaveCalls = 0;
int g_captionCalls = 0;
void CountLeave() { ++g_leaveCalls; }
const char* Caption() {
    ++g_captionCalls;
    return "My Game";
}

class MessageBox : public testing::Test {
protected:
    void SetUp() override {
        // No box may block a test: the offscreen driver cannot show one.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        m_log = testing::TempDir() + "message_box_" + std::to_string(getpid()) + ".txt";
        std::remove(m_log.c_str());
        Console_SetLogFile(1, m_log.c_str());
        g_leaveCalls = g_captionCalls = 0;
    }
    // The flag, log name and hooks are process-wide and would otherwise carry over into later
    // tests.
    void TearDown() override {
        g_Headless = false;
        Console_SetLogFile(1, nullptr);
        MessageBox_SetCaptionGetter(nullptr);
        MessageBox_SetLeaveFullscreenHook(nullptr);
        std::remove(m_log.c_str());
    }
    std::string m_log;
};

TEST_F(MessageBox, HeadlessLogsTheTextAndShowsNothing) {
    g_Headless = true;
    MessageBox_SetLeaveFullscreenHook(CountLeave);
    MessageBox_SetCaptionGetter(Caption);
    EXPECT_EQ(MessageBox_ShowUtf8("Unable to find game!!: x.win"), 0);
    EXPECT_EQ(ReadWholeFile(m_log), "Unable to find game!!: x.win\n");
    EXPECT_EQ(g_leaveCalls, 0);
}

TEST_F(MessageBox, LeavesFullScreenAndAsksForTheCaption) {
    MessageBox_SetLeaveFullscreenHook(CountLeave);
    MessageBox_SetCaptionGetter(Caption);
    testing::internal::CaptureStdout();
    // The percent sign must come out as it stands, so the text may not be used as a format on its
    // way to the console.
    int result = MessageBox_ShowUtf8("héllo 100%");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);  // no display: not shown
    EXPECT_EQ(g_leaveCalls, 1);
    EXPECT_EQ(g_captionCalls, 1);
    // Not shown, so the text reaches the log.
    EXPECT_EQ(ReadWholeFile(m_log), "héllo 100%\n");
    EXPECT_EQ(out, "héllo 100%\n");
}

TEST_F(MessageBox, WorksWithoutHooksAndWithNullText) {
    g_Headless = true;
    EXPECT_EQ(MessageBox_ShowUtf8(nullptr), 0);
    g_Headless = false;
    testing::internal::CaptureStdout();
    EXPECT_EQ(MessageBox_ShowUtf8("plain"), 0);
    testing::internal::GetCapturedStdout();
    // The log holds both calls: a null text leaves an empty line, then "plain" follows.
    EXPECT_EQ(ReadWholeFile(m_log), "\nplain\n");
}

}  // namespace
