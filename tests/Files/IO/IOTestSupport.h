// Shared by the file and buffer tests: a private save area and program
// directory per test (XDG_DATA_HOME and the current directory point into a
// fresh temporary directory, so nothing is written anywhere else), the file
// and buffer builtins called by name, and a Python runner.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Buffer/BufferAsync.h"
#include "Files/Buffer/BufferBuiltins.h"
#include "Files/Buffer/BufferTable.h"
#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptError.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/IO/FileBuiltins.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Support/DS_Tables.h"
#include "Linux/FileSystem.h"
#include "support/BuiltinCall.h"
#include "support/FileContents.h"

class SaveAreaFixture : public BuiltinCallTest {
protected:
    static void SetUpTestSuite() {
        // The builtin table is made once, outside any test's block count.
        if (FindBuiltin("file_exists") == nullptr) {
            RegisterFileFunctions();
            RegisterBufferFunctions();
        }
    }

    void SetUp() override {
        BuiltinCallTest::SetUp();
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

    void TearDown() override {
        File_CloseAll();
        BufferAsync_Reset();
        Buffer_DeleteAll();
        DsTables_FreeAll();
        SaveArea_Reset();
        BuiltinCallTest::TearDown();
        if (chdir(m_OldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_OldCwd;
        Directory_DeleteTree(m_Root.c_str());
    }

    static void WriteRaw(const std::string& path, const std::string& bytes) {
        File_CreateDirectoryOfPath(path.c_str());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadRaw(const std::string& path) { return ReadWholeFile(path); }
    static bool Exists(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

    // Runs python3 on the script text with the test's root directory as its
    // first argument; what it printed, or "SKIP" without python3.
    std::string Python(const std::string& script) const {
        std::string file = m_Root + "/script.py";
        WriteRaw(file, script);
        std::string command = "python3 " + file + " " + m_Root + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string out;
        if (pipe == nullptr) return "SKIP";
        std::array<char, 4096> chunk;
        size_t n;
        while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
        pclose(pipe);
        return out;
    }

    std::string m_Root;     // the temporary directory, no trailing "/"
    std::string m_Program;  // program (bundle) directory, trailing "/"
    std::string m_Save;     // save area, trailing "/"
    std::string m_Current;  // current directory during the test
    std::string m_OldCwd;
};
