// What every ds_* builtin shares: reading a container id and reporting a bad
// one, reading further arguments safely, and handing stored values back.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_DataStructures.h"
#include "Files/Support/DS_Tables.h"

// One registration table per builtin family.
struct DsBuiltin {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;  // -1: any number
};
void DsBuiltins_Register(const DsBuiltin* table, int32_t count);

// The messages of the ds_* builtins.
extern const char* const kDsErrorNoIndex;        // "Data structure with index does not exist."
extern const char* const kDsErrorInvalidList;    // "Invalid list index for value"
extern const char* const kDsErrorInvalidMap;     // "Invalid map index for value"
extern const char* const kDsErrorGridDimension;  // "Error: Can not resize a grid with a dimension of <=0\n"
void Ds_ReportNoIndex();

// Argument i, or a shared undefined value when the call passed fewer: a
// handler never reads past the arguments it was given.
const RValue* DsArg(RValue* args, int argc, int i);
// The typed getters, with the same guard; a missing argument reads as 0.
int32_t DsArgInt32(RValue* args, int argc, int i);
double DsArgReal(RValue* args, int argc, int i);
bool DsArgBool(RValue* args, int argc, int i);
// The optional legacy flag of the *_read builtins: integer value above 0.
bool DsArgLegacy(RValue* args, int argc, int i);

// Argument i as a container id, without a report of its own: false when
// the integer getter refused the argument's kind (it reported that).
bool DsArgId(RValue* args, int argc, int i, int32_t* id);

// The container named by argument i, or null after the report. An argument
// of a kind the integer getter refuses is reported by the getter alone and
// names no container.
void* DsArgContainer(DsKind kind, RValue* args, int argc, int i);
// The same for the handlers that take the id as the argument's real value
// rounded to the nearest integer (halves to even).
void* DsArgContainerRounded(DsKind kind, RValue* args, int argc, int i);

// Result helpers: a stored value comes back as a copy without its mark;
// no value at all gives undefined.
void DsResult_Value(RValue& result, const RValue* stored);
void DsResult_Real(RValue& result, double value);
// Takes a new manager text and makes it the string result.
void DsResult_TakeText(RValue& result, char* text);

// Family registrars, called by RegisterDataStructureFunctions in this order.
void RegisterDsCommonFunctions();
void RegisterDsStackFunctions();
void RegisterDsQueueFunctions();
void RegisterDsListFunctions();
void RegisterDsMapFunctions();
void RegisterDsPriorityFunctions();
void RegisterDsGridFunctions();

// The handler signature with every parameter possibly unused.
#define DS_HANDLER(name)                                                                                  \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* args)
