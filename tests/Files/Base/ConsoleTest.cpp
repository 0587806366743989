/*
 * Drives the two global consoles and checks what reaches standard output, the log files and the
 * debugger sink. Log slot 1 belongs to g_OutputConsole and slot 0 to g_ErrorConsole. A test picks
 * its destinations and the headless flag first, then prints, then reads back the captured stream,
 * the file or g_sinkText. These settings are process-wide, so the fixture puts them back after
 * each test and gives each test an empty directory of its own.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Run/RunnerFlags.h"
#include "support/FileContents.h"

namespace {

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The sink is a plain function with no context argument, so its text goes to a global. It appends,
// which lets a test check the order of messages from both consoles.
std::string g_sinkText;
void RecordingSink(const char* text) { g_sinkText += text; }

class Console : public testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs out of each other's files; the closing
        // slash lets tests append a bare file name.
        m_dir = testing::TempDir() + "console_test_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::string cmd = "rm -rf '" + m_dir + "' && mkdir -p '" + m_dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        g_sinkText.clear();
    }
    void TearDown() override {
        // Later tests in this process share these globals, and the log names must go before the
        // directory they point into is deleted.
        g_Headless = false;
        Console_SetLogFile(0, nullptr);
        Console_SetLogFile(1, nullptr);
        Console_SetDebuggerLinkActive(false);
        Console_SetDebugSink(nullptr);
        std::string cmd = "rm -rf '" + m_dir + "'";
        std::system(cmd.c_str());
    }
    std::string m_dir;
};

TEST_F(Console, BothPrintOnTheStandardOutputUnlessHeadlessAndAFailureOnTheStandardError) {
    for (bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "with a display");
        g_Headless = headless;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        g_OutputConsole.Output("out %d\n", 1);
        g_ErrorConsole.Output("err %d\n", 2);
        // The text has no line break; the call adds the one expected below, headless or not.
        Console_ReportFailure("why it failed");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), headless ? "" : "out 1\nerr 2\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "why it failed\n");
    }
}

TEST_F(Console, HeadlessLongMessageIsCutFor4095BytesInTheLogAndDebugger) {
    std::string log = m_dir + "debugoutput.txt";
    Console_SetLogFile(1, log.c_str());
    Console_SetDebugSink(RecordingSink);
    Console_SetDebuggerLinkActive(true);
    g_Headless = true;
    std::string message(5000, 'x');
    // The letter changes every 100 characters (0 is 'a', 100 is 'b', 2600 is 'a' again), so text
    // taken from the wrong place would not match, as it would in a run of one letter.
    for (size_t i = 0; i < message.size(); i += 100) message[i] = static_cast<char>('a' + (i / 100) % 26);
    testing::internal::CaptureStdout();
    g_OutputConsole.Output("%s", message.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::string written = ReadWholeFile(log);
    EXPECT_EQ(written.size(), 4095u);
    EXPECT_EQ(written, message.substr(0, 4095));
    EXPECT_EQ(g_sinkText, message.substr(0, 4095));
}

// A cut line keeps its line break, whether the format or the text brought
// it, so the next messages stay lines of their own in both logs and the
// debugger's text; a cut text without one gains none.
TEST_F(Console, ACutLineStillEndsItsLine) {
    const std::string out = m_dir + "debugoutput.txt", err = m_dir + "output.txt";
    Console_SetLogFile(1, out.c_str());
    Console_SetLogFile(0, err.c_str());
    Console_SetDebugSink(RecordingSink);
    Console_SetDebuggerLinkActive(true);
    g_Headless = true;
    const std::string line(9000, 'x');
    // 4,094 characters and the line break make 4,095 bytes, the same limit as for a cut text
    // without a break.
    const std::string cut = line.substr(0, 4094) + "\n";
    g_ErrorConsole.Output("%s\n", line.c_str());
    g_ErrorConsole.Output("one\n");
    g_OutputConsole.Output("%s", (line + "\n").c_str());
    g_OutputConsole.Output("two %d\n", 2);
    g_OutputConsole.Output("%s", line.c_str());
    EXPECT_EQ(ReadWholeFile(err), cut + "one\n");
    EXPECT_EQ(ReadWholeFile(out), cut + "two 2\n" + line.substr(0, 4095));
    // The sink serves both consoles, so it holds their messages interleaved in call order, while
    // each log has only its own.
    EXPECT_EQ(g_sinkText, cut + "one\n" + cut + "two 2\n" + line.substr(0, 4095));
}

TEST_F(Console, StandardOutputGetsTheWholeLongMessage) {
    std::string log = m_dir + "debugoutput.txt";
    Console_SetLogFile(1, log.c_str());
    std::string message(5000, 'y');
    testing::internal::CaptureStdout();
    g_OutputConsole.Output("%s", message.c_str());
    // Only the log copy is cut: standard output gets all 5,000 characters, the file 4,095.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
    EXPECT_EQ(ReadWholeFile(log).size(), 4095u);
}

TEST_F(Console, PercentSignsReachTheLogUnchanged) {
    std::string log = m_dir + "output.txt";
    Console_SetLogFile(0, log.c_str());
    g_Headless = true;
    // The specifiers are in the argument, so they must come out as text. Formatting the finished
    // message a second time would read arguments that were never passed. The next call has "%%" in
    // the format itself, which prints one percent sign.
    g_ErrorConsole.Output("%s\n", "100% done, %d %s %n");
    g_ErrorConsole.Output("50%%\n");
    EXPECT_EQ(ReadWholeFile(log), "100% done, %d %s %n\n50%\n");
}

TEST_F(Console, EachConsoleAppendsToItsOwnFile) {
    std::string out = m_dir + "debugoutput.txt", err = m_dir + "output.txt";
    {
        // The inner scope closes the stream, so "before" is in the file when the console appends
        // to it.
        std::ofstream existing(out);
        existing << "before\n";
    }
    Console_SetLogFile(1, out.c_str());
    Console_SetLogFile(0, err.c_str());
    g_Headless = true;
    g_OutputConsole.Output("one\n");
    g_ErrorConsole.Output("two\n");
    g_OutputConsole.Output("three\n");
    EXPECT_EQ(ReadWholeFile(out), "before\none\nthree\n");
    EXPECT_EQ(ReadWholeFile(err), "two\n");
}

TEST_F(Console, NoFileWithoutALogName) {
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // A stray log with a relative name would land in the working directory, so the test moves into
    // its empty directory and counts what appears there.
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    g_Headless = true;
    g_OutputConsole.Output("nothing to keep\n");
    g_ErrorConsole.Output("nor here\n");
    int entries = 0;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d)) {
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++entries;
        }
        closedir(d);
    }
    // Go back before the expectation and before TearDown deletes this directory, or later tests
    // would start in one that is gone.
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(entries, 0);
}

TEST_F(Console, DebuggerGetsTextOnlyWhileTheLinkIsActive) {
    Console_SetDebugSink(RecordingSink);
    g_Headless = true;
    // The sink is already set here, but the link is not active: this text is dropped, not kept for
    // delivery once the link opens.
    g_OutputConsole.Output("before\n");
    Console_SetDebuggerLinkActive(true);
    g_ErrorConsole.Output("during %d\n", 5);
    Console_SetDebuggerLinkActive(false);
    g_OutputConsole.Output("after\n");
    EXPECT_EQ(g_sinkText, "during 5\n");
}

TEST_F(Console, NullFormatDoesNothing) {
    std::string log = m_dir + "debugoutput.txt";
    Console_SetLogFile(1, log.c_str());
    testing::internal::CaptureStdout();
    tagIConsole* console = &g_OutputConsole;
    // A null format prints nothing (callers may pass one through).
    const char* none = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    console->Output(none);
#pragma GCC diagnostic pop
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Not even an empty log file may be created for a null format.
    EXPECT_FALSE(FileExists(log));
}

TEST_F(Console, BothConsolesAnswerTrueFromTheUnusedSlot) {
    // The answer is true for the output console as well, so it cannot be used to tell the two
    // apart.
    EXPECT_TRUE(g_OutputConsole.IsErrorStream());
    EXPECT_TRUE(g_ErrorConsole.IsErrorStream());
    Console_Shutdown();
}

}  // namespace
