// Shared by the file and buffer tests: a private save area and program
// directory per test (XDG_DATA_HOME and the current directory point into a
// fresh temporary directory, so nothing is written anywhere else), owning
// script values, builtin calls by name, error capture and a Python runner.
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

// An owning script value.
struct V {
    RValue v;
    V() { RValue_InitReal(&v, 0); }
    V(double d) { RValue_InitReal(&v, d); }
    V(int i) { RValue_InitReal(&v, i); }
    V(const char* s) { RValue_InitString(&v, s); }
    V(const std::string& s) { RValue_InitString(&v, s.c_str()); }
    V(const V& o) { RValue_Copy(&v, &o.v); }
    V& operator=(const V& o) {
        if (this != &o) RValue_Assign(&v, &o.v);
        return *this;
    }
    ~V() { RValue_Free(&v); }
    static V Int32(int32_t i) {
        V x;
        RValue_InitInt32(&x.v, i);
        return x;
    }
    static V Bool(bool b) {
        V x;
        RValue_InitBool(&x.v, b);
        return x;
    }
    static V Undefined() {
        V x;
        RValue_InitUndefined(&x.v);
        return x;
    }
    double Real() const { return v.Kind() == VALUE_STRING ? -12345.0 : v.val.real; }
    std::string Str() const {
        const char* text = RValue_GetString(&v);
        return text != nullptr ? text : "";
    }
};

class SaveAreaFixture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The builtin table is made once, outside any test's block count.
        if (Function_Count() == 0 || FindHandler("file_exists") == nullptr) {
            RegisterFileFunctions();
            RegisterBufferFunctions();
        }
    }

    void SetUp() override {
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
        g_Headless = true;
        g_ShowErrorDialog = false;
        g_ErrorsNonFatal = false;
        g_ErrorTerminating = false;
        ScriptError_SetExitHook([](int) {});
        TakeLastError();
    }

    void TearDown() override {
        File_CloseAll();
        BufferAsync_Reset();
        Buffer_DeleteAll();
        DsTables_FreeAll();
        SaveArea_Reset();
        ScriptError_SetExitHook(nullptr);
        TakeLastError();
        if (g_LastError != nullptr) RefString_Release(g_LastError);
        g_LastError = nullptr;
        if (chdir(m_OldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_OldCwd;
        Directory_DeleteTree(m_Root.c_str());
    }

    static BuiltinHandler FindHandler(const char* name) {
        for (int32_t i = 0; i < Function_Count(); ++i) {
            const BuiltinFunction* f = Function_Get(i);
            if (f != nullptr && strcmp(f->name, name) == 0) return f->handler;
        }
        return nullptr;
    }

    static V Call(const char* name, std::vector<V> args = {}) {
        BuiltinHandler handler = FindHandler(name);
        EXPECT_NE(handler, nullptr) << name;
        V result;
        if (handler == nullptr) return result;
        g_CurrentFunctionName = name;
        std::vector<RValue> raw(args.size());
        for (size_t i = 0; i < args.size(); ++i) RValue_Copy(&raw[i], &args[i].v);
        handler(result.v, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
        for (RValue& r : raw) RValue_Free(&r);
        return result;
    }

    // The last error report ("" when none), cleared by reading.
    static std::string TakeLastError() {
        std::string text = g_LastError != nullptr && g_LastError->text != nullptr ? g_LastError->text : "";
        if (g_LastError != nullptr) RefString_Release(g_LastError);
        g_LastError = RefString_New("");
        g_ErrorTerminating = false;
        return text;
    }
    // Whether the last report holds the message (reports add a header).
    static bool Reported(const char* message) { return TakeLastError().find(message) != std::string::npos; }

    static void WriteRaw(const std::string& path, const std::string& bytes) {
        File_CreateDirectoryOfPath(path.c_str());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadRaw(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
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
