// Shared by the runner-entry tests: a fresh temporary directory per test
// that is also the current directory and the user's data directory, and a
// reset of everything the command line sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Option/Option.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Runner/RunnerForm.h"
#include "Linux/FileSystem.h"
#include "Linux/Timing.h"
#include "Platform/MemoryManager.h"

// Gives each test its own directory and undoes process-wide changes afterwards. SetUp saves the
// working directory and XDG_DATA_HOME before replacing them; TearDown needs those saved values to
// put both back. The settings it resets are globals, so a value left behind would carry into the
// next test in the same process. A derived fixture that overrides either method must call this one
// too.
class RunTest : public testing::Test {
protected:
    std::string m_dir, m_previousDir;
    std::string m_previousData;
    // Tells a variable that was unset from one set to an empty string, which m_previousData alone
    // can't.
    bool m_hadData = false;

    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/runner-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_previousDir = File_GetCurrentDirectory();
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* data = getenv("XDG_DATA_HOME")) m_hadData = true, m_previousData = data;
        setenv("XDG_DATA_HOME", (m_dir + "/data").c_str(), 1);
        Directory_CreateTree((m_dir + "/data").c_str());
    }

    void TearDown() override {
        ParseCommandLine(nullptr);
        MEM_FREE(g_GameFileName);
        g_GameFileName = nullptr;
        MEM_FREE(g_PlayerRunGame);
        MEM_FREE(g_PlayerReturnGame);
        MEM_FREE(g_PlayerSaveArea);
        // Cleared so that no later test reads or frees the released texts.
        g_PlayerRunGame = g_PlayerReturnGame = g_PlayerSaveArea = nullptr;
        RunnerFlags_FreeTexts();
        g_CommandLine.clear();
        g_RestartFlag = 0;
        g_LaunchedByPlayer = false;
        g_Headless = false;
        g_ShowErrorDialog = true;
        g_NoExternalCalls = false;
        g_ForceWindowed = false;
        g_VertexBufferMethod = 0;
        g_AlternateSync = false;
        g_CreateTexturesOnDemand = false;
        g_VertexBufferMethodGiven = g_AlternateSyncGiven = g_SleepMarginGiven = false;
        Timing_SetSleepMargin(10);
        if (m_hadData) setenv("XDG_DATA_HOME", m_previousData.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        // Leave the directory before its tree is deleted.
        EXPECT_EQ(chdir(m_previousDir.c_str()), 0);
        Directory_DeleteTree(m_dir.c_str());
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // Replaces an existing file's contents and adds no newline; the parent directory must exist. A
    // failed open returns from this helper only, and the calling test goes on.
    void Touch(const std::string& name, const char* text = "x") const {
        FILE* f = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }
};
