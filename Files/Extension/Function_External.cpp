/*
 * Connects the external_* script builtins to the native function table of DLL_Main. The definers
 * turn script arguments into string flags and meet in Define, which returns the new definition's
 * index to the game as a number. The callers take that index as their first argument and pass the
 * rest on. RegisterExternalFunctions enters all of them from one table, whose argument counts must
 * agree with what each handler reads.
 */
#include "Files/Extension/Function_External.h"

#include <cmath>
#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Extension/DLL_Main.h"

namespace {

constexpr int32_t kTypeString = 1;  // any other type code is a real

const char kWrongDefineCount[] = "Wrong number of arguments to external_define()";
const char kTooManyArguments[] = "DLL functions can have at most 16 arguments";
const char kStringsBeyondFour[] = "DLL functions with more than 4 arguments cannot have string arguments";
const char kDefineFailed[] = "Error defining an external function.";

void Define(RValue& result, RValue* args, int32_t count, const int32_t* types, int32_t resultType) {
    const char* dll = QBGetString(args, 0);
    const char* function = QBGetString(args, 1);
    // One slot more than the maximum, as DLL_DefineFunction expects 17; flags past count stay 0.
    int32_t flags[kExternalMaxArguments + 1] = {};
    for (int32_t i = 0; i < count; ++i) flags[i] = types[i] == kTypeString;
    int32_t index = -1;
    if (dll && function) index = DLL_DefineFunction(dll, function, 0, count, flags, resultType == kTypeString);
    // The error is reported, yet -1 is still stored below; a later call with that index gives real
    // 0.
    if (index < 0) ReportScriptError(kDefineFailed, false);
    result.val.real = index;
}

void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The arguments are library, function, calltype, result type and count, then one type each, so
    // five must exist before the count is read. The calltype is not read, as it has no effect.
    if (argc < 5) {
        ReportScriptError(kWrongDefineCount, false);
        return;
    }
    int32_t count = QBGetInt32(args, 4);
    // Added in 64 bits so that a count of 2147483647 cannot overflow. With argc at least 5, a
    // match also proves that count is not negative: three types need argc 8.
    if (int64_t(argc) != int64_t(count) + 5) {
        ReportScriptError(kWrongDefineCount, false);
        return;
    }
    // Must come before the loop, since types has room for 16.
    if (count >= kExternalMaxArguments + 1) {
        ReportScriptError(kTooManyArguments, false);
        return;
    }
    int32_t types[kExternalMaxArguments] = {};
    for (int32_t i = 0; i < count; ++i) {
        types[i] = QBGetInt32(args, 5 + i);
        // Tests for nonzero, not for kTypeString: the code 2 counts as real with up to four
        // arguments but is refused from five on.
        if (count > 4 && types[i] != 0) {
            ReportScriptError(kStringsBeyondFour, false);
            return;
        }
    }
    Define(result, args, count, types, QBGetInt32(args, 3));
}

// external_define0 to external_define4: the argument types follow the two
// names, the result type comes last.
template <int32_t N>
void F_ExternalDefineTyped(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // An array cannot have zero elements, so N = 0 keeps one unused slot. For N = 2 the types are
    // args[2] and args[3] and the result type is args[4], five arguments in all.
    int32_t types[N > 0 ? N : 1] = {};
    for (int32_t i = 0; i < N; ++i) types[i] = QBGetInt32(args, 2 + i);
    Define(result, args, N, types, QBGetInt32(args, 2 + N));
}

// external_define5 to external_define8: real arguments only.
template <int32_t N>
void F_ExternalDefineReals(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // All zeros marks every argument as real, so the game passes no types and the result type
    // directly follows the two names.
    const int32_t types[N] = {};
    Define(result, args, N, types, QBGetInt32(args, 2));
}

void F_ExternalCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    double index = QBGetReal(args, 0);
    // Rounds to the nearest index, 2.7 to 3. NaN fails the comparison and, like values out of
    // range, becomes -1, which names no definition.
    int32_t rounded = std::fabs(index) < 2147483647.0 ? int32_t(std::lround(index)) : -1;
    DLL_CallFunction(rounded, argc - 1, args + 1, &result);
}

template <int32_t N>
void F_ExternalCallN(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // argc is not checked; N + 1 arguments are registered for this handler, the index and N
    // values.
    DLL_CallFunction(QBGetInt32(args, 0), N, args + 1, &result);
}

void F_ExternalFree(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (args[0].Kind() != VALUE_STRING) return;
    // The game names the library as it defined it; the definitions hold
    // the file that name resolved to.
    std::string path = DLL_ResolveLibrary(RValue_GetString(&args[0]));
    // All definitions from that file lose their library at once, and calling their indexes then
    // gives real 0.
    if (!path.empty()) DLL_FreeFunction(path.c_str());
}

struct ExternalRegistration {
    const char* name;
    BuiltinHandler handler;
    // Counts every script argument, names and index included; it is -1 for the two builtins that
    // check argc themselves.
    int32_t argumentCount;
};

constexpr ExternalRegistration kExternalFunctions[] = {
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},
    {"external_define0", F_ExternalDefineTyped<0>, 3},
    {"external_call0", F_ExternalCallN<0>, 1},
    {"external_define1", F_ExternalDefineTyped<1>, 4},
    {"external_call1", F_ExternalCallN<1>, 2},
    {"external_define2", F_ExternalDefineTyped<2>, 5},
    {"external_call2", F_ExternalCallN<2>, 3},
    {"external_define3", F_ExternalDefineTyped<3>, 6},
    {"external_call3", F_ExternalCallN<3>, 4},
    {"external_define4", F_ExternalDefineTyped<4>, 7},
    {"external_call4", F_ExternalCallN<4>, 5},
    {"external_define5", F_ExternalDefineReals<5>, 3},
    {"external_call5", F_ExternalCallN<5>, 6},
    {"external_define6", F_ExternalDefineReals<6>, 3},
    {"external_call6", F_ExternalCallN<6>, 7},
    {"external_define7", F_ExternalDefineReals<7>, 3},
    {"external_call7", F_ExternalCallN<7>, 8},
    {"external_define8", F_ExternalDefineReals<8>, 3},
    {"external_call8", F_ExternalCallN<8>, 9},
};

}  // namespace

void RegisterExternalFunctions() {
    for (const ExternalRegistration& entry : kExternalFunctions)
        Function_Add(entry.name, entry.handler, entry.argumentCount, true);
}
