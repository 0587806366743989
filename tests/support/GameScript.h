// Builds game code for end-to-end runs: each line of a test is one builtin
// call whose result is printed, kept in a global, or dropped, in the
// assembler's text. Arguments are numbers, "quoted
// strings", or variables such as global.w or builtin.x.
#pragma once

#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

namespace gamescript {

inline std::string Push(const std::string& a) {
    if (a[0] == '"') return "    push.s " + a + "\n    conv.s.v\n";
    if (std::isalpha(static_cast<unsigned char>(a[0]))) return "    push.v " + a + "\n";
    return "    push.d " + a + "\n    conv.d.v\n";
}

// The first argument ends on top of the stack.
inline std::string Invoke(const std::string& function, std::initializer_list<std::string> args) {
    std::vector<std::string> list(args);
    std::string code;
    for (size_t k = list.size(); k > 0; --k) code += Push(list[k - 1]);
    return code + "    call.i " + function + " " + std::to_string(list.size()) + "\n";
}

// The builtin that prints a value: show_debug_message for the runner
// executable, a test's logger in process.
inline std::string& Printer() {
    static std::string name = "show_debug_message";
    return name;
}
inline std::string PrintTop() { return "    call.i " + Printer() + " 1\n    popz.v\n"; }

inline std::string Show(const std::string& f, std::initializer_list<std::string> args = {}) {
    return Invoke(f, args) + PrintTop();
}
inline std::string Keep(const std::string& global, const std::string& f, std::initializer_list<std::string> args = {}) {
    return Invoke(f, args) + "    pop.v.v global." + global + "\n";
}
inline std::string Do(const std::string& f, std::initializer_list<std::string> args = {}) {
    return Invoke(f, args) + "    popz.v\n";
}
// Lines that call a builtin on arguments the pushes leave (the first on
// top) and drop its result.
inline std::string Call(const std::string& function, const std::string& pushes = "", int argc = 0) {
    return pushes + "    call.i " + function + " " + std::to_string(argc) + "\n    popz.v\n";
}
inline std::string ShowVar(const std::string& variable) { return Push(variable) + PrintTop(); }
inline std::string Set(const std::string& variable, const std::string& value) {
    return Push(value) + "    pop.v.v " + variable + "\n";
}

// What the game printed after it started: each printed value, and each
// error report as "!" and its message.
inline std::vector<std::string> Printed(const std::string& output) {
    std::vector<std::string> lines;
    size_t at = output.find("StartGame()");
    if (at == std::string::npos) return lines;
    at = output.find('\n', at);
    bool inReport = false;
    while (at != std::string::npos && at + 1 < output.size()) {
        size_t end = output.find('\n', at + 1);
        std::string line = output.substr(at + 1, (end == std::string::npos ? output.size() : end) - at - 1);
        at = end;
        if (line.rfind("ERROR!!!", 0) == 0) {
            inReport = true;
            continue;
        }
        if (inReport) {
            if (line.rfind("####", 0) == 0) inReport = false;
            else if (!line.empty() && line.rfind("ERROR in", 0) != 0 && line.rfind("FATAL ERROR", 0) != 0 &&
                     line.rfind("action number", 0) != 0 && line.rfind("of ", 0) != 0 &&
                     line.rfind("for object", 0) != 0 && line.rfind("at ", 0) != 0 && line.rfind(" at ", 0) != 0)
                lines.push_back("!" + line);
            continue;
        }
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace gamescript
