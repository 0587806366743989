/*
 * Lets native code create maps and lists, fill them and clear them by id. An add wraps its plain
 * argument in a temporary RValue, looks the container up in its table and passes the value to the
 * container's own method; a bad id is reported and nothing is stored. Creation works the other way
 * round: the container is made first and enters the table last. Clearing ends by draining the list
 * of detached containers kept with the tables.
 */
#include "Files/Support/DS_Services.h"

#include <cstdarg>

#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_DS_Common.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Tables.h"
#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

namespace {

// The table holds untyped pointers, so T must be the class stored under that kind; the cast can't
// check it. After a null the error is already reported, and callers just stop.
template <typename T>
T* Checked(DsKind kind, int32_t id) {
    void* p = DsTable_Get(kind, id);
    if (p == nullptr) Ds_ReportNoIndex();
    return static_cast<T*>(p);
}

// The key is a temporary released here after Add; the value remains the caller's to release.
void AddToMap(int32_t id, const char* key, const RValue* value) {
    if (CDS_Map* m = Checked<CDS_Map>(DS_KIND_MAP, id)) {
        RValue k;
        RValue_InitString(&k, key);
        m->Add(&k, value);
        RValue_Free(&k);
    }
}

void AddToList(int32_t id, const RValue* value) {
    if (CDS_List* l = Checked<CDS_List>(DS_KIND_LIST, id)) l->Add(value);
}

void ReplaceInMap(int32_t id, const char* key, const RValue* value) {
    if (CDS_Map* m = Checked<CDS_Map>(DS_KIND_MAP, id)) {
        RValue k;
        RValue_InitString(&k, key ? key : "");
        m->Replace(&k, value);
        RValue_Free(&k);
    }
}

}  // namespace

// ---- creation and slots ----

int32_t DsMap_Publish(CDS_Map* map, uint64_t* serial) { return DsTable_Add(DS_KIND_MAP, map, serial); }

// Each entry takes three arguments, even when one is unused: a count of 2 reads six. The number
// must be passed as a double (5.0, not 5), since variadic arguments aren't converted to the type
// read here.
int32_t CreateDsMap(int32_t count, ...) {
    CDS_Map* map = MEM_NEW(CDS_Map, DS_MAP_DEFAULT_BUCKETS);
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(args, const char*);
        double number = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddKeyValue(key, number, text);
    }
    va_end(args);
    return DsMap_Publish(map);
}

int32_t DsMap_Create() { return DsMap_Create(DS_MAP_DEFAULT_BUCKETS); }
int32_t DsMap_Create(int32_t buckets) { return DsMap_Publish(MEM_NEW(CDS_Map, buckets)); }
int32_t DsList_Create() { return DsTable_Add(DS_KIND_LIST, MEM_NEW(CDS_List)); }

// ---- maps ----

CDS_Map* DsMap_Get(int32_t id) { return DsMap_Lookup(id); }

// Only the range is checked: with 3 slots, id 3 is reported, while id 1, if already destroyed,
// passes and does nothing.
void DsMap_Destroy(int32_t id) {
    if (!DsTable_InRange(DS_KIND_MAP, id)) {
        Ds_ReportNoIndex();
        return;
    }
    DsTable_Destroy(DS_KIND_MAP, id);
}

void DsMap_Clear(int32_t id) {
    if (CDS_Map* m = Checked<CDS_Map>(DS_KIND_MAP, id)) m->Clear();
    // Containers the clear detached stay allocated until this runs.
    Ds_CollectDestroyed();
}

void DsMap_AddReal(int32_t id, const char* key, double value) {
    RValue v;
    RValue_InitReal(&v, value);
    AddToMap(id, key, &v);
}

void DsMap_AddInt64(int32_t id, const char* key, int64_t value) {
    RValue v;
    RValue_InitInt64(&v, value);
    AddToMap(id, key, &v);
}

void DsMap_AddString(int32_t id, const char* key, const char* value) {
    RValue v;
    RValue_InitString(&v, value);
    AddToMap(id, key, &v);
    RValue_Free(&v);
}

void DsMap_ReplaceReal(int32_t id, const char* key, double value) {
    RValue v;
    RValue_InitReal(&v, value);
    ReplaceInMap(id, key, &v);
}

void DsMap_ReplaceString(int32_t id, const char* key, const char* value) {
    RValue v;
    RValue_InitString(&v, value ? value : "");
    ReplaceInMap(id, key, &v);
    RValue_Free(&v);
}

void DsMap_AddList(int32_t id, const char* key, int32_t listId) {
    if (DsMap_Lookup(id) == nullptr) {
        Ds_ReportNoIndex();
        return;
    }
    if (DsList_Lookup(listId) == nullptr) {
        ReportScriptError(kDsErrorInvalidList, false);
        return;
    }
    RValue v;
    RValue_InitReal(&v, listId);
    // The mark goes on before the value is stored, so the map receives a list reference, not a
    // plain number.
    v.kind |= VALUE_MARK_LIST;
    AddToMap(id, key, &v);
}

// ---- lists ----

void DsList_Clear(int32_t id) {
    if (CDS_List* l = Checked<CDS_List>(DS_KIND_LIST, id)) l->Clear();
    Ds_CollectDestroyed();
}

void DsList_AddReal(int32_t id, double value) {
    RValue v;
    RValue_InitReal(&v, value);
    AddToList(id, &v);
}

void DsList_AddInt64(int32_t id, int64_t value) {
    RValue v;
    RValue_InitInt64(&v, value);
    AddToList(id, &v);
}

void DsList_AddString(int32_t id, const char* value) {
    RValue v;
    RValue_InitString(&v, value);
    AddToList(id, &v);
    RValue_Free(&v);
}

void DsList_AddMap(int32_t listId, int32_t mapId) {
    CDS_List* l = Checked<CDS_List>(DS_KIND_LIST, listId);
    if (l == nullptr) return;
    RValue v;
    RValue_InitReal(&v, mapId);
    l->Add(&v);
    // Add appends, so the new value is the last one: in a list that held 3, index 3.
    l->Mark(l->Size() - 1, VALUE_MARK_MAP);
}

// ---- raw tables ----

CDS_Grid** DsGrid_GetTable(int32_t* count) {
    *count = g_DsTables[DS_KIND_GRID].count;
    // The array moves when a later creation grows the table, so don't keep the pointer. Destroyed
    // ids are null entries.
    return reinterpret_cast<CDS_Grid**>(g_DsTables[DS_KIND_GRID].items);
}
