// The resolvers: where each kind of name lands, and that none escapes.
#include <unistd.h>

#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "IOTestSupport.h"
#include "Linux/FileSystem.h"
#include "Platform/MemoryManager.h"

namespace {

// Checks how a game's file name becomes a real path, first as plain strings and then through
// whole-file reads, writes and deletes. A name resolves once for saving and once for reading:
// saves land under m_Save, reads under m_Program, and an empty result means the name is refused.
// Two shared allow lists open further paths outside those directories. The results depend on
// process-wide state, namely the lists, the current directory and the configured game name, so
// tests that change it do so before they resolve.
class SaveAreaTest : public SaveAreaFixture {};

TEST_F(SaveAreaTest, ResolverTable) {
    // A sibling of the save area that shares its name as a prefix, and a
    // symbolic link inside the save area that points out of it.
    Directory_CreateTree((m_Root + "/data/TestGameEvil").c_str());
    // The save area has to exist before a link can be made in it, while the link's target may be
    // created afterwards.
    Directory_CreateTree(m_Save.c_str());
    ASSERT_EQ(symlink((m_Root + "/outside").c_str(), (m_Save + "link").c_str()), 0);
    Directory_CreateTree((m_Root + "/outside").c_str());
    ASSERT_EQ(symlink("/etc", (m_Program + "etclink").c_str()), 0);
    std::string longName(5000, 'a');

    // One name with the answer of both resolvers, since a name can be refused for one and accepted
    // for the other.
    struct Case {
        std::string name;
        std::string save;  // "" = refused
        std::string read;
    };
    // An empty name resolves to the directory itself, without the trailing slash that m_Save and
    // m_Program carry.
    std::string save = m_Save.substr(0, m_Save.size() - 1);
    std::string program = m_Program.substr(0, m_Program.size() - 1);
    // Separators and dot parts are settled before the check, so "a/../b" gives "b" while ".."
    // alone is refused. An absolute path in the package folder moves to the save area when saving,
    // but one in the save area is refused for reading. Each link matters only on its own side:
    // "link" exists in the save area and blocks the save, yet reading looks in the package folder,
    // where no such link stands. "etclink" is the reverse.
    const Case cases[] = {
        {"file.txt", m_Save + "file.txt", m_Program + "file.txt"},
        {"dir/sub/file.txt", m_Save + "dir/sub/file.txt", m_Program + "dir/sub/file.txt"},
        {"dir\\sub\\file.txt", m_Save + "dir/sub/file.txt", m_Program + "dir/sub/file.txt"},
        {"./a/./b", m_Save + "a/b", m_Program + "a/b"},
        {"a/../b", m_Save + "b", m_Program + "b"},
        {"a//b", m_Save + "a/b", m_Program + "a/b"},
        {"..", "", ""},
        {"../../../../../../etc/passwd", "", ""},
        {"/etc/passwd", "", ""},
        {"\\etc\\passwd", "", ""},
        {m_Save + "x.sav", m_Save + "x.sav", ""},
        {m_Save + "../TestGameEvil/x", "", ""},
        {m_Root + "/data/TestGameEvil/x", "", ""},
        {m_Program + "data.bin", m_Save + "data.bin", m_Program + "data.bin"},
        {m_Program + "../game2/x", "", ""},
        {"link/secret", "", m_Program + "link/secret"},
        {m_Save + "link/secret", "", ""},
        {"etclink/passwd", m_Save + "etclink/passwd", ""},
        {longName, "", ""},
        {"", save, program},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadSave_ResolveSavePath(c.name.c_str()), c.save) << "save: " << c.name.substr(0, 80);
        EXPECT_EQ(LoadSave_ResolveReadPath(c.name.c_str()), c.read) << "read: " << c.name.substr(0, 80);
    }
    EXPECT_EQ(LoadSave_ResolveSavePath(nullptr), "");
    // A null name is refused, unlike an empty one, which gives the directory.
    EXPECT_EQ(LoadSave_ResolveReadPath(nullptr), "");
}

// A relative name is read beside the package whatever directory the runner
// was started from: the package's folder, a folder inside it, its parent,
// or elsewhere. Absolute names inside the current directory keep their
// rules: taken as they are inside the package's folder, moved into it
// from outside.
TEST_F(SaveAreaTest, RelativeNamesAreReadBesideThePackageFromAnyStartingDirectory) {
    const std::string sub = m_Program + "sub";
    Directory_CreateTree((sub + "/deeper").c_str());
    WriteRaw(m_Program + "data.txt", "beside");
    struct Case {
        std::string name;
        std::string read;  // "" = refused
    };
    const std::string program = m_Program.substr(0, m_Program.size() - 1);
    // These answers must not change with the starting directory. "../x.txt" leaves the package
    // folder and is refused, but "../game/data.txt" goes up and comes back into it, so it is
    // accepted.
    const std::vector<Case> everywhere = {
        {"data.txt", m_Program + "data.txt"},
        {"dir/x.txt", m_Program + "dir/x.txt"},
        {"sub/x.txt", m_Program + "sub/x.txt"},
        {"./a/../data.txt", m_Program + "data.txt"},
        {"", program},
        {"../x.txt", ""},
        {"../game/data.txt", m_Program + "data.txt"},
        {"..\\..\\etc\\passwd", ""},
        {m_Program + "a.txt", m_Program + "a.txt"},
        {"/etc/passwd", ""},
    };
    // Each start adds the absolute names whose answer hangs on it. The package folder adds none,
    // as its absolute name is already in the common list.
    const std::pair<std::string, std::vector<Case>> starts[] = {
        {program, {}},
        {sub, {{sub + "/a.txt", sub + "/a.txt"}}},
        {sub + "/deeper", {{sub + "/deeper/a.txt", sub + "/deeper/a.txt"}}},
        {m_Root, {{m_Root + "/a.txt", m_Program + "a.txt"}}},
        {m_Current, {{m_Current + "/a.txt", m_Program + "a.txt"}}},
    };
    for (const auto& [start, own] : starts) {
        // The change holds for the whole process and lasts until the next round, so the loop ends
        // in m_Current, the last start.
        ASSERT_EQ(chdir(start.c_str()), 0) << start;
        std::vector<Case> cases = everywhere;
        cases.insert(cases.end(), own.begin(), own.end());
        for (const Case& c : cases) {
            EXPECT_EQ(LoadSave_ResolveReadPath(c.name.c_str()), c.read) << "from " << start << ": " << c.name;
        }
        // Writing keeps landing in the save area.
        EXPECT_EQ(LoadSave_ResolveSavePath("data.txt"), m_Save + "data.txt") << start;
        EXPECT_EQ(LoadSave_ResolveSavePath("dir/x.txt"), m_Save + "dir/x.txt") << start;
        EXPECT_TRUE(LoadSave_BundleFileExists("data.txt")) << start;
    }
}

TEST_F(SaveAreaTest, ResolvedPathsAreFixedPoints) {
    // The second pass gets an absolute path and must return it unchanged, so a path that was
    // already resolved can be resolved again.
    for (const char* name : {"a.txt", "d/e/f.txt", "x\\y.txt"}) {
        std::string once = LoadSave_ResolveSavePath(name);
        EXPECT_EQ(LoadSave_ResolveSavePath(once.c_str()), once);
        std::string read = LoadSave_ResolveReadPath(name);
        EXPECT_EQ(LoadSave_ResolveReadPath(read.c_str()), read);
    }
}

TEST_F(SaveAreaTest, AllowListsCoverWholeComponents) {
    std::string picked = m_Root + "/picked/file.txt";
    std::string folder = m_Root + "/workshop/item1";
    // Refused before it is listed, which shows that the entries added next are what let it
    // through.
    EXPECT_EQ(LoadSave_ResolveSavePath(picked.c_str()), "");
    PathList_Add(&g_AllowedWritePaths, picked.c_str(), false);
    // With true the entry covers what lies below the folder; with false it covers just the one
    // path.
    PathList_Add(&g_AllowedWritePaths, folder.c_str(), true);
    // Reading has its own list, so the write entry alone is not relied on here.
    PathList_Add(&g_AllowedReadPaths, picked.c_str(), false);
    EXPECT_EQ(LoadSave_ResolveSavePath(picked.c_str()), picked);
    EXPECT_EQ(LoadSave_ResolveReadPath(picked.c_str()), picked);
    EXPECT_EQ(LoadSave_ResolveSavePath((folder + "/deep/x").c_str()), folder + "/deep/x");
    // "item10" begins with "item1" but is another folder, so a bare prefix comparison would
    // wrongly accept it.
    EXPECT_EQ(LoadSave_ResolveSavePath((m_Root + "/workshop/item10/x").c_str()), "");
    EXPECT_EQ(LoadSave_ResolveSavePath((m_Root + "/picked/FILE.txt").c_str()), "");
    EXPECT_EQ(LoadSave_ResolveSavePath((m_Root + "/picked/file.txt2").c_str()), "");
    // A picked path inside a managed directory still lands in the save area.
    PathList_Add(&g_AllowedWritePaths, (m_Current + "/in.txt").c_str(), false);
    EXPECT_EQ(LoadSave_ResolveSavePath((m_Current + "/in.txt").c_str()), m_Save + "in.txt");
}

TEST_F(SaveAreaTest, WholeFileOperations) {
    WriteRaw(m_Program + "bundle.txt", "from bundle");
    int32_t size = -1;
    uint8_t* bytes = LoadSave_ReadBundleFile("bundle.txt", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), "from bundle");
    // A zero byte follows the content and is not counted in size. The caller frees the block.
    EXPECT_EQ(bytes[size], 0);
    MEM_FREE(bytes);
    // Reading from the save area does not fall back to the bundle, which does hold this name.
    EXPECT_EQ(LoadSave_ReadSaveFile("bundle.txt", &size), nullptr);

    // Writing the same name lands in the save area, creating its directories.
    EXPECT_TRUE(LoadSave_WriteFile("sub/dir/bundle.txt", "saved", 5));
    EXPECT_EQ(ReadRaw(m_Save + "sub/dir/bundle.txt"), "saved");
    EXPECT_TRUE(LoadSave_SaveFileExists("sub\\dir\\bundle.txt"));
    EXPECT_FALSE(LoadSave_BundleFileExists("sub/dir/bundle.txt"));

    EXPECT_TRUE(LoadSave_WriteFile("empty", "", 0));
    // An empty file gives a block and size 0, which keeps it apart from the null of a failed read.
    bytes = LoadSave_ReadSaveFile("empty", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 0);
    MEM_FREE(bytes);
    // A directory is not a file.
    EXPECT_FALSE(LoadSave_SaveFileExists("sub"));
    EXPECT_EQ(LoadSave_ReadSaveFile("sub", &size), nullptr);

    EXPECT_FALSE(LoadSave_WriteFile("/etc/evil", "x", 1));
    EXPECT_FALSE(LoadSave_WriteFile("../../evil", "x", 1));
    // Two levels up from the save area is m_Root, so this is where the refused write would have
    // landed.
    EXPECT_FALSE(Exists(m_Root + "/evil"));
    EXPECT_TRUE(LoadSave_DeleteFile("empty"));
    // The file is already gone, and deleting a missing file reports failure.
    EXPECT_FALSE(LoadSave_DeleteFile("empty"));
}

TEST_F(SaveAreaTest, GameNameStaysOneComponent) {
    // Each slash becomes an underscore, so the dots that remain are part of one ordinary folder
    // name. A name of just ".." would still climb, and is replaced whole by "_".
    SaveArea_Configure("../../escape", (m_Program + "game.win").c_str());
    EXPECT_EQ(std::string(GetSavePrePend()), m_Root + "/data/.._.._escape/");
    SaveArea_Configure("..", (m_Program + "game.win").c_str());
    EXPECT_EQ(std::string(GetSavePrePend()), m_Root + "/data/_/");
    // Without a game name there is no save area, so even a plain name is refused.
    SaveArea_Configure("", (m_Program + "game.win").c_str());
    EXPECT_EQ(LoadSave_ResolveSavePath("x"), "");
}

}  // namespace
