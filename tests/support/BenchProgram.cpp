/*
 * Loads a benchmark's source text, below RUNNER_SOURCE_DIR or else the current directory, and
 * applies the changes in order, so a later change also sees what an earlier one put in.
 */
#include "support/BenchProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

std::string BenchProgram(const std::string& name, const std::vector<ProgramChange>& changes) {
    const char* source = std::getenv("RUNNER_SOURCE_DIR");
    std::string path = std::string(source ? source : ".") + "/bench/vm/" + name + ".asm";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ADD_FAILURE() << "no benchmark program " << path;
        return "";
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string program = text.str();
    for (const ProgramChange& change : changes) {
        size_t at = program.find(change.first);
        if (at == std::string::npos) ADD_FAILURE() << path << " no longer holds: " << change.first;
        // Searching resumes behind the inserted text, so changing 10 to 100 does not match its own
        // result again.
        for (; at != std::string::npos; at = program.find(change.first, at + change.second.size()))
            program.replace(at, change.first.size(), change.second);
    }
    return program;
}
