/*
 * Lets a fuzz harness call script builtins by name without a running game. Setup registers the
 * builtin families and makes the directories, and has to come before the first lookup or save-area
 * write. After that, a call finds its builtin through a cached name lookup, hands the handler
 * copies of the arguments and returns the result as an owned value.
 */
#include "tools/ReaderFuzz/ReaderCalls.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Files/Buffer/BufferBuiltins.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_DataStructures.h"
#include "Files/IO/FileBuiltins.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/RunnerFlags.h"
#include "Linux/FileSystem.h"

namespace {

std::string s_saveArea;

// Names are looked up once: a fuzz run makes millions of calls.
const BuiltinFunction* FindBuiltin(const char* name) {
    static std::unordered_map<std::string, const BuiltinFunction*> found;
    auto it = found.find(name);
    if (it != found.end()) return it->second;
    const BuiltinFunction* builtin = nullptr;
    for (int32_t i = 0; i < Function_Count() && builtin == nullptr; ++i) {
        const BuiltinFunction* f = Function_Get(i);
        if (f != nullptr && f->handler != nullptr && std::strcmp(f->name, name) == 0) builtin = f;
    }
    // A miss is stored too, so a name looked up before its family is registered stays unknown for
    // the rest of the process.
    found.emplace(name, builtin);
    return builtin;
}

// A directory in memory when the machine has one: the file readers write
// and delete a file for most inputs.
std::string MakeRoot() {
    std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/reader_fuzz_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        perror("reader fuzz: mkdtemp");
        abort();
    }
    return buffer.data();
}

}  // namespace

std::string OwnedValue::Text() const {
    const char* text = v.Kind() == VALUE_STRING ? RValue_GetString(&v) : nullptr;
    return text != nullptr ? text : "";
}

void ReaderCalls_Setup() {
    // The save area path doubles as the "already set up" mark: it is empty until the first call
    // fills it.
    if (!s_saveArea.empty()) return;
    g_Headless = true;
    g_ShowErrorDialog = false;
    g_ErrorsNonFatal = true;
    ScriptError_SetExitHook([](int) {});
    RegisterDataStructureFunctions();
    RegisterFileFunctions();
    RegisterBufferFunctions();
    std::string root = MakeRoot();
    std::string program = root + "/game/";
    s_saveArea = root + "/save/";
    Directory_CreateTree(program.c_str());
    Directory_CreateTree(s_saveArea.c_str());
    SaveArea_SetDirectories(program.c_str(), s_saveArea.c_str(), program.c_str());
    // The temporary directory goes with the process, however it ends.
    static std::string s_root = root;
    // atexit takes a plain function, so the lambda cannot capture root and reads a static copy.
    // Registered after that copy is constructed, it runs before the copy is destroyed.
    atexit([] { Directory_DeleteTree(s_root.c_str()); });
}

const std::string& ReaderCalls_SaveArea() { return s_saveArea; }

bool ReaderCalls_WriteSaveFile(const char* name, const uint8_t* bytes, size_t size) {
    FILE* file = fopen((s_saveArea + name).c_str(), "wb");
    if (file == nullptr) return false;
    bool written = size == 0 || fwrite(bytes, 1, size, file) == size;
    // Closing comes first in the test so that the file is closed after a short write too; a failed
    // final flush also counts as failure.
    return fclose(file) == 0 && written;
}

// An unknown name gives -1 as well, the same as a builtin with a variable count.
int32_t BuiltinArgumentCount(const char* name) {
    const BuiltinFunction* builtin = FindBuiltin(name);
    return builtin != nullptr ? builtin->argumentCount : -1;
}

OwnedValue Call(const char* name, const std::vector<OwnedValue>& args) {
    OwnedValue result;
    const BuiltinFunction* builtin = FindBuiltin(name);
    if (builtin == nullptr) return result;
    BuiltinHandler handler = builtin->handler;
    g_CurrentFunctionName = name;
    // The handler may change its arguments; the caller's values stay as they were.
    std::vector<RValue> raw(args.size());
    for (size_t i = 0; i < args.size(); ++i) RValue_Copy(&raw[i], &args[i].v);
    handler(result.v, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
    // Frees whatever the handler left in the copies, which may differ from what was passed in.
    for (RValue& r : raw) RValue_Free(&r);
    return result;
}
