// What the physics game tests read back from a game's log: the message of
// the last error report, and the numbers the game logged.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Code/ScriptError.h"
#include "support/GameRunFixture.h"

namespace physicstest {

// t_error(): logs the last error report's message (or "-") as
// "[message];" and forgets the report.
inline void T_Error(RValue&, CInstance*, CInstance*, int, RValue*) {
    std::string text = "-";
    if (g_LastError && g_LastError->text) {
        // The message follows the report's heading, up to its next line.
        text = g_LastError->text;
        const size_t at = text.find("\n\n\n");
        text = at == std::string::npos ? text : text.substr(at + 3);
        text = text.substr(0, text.find('\n'));
    }
    g_LastError = RefString_ReleaseOrNull(g_LastError);
    gamerun::Log() += "[" + text + "];";
}

// The numbers of a log, in order ("a;1.5;b;" gives 1.5).
inline std::vector<double> Numbers(const std::string& log) {
    std::vector<double> out;
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find(';', at);
        const std::string item = log.substr(at, end - at);
        char* stop = nullptr;
        const double d = std::strtod(item.c_str(), &stop);
        if (!item.empty() && stop && *stop == '\0') out.push_back(d);
        at = end == std::string::npos ? log.size() : end + 1;
    }
    return out;
}

}  // namespace physicstest
