// vm-run: runs an assembly file as a whole process, with the builtins that
// exist registered, so a program can be timed from the shell.
//   vm-run FILE [--entry NAME] [--repeat N] [--list] [--fuzz-seed OUT] [--turns N]
// --fuzz-seed writes the program in the fuzz target's input form (the entry
// code, then the scripts in order) instead of running it. --turns N prints,
// on the standard error, the memory manager's blocks handed out (made or
// grown) and released during the run, each divided by N (the program's
// loop turns).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/MemoryManager.h"
#include "Platform/MemoryManagerStats.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Code/Function.h"
#include "Files/Code/VM.h"
#include "Files/Function/DateBuiltins.h"
#include "Files/Function/Function_DataStructures.h"
#include "Files/Function/MathBuiltins.h"
#include "tools/Assembler/Assembler.h"
#include "tools/Assembler/fuzz/VMFuzzInput.h"

int main(int argc, char** argv) {
    const char* path = nullptr;
    std::string entry = "main";
    long repeat = 1;
    bool list = false;
    const char* seedPath = nullptr;
    long turns = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--entry") == 0 && i + 1 < argc) entry = argv[++i];
        else if (strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = strtol(argv[++i], nullptr, 10);
        else if (strcmp(argv[i], "--list") == 0) list = true;
        else if (strcmp(argv[i], "--fuzz-seed") == 0 && i + 1 < argc) seedPath = argv[++i];
        else if (strcmp(argv[i], "--turns") == 0 && i + 1 < argc) turns = strtol(argv[++i], nullptr, 10);
        else path = argv[i];
    }
    if (!path) {
        fprintf(stderr, "usage: vm-run FILE [--entry NAME] [--repeat N] [--list]\n");
        return 2;
    }
    std::ifstream file(path);
    if (!file) {
        fprintf(stderr, "vm-run: cannot read %s\n", path);
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();

    Function_RegisterVMBuiltins();
    RegisterMathFunctions();
    RegisterDataStructureFunctions();
    RegisterDateFunctions();
    BuiltinVariable_RegisterArguments();
    VM_Init();

    std::string error;
    AsmModule* module = Asm_LoadText(text.str(), &error);
    if (!module) {
        fprintf(stderr, "vm-run: %s: %s\n", path, error.c_str());
        return 1;
    }
    if (list) fputs(module->Listing().c_str(), stdout);
    if (seedPath) {
        std::vector<uint8_t> seed;
        for (const AsmCode& code : module->Program().codes)
            if (code.name == entry) VMFuzz_Append(&seed, code.bytes);
        for (const AsmCode& code : module->Program().codes)
            if (code.script) VMFuzz_Append(&seed, code.bytes);
        std::ofstream out(seedPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        delete module;
        return out ? 0 : 1;
    }
    CCode* code = module->Find(entry);
    if (!code) {
        fprintf(stderr, "vm-run: no code named %s\n", entry.c_str());
        delete module;
        return 1;
    }
    RValue result;
    RValue_InitReal(&result, 0.0);
    const int64_t handedOut = MemoryManager::BlocksHandedOut(), inUse = MemoryManager::BlocksInUse();
    for (long i = 0; i < repeat; ++i) Code_Execute(code, nullptr, nullptr, &result, 0);
    if (turns > 0) {
        // A block released is one fewer in use than were handed out (grown
        // blocks stay one block).
        const int64_t made = MemoryManager::BlocksHandedOut() - handedOut;
        const int64_t released = made - (MemoryManager::BlocksInUse() - inUse);
        fprintf(stderr, "blocks per turn: %.2f handed out, %.2f released\n", double(made) / double(turns),
                double(released) / double(turns));
    }
    char* shown = RValue_ToText(&result);
    printf("%s\n", shown ? shown : "");
    MEM_FREE(shown);
    RValue_Free(&result);
    delete module;
    return 0;
}
