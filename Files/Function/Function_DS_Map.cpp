// ds_map_* builtins.
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_DS_Common.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

namespace {

// Implements the ds_map_* script functions over CDS_Map. MapArg gives the map, or null after the
// report; key and value then go to the map as DsArg pointers, with undefined standing in for a
// missing one. Lookups return entries that still belong to the map, and the handlers copy the key
// or value out through DsResult_Value, where null becomes undefined. Lists and maps are nested
// through AddNested, which stores the child's id as a marked real.
CDS_Map* MapArg(RValue* args, int argc, int i) {
    return static_cast<CDS_Map*>(DsArgContainer(DS_KIND_MAP, args, argc, i));
}

DS_HANDLER(F_DsMapCreate) {
    // Only a call with exactly one argument chooses the bucket count; with none, or with more than
    // one, the default is used.
    int32_t buckets = argc == 1 ? DsArgInt32(args, argc, 0) : DS_MAP_DEFAULT_BUCKETS;
    // The map is complete before its id is published.
    DsResult_Real(result, DsTable_Add(DS_KIND_MAP, MEM_NEW(CDS_Map, buckets)));
}

DS_HANDLER(F_DsMapDestroy) {
    int32_t id = -1;
    if (!DsArgId(args, argc, 0, &id)) return;
    // Only an id outside the table is reported. One that is in range but already destroyed goes on
    // to DsTable_Destroy without a message.
    if (!DsTable_InRange(DS_KIND_MAP, id)) {
        Ds_ReportNoIndex();
        return;
    }
    DsTable_Destroy(DS_KIND_MAP, id);
}

DS_HANDLER(F_DsMapClear) {
    if (CDS_Map* m = MapArg(args, argc, 0)) m->Clear();
    // Runs after the clear, and also when the id was bad.
    Ds_CollectDestroyed();
}

DS_HANDLER(F_DsMapCopy) {
    CDS_Map* m = MapArg(args, argc, 0);
    if (m == nullptr) return;
    if (CDS_Map* source = MapArg(args, argc, 1)) m->Copy(source);
}

DS_HANDLER(F_DsMapSize) {
    if (CDS_Map* m = MapArg(args, argc, 0)) DsResult_Real(result, m->Size());
}

DS_HANDLER(F_DsMapEmpty) {
    if (CDS_Map* m = MapArg(args, argc, 0)) DsResult_Real(result, m->Empty() ? 1.0 : 0.0);
}

DS_HANDLER(F_DsMapAdd) {
    // Passes the map's own answer on as 1 or 0; ds_map_set gives the script no such answer.
    if (CDS_Map* m = MapArg(args, argc, 0)) DsResult_Real(result, m->Add(DsArg(args, argc, 1), DsArg(args, argc, 2)) ? 1.0 : 0.0);
}

DS_HANDLER(F_DsMapSet) {
    if (CDS_Map* m = MapArg(args, argc, 0)) m->Set(DsArg(args, argc, 1), DsArg(args, argc, 2));
}

// The result is the value given, also when the id is bad.
DS_HANDLER(F_DsMapSetPre) {
    RValue_Assign(&result, DsArg(args, argc, 2));
    if (CDS_Map* m = MapArg(args, argc, 0)) m->Set(DsArg(args, argc, 1), DsArg(args, argc, 2));
}

DS_HANDLER(F_DsMapSetPost) {
    if (CDS_Map* m = MapArg(args, argc, 0)) m->Set(DsArg(args, argc, 1), DsArg(args, argc, 2), &result);
}

DS_HANDLER(F_DsMapReplace) {
    if (CDS_Map* m = MapArg(args, argc, 0)) {
        DsResult_Real(result, m->Replace(DsArg(args, argc, 1), DsArg(args, argc, 2)) ? 1.0 : 0.0);
    }
}

// The nesting builtins: the value must be a plain real (no mark, not an
// int32) naming a live container of the right kind; it is stored marked.
void AddNested(RValue& result, RValue* args, int argc, DsKind childKind, bool replace) {
    CDS_Map* m = MapArg(args, argc, 0);
    if (m == nullptr) return;
    const RValue* child = DsArg(args, argc, 2);
    // Compares the raw kind field, not Kind(), so a real that already carries a mark fails. The
    // kind test must come first, since val.real is read only for a real. The number is truncated
    // for the lookup, so 3.9 is checked as container 3.
    if (child->kind != VALUE_REAL || DsTable_Get(childKind, Ds_TruncateToInt32(child->val.real)) == nullptr) {
        // Reached for a wrong kind as well as for an id with no live container; the map is
        // unchanged and the result is not set.
        ReportScriptError(childKind == DS_KIND_LIST ? kDsErrorInvalidList : kDsErrorInvalidMap, false);
        return;
    }
    RValue marked;
    // A fresh value is built so that the mark goes on the stored copy and the caller's argument
    // stays a plain real.
    RValue_InitReal(&marked, child->val.real);
    marked.kind |= childKind == DS_KIND_LIST ? VALUE_MARK_LIST : VALUE_MARK_MAP;
    // The two branches differ only in the map method called, so adding and replacing a child share
    // the checks above. The child must exist beforehand; nothing here creates it.
    bool done = replace ? m->Replace(DsArg(args, argc, 1), &marked) : m->Add(DsArg(args, argc, 1), &marked);
    DsResult_Real(result, done ? 1.0 : 0.0);
}

DS_HANDLER(F_DsMapAddList) { AddNested(result, args, argc, DS_KIND_LIST, false); }
DS_HANDLER(F_DsMapAddMap) { AddNested(result, args, argc, DS_KIND_MAP, false); }
DS_HANDLER(F_DsMapReplaceList) { AddNested(result, args, argc, DS_KIND_LIST, true); }
DS_HANDLER(F_DsMapReplaceMap) { AddNested(result, args, argc, DS_KIND_MAP, true); }

DS_HANDLER(F_DsMapDelete) {
    if (CDS_Map* m = MapArg(args, argc, 0)) m->Delete(DsArg(args, argc, 1));
}

DS_HANDLER(F_DsMapExists) {
    if (CDS_Map* m = MapArg(args, argc, 0)) DsResult_Real(result, m->Exists(DsArg(args, argc, 1)) ? 1.0 : 0.0);
}

// Shared by the four functions that step through keys. Null, as when there is no such entry,
// becomes undefined, which is how a script sees the end of a walk.
void KeyResult(RValue& result, const DsMapEntry* entry) { DsResult_Value(result, entry != nullptr ? &entry->key : nullptr); }

DS_HANDLER(F_DsMapFindValue) {
    // The id is rounded to the nearest integer here, unlike in ds_map_exists, which takes it
    // through MapArg.
    auto* m = static_cast<CDS_Map*>(DsArgContainerRounded(DS_KIND_MAP, args, argc, 0));
    if (m == nullptr) return;
    const DsMapEntry* e = m->Find(DsArg(args, argc, 1));
    // A missing key gives undefined, and so does a stored undefined; ds_map_exists tells the two
    // apart.
    DsResult_Value(result, e != nullptr ? &e->value : nullptr);
}

DS_HANDLER(F_DsMapFindPrevious) {
    if (CDS_Map* m = MapArg(args, argc, 0)) KeyResult(result, m->FindPrevious(DsArg(args, argc, 1)));
}

DS_HANDLER(F_DsMapFindNext) {
    // The walk keeps no cursor: the script passes back the key it got last, starting from
    // ds_map_find_first, and stops at undefined.
    if (CDS_Map* m = MapArg(args, argc, 0)) KeyResult(result, m->FindNext(DsArg(args, argc, 1)));
}

DS_HANDLER(F_DsMapFindFirst) {
    if (CDS_Map* m = MapArg(args, argc, 0)) KeyResult(result, m->FindFirst());
}

DS_HANDLER(F_DsMapFindLast) {
    if (CDS_Map* m = MapArg(args, argc, 0)) KeyResult(result, m->FindLast());
}

DS_HANDLER(F_DsMapWrite) {
    if (CDS_Map* m = MapArg(args, argc, 0)) DsResult_TakeText(result, m->WriteToString());
}

DS_HANDLER(F_DsMapRead) {
    CDS_Map* m = MapArg(args, argc, 0);
    // Keeps QBGetString from reading args[1] when the call did not pass it.
    if (m == nullptr || argc < 2) return;
    // A null text leaves the map as it was.
    if (const char* text = QBGetString(args, 1)) m->ReadFromString(text);
}

const DsBuiltin kMapFunctions[] = {
    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
};

}  // namespace

void RegisterDsMapFunctions() { DsBuiltins_Register(kMapFunctions, sizeof kMapFunctions / sizeof kMapFunctions[0]); }
