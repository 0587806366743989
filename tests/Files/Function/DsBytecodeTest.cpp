// The ds_* builtins called from assembled bytecode, in a process of their
// own (vm-run), as a game calls them: bad ids, wrong argument kinds and
// missing values give the system's messages and the builtins' defaults.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileContents.h"

namespace {

// One argument of a call to assemble. Program reads number for Real and Int64 and text for Text
// alone; Undefined uses neither, so U() fills them with placeholders.
struct Arg {
    enum Kind { Real, Text, Int64, Undefined } kind;
    double number;
    std::string text;
};
Arg R(double d) { return {Arg::Real, d, ""}; }
Arg S(const char* s) { return {Arg::Text, 0, s}; }
// An int64 value, made by the int64 builtin (a pushed integer arrives as a real).
Arg L(int i) { return {Arg::Int64, double(i), ""}; }
Arg U() { return {Arg::Undefined, 0, ""}; }

// One builtin call, with its arguments in the order a script would write them; Program does the
// reversing.
struct Step {
    const char* builtin;
    std::vector<Arg> args;
};

// One code record: every call's result is dropped except the last one's,
// which the record returns. Argument 0 is pushed last.
std::string Program(const std::vector<Step>& steps) {
    std::ostringstream out;
    out << ".code main\n";
    for (size_t s = 0; s < steps.size(); ++s) {
        const Step& step = steps[s];
        // Walking backwards leaves argument 0 on top of the stack: for ds_list_find_value with
        // {R(0), R(3)} the 3 is pushed first, then the 0.
        for (auto a = step.args.rbegin(); a != step.args.rend(); ++a) {
            switch (a->kind) {
            case Arg::Real: out << "    push.d " << a->number << "\n    conv.d.v\n"; break;
            // The text goes between the quotes as it is, with no escaping, so a case's string must
            // not hold a quote, backslash or line break.
            case Arg::Text: out << "    push.s \"" << a->text << "\"\n    conv.s.v\n"; break;
            // The result of the int64 call takes the place of the pushed real on the stack, so the
            // value is already in position as an argument of the step's own call.
            case Arg::Int64: out << "    push.d " << a->number << "\n    conv.d.v\n    call.i int64 1\n"; break;
            case Arg::Undefined: out << "    push.v builtin.argument0\n"; break;  // main gets no arguments
            }
        }
        out << "    call.i " << step.builtin << " " << step.args.size() << "\n";
        // A dropped result keeps the stack level from one step to the next. With three steps, the
        // first two end in popz.v and the third in ret.v. An empty step list would give a record
        // without a return.
        out << (s + 1 < steps.size() ? "    popz.v\n" : "    ret.v\n");
    }
    return out.str();
}

struct Outcome {
    std::string result;  // the last line vm-run printed: the returned value
    std::string errors;  // the error console
    int exitCode = -1;
};

// Gives an empty string when the tool is not there, which the test takes as its cue to skip.
// Without RUNNER_BINARY_DIR the path is looked up from the current directory.
std::string VmRunPath() {
    const char* dir = std::getenv("RUNNER_BINARY_DIR");
    std::string path = std::string(dir ? dir : ".") + "/tools/Assembler/vm-run";
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? path : "";
}

// Assembles the steps into a temporary file, runs vm-run on it through the shell and splits what
// it printed into the returned value and the reports. Both temporary files are removed before
// returning.
Outcome RunProgram(const std::vector<Step>& steps) {
    char asmPath[] = "/tmp/ds_bytecode_XXXXXX";
    // mkstemp writes the chosen name over the X's, so asmPath has to be a writable array, and from
    // here on it holds the real path.
    int fd = mkstemp(asmPath);
    std::string program = Program(steps);
    // ADD_FAILURE marks the test as failed and carries on; the fatal ASSERT macros cannot be used
    // in a function that returns a value.
    if (write(fd, program.data(), program.size()) != ssize_t(program.size())) ADD_FAILURE() << "cannot write";
    close(fd);
    std::string errPath = std::string(asmPath) + ".err";
    // vm-run leaves its tables to the process exit: a sanitizer build's leak
    // report at exit is no finding about the builtins.
    std::string command = "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 " + VmRunPath() + " " + asmPath +
                          " 2>" + errPath;
    Outcome o;
    // popen hands the command to a shell, which is what makes the leading variable assignments and
    // the 2> redirection work. Only the standard output arrives through the pipe; the error stream
    // goes to errPath.
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char chunk[1024];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    int status = pclose(pipe);
    // A run that did not exit normally counts as -1, which is not zero and so passes for a fatal
    // end in the test below.
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // The trailing newlines are gone by now, so the last newline left is the one before the
    // result. From "msg\n0\n" remains "msg\n0": last is 4, the result is "0" and "msg\n" goes to
    // the errors. With a single line last is 0 and nothing goes over.
    const size_t last = out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1;
    o.result = out.substr(last);
    // The consoles print on the standard output, before the result's line.
    o.errors = ReadWholeFile(errPath) + out.substr(0, last);
    std::remove(asmPath);
    std::remove(errPath.c_str());
    return o;
}

// Looked for as a part of the error text, so whatever the report prints around it does not matter.
const char* const kNoIndex = "Data structure with index does not exist.";

struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* result;   // null: the run ends (a fatal report)
    const char* message;  // "" : no report at all
};

TEST(DsBytecode, BuiltinsGiveTheirMessagesAndDefaults) {
    if (VmRunPath().empty()) GTEST_SKIP() << "vm-run is not built";
    // Every case runs in a new process, so ids start afresh and the first container of a kind is
    // 0, which the literal ids rely on. In the case of the integer list id, list 0 does exist: it
    // is the int64 kind that is refused. A 4 by 4 grid has cells 0 to 3, so 4 is the first column
    // outside. The working round finds 3 at position 1, where "s" stood before the sort.
    const Case cases[] = {
        {"a list id that does not exist", {{"ds_list_size", {R(99)}}}, "0", kNoIndex},
        {"a destroyed stack", {{"ds_stack_create", {}}, {"ds_stack_destroy", {R(0)}}, {"ds_stack_pop", {R(0)}}}, "0",
         kNoIndex},
        {"a push with the id alone", {{"ds_stack_create", {}}, {"ds_stack_push", {R(0)}}}, "0", kNoIndex},
        {"an enqueue with the id alone", {{"ds_queue_create", {}}, {"ds_queue_enqueue", {R(0)}}}, "0", ""},
        {"a copy from a missing source", {{"ds_list_create", {}}, {"ds_list_copy", {R(0), R(4)}}}, "0", kNoIndex},
        {"set_pre answers the value even for a bad id", {{"ds_map_set_pre", {R(5), S("k"), R(7)}}}, "7", kNoIndex},
        {"a position outside the list", {{"ds_list_create", {}}, {"ds_list_find_value", {R(0), R(3)}}}, "undefined", ""},
        {"an absent key", {{"ds_map_create", {}}, {"ds_map_find_value", {R(0), S("k")}}}, "undefined", ""},
        {"an empty priority queue", {{"ds_priority_create", {}}, {"ds_priority_delete_min", {R(0)}}}, "0", ""},
        {"a list id held as an integer", {{"ds_map_create", {}}, {"ds_list_create", {}},
                                           {"ds_map_add_list", {R(0), S("k"), L(0)}}}, "0", "Invalid list index for value"},
        {"a map that does not exist as a child", {{"ds_map_create", {}}, {"ds_map_add_map", {R(0), S("k"), R(3)}}}, "0",
         "Invalid map index for value"},
        {"a grid cell outside", {{"ds_grid_create", {R(4), R(4)}}, {"ds_grid_get", {R(0), R(4), R(0)}}}, "undefined",
         "Grid 0, index out of bounds reading [4,0] - size is [4,4]"},
        {"a grid write outside", {{"ds_grid_create", {R(4), R(4)}}, {"ds_grid_set", {R(0), R(-1), R(0), R(1)}}}, "0",
         "Grid 0, index out of bounds writing [-1,0] - size is [4,4]"},
        {"an id of a refused kind", {{"ds_list_create", {}}, {"ds_list_size", {U()}}}, nullptr,
         "ds_list_size argument 1 incorrect type (5) expecting a Number (QBGI32)"},
        {"a position of a refused kind", {{"ds_list_create", {}}, {"ds_list_find_value", {R(0), U()}}}, nullptr,
         "ds_list_find_value argument 2 incorrect type (5) expecting a Number (QBGI32)"},
        {"a grid resized to nothing", {{"ds_grid_create", {R(2), R(2)}}, {"ds_grid_resize", {R(0), R(0), R(3)}}}, "0",
         "Error: Can not resize a grid with a dimension of <=0"},
        {"a working round", {{"ds_list_create", {}}, {"ds_list_add", {R(0), R(3), S("s"), R(1)}},
                             {"ds_list_sort", {R(0), R(1)}}, {"ds_list_find_value", {R(0), R(1)}}}, "3", ""},
        {"a text form written and read back", {{"ds_stack_create", {}}, {"ds_stack_push", {R(0), R(2)}},
                                               {"ds_stack_write", {R(0)}}}, "6500000001000000000000000000000000000040", ""},
    };
    for (const Case& c : cases) {
        Outcome o = RunProgram(c.steps);
        // A fatal run returns no value, so its last output line is not compared; the exit code and
        // the message decide.
        if (c.result == nullptr) {
            EXPECT_NE(o.exitCode, 0) << c.what << ": a fatal report ends the run";
        } else {
            EXPECT_EQ(o.exitCode, 0) << c.what << "\n" << o.errors;
            EXPECT_EQ(o.result, c.result) << c.what;
        }
        // The errors must be exactly empty here. Since they include the standard output before the
        // result's line, a stray print fails the case too.
        if (*c.message == '\0') {
            EXPECT_EQ(o.errors, "") << c.what;
        } else {
            EXPECT_NE(o.errors.find(c.message), std::string::npos) << c.what << "\n" << o.errors;
        }
    }
}

}  // namespace
