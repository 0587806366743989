// Temporary directory through mkdtemp: a fresh name nobody else can take.
#include "Linux/TempDir.h"

#include <cstdlib>
#include <string>

#include "Linux/FileSystem.h"

namespace {
std::string g_TempDir;
}

void TempDir_Create() {
    const char* base = getenv("TMPDIR");
    std::string pattern = (base != nullptr && base[0] == '/') ? base : "/tmp";
    while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
    Directory_CreateTree(pattern.c_str());
    pattern += "/cl_ttt_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
        g_TempDir = pattern + "/";
    } else {
        // Keep a path all the same: later writes fail rather than land elsewhere.
        g_TempDir = pattern.substr(0, pattern.size() - 6) + "unavailable/";
    }
}

const char* TempDir_Get() { return g_TempDir.c_str(); }

void TempDir_Delete() {
    if (g_TempDir.empty()) return;
    Directory_DeleteTree(g_TempDir.c_str());
    g_TempDir.clear();
}
