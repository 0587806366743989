// The OS layer: directory trees, deletion, temporary directory, clock and
// sleep, argument splitting.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Linux/FileSystem.h"
#include "Linux/Process.h"
#include "Linux/TempDir.h"
#include "Linux/Timing.h"

namespace {

// Each test works in a fresh directory of its own under /tmp, so it may create and delete freely
// and start from an empty root.
class LinuxPlatformTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so the pattern must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/linux_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
    }
    void TearDown() override { Directory_DeleteTree(m_Root.c_str()); }
    // The temporary stream closes at the end of the statement, so the one-byte file is complete
    // when the call returns.
    static void Touch(const std::string& path) { std::ofstream(path) << "x"; }
    static bool Exists(const std::string& path) {
        struct stat st;
        // lstat examines a link itself rather than its target, so a link left behind still counts
        // as existing.
        return lstat(path.c_str(), &st) == 0;
    }
    std::string m_Root;
};

TEST_F(LinuxPlatformTest, DirectoryTrees) {
    std::string deep = m_Root + "/a/b/c/";
    EXPECT_TRUE(Directory_CreateTree(deep.c_str()));
    EXPECT_TRUE(Directory_Exists((m_Root + "/a/b/c").c_str()));
    // Making a tree that is already there succeeds as well.
    EXPECT_TRUE(Directory_CreateTree(deep.c_str()));
    EXPECT_FALSE(Directory_CreateTree(""));
    EXPECT_FALSE(Directory_CreateTree(nullptr));
    Touch(m_Root + "/file");
    // A plain file in the middle of the path cannot hold a directory, so the call must report
    // failure.
    EXPECT_FALSE(Directory_CreateTree((m_Root + "/file/sub").c_str()));
    EXPECT_TRUE(File_Exists((m_Root + "/file").c_str()));
    // Only regular files count: a directory and a device node both give false.
    EXPECT_FALSE(File_Exists((m_Root + "/a").c_str()));
    EXPECT_FALSE(File_Exists("/dev/null"));

    // Both separators count: every directory of the path is made.
    EXPECT_TRUE(File_CreateDirectoryOfPath((m_Root + "/x/y/z.txt").c_str()));
    EXPECT_TRUE(Directory_Exists((m_Root + "/x/y").c_str()));
    // Without a separator there is no directory to make, and the answer is false.
    EXPECT_FALSE(File_CreateDirectoryOfPath("plain.txt"));
}

TEST_F(LinuxPlatformTest, DeleteTreeLooksAtEveryEntryAndFollowsNoLink) {
    std::string tree = m_Root + "/tree";
    Directory_CreateTree((tree + "/sub/deeper").c_str());
    // Dot files lie at two depths because a directory can only be removed once it is empty: one
    // skipped entry would leave the tree standing.
    for (const char* name : {"/.a", "/b", "/sub/.c", "/sub/deeper/d"}) Touch(tree + name);
    std::string keep = m_Root + "/keep";
    Directory_CreateTree(keep.c_str());
    Touch(keep + "/precious");
    // The link leads out of the tree to a directory with content. Deletion must remove the link
    // and not walk through it, or the file in keep would go too.
    ASSERT_EQ(symlink(keep.c_str(), (tree + "/sub/link").c_str()), 0);
    // Removing a file needs write permission on its directory, not on the file, so a read-only
    // file must not stop the deletion.
    ASSERT_EQ(chmod((tree + "/b").c_str(), 0444), 0);
    EXPECT_TRUE(Directory_DeleteTree(tree.c_str()));
    EXPECT_FALSE(Exists(tree));
    EXPECT_TRUE(Exists(keep + "/precious"));
    EXPECT_FALSE(Directory_DeleteTree(tree.c_str()));
}

TEST_F(LinuxPlatformTest, CanonicalPathsAndAttributes) {
    Directory_CreateTree((m_Root + "/real").c_str());
    ASSERT_EQ(symlink((m_Root + "/real").c_str(), (m_Root + "/alias").c_str()), 0);
    ASSERT_EQ(symlink((m_Root + "/missing").c_str(), (m_Root + "/dangling").c_str()), 0);
    // The temporary root may itself be reached through a link, so expectations are built on its
    // canonical form.
    std::string root = Path_Canonical(m_Root);
    // The existing part is resolved through the link and the missing rest, new/file, is appended
    // as it stands.
    EXPECT_EQ(Path_Canonical(m_Root + "/alias/new/file"), root + "/real/new/file");
    EXPECT_EQ(Path_Canonical(m_Root + "/dangling/file"), "");
    Touch(m_Root + "/real/.hidden");
    EXPECT_EQ(File_Attributes((m_Root + "/real/.hidden").c_str()), FILE_ATTR_ARCHIVE | FILE_ATTR_HIDDEN);
    EXPECT_EQ(File_Attributes((m_Root + "/real").c_str()), FILE_ATTR_DIRECTORY);
    EXPECT_EQ(File_Attributes((m_Root + "/nothing").c_str()), 0);
}

TEST_F(LinuxPlatformTest, TemporaryDirectory) {
    const char* old = getenv("TMPDIR");
    // The text is copied because setenv may invalidate what getenv returned. The null check on old
    // is kept apart so that an unset variable ends up unset again, not empty.
    std::string saved = old != nullptr ? old : "";
    setenv("TMPDIR", m_Root.c_str(), 1);
    TempDir_Create();
    std::string made = TempDir_Get();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(made.rfind(m_Root + "/cl_ttt_", 0), 0u) << made;
    EXPECT_EQ(made.back(), '/');
    EXPECT_TRUE(Directory_Exists(made.c_str()));
    // A file inside makes the deletion deal with a directory that is not empty.
    Touch(made + "scratch");
    TempDir_Delete();
    EXPECT_FALSE(Exists(made));
    EXPECT_STREQ(TempDir_Get(), "");
    if (old != nullptr) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
}

// Lives outside the test so that the pump lambda can count without capturing anything.
int g_Pumps = 0;

TEST_F(LinuxPlatformTest, ClockAndSleep) {
    Timing_Init();
    int64_t t0 = Timing_Time();
    EXPECT_GE(t0, 0);
    Timing_SetMessagePump([] { ++g_Pumps; });
    // The margin counts in a larger unit than Timing_Sleep: 5000 lies below a margin of 10 and
    // 30000 above it, so the two sleeps take different paths.
    Timing_SetSleepMargin(10);
    // Shorter than the margin: messages are pumped once and the rest is
    // slept; a spinning wait pumps thousands of times.
    g_Pumps = 0;
    int64_t start = Timing_Time();
    Timing_Sleep(5000);
    int64_t slept = Timing_Time() - start;
    EXPECT_GE(slept, 5000);
    EXPECT_LT(slept, 1000000);  // generous: a loaded machine may deschedule us
    EXPECT_EQ(g_Pumps, 1);
    // Longer: one timed sleep to just before the end, where the pump runs once.
    g_Pumps = 0;
    start = Timing_Time();
    Timing_Sleep(30000);
    slept = Timing_Time() - start;
    EXPECT_GE(slept, 30000);
    EXPECT_LT(slept, 1000000);
    EXPECT_EQ(g_Pumps, 1);
    // Zero and negative times must return at once; a negative one read as unsigned would wait
    // practically for ever.
    Timing_Sleep(0);
    Timing_Sleep(-5);
    Timing_SetMessagePump(nullptr);
    EXPECT_GE(Timing_Time(), start);
}

TEST_F(LinuxPlatformTest, ArgumentSplitting) {
    struct Case {
        const char* line;
        std::vector<std::string> arguments;
    };
    // Quotes group text even inside a word, and an escaped quote is an ordinary character. Shell
    // operators are plain text, as no shell is involved. A quoted nothing is one empty argument,
    // while an empty line has none.
    const Case cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"two words\" x", {"two words", "x"}},
        {"pre\"mid dle\"post", {"premid dlepost"}},
        {"\\\"quoted\\\"", {"\"quoted\""}},
        {"; | $(rm) `x` &&", {";", "|", "$(rm)", "`x`", "&&"}},
        {"\"\"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(Process_SplitArguments(c.line), c.arguments) << c.line;
    EXPECT_TRUE(Process_SplitArguments(nullptr).empty());

    // A program text is a command line's head; a path that names a file
    // (here, in the directory given) runs whole, blank and all.
    ASSERT_EQ(mkdir((m_Root + "/a b").c_str(), 0755), 0);
    // The file gets no execute permission: that it exists is enough for its path to be taken
    // whole.
    std::ofstream(m_Root + "/a b/run me").put('\n');
    // "a b/run me" exists and stays in one piece; "a b/run" does not and splits at the blank. An
    // unclosed quote reaches to the end. Empty text still yields one empty head, unlike
    // Process_SplitArguments, but null yields none.
    const Case heads[] = {
        {"\"/bin/two words\" -x \"y z\"", {"/bin/two words", "-x", "y z"}},
        {"  \"/bin/unclosed quote", {"/bin/unclosed quote"}},
        {"/bin/sh -c \"exit 0\"", {"/bin/sh", "-c", "exit 0"}},
        {"a b/run me", {"a b/run me"}},
        {"a b/run", {"a", "b/run"}},
        {"tool", {"tool"}},
        {"", {""}},
    };
    for (const Case& c : heads) EXPECT_EQ(Process_CommandHead(c.line, m_Root.c_str()), c.arguments) << c.line;
    EXPECT_TRUE(Process_CommandHead(nullptr, nullptr).empty());
    EXPECT_FALSE(Process_Execute(nullptr, "", nullptr, true));
    EXPECT_TRUE(Process_Execute("true", nullptr, m_Root.c_str(), true));
    std::string marker = m_Root + "/ran";
    // The marker is read as soon as this call returns, so the test relies on the shell having
    // ended by then.
    EXPECT_TRUE(Process_Execute("/bin/sh", ("-c \"pwd > " + marker + "\"").c_str(), m_Root.c_str(), true));
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    // The shell may print the directory with links in it or resolved, so both sides are made
    // canonical first.
    EXPECT_EQ(Path_Canonical(line), Path_Canonical(m_Root));
}

}  // namespace
