// '@'-named files moved into place, and the choice of the next game.
#include "RunTestSupport.h"

#include <sys/stat.h>

#include "Files/IO/SaveArea.h"
#include "Files/Run/UnpackAtPaths.h"

namespace {

using UnpackTest = RunTest;
using RelaunchTest = RunTest;

// Returns "<missing>" when the file can't be opened, so a file that was not moved shows up as a
// readable mismatch. One read of at most 256 bytes is made, so the contents compared here must be
// shorter than that.
std::string ReadAll(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    char buffer[256];
    size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    return std::string(buffer, n);
}

TEST_F(UnpackTest, AtNamesBecomeDirectories) {
    Touch("levels@one@map", "map");
    Touch("levels@two", "two");
    Touch("plain.txt");
    // A leading dot keeps this file in place although its name also holds an '@'.
    Touch(".hidden@x");
    Touch("readonly@x");
    // With the write bits cleared, the file is expected to stay put and out of the count, which is
    // why 2 is returned for three visible '@' names.
    chmod(Path("readonly@x").c_str(), 0444);
    EXPECT_EQ(UnpackAtPaths(m_dir.c_str()), 2);
    EXPECT_EQ(ReadAll(Path("levels/one/map")), "map");
    EXPECT_EQ(ReadAll(Path("levels/two")), "two");
    EXPECT_FALSE(File_Exists(Path("levels@one@map").c_str()));
    EXPECT_TRUE(File_Exists(Path("plain.txt").c_str()));
    EXPECT_TRUE(File_Exists(Path(".hidden@x").c_str()));
    EXPECT_TRUE(File_Exists(Path("readonly@x").c_str()));
}

TEST_F(UnpackTest, NamesThatWouldLeaveTheDirectoryStayWhereTheyAre) {
    Directory_CreateTree(Path("inside").c_str());
    Directory_CreateTree(Path("outside").c_str());
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("inside/link").c_str()), 0);
    // This link pairs with "out@x" below: following it would put the file at outside/x, beyond the
    // directory being unpacked.
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("inside/out").c_str()), 0);
    // With each '@' read as a slash, the first two names would both end at "escaped" beside
    // "inside". "a@@b", "trailing@" and "@lead" have an empty part, and "a@.@b" has a part that is
    // only a dot.
    const char* names[] = {"..@escaped", "inside@..@..@escaped", "a@@b", "trailing@", "@lead", "out@x", "a@.@b"};
    for (const char* name : names) Touch(std::string("inside/") + name);
    // The target inside/exists/f already holds "old", so a move would overwrite it.
    Touch("inside/exists@f", "new");
    Directory_CreateTree(Path("inside/exists").c_str());
    {
        FILE* f = std::fopen(Path("inside/exists/f").c_str(), "wb");
        std::fputs("old", f);
        std::fclose(f);
    }
    Touch("inside/fine@f", "fine");
    // Here the '@' name is itself a link. Not even its directory "linked" may be created, as the
    // last check shows.
    ASSERT_EQ(symlink(Path("inside/fine@f").c_str(), Path("inside/linked@f").c_str()), 0);

    // Only "fine@f" may be moved out of all the names in this directory.
    EXPECT_EQ(UnpackAtPaths(Path("inside").c_str()), 1);
    EXPECT_EQ(ReadAll(Path("inside/fine/f")), "fine");
    for (const char* name : names) EXPECT_TRUE(File_Exists(Path(std::string("inside/") + name).c_str())) << name;
    EXPECT_EQ(ReadAll(Path("inside/exists/f")), "old");
    EXPECT_FALSE(File_Exists(Path("escaped").c_str()));
    EXPECT_FALSE(File_Exists(Path("outside/x").c_str()));
    EXPECT_FALSE(Directory_Exists(Path("inside/linked").c_str()));
}

TEST_F(RelaunchTest, ExitGameRunsNextWithItAsTheWholeCommandLine) {
    CommandLineArgs args = {"runner", "-exit", "second game.win"};
    ParseCommandLine(&args);
    Runner_PrepareRelaunch();
    EXPECT_EQ(g_RestartFlag, 1);
    // The pending exit game becomes the argument after "-game", and no program name comes first.
    // The space in the file name doesn't split it, because arguments are kept as separate list
    // elements.
    EXPECT_EQ(g_CommandLine, (CommandLineArgs{"-game", "second game.win"}));
    EXPECT_EQ(g_ExitGameFile, nullptr);
    EXPECT_FALSE(g_LaunchedByPlayer);

    // The next run's parse picks the game up; without another "-exit" the
    // run after it ends the process.
    ParseCommandLine(&g_CommandLine);
    EXPECT_STREQ(g_GameFileName, "second game.win");
    // The flag is cleared by hand so the second call can show that it leaves it at 0 when no game
    // is pending.
    g_RestartFlag = 0;
    Runner_PrepareRelaunch();
    EXPECT_EQ(g_RestartFlag, 0);
}

// The quote and " -debug" inside the file name would turn into a separate option if the arguments
// were joined and split again. Parsing the list afterwards must therefore leave debug mode off.
TEST_F(RelaunchTest, QueuedGameAndReturnGameStayOneArgumentEach) {
    Touch("next \" -debug.win");
    Touch("back.win");
    ASSERT_TRUE(Runner_QueuePlayerRun("next \" -debug.win", "back.win", (m_dir + "/data/next").c_str()));
    Runner_PrepareRelaunch();
    EXPECT_EQ(g_RestartFlag, 1);
    EXPECT_TRUE(g_LaunchedByPlayer);
    ASSERT_EQ(g_CommandLine.size(), 4u);
    // The game was queued by a relative name but is relaunched by its full path, and the return
    // game likewise.
    EXPECT_EQ(g_CommandLine[1], Path("next \" -debug.win"));
    EXPECT_EQ(g_CommandLine[3], Path("back.win"));
    // The save directory was given without a final slash, and the prefix must gain one.
    EXPECT_EQ(std::string(GetSavePrePend()), m_dir + "/data/next/");
    EXPECT_EQ(g_PlayerRunGame, nullptr);
    ParseCommandLine(&g_CommandLine);
    EXPECT_FALSE(g_DebugMode);
    EXPECT_STREQ(g_ExitGameFile, Path("back.win").c_str());
    SaveArea_Reset();
}

TEST_F(RelaunchTest, GamesOutsideTheWorkingAndDataDirectoriesAreRefused) {
    Directory_CreateTree(Path("work").c_str());
    Directory_CreateTree(Path("elsewhere").c_str());
    // Relative game names are resolved from here, so "game.win" lies inside the allowed directory
    // while "../elsewhere" climbs out of it.
    ASSERT_EQ(chdir(Path("work").c_str()), 0);
    ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path("work/link").c_str()), 0);
    EXPECT_TRUE(Runner_QueuePlayerRun("game.win", nullptr, nullptr));
    EXPECT_TRUE(Runner_QueuePlayerRun((m_dir + "/data/g.win").c_str(), nullptr, nullptr));
    // The columns are the game, the return game and the save directory. Each row breaks the rule
    // in one column, and "link/game.win" does so only once the link is followed.
    const std::string refused[][3] = {
        {"../elsewhere/game.win", "", ""},
        {"link/game.win", "", ""},
        {"/etc/passwd", "", ""},
        {"game.win", "/bin/sh", ""},
        {"game.win", "", "/tmp"},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(Runner_QueuePlayerRun(r[0].c_str(), r[1].c_str(), r[2].c_str())) << r[0] << r[1] << r[2];
    }
    // The refused requests left the earlier queue as it was.
    EXPECT_STREQ(g_PlayerRunGame, (m_dir + "/data/g.win").c_str());
    // The game itself is required, while the return game and save directory may be null, as in the
    // accepted calls above.
    EXPECT_FALSE(Runner_QueuePlayerRun(nullptr, nullptr, nullptr));
}

}  // namespace
