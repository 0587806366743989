// Runs a Python snippet as an independent reference and returns what it
// printed. Tests that need it skip when python3 is not installed.
#pragma once

#include <cstdio>
#include <string>

inline bool Python_Run(const std::string& program, std::string* output) {
    std::string command = "python3 -c '" + program + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    output->clear();
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output->append(chunk, n);
    return pclose(pipe) == 0;
}

#define REQUIRE_PYTHON(program, output)                                   \
    do {                                                                  \
        if (!Python_Run((program), (output))) GTEST_SKIP() << "python3 unavailable"; \
    } while (0)
