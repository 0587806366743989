// ds_priority_* builtins.
#include "Files/Function/Function_DS_Common.h"
#include "Files/Support/DS_Priority.h"
#include "Platform/MemoryManager.h"

namespace {

// Implements the ds_priority_* script functions over CDS_Priority. PriorityArg gives the queue, or
// null after the report, and the handler then leaves its result alone. The find functions copy a
// value out and keep the queue as it is, while delete_min and delete_max let the queue write the
// removed value straight into the result. The text functions hand a new string to the script, or
// pass the script's string to the queue.
CDS_Priority* PriorityArg(RValue* args, int argc, int i) {
    return static_cast<CDS_Priority*>(DsArgContainer(DS_KIND_PRIORITY, args, argc, i));
}

DS_HANDLER(F_DsPriorityCreate) { DsResult_Real(result, DsTable_Add(DS_KIND_PRIORITY, MEM_NEW(CDS_Priority))); }

DS_HANDLER(F_DsPriorityDestroy) {
    // The lookup serves as test and report, so an id already destroyed is reported here, while
    // ds_list_destroy passes over it. The id is then read again, because the table destroys by id
    // and not by pointer.
    if (PriorityArg(args, argc, 0) != nullptr) DsTable_Destroy(DS_KIND_PRIORITY, DsArgInt32(args, argc, 0));
}

DS_HANDLER(F_DsPriorityClear) {
    if (CDS_Priority* p = PriorityArg(args, argc, 0)) p->Clear();
}

DS_HANDLER(F_DsPriorityCopy) {
    CDS_Priority* p = PriorityArg(args, argc, 0);
    if (p == nullptr) return;
    // Looked up only after the target is found, so a bad target hides a bad source and nothing is
    // copied in either case.
    if (CDS_Priority* source = PriorityArg(args, argc, 1)) p->Copy(source);
}

DS_HANDLER(F_DsPrioritySize) {
    if (CDS_Priority* p = PriorityArg(args, argc, 0)) DsResult_Real(result, p->Size());
}

DS_HANDLER(F_DsPriorityEmpty) {
    if (CDS_Priority* p = PriorityArg(args, argc, 0)) DsResult_Real(result, p->Empty() ? 1.0 : 0.0);
}

DS_HANDLER(F_DsPriorityAdd) {
    // Argument 1 is the value and argument 2 its priority, the same order as in
    // ds_priority_change_priority; a missing one goes in as undefined.
    if (CDS_Priority* p = PriorityArg(args, argc, 0)) p->Add(DsArg(args, argc, 1), DsArg(args, argc, 2));
}

DS_HANDLER(F_DsPriorityChangePriority) {
    if (CDS_Priority* p = PriorityArg(args, argc, 0)) p->ChangePriority(DsArg(args, argc, 1), DsArg(args, argc, 2));
}

DS_HANDLER(F_DsPriorityFindPriority) {
    // Returns the priority as a copy without a mark; a null from the queue gives undefined.
    if (CDS_Priority* p = PriorityArg(args, argc, 0)) DsResult_Value(result, p->FindPriority(DsArg(args, argc, 1)));
}

DS_HANDLER(F_DsPriorityDeleteValue) {
    if (CDS_Priority* p = PriorityArg(args, argc, 0)) p->DeleteValue(DsArg(args, argc, 1));
}

// The removed value comes back whole, a mark included; the real 0 when empty.
DS_HANDLER(F_DsPriorityDeleteMin) {
    if (CDS_Priority* p = PriorityArg(args, argc, 0)) p->DeleteMin(&result);
}

DS_HANDLER(F_DsPriorityFindMin) {
    // Unlike ds_priority_delete_min, this goes through DsResult_Value, so a marked value reaches
    // the script without its mark.
    if (CDS_Priority* p = PriorityArg(args, argc, 0)) DsResult_Value(result, p->FindMin());
}

DS_HANDLER(F_DsPriorityDeleteMax) {
    // Bypasses DsResult_Value just as the minimum does, so the value leaves with any mark it had.
    if (CDS_Priority* p = PriorityArg(args, argc, 0)) p->DeleteMax(&result);
}

DS_HANDLER(F_DsPriorityFindMax) {
    if (CDS_Priority* p = PriorityArg(args, argc, 0)) DsResult_Value(result, p->FindMax());
}

DS_HANDLER(F_DsPriorityWrite) {
    // The one function of this family that rounds the id: a real 1.5 names queue 2.
    auto* p = static_cast<CDS_Priority*>(DsArgContainerRounded(DS_KIND_PRIORITY, args, argc, 0));
    if (p != nullptr) DsResult_TakeText(result, p->WriteToString());
}

// Unlike the other read builtins, the legacy flag is read as a flag (above 0.5).
DS_HANDLER(F_DsPriorityRead) {
    CDS_Priority* p = PriorityArg(args, argc, 0);
    // The count test guards the direct read of args[1]. A missing flag reads as off.
    if (p != nullptr && argc >= 2) p->ReadFromString(QBGetString(args, 1), DsArgBool(args, argc, 2));
}

const DsBuiltin kPriorityFunctions[] = {
    {"ds_priority_create", F_DsPriorityCreate, 0},
    {"ds_priority_destroy", F_DsPriorityDestroy, 1},
    {"ds_priority_clear", F_DsPriorityClear, 1},
    {"ds_priority_copy", F_DsPriorityCopy, 2},
    {"ds_priority_size", F_DsPrioritySize, 1},
    {"ds_priority_empty", F_DsPriorityEmpty, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_write", F_DsPriorityWrite, 1},
    {"ds_priority_read", F_DsPriorityRead, 2},
};

}  // namespace

void RegisterDsPriorityFunctions() {
    DsBuiltins_Register(kPriorityFunctions, sizeof kPriorityFunctions / sizeof kPriorityFunctions[0]);
}
