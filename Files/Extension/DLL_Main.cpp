/*
 * Lets the game define functions of shared libraries in its own folder and call them by index.
 * DLL_DefineFunction resolves the library, opens it or shares the module already loaded, finds the
 * entry point and appends a record to g_ExternalFunctions; the record's position is the index that
 * DLL_CallFunction takes. DLL_FreeFunction closes a library but leaves its records in place, so
 * the other indices stay valid. Only DLL_FreeAll removes records.
 */
#include "Files/Extension/DLL_Main.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "Files/Base/Console.h"
#include "Files/Code/Code.h"
#include "Files/Code/ScriptError.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/IO/SaveArea.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Support/DS_Services.h"
#include "Host/Dll/Dll.h"
#include "Platform/MemoryManager.h"

ExternalFunctionTable g_ExternalFunctions;

namespace {

// The table grows by this many records when full.
constexpr int32_t kTableGrowth = 5;
// Names longer than this are refused rather than cut.
constexpr size_t kMaxNameLength = 1023;

// stat follows links, so a link to a regular file passes while a folder with a library's name does
// not.
bool IsRegularFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWithIgnoringCase(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// Only makes room, growing from 0 to 5 to 10 and so on; the caller stores the record at count and
// advances it once the fields are filled.
ExternalFunction* NewRecord() {
    if (g_ExternalFunctions.count == g_ExternalFunctions.capacity) {
        g_ExternalFunctions.capacity += kTableGrowth;
        g_ExternalFunctions.records = static_cast<ExternalFunction**>(MEM_REALLOC(
            g_ExternalFunctions.records, sizeof(ExternalFunction*) * size_t(g_ExternalFunctions.capacity)));
    }
    return static_cast<ExternalFunction*>(MEM_ALLOC_CLEAR(sizeof(ExternalFunction)));
}

// Leaves the module alone, since other records may share it; closing is the work of
// DLL_FreeFunction.
void FreeRecord(ExternalFunction* record) {
    MEM_FREE(record->path);
    MEM_FREE(record->name);
    MEM_FREE(record);
}

// The module of the last definition of that path that is still loaded.
HostLibrary* LoadedModule(const std::string& path) {
    // Loaded records of one path share one module, which is why DLL_FreeFunction closes it only
    // once. Records whose library was freed have no module and are passed over, so a later
    // definition opens the library anew.
    for (int32_t i = g_ExternalFunctions.count - 1; i >= 0; --i) {
        const ExternalFunction* f = g_ExternalFunctions.records[i];
        if (f->module && path == f->path) return f->module;
    }
    return nullptr;
}

// The entry points a library asks for with a function named
// "...RegisterCallbacks...": it posts asynchronous events with maps it
// builds through them.
void ReplaceReal(int32_t map, const char* key, double value) { DsMap_ReplaceReal(map, key, value); }
void ReplaceString(int32_t map, const char* key, const char* value) { DsMap_ReplaceString(map, key, value); }
void PostEvent(int32_t map, int32_t subtype) { Async_PostEvent(map, subtype); }

void HandOverCallbacks(void* entry) {
    // The library receives these by position alone, so their order and signatures are a contract
    // with it.
    void* const callbacks[4] = {reinterpret_cast<void*>(&PostEvent), reinterpret_cast<void*>(&CreateDsMap),
                                reinterpret_cast<void*>(&ReplaceReal), reinterpret_cast<void*>(&ReplaceString)};
    HostDll_CallWithPointers(entry, 4, callbacks);
}

// The argument as the entry point takes it; false when the value cannot be
// one (a string where a real is wanted, an array where text is wanted).
bool Marshal(const RValue& value, bool text, HostDllArgument& out) {
    // Text is not copied: out.text points into the argument's own string, which has to outlive the
    // call. A string without text becomes an empty one rather than null.
    out = HostDllArgument{text, 0.0, nullptr};
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: out.real = value.val.real; return !text;
    case VALUE_INT32: out.real = double(value.val.v32); return !text;
    // A double holds whole numbers exactly only up to 2^53; larger 64-bit values are rounded.
    case VALUE_INT64: out.real = double(value.val.v64); return !text;
    case VALUE_STRING:
        out.text = value.val.str && value.val.str->text ? value.val.str->text : "";
        return text;
    case VALUE_PTR: out.text = static_cast<const char*>(value.val.ptr); return text;
    default: return false;
    }
}

}  // namespace

// Turns a name written for another platform into a file here. "Ext\Foo.DLL" becomes "Ext/Foo",
// then "Ext/Foo.so" and "Ext/libFoo.so" are tried in that order and the first regular file wins.
// The case of the name is kept. An empty string means that nothing was found or the name was
// refused.
std::string DLL_ResolveLibrary(const char* dllName) {
    if (!dllName || !*dllName || std::strlen(dllName) > kMaxNameLength) return "";
    const char* folder = GetProgramDirectory();
    if (!folder || !*folder) return "";
    std::string base = dllName;
    for (char& c : base)
        if (c == '\\') c = '/';
    if (EndsWithIgnoringCase(base, ".dll")) base.resize(base.size() - 4);
    else if (EndsWithIgnoringCase(base, ".so")) base.resize(base.size() - 3);
    size_t slash = base.rfind('/');
    std::string prefixed = slash == std::string::npos ? "lib" + base : base.substr(0, slash + 1) + "lib" + base.substr(slash + 1);
    // Joined inside the folder: absolute names, ".." steps and links that
    // lead out of it are refused.
    for (const std::string& candidate : {base + ".so", prefixed + ".so"}) {
        std::string path = Path_JoinInside(folder, candidate.c_str());
        if (!path.empty() && IsRegularFile(path)) return path;
    }
    return "";
}

// Returns the new index, or -1 with no record added. The third argument is ignored. Up to four
// arguments may mix strings and numbers; beyond four, all have to be numbers.
int32_t DLL_DefineFunction(const char* dllName, const char* functionName, int32_t, int32_t argumentCount,
                           const int32_t* stringFlags, bool resultIsString) {
    if (argumentCount < 0 || argumentCount > kExternalMaxArguments) return -1;
    if (argumentCount > 4)
        for (int32_t i = 0; i < argumentCount; ++i)
            if (stringFlags[i]) return -1;
    if (!functionName || !*functionName || std::strlen(functionName) > kMaxNameLength) return -1;
    std::string path = DLL_ResolveLibrary(dllName);
    if (path.empty()) {
        g_ErrorConsole.Output("Could not find the library %s in the game's folder\n", dllName ? dllName : "");
        return -1;
    }
    HostLibrary* module = LoadedModule(path);
    if (!module) {
        char reason[512];
        module = HostDll_Open(path.c_str(), reason, sizeof reason);
        if (!module) {
            g_ErrorConsole.Output("Could not load the library %s: %s\n", path.c_str(), reason);
            return -1;
        }
    }
    // Entry points exported under the decorated stdcall name are found too.
    int32_t stdcall = 0;
    void* entry = HostDll_Symbol(module, functionName);
    if (!entry) {
        int32_t bytes = 0;
        // The decorated name carries the size of the arguments in bytes, 4 for a string and 8 for
        // a number: "add" with one string and two numbers is looked up as "_add@20".
        for (int32_t i = 0; i < argumentCount; ++i) bytes += stringFlags[i] ? 4 : 8;
        char decorated[kMaxNameLength + 16];
        std::snprintf(decorated, sizeof decorated, "_%s@%d", functionName, bytes);
        entry = HostDll_Symbol(module, decorated);
        stdcall = 1;
    }
    if (!entry) {
        // The library stays loaded, as a definition that failed leaves it.
        g_ErrorConsole.Output("The library %s has no function %s\n", path.c_str(), functionName);
        return -1;
    }
    ExternalFunction* record = NewRecord();
    record->path = VM_StrDup(path.c_str());
    record->module = module;
    record->name = VM_StrDup(functionName);
    record->entry = entry;
    record->stdcall = stdcall;
    record->argumentCount = argumentCount;
    for (int32_t i = 0; i < argumentCount; ++i) record->stringArguments[i] = stringFlags[i] ? 1 : 0;
    record->stringResult = resultIsString ? 1 : 0;
    int32_t index = g_ExternalFunctions.count;
    g_ExternalFunctions.records[g_ExternalFunctions.count++] = record;
    // Matched anywhere in the name, case included. The call is made once, during the definition
    // and after the record is in the table; the declared arguments play no part in it.
    if (std::strstr(functionName, "RegisterCallbacks")) HandOverCallbacks(entry);
    return index;
}

void DLL_CallFunction(int32_t index, int32_t argc, RValue* args, RValue* result) {
    RValue_Free(result);
    // Set first, so that each early return below leaves the result at 0.
    RValue_InitReal(result, 0.0);
    if (index < 0 || index >= g_ExternalFunctions.count) return;
    const ExternalFunction* f = g_ExternalFunctions.records[index];
    // The equal count also bounds the array below, as a definition has at most
    // kExternalMaxArguments. Without a module the library has been closed and the entry pointer is
    // stale.
    if (argc != f->argumentCount || !f->module) return;
    HostDllArgument marshalled[kExternalMaxArguments];
    for (int32_t i = 0; i < argc; ++i) {
        if (!Marshal(args[i], f->stringArguments[i] != 0, marshalled[i])) {
            ReportScriptError(f->stringArguments[i] ? "External function argument should be a string"
                                                    : "External function argument should be a number",
                              false);
            return;
        }
    }
    // "-ext": definitions stand, calls do nothing.
    if (g_ExtensionCallsDisabled) return;
    double real = 0;
    const char* text = nullptr;
    if (!HostDll_Call(f->entry, argc, marshalled, f->stringResult != 0, &real, &text)) return;
    if (f->stringResult) RValue_SetString(result, text);
    else result->val.real = real;
}

// Frees the whole library, with all functions defined from it. The path is compared exactly with
// the resolved one in the records, so the name given to DLL_DefineFunction does not match unless
// it is the same text.
void DLL_FreeFunction(const char* path) {
    if (!path) return;
    HostLibrary* freed = nullptr;
    for (int32_t i = 0; i < g_ExternalFunctions.count; ++i) {
        ExternalFunction* f = g_ExternalFunctions.records[i];
        if (!f->module || std::strcmp(f->path, path) != 0) continue;
        // The first match closes the shared module; the rest only drop their pointer, since
        // closing it once per record would release it too often.
        if (!freed) {
            freed = f->module;
            HostDll_Close(freed);
        }
        f->module = nullptr;
    }
}

void DLL_FreeAll() {
    // Every library first: freeing one path walks the whole table.
    for (int32_t i = 0; i < g_ExternalFunctions.count; ++i)
        if (g_ExternalFunctions.records[i]->module) DLL_FreeFunction(g_ExternalFunctions.records[i]->path);
    // Records go last because DLL_FreeFunction reads their paths, and the path it is given belongs
    // to one of them.
    for (int32_t i = 0; i < g_ExternalFunctions.count; ++i) FreeRecord(g_ExternalFunctions.records[i]);
    MEM_FREE(g_ExternalFunctions.records);
    // Back to the starting state, so definitions can begin again at index 0; indices handed out
    // before no longer name their functions.
    g_ExternalFunctions = ExternalFunctionTable{};
}
