/*
 * Keeps the named constants in two parallel arrays that grow by one entry per definition. Every
 * definition ends in Code_Constant_Add; those from the game options first pass through trimming
 * and a name check. Code_Constant_Resolve asks the installed resource finders before it looks in
 * the table, so a resource hides a constant of the same name, while Code_Constant_Find looks in
 * the table alone. Code_Constant_Find returns a pointer into the values array, which a later
 * append may move and Code_Constant_Free releases, so callers must not keep it across either.
 */
#include "Files/Code/Constants.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/IniFile.h"
#include "Files/Option/Option.h"
#include "Platform/MemoryManager.h"

ConstantTable g_Constants;

namespace {

constexpr const char* kInvalidName = "Constant name %s  is not valid.";
constexpr size_t kMessageSize = 1024;

// Slots follow the enumerators, so reordering ConstantResource changes which kind wins a name that
// two kinds share. A null slot is a kind with no finder installed.
ConstantResourceFinder g_Finders[int32_t(ConstantResource::Count)] = {};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Only ASCII letters fold, whatever the locale: key names like "VK_LEFT".
bool EqualIgnoringAsciiCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    // At least one text has ended here, and they are equal only if both have: "vk_f1" against
    // "vk_f11" stops at the terminator of the first and compares 0 with '1'.
    return *a == *b;
}

}  // namespace

// The value must not refer to an entry of this same table: the array may move when it grows,
// before the value is read. A null name is stored as the empty text, so lookups never meet a null
// in names.
void Code_Constant_Add(const char* name, const RValue& value) {
    if (name == nullptr) name = "";
    int32_t n = g_Constants.count + 1;
    g_Constants.names = static_cast<char**>(MEM_REALLOC(g_Constants.names, sizeof(char*) * size_t(n)));
    g_Constants.values = static_cast<RValue*>(MEM_REALLOC(g_Constants.values, sizeof(RValue) * size_t(n)));
    size_t length = std::strlen(name);
    char* copy = static_cast<char*>(MEM_ALLOC(length + 1));
    std::memcpy(copy, name, length + 1);
    g_Constants.names[n - 1] = copy;
    RValue_Copy(&g_Constants.values[n - 1], &value);
    // Raised last, once name and value are both in place, so every index below count is a complete
    // entry.
    g_Constants.count = n;
}

void Code_Constant_AddReal(const char* name, double value) {
    RValue v;
    RValue_InitReal(&v, value);
    Code_Constant_Add(name, v);
}

bool Code_Constant_IsValidName(const char* name) {
    if (name == nullptr || name[0] == 0) return false;
    if (!IsLetter(name[0]) && name[0] != '_') return false;
    for (const char* p = name + 1; *p; ++p)
        if (!IsLetter(*p) && !IsDigit(*p) && *p != '_') return false;
    return true;
}

bool Code_Constant_Define(const char* name, const char* /*valueText: every defined constant holds 0*/) {
    char* cut = nullptr;
    // The check runs on the trimmed copy, so " speed " is defined as "speed", but a blank inside
    // the name still fails. The copy is needed only until the add or the message is done, and is
    // freed on both paths.
    String_AssignTrimmed(&cut, name);
    bool valid = Code_Constant_IsValidName(cut);
    if (valid) {
        Code_Constant_AddReal(cut, 0);
    } else {
        char message[kMessageSize];
        // A long name is cut to fit: at most 1023 bytes of message and the terminator.
        std::snprintf(message, sizeof message, kInvalidName, cut);
        MessageBox_ShowUtf8(message);
    }
    MEM_FREE(cut);
    return valid;
}

bool Code_Constant_Prepare() {
    // Stops at the first bad name, but the constants defined before it stay in the table.
    for (int32_t i = 0; i < g_GameOptions.constantCount; ++i) {
        // The values array may be missing as a whole; the names array is read without a check
        // whenever constantCount is above 0.
        const char* value = g_GameOptions.constantValues ? g_GameOptions.constantValues[i] : nullptr;
        if (!Code_Constant_Define(g_GameOptions.constantNames[i], value)) return false;
    }
    return true;
}

RValue* Code_Constant_Find(const char* name) {
    if (name == nullptr) return nullptr;
    for (int32_t i = g_Constants.count - 1; i >= 0; --i)
        if (EqualIgnoringAsciiCase(g_Constants.names[i], name)) return &g_Constants.values[i];
    return nullptr;
}

bool Code_Constant_Resolve(const char* name, RValue& out) {
    // The result is released first, so out must already hold an initialised value. Setting -1 here
    // covers every way of finding nothing, a null name included.
    RValue_Free(&out);
    RValue_InitReal(&out, -1);
    if (name == nullptr) return false;
    for (ConstantResourceFinder finder : g_Finders) {
        if (finder == nullptr) continue;
        int32_t index = finder(name);
        // Index 0 is a real resource, so only negative answers pass on to the next finder.
        if (index >= 0) {
            // out is already a real from the -1 above, so only its number changes.
            out.val.real = double(index);
            return true;
        }
    }
    for (int32_t i = g_Constants.count - 1; i >= 0; --i) {
        // Case counts here, unlike in Code_Constant_Find: "VK_LEFT" finds vk_left there but not
        // here.
        if (std::strcmp(g_Constants.names[i], name) == 0) {
            RValue_Assign(&out, &g_Constants.values[i]);
            return true;
        }
    }
    return false;
}

void Code_Constant_Free() {
    for (int32_t i = 0; i < g_Constants.count; ++i) {
        MEM_FREE(g_Constants.names[i]);
        RValue_Free(&g_Constants.values[i]);
    }
    MEM_FREE(g_Constants.names);
    MEM_FREE(g_Constants.values);
    // The cleared table can be filled again from the start. The finders are separate and stay
    // installed.
    g_Constants = ConstantTable{};
}

void Code_Constant_SetFinder(ConstantResource kind, ConstantResourceFinder finder) {
    int32_t k = int32_t(kind);
    // Count is the number of slots and not a kind, so it is refused like any other value out of
    // range.
    if (k < 0 || k >= int32_t(ConstantResource::Count)) return;
    g_Finders[k] = finder;
}

ConstantResourceFinder Code_Constant_GetFinder(ConstantResource kind) {
    int32_t k = int32_t(kind);
    return k >= 0 && k < int32_t(ConstantResource::Count) ? g_Finders[k] : nullptr;
}
