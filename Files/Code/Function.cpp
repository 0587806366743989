/*
 * Keeps the builtin functions in one growable array and reads the arguments of their calls.
 * Registration appends to the array, and an entry's position is the id Code_Function_Find gives
 * for its name, unless a script, an extension function or the direct script_execute claims that
 * name first. The typed getters turn one RValue of the argument array into a C++ value by
 * switching on its kind. A kind they do not accept is reported with g_CurrentFunctionName, so that
 * name must be set before a handler reads its arguments.
 */
#include "Files/Code/Function.h"

#include <cmath>
#include <cstring>

#include "Files/Code/ScriptError.h"
#include "Files/Code/VMNumbers.h"
#include "Files/Script/Script_Main.h"
#include "Files/javascript/JSConversions.h"
#include "Platform/MemoryManager.h"

const char* g_CurrentFunctionName = "";
bool g_PackageInterpreted = true;

namespace {

constexpr int32_t kGrowBy = 500;
BuiltinFunction* s_table = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;
ExtensionFunctionFinder s_extensionFinder = nullptr;

bool NonFinite(double d) { return !std::isfinite(d); }

// The getters treat infinities like NaN: non-finite arguments give 0.
int32_t RealToInt32(double d) { return NonFinite(d) ? 0 : VM_TruncToInt32(d); }
int64_t RealToInt64(double d) { return NonFinite(d) ? 0 : VM_TruncToInt64(d); }

// Strings and objects become numbers the way the object runtime converts them.
double ObjectRuntimeNumber(const RValue* value) {
    RValue out;
    RValue_InitReal(&out, 0.0);
    JS_ToNumber(out, *value);
    // Read the number before the release: RValue_Free zeroes the payload.
    double d = out.val.real;
    RValue_Free(&out);
    return d;
}

}  // namespace

// The result is one past the new entry's id: the first builtin gets id 0 and the call returns 1.
// Names are not checked for duplicates, and at most 63 characters of a name are kept.
int32_t Function_Add(const char* name, BuiltinHandler handler, int32_t argumentCount, bool flag) {
    if (s_count >= s_capacity) {
        s_capacity += kGrowBy;
        // Growing may move the whole table, so a pointer from Function_Get or a name from
        // Function_GetEntry must not be held across a later Function_Add.
        s_table = static_cast<BuiltinFunction*>(MEM_REALLOC(s_table, sizeof(BuiltinFunction) * s_capacity));
    }
    BuiltinFunction& entry = s_table[s_count];
    memset(&entry, 0, sizeof entry);
    if (name) {
        strncpy(entry.name, name, sizeof entry.name - 1);
        entry.name[sizeof entry.name - 1] = '\0';
    }
    entry.handler = handler;
    entry.argumentCount = argumentCount;
    entry.flag = flag ? 1 : 0;
    entry.reserved = -1;
    return ++s_count;
}

// Swaps the handler of the first entry with this name; its id, argument count and flag stay, so
// ids already handed out reach the new handler. An unknown name changes nothing.
void Function_Replace(const char* name, BuiltinHandler handler) {
    if (!name) return;
    for (int32_t i = 0; i < s_count; ++i) {
        if (strcmp(s_table[i].name, name) == 0) {
            s_table[i].handler = handler;
            return;
        }
    }
}

void Function_GetEntry(int32_t index, const char** name, BuiltinHandler* handler, int32_t* argumentCount, bool* flag) {
    // An index outside the table leaves the outputs untouched, so callers preset them or check
    // against Function_Count first.
    if (index < 0 || index >= s_count) return;
    if (name) *name = s_table[index].name;
    if (handler) *handler = s_table[index].handler;
    if (argumentCount) *argumentCount = s_table[index].argumentCount;
    if (flag) *flag = s_table[index].flag != 0;
}

int32_t Function_Count() { return s_count; }

const BuiltinFunction* Function_Get(int32_t index) {
    return index >= 0 && index < s_count ? &s_table[index] : nullptr;
}

// Pointers into the table die here, and ids start again from 0 with the next Function_Add. The
// extension finder stays installed.
void Function_FreeAll() {
    MEM_FREE(s_table);
    s_table = nullptr;
    s_count = s_capacity = 0;
}

void Function_SetExtensionFinder(ExtensionFunctionFinder finder) { s_extensionFinder = finder; }

// The first match wins, so a script hides a builtin of the same name. The id's range tells the
// caller what was found: script 7 gives 100007, extension function 7 gives 500007, and a builtin
// gives its bare position. On failure id is -1.
bool Code_Function_Find(const char* name, int32_t* id) {
    *id = -1;
    if (!name || !*name) return false;
    int32_t script = Script_Find(name);
    if (script >= 0) {
        *id = FUNCTION_ID_SCRIPT_BASE + script;
        return true;
    }
    int32_t extension = -1;
    if (s_extensionFinder && s_extensionFinder(name, &extension)) {
        *id = FUNCTION_ID_EXTENSION_BASE + extension;
        return true;
    }
    // When the package is not interpreted, script_execute falls through to the table and resolves
    // like any other builtin.
    if (g_PackageInterpreted && strcmp(name, "script_execute") == 0) {
        *id = FUNCTION_ID_SCRIPT_EXECUTE_DIRECT;
        return true;
    }
    // Scans from the front, as Function_Replace does, so both settle on the same entry when a name
    // was registered twice.
    for (int32_t i = 0; i < s_count; ++i) {
        if (strcmp(s_table[i].name, name) == 0) {
            *id = i;
            return true;
        }
    }
    return false;
}

// ---- argument getters ----

double QBGetReal(RValue* args, int i) {
    const RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // A bool keeps its value as 1.0 or 0.0 in val.real, which is why it shares the branch for
        // reals.
        return NonFinite(v->val.real) ? 0.0 : v->val.real;
    case VALUE_STRING:
    case VALUE_OBJECT:
        return ObjectRuntimeNumber(v);
    case VALUE_INT32: return v->val.v32;
    case VALUE_INT64: return static_cast<double>(v->val.v64);
    default:
        // i counts from 0 but the message counts from 1: args[0] is reported as argument 1.
        Builtin_Error("%s argument %d incorrect type (%d) expecting a Number (QBGR)", g_CurrentFunctionName, i + 1,
                      static_cast<int>(v->Kind()));
        return 0.0;
    }
}

// Unlike QBGetReal, this getter does not convert strings or objects; they are reported as a wrong
// kind and give 0.
float QBGetFloat(RValue* args, int i) {
    const RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return NonFinite(v->val.real) ? 0.0f : static_cast<float>(v->val.real);
    case VALUE_INT32: return static_cast<float>(v->val.v32);
    case VALUE_INT64: return static_cast<float>(v->val.v64);
    default:
        Builtin_Error("%s argument %d incorrect type (%d) expecting a Number (QBGF)", g_CurrentFunctionName, i + 1,
                      static_cast<int>(v->Kind()));
        return 0.0f;
    }
}

int32_t QBGetInt32(RValue* args, int i) {
    const RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return RealToInt32(v->val.real);
    case VALUE_STRING:
    case VALUE_OBJECT: return RealToInt32(ObjectRuntimeNumber(v));
    case VALUE_INT32: return v->val.v32;
    // Keeps the low 32 bits instead of clamping: 4294967297 becomes 1.
    case VALUE_INT64: return static_cast<int32_t>(static_cast<uint32_t>(v->val.v64));
    default:
        Builtin_Error("%s argument %d incorrect type (%d) expecting a Number (QBGI32)", g_CurrentFunctionName, i + 1,
                      static_cast<int>(v->Kind()));
        return 0;
    }
}

uint32_t QBGetUint32(RValue* args, int i) {
    const RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_REAL:
    // Goes through 64 bits because the upper half of the uint32_t range, such as 3000000000, does
    // not fit an int32_t.
    case VALUE_BOOL: return static_cast<uint32_t>(static_cast<uint64_t>(RealToInt64(v->val.real)));
    case VALUE_STRING:
    case VALUE_OBJECT: return static_cast<uint32_t>(static_cast<uint64_t>(RealToInt64(ObjectRuntimeNumber(v))));
    case VALUE_INT32: return static_cast<uint32_t>(v->val.v32);
    case VALUE_INT64: return static_cast<uint32_t>(v->val.v64);
    default:
        Builtin_Error("%s argument %d incorrect type (%d) expecting a Number (QBGU32)", g_CurrentFunctionName, i + 1,
                      static_cast<int>(v->Kind()));
        return 0;
    }
}

int64_t QBGetInt64(RValue* args, int i) {
    const RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return RealToInt64(v->val.real);
    case VALUE_STRING:
    case VALUE_OBJECT: return RealToInt64(ObjectRuntimeNumber(v));
    case VALUE_INT32: return v->val.v32;
    case VALUE_INT64: return v->val.v64;
    default:
        Builtin_Error("%s argument %d incorrect type expecting a Number", g_CurrentFunctionName, i + 1);
        return 0;
    }
}

bool QBGetBool(RValue* args, int i) {
    const RValue* v = &args[i];
    switch (v->Kind()) {
    // A real is true only above one half: 0.5 and -1 give false, 0.6 gives true. There is no
    // non-finite test here, so positive infinity is true, while NaN fails the comparison and is
    // false.
    case VALUE_REAL: return v->val.real > 0.5;
    case VALUE_BOOL: return v->val.real != 0.0;
    case VALUE_INT32: return v->val.v32 > 0;
    case VALUE_INT64: return v->val.v64 > 0;
    default:
        Builtin_Error("%s argument %d incorrect type (%d) expecting a Number (QBGB)", g_CurrentFunctionName, i + 1,
                      static_cast<int>(v->Kind()));
        return false;
    }
}

// A wrong kind answers -1, where the numeric getters answer 0. Since -1 is also a valid argument,
// the result alone does not show that an error was reported.
intptr_t QBGetPtrOrInt(RValue* args, int i) {
    const RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_REAL: return static_cast<intptr_t>(RealToInt64(v->val.real));
    case VALUE_INT32: return v->val.v32;
    case VALUE_INT64: return static_cast<int32_t>(static_cast<uint32_t>(v->val.v64));
    case VALUE_PTR: return reinterpret_cast<intptr_t>(v->val.ptr);
    default:
        Builtin_Error("%s argument %d incorrect type (%d) expecting a Number or Pointer", g_CurrentFunctionName, i + 1,
                      static_cast<int>(v->Kind()));
        return -1;
    }
}

// The text is borrowed from the argument's string record, so it must be copied if it is needed
// after the call. Null comes back silently for an object or a string without text, and with an
// error for other kinds; numbers are not turned into text.
const char* QBGetString(RValue* args, int i) {
    const RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_STRING: return v->val.str ? v->val.str->text : nullptr;
    case VALUE_OBJECT: return nullptr;
    default:
        Builtin_Error("%s argument %d incorrect type (%d) expecting a String (QBGS)", g_CurrentFunctionName, i + 1,
                      static_cast<int>(v->Kind()));
        return nullptr;
    }
}
