// Programs, documents and environment variables.
#include "Files/Base/Console.h"
#include "Files/IO/BuiltinArgs.h"
#include "Files/IO/FileBuiltins.h"
#include "Linux/FileSystem.h"
#include "Linux/Process.h"
#include "Platform/MemoryManager.h"

namespace {

// Runs the script builtins that start programs, open documents and read environment variables,
// reached by name through the table at the end. Both launchers pass the current directory along
// and answer 0 when the start worked; otherwise they write a console line and answer -1.
FILE_HANDLER(F_ExecuteProgram) {
    const char* program = ArgText(args, argc, 0);
    std::string current = File_GetCurrentDirectory();
    bool started = Process_Execute(program, ArgText(args, argc, 1), current.c_str(), ArgReal(args, argc, 2) > 0.5);
    if (!started) g_OutputConsole.Output("Cannot execute %s\n", program != nullptr ? program : "");
    Result_SetReal(result, started ? 0 : -1);
}

FILE_HANDLER(F_ExecuteShell) {
    const char* file = ArgText(args, argc, 0);
    // Without a file name nothing is launched and the result stays as the caller set it, neither 0
    // nor -1.
    if (file == nullptr) return;
    std::string current = File_GetCurrentDirectory();
    bool started = Shell_Execute(file, ArgText(args, argc, 1), current.c_str());
    if (!started) g_OutputConsole.Output("Cannot execute %s\n", file);
    Result_SetReal(result, started ? 0 : -1);
}

FILE_HANDLER(F_EnvironmentGetVariable) {
    char* value = Env_GetVariable(ArgText(args, argc, 0));
    Result_SetText(result, value);
    // This handler owns the fetched value, so it frees it, but only after the result is set from
    // it.
    MEM_FREE(value);
}

const FileBuiltin kProcessBuiltins[] = {
    {"execute_program", F_ExecuteProgram, 3},
    {"execute_shell", F_ExecuteShell, 2},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
};

}  // namespace

void RegisterProcessFunctions() {
    FileBuiltins_Register(kProcessBuiltins, sizeof kProcessBuiltins / sizeof kProcessBuiltins[0]);
}
