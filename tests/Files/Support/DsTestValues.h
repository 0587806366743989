// Owning script values and table clean-up for the container tests.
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

namespace dstest {

struct Val {
    RValue v;
    Val() { RValue_InitReal(&v, 0); }
    Val(double d) { RValue_InitReal(&v, d); }
    Val(int i) { RValue_InitReal(&v, i); }
    Val(const char* s) { RValue_InitString(&v, s); }
    Val(const Val& o) { RValue_Copy(&v, &o.v); }
    Val& operator=(const Val& o) {
        RValue_Assign(&v, &o.v);
        return *this;
    }
    ~Val() { RValue_Free(&v); }
    static Val Int32(int32_t i) { Val x; RValue_InitInt32(&x.v, i); return x; }
    static Val Int64(int64_t i) { Val x; RValue_InitInt64(&x.v, i); return x; }
    static Val Bool(bool b) { Val x; RValue_InitBool(&x.v, b); return x; }
    static Val Undefined() { Val x; RValue_InitUndefined(&x.v); return x; }
    static Val Ptr(void* p) { Val x; RValue_InitPtr(&x.v, p); return x; }
    static Val Array(std::initializer_list<double> items) {
        Val x;
        x.v.kind = VALUE_ARRAY;
        x.v.val.arr = RefArray_New(&x.v);
        int32_t i = 0;
        for (double d : items) {
            Val item(d);
            RefArray_SetElement(&x.v, &item.v, i++);
        }
        return x;
    }
    RValue* p() { return &v; }
    const RValue* p() const { return &v; }
};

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
