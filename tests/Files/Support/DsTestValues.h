// Value descriptions, console capture and table clean-up for the container
// tests; their values are the shared owning script values.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "Files/Base/Console.h"

#include "Files/Code/RValue.h"
#include "Files/Support/DS_Tables.h"
#include "Platform/MemoryManager.h"
#include "support/ScriptValue.h"

namespace dstest {

inline std::string Text(const RValue* v) {
    const char* t = RValue_GetString(v);
    return t ? t : "";
}

// A description good for test failure messages.
inline std::string Describe(const RValue* v) {
    if (v == nullptr) return "null";
    switch (v->Kind()) {
    case VALUE_REAL: return std::to_string(v->val.real);
    case VALUE_STRING: return "\"" + Text(v) + "\"";
    case VALUE_UNDEFINED: return "undefined";
    default: return "kind " + std::to_string(v->Kind());
    }
}

// Takes a manager text and gives it back as a std::string.
inline std::string Take(char* text) {
    std::string s = text ? text : "";
    MEM_FREE(text);
    return s;
}

// What the error console printed while f ran (through its log file, which
// is written whether or not the runner is headless).
inline std::string CaptureErrorConsole(const std::function<void()>& f) {
    char path[] = "/tmp/ds_console_XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    Console_SetLogFile(0, path);
    f();
    Console_SetLogFile(0, nullptr);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    return text.str();
}

// Every test leaves the tables empty and freed.
class DsTest : public ::testing::Test {
protected:
    void TearDown() override { DsTables_FreeAll(); }
};

}  // namespace dstest
