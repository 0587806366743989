// A private save area and program directory for each test: XDG_DATA_HOME
// and the current directory point into a fresh temporary directory, so no
// test writes anywhere else.
#pragma once

#include <gtest/gtest.h>

#include <string>

class SaveAreaFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file (creating directories) under an absolute directory.
    static void WriteRaw(const std::string& path, const std::string& bytes);
    static std::string ReadRaw(const std::string& path);
    static bool Exists(const std::string& path);
    // Runs python3 with the script text and returns what it printed; the
    // test's root directory is its first argument.
    std::string Python(const std::string& script) const;

    std::string m_Root;     // the temporary directory, no trailing "/"
    std::string m_Program;  // program (bundle) directory, trailing "/"
    std::string m_Save;     // save area, trailing "/"
    std::string m_Current;  // current directory during the test
    std::string m_OldCwd;
};
