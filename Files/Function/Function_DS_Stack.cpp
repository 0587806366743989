// ds_stack_* builtins.
#include "Files/Function/Function_DS_Common.h"
#include "Files/Support/DS_Stack.h"
#include "Platform/MemoryManager.h"

namespace {

// Lets scripts work with stacks they know only by number. Create files a new CDS_Stack under
// DS_KIND_STACK and answers what the table returns; the other handlers get the object back from
// argument 0 through this lookup, and a null one ends the call with the result untouched. The kind
// and the cast belong together, since nothing checks the type here.
CDS_Stack* StackArg(RValue* args, int argc, int i) {
    return static_cast<CDS_Stack*>(DsArgContainer(DS_KIND_STACK, args, argc, i));
}

DS_HANDLER(F_DsStackCreate) { DsResult_Real(result, DsTable_Add(DS_KIND_STACK, MEM_NEW(CDS_Stack))); }

DS_HANDLER(F_DsStackDestroy) {
    // Destruction goes by id through the table, so the pointer is tested and then dropped.
    if (StackArg(args, argc, 0) != nullptr) DsTable_Destroy(DS_KIND_STACK, DsArgInt32(args, argc, 0));
}

DS_HANDLER(F_DsStackClear) {
    if (CDS_Stack* s = StackArg(args, argc, 0)) s->Clear();
}

DS_HANDLER(F_DsStackCopy) {
    CDS_Stack* s = StackArg(args, argc, 0);
    // A bad target ends the call before the source id is looked up.
    if (s == nullptr) return;
    if (CDS_Stack* source = StackArg(args, argc, 1)) s->Copy(source);
}

DS_HANDLER(F_DsStackSize) {
    if (CDS_Stack* s = StackArg(args, argc, 0)) DsResult_Real(result, s->Size());
}

DS_HANDLER(F_DsStackEmpty) {
    if (CDS_Stack* s = StackArg(args, argc, 0)) DsResult_Real(result, s->Empty() ? 1.0 : 0.0);
}

DS_HANDLER(F_DsStackPush) {
    // Nothing to push counts as a bad call, even with a valid id.
    if (argc < 2) {
        Ds_ReportNoIndex();
        return;
    }
    if (CDS_Stack* s = StackArg(args, argc, 0)) {
        // Pushing from left to right leaves the last argument on top: values 1, 2, 3 pop as 3, 2,
        // 1.
        for (int i = 1; i < argc; ++i) s->Push(&args[i]);
    }
}

DS_HANDLER(F_DsStackPop) {
    if (CDS_Stack* s = StackArg(args, argc, 0)) DsResult_Value(result, s->Pop());
}

DS_HANDLER(F_DsStackTop) {
    if (CDS_Stack* s = StackArg(args, argc, 0)) DsResult_Value(result, s->Top());
}

DS_HANDLER(F_DsStackWrite) {
    if (CDS_Stack* s = StackArg(args, argc, 0)) DsResult_TakeText(result, s->WriteToString());
}

DS_HANDLER(F_DsStackRead) {
    if (CDS_Stack* s = StackArg(args, argc, 0)) {
        // The argc test keeps args[1] from being read when no text was passed; the stack is then
        // left alone.
        if (argc >= 2) s->ReadFromString(QBGetString(args, 1), DsArgLegacy(args, argc, 2));
    }
}

const DsBuiltin kStackFunctions[] = {
    {"ds_stack_create", F_DsStackCreate, 0}, {"ds_stack_destroy", F_DsStackDestroy, 1},
    {"ds_stack_clear", F_DsStackClear, 1},   {"ds_stack_copy", F_DsStackCopy, 2},
    {"ds_stack_size", F_DsStackSize, 1},     {"ds_stack_empty", F_DsStackEmpty, 1},
    {"ds_stack_push", F_DsStackPush, -1},    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},       {"ds_stack_write", F_DsStackWrite, 1},
    {"ds_stack_read", F_DsStackRead, 2},
};

}  // namespace

// The row count comes from the array itself, so a new row needs no other change.
void RegisterDsStackFunctions() { DsBuiltins_Register(kStackFunctions, sizeof kStackFunctions / sizeof kStackFunctions[0]); }
