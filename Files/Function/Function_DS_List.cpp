// ds_list_* builtins.
#include "Files/Function/Function_DS_Common.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

namespace {

// Implements the ds_list_* script functions over CDS_List. ListArg gives the list, or null after
// the report, and the handlers then leave the result untouched. Elements can carry a mark saying
// that their number names a nested list or map; the two mark handlers set it, and find_value
// strips it from the copy it returns. Clear and read finish with Ds_CollectDestroyed, which has to
// come after the list itself has changed.
CDS_List* ListArg(RValue* args, int argc, int i) {
    return static_cast<CDS_List*>(DsArgContainer(DS_KIND_LIST, args, argc, i));
}

DS_HANDLER(F_DsListCreate) { DsResult_Real(result, DsTable_Add(DS_KIND_LIST, MEM_NEW(CDS_List))); }

// An id outside the table is an error; one destroyed before is passed over.
DS_HANDLER(F_DsListDestroy) {
    int32_t id = -1;
    if (!DsArgId(args, argc, 0, &id)) return;
    // Tests the range and not DsTable_Get, because Get also returns null for a slot that was
    // emptied earlier, and that case must not be reported.
    if (!DsTable_InRange(DS_KIND_LIST, id)) {
        Ds_ReportNoIndex();
        return;
    }
    DsTable_Destroy(DS_KIND_LIST, id);
}

DS_HANDLER(F_DsListClear) {
    if (CDS_List* l = ListArg(args, argc, 0)) l->Clear();
    // Stands outside the if, so it runs even when the id named no list.
    Ds_CollectDestroyed();
}

DS_HANDLER(F_DsListCopy) {
    CDS_List* l = ListArg(args, argc, 0);
    if (l == nullptr) return;
    if (CDS_List* source = ListArg(args, argc, 1)) l->Copy(source);
}

DS_HANDLER(F_DsListSize) {
    if (CDS_List* l = ListArg(args, argc, 0)) DsResult_Real(result, l->Size());
}

DS_HANDLER(F_DsListEmpty) {
    if (CDS_List* l = ListArg(args, argc, 0)) DsResult_Real(result, l->Empty() ? 1.0 : 0.0);
}

DS_HANDLER(F_DsListAdd) {
    // With no value to add, the call is reported under the missing-index message before the id is
    // looked at.
    if (argc < 2) {
        Ds_ReportNoIndex();
        return;
    }
    if (CDS_List* l = ListArg(args, argc, 0)) {
        // Each argument after the id becomes an element of its own, in call order: (id, 7, 8, 9)
        // has argc 4 and makes three Add calls. This is why the table registers the function with
        // -1.
        for (int i = 1; i < argc; ++i) l->Add(&args[i]);
    }
}

DS_HANDLER(F_DsListInsert) {
    if (CDS_List* l = ListArg(args, argc, 0)) l->Insert(DsArgInt32(args, argc, 1), DsArg(args, argc, 2));
}

DS_HANDLER(F_DsListReplace) {
    if (CDS_List* l = ListArg(args, argc, 0)) l->Replace(DsArgInt32(args, argc, 1), DsArg(args, argc, 2));
}

DS_HANDLER(F_DsListDelete) {
    if (CDS_List* l = ListArg(args, argc, 0)) l->Delete(DsArgInt32(args, argc, 1));
}

DS_HANDLER(F_DsListFindIndex) {
    if (CDS_List* l = ListArg(args, argc, 0)) DsResult_Real(result, l->FindIndex(DsArg(args, argc, 1)));
}

DS_HANDLER(F_DsListFindValue) {
    if (CDS_List* l = ListArg(args, argc, 0)) DsResult_Value(result, l->GetValue(DsArgInt32(args, argc, 1)));
}

// Both callers pass their lookup on untested, so null is accepted here; its report is already out.
void MarkAndReturn(RValue& result, CDS_List* l, int32_t position, uint32_t mark) {
    if (l == nullptr) return;
    // Outside the list nothing is marked and, as for a find, the result is undefined.
    l->Mark(position, mark);
    // The mark stays on the stored element only: the script receives the copy without it, as from
    // ds_list_find_value.
    DsResult_Value(result, l->GetValue(position));
}

DS_HANDLER(F_DsListMarkAsList) {
    // The id is rounded here, so a real 3.5 names list 4; ds_list_mark_as_map goes through ListArg
    // and the integer getter instead.
    auto* l = static_cast<CDS_List*>(DsArgContainerRounded(DS_KIND_LIST, args, argc, 0));
    MarkAndReturn(result, l, DsArgInt32(args, argc, 1), VALUE_MARK_LIST);
}

DS_HANDLER(F_DsListMarkAsMap) { MarkAndReturn(result, ListArg(args, argc, 0), DsArgInt32(args, argc, 1), VALUE_MARK_MAP); }

DS_HANDLER(F_DsListSort) {
    if (CDS_List* l = ListArg(args, argc, 0)) l->Sort(DsArgBool(args, argc, 1));
}

DS_HANDLER(F_DsListShuffle) {
    if (CDS_List* l = ListArg(args, argc, 0)) l->Shuffle();
}

DS_HANDLER(F_DsListWrite) {
    if (CDS_List* l = ListArg(args, argc, 0)) DsResult_TakeText(result, l->WriteToString());
}

DS_HANDLER(F_DsListRead) {
    CDS_List* l = ListArg(args, argc, 0);
    if (l == nullptr || argc < 2) return;
    const char* text = QBGetString(args, 1);
    // Tested before the list is touched, so without a readable text the list keeps its content.
    if (text == nullptr) return;
    l->ReadFromString(text, DsArgLegacy(args, argc, 2));
    Ds_CollectDestroyed();
}

DS_HANDLER(F_DsListSet) {
    if (CDS_List* l = ListArg(args, argc, 0)) l->Set(DsArgInt32(args, argc, 1), DsArg(args, argc, 2));
}

// The previous value comes back whole, a mark included.
DS_HANDLER(F_DsListSetPost) {
    if (CDS_List* l = ListArg(args, argc, 0)) l->Set(DsArgInt32(args, argc, 1), DsArg(args, argc, 2), &result);
}

DS_HANDLER(F_DsListSetPre) {
    auto* l = static_cast<CDS_List*>(DsArgContainerRounded(DS_KIND_LIST, args, argc, 0));
    // A bad id leaves the result untouched, whereas ds_map_set_pre returns the value even then.
    if (l == nullptr) return;
    const RValue* value = DsArg(args, argc, 2);
    l->Set(DsArgInt32(args, argc, 1), value);
    // The result is taken from the argument and not read back from the list, so it does not depend
    // on what Set did with the position.
    RValue_Assign(&result, value);
}

const DsBuiltin kListFunctions[] = {
    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_post", F_DsListSetPost, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},
};

}  // namespace

void RegisterDsListFunctions() { DsBuiltins_Register(kListFunctions, sizeof kListFunctions / sizeof kListFunctions[0]); }
