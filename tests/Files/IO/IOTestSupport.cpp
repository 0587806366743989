/*
 * Gives each test a fresh temporary directory with a program folder and a working folder, and
 * points the user data path into it. SetUp sets XDG_DATA_HOME and changes directory before it
 * configures the save area, then checks the resulting path against the root. TearDown resets the
 * save area and returns to the old directory before it deletes the tree. The file helpers work on
 * raw bytes, and Python runs a script from the root and collects its standard output.
 */
#include "IOTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Files/IO/SaveArea.h"
#include "Linux/FileSystem.h"

void SaveAreaFixture::SetUp() {
    char pattern[] = "/tmp/io_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = Path_Canonical(pattern);
    m_Program = m_Root + "/game/";
    m_Current = m_Root + "/cwd";
    Directory_CreateTree(m_Program.c_str());
    Directory_CreateTree(m_Current.c_str());
    setenv("XDG_DATA_HOME", (m_Root + "/data").c_str(), 1);
    m_OldCwd = File_GetCurrentDirectory();
    ASSERT_EQ(chdir(m_Current.c_str()), 0);
    SaveArea_Configure("TestGame", (m_Program + "game.win").c_str());
    m_Save = GetSavePrePend();
    ASSERT_EQ(m_Save, m_Root + "/data/TestGame/");
}

void SaveAreaFixture::TearDown() {
    SaveArea_Reset();
    if (chdir(m_OldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_OldCwd;
    Directory_DeleteTree(m_Root.c_str());
}

void SaveAreaFixture::WriteRaw(const std::string& path, const std::string& bytes) {
    File_CreateDirectoryOfPath(path.c_str());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string SaveAreaFixture::ReadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool SaveAreaFixture::Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::string SaveAreaFixture::Python(const std::string& script) const {
    std::string file = m_Root + "/script.py";
    WriteRaw(file, script);
    std::string command = "python3 " + file + " " + m_Root;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    if (pipe == nullptr) return out;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
    pclose(pipe);
    return out;
}
