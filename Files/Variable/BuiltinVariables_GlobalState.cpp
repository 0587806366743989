/*
 * Keeps the storage behind several builtin globals: three caption strings, a few plain values with
 * their starting contents, and the working directory text. The captions are released as a group.
 * The directory is derived from the package path on the first call and stays as it is until a
 * reset permits another derivation.
 */
#include "Files/Variable/BuiltinVariables_GlobalState.h"

#include <cstring>
#include <string>

#include "Files/Base/Console.h"

RefString* g_ScoreCaption = nullptr;
RefString* g_LivesCaption = nullptr;
RefString* g_HealthCaption = nullptr;

float g_FPSReal = 0;
int32_t g_ApplicationSurface = int32_t(0xFEEEDEAD);
int32_t g_DisplayAALevels = 0;
double g_IapData = -1;

void GameCaptions_Free() {
    g_ScoreCaption = RefString_ReleaseOrNull(g_ScoreCaption);
    g_LivesCaption = RefString_ReleaseOrNull(g_LivesCaption);
    g_HealthCaption = RefString_ReleaseOrNull(g_HealthCaption);
}

namespace {
// A std::string, not memory-manager memory: it lives for the whole process,
// past the block-count checks of every test and game run.
bool s_workingDirectorySet = false;
std::string& WorkingDirectory() {
    static std::string directory;
    return directory;
}
}  // namespace

void BuiltinVariable_InitWorkingDirectory(const char* packagePath) {
    if (s_workingDirectorySet) return;
    // Set before the path is examined, so a null path or one without a separator also uses up the
    // single derivation.
    s_workingDirectorySet = true;
    const char* path = packagePath ? packagePath : "";
    const char* separator = std::strrchr(path, '/');
    if (!separator) separator = std::strrchr(path, '\\');
    if (!separator) {
        WorkingDirectory().clear();
        return;
    }
    // The + 1 keeps the separator: "games/demo/data.win" gives "games/demo/".
    WorkingDirectory().assign(path, size_t(separator - path) + 1);
    const std::string rule(73, '#');
    g_OutputConsole.Output("%s\n", rule.c_str());
    g_OutputConsole.Output("####!!!!$$$$$$ pwd - %s\n", WorkingDirectory().c_str());
    g_OutputConsole.Output("%s\n", rule.c_str());
}

// The pointer is into the string itself, so do not hold it across an init or a reset.
const char* BuiltinVariable_WorkingDirectory() { return WorkingDirectory().c_str(); }

void BuiltinVariable_ResetWorkingDirectory() {
    s_workingDirectorySet = false;
    WorkingDirectory().clear();
}
