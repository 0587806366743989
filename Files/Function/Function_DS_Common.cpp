// Shared argument, id and result handling of the ds_* builtins, the two
// builtins that span every kind, and the registrar of them all.
#include "Files/Function/Function_DS_Common.h"

#include <cmath>

#include "Files/Code/ScriptError.h"
#include "Files/Function/DsMapSecureBuiltins.h"
#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

// Turns the raw argument array of a script call into typed values, container ids and live
// containers, and gives handlers one way to write results. A handler normally fetches its
// container with DsArgContainer or DsArgContainerRounded, stops on null because the report is
// already out, reads further arguments through the guarded getters and ends in a DsResult_ helper.
// An id has meaning only together with its DsKind, since DsTable_Get takes both.
// RegisterDataStructureFunctions runs the family registrars, which feed their tables to
// Function_Add.
const char* const kDsErrorNoIndex = "Data structure with index does not exist.";
const char* const kDsErrorInvalidList = "Invalid list index for value";
const char* const kDsErrorInvalidMap = "Invalid map index for value";
const char* const kDsErrorGridDimension = "Error: Can not resize a grid with a dimension of <=0\n";

void Ds_ReportNoIndex() { ReportScriptError(kDsErrorNoIndex, false); }

void DsBuiltins_Register(const DsBuiltin* table, int32_t count) {
    for (int32_t i = 0; i < count; ++i) Function_Add(table[i].name, table[i].handler, table[i].argumentCount, true);
}

namespace {

RValue s_missing = {{0}, 0, VALUE_UNDEFINED};

// Kinds QBGetInt32 turns into a number; any other it refuses with a report.
bool NumberKind(const RValue* v) {
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_STRING:
    case VALUE_OBJECT:
        return true;
    default:
        return false;
    }
}

}  // namespace

const RValue* DsArg(RValue* args, int argc, int i) {
    if (i < argc) return &args[i];
    // Refilled before it is handed out, so the caller sees undefined whatever the object held
    // before. Two missing arguments of one call share this address.
    s_missing = RValue{{0}, 0, VALUE_UNDEFINED};
    return &s_missing;
}

int32_t DsArgInt32(RValue* args, int argc, int i) { return i < argc ? QBGetInt32(args, i) : 0; }
double DsArgReal(RValue* args, int argc, int i) { return i < argc ? QBGetReal(args, i) : 0.0; }
bool DsArgBool(RValue* args, int argc, int i) { return i < argc ? QBGetBool(args, i) : false; }
// The test is above 0, not nonzero, so a negative flag reads as off.
bool DsArgLegacy(RValue* args, int argc, int i) { return i < argc && QBGetInt32(args, i) > 0; }

bool DsArgId(RValue* args, int argc, int i, int32_t* id) {
    *id = -1;
    // A missing argument counts as readable and leaves the id at -1; the caller's lookup then
    // finds no container. False is kept for the case where a report is already out.
    if (i >= argc) return true;
    // The kind is tested first because the int32 that QBGetInt32 returns cannot itself show a
    // refusal.
    if (!NumberKind(&args[i])) {
        QBGetInt32(args, i);  // the getter's own report
        return false;
    }
    *id = QBGetInt32(args, i);
    return true;
}

void* DsArgContainer(DsKind kind, RValue* args, int argc, int i) {
    int32_t id = -1;
    if (!DsArgId(args, argc, i, &id)) return nullptr;
    void* container = DsTable_Get(kind, id);
    if (container == nullptr) Ds_ReportNoIndex();
    return container;
}

void* DsArgContainerRounded(DsKind kind, RValue* args, int argc, int i) {
    if (i >= argc) {
        Ds_ReportNoIndex();
        return nullptr;
    }
    const RValue* v = &args[i];
    // Only these two kinds have their val.real read directly below; other kinds take the integer
    // getter's path.
    if (v->Kind() != VALUE_REAL && v->Kind() != VALUE_BOOL) return DsArgContainer(kind, args, argc, i);
    // Round half to even (the default rounding mode); NaN and values beyond
    // the id range name no container.
    double r = std::nearbyint(v->val.real);
    // The range is tested on the double because casting one outside int32 is undefined. 2.5 has
    // become 2 and 3.5 has become 4; -0.4 became -0.0, which passes as id 0, while -0.6 became -1
    // and fails.
    int32_t id = (r >= 0.0 && r < 2147483648.0) ? static_cast<int32_t>(r) : -1;
    void* container = DsTable_Get(kind, id);
    if (container == nullptr) Ds_ReportNoIndex();
    return container;
}

void DsResult_Value(RValue& result, const RValue* stored) {
    if (stored == nullptr) {
        RValue_Free(&result);
        return;
    }
    DsValue_CopyUnmarked(&result, stored);
}

void DsResult_Real(RValue& result, double value) {
    // Whatever the result held must be released first: RValue_InitReal writes over the old content
    // without looking at it.
    RValue_Free(&result);
    RValue_InitReal(&result, value);
}

void DsResult_TakeText(RValue& result, char* text) {
    RValue_SetString(&result, text);
    // Ownership of the text ends here, so the caller must not touch or free it afterwards.
    MEM_FREE(text);
}

// ---- the builtins of every kind ----

namespace {

void F_DsSetPrecision(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Ds_SetPrecision(DsArgReal(args, argc, 0));
}

// ds_type_map 1, list 2, stack 3, queue 4, grid 5, priority 6.
constexpr DsKind kTypeKinds[] = {DS_KIND_MAP, DS_KIND_LIST, DS_KIND_STACK, DS_KIND_QUEUE, DS_KIND_GRID,
                                 DS_KIND_PRIORITY};

void F_DsExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    int32_t id = DsArgInt32(args, argc, 0);
    int32_t type = DsArgInt32(args, argc, 1);
    // The range test must come before the array index: type 2 reads kTypeKinds[1], the list kind,
    // and a missing type reads as 0 and gives false. An id with no container is an answer here,
    // not an error, so nothing is reported.
    bool live = type >= 1 && type <= 6 && DsTable_Get(kTypeKinds[type - 1], id) != nullptr;
    DsResult_Real(result, live ? 1.0 : 0.0);
}

const DsBuiltin kCommonFunctions[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},
};

}  // namespace

void RegisterDsCommonFunctions() {
    DsBuiltins_Register(kCommonFunctions, sizeof kCommonFunctions / sizeof kCommonFunctions[0]);
}

void RegisterDataStructureFunctions() {
    RegisterDsCommonFunctions();
    RegisterDsStackFunctions();
    RegisterDsQueueFunctions();
    RegisterDsListFunctions();
    RegisterDsMapFunctions();
    RegisterDsMapSecureFunctions();  // the machine-bound map files close the map family
    RegisterDsPriorityFunctions();
    RegisterDsGridFunctions();
}
