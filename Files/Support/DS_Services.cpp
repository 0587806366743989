#include "Files/Support/DS_Services.h"

#include <cstdarg>

#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_DS_Common.h"
#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Priority.h"
#include "Files/Support/DS_Queue.h"
#include "Files/Support/DS_Stack.h"
#include "Files/Support/DS_Tables.h"
#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

namespace {

template <typename T>
T* Checked(DsKind kind, int32_t id) {
    void* p = DsTable_Get(kind, id);
    if (p == nullptr) Ds_ReportNoIndex();
    return static_cast<T*>(p);
}

void InitNumberOrText(RValue* v, double number, const char* text) {
    if (text != nullptr) RValue_InitString(v, text); else RValue_InitReal(v, number);
}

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

bool TryAdd(int32_t id, const RValue* key, const RValue* value) {
    CDS_Map* m = DsMap_Get(id);
    return m != nullptr && m->Add(key, value);
}

}  // namespace

// ---- creation and slots ----

int32_t DsMap_Publish(CDS_Map* map) { return DsTable_Add(DS_KIND_MAP, map); }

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

int32_t DsMap_Create() { return DsMap_Publish(MEM_NEW(CDS_Map, DS_MAP_DEFAULT_BUCKETS)); }
int32_t DsList_Create() { return DsTable_Add(DS_KIND_LIST, MEM_NEW(CDS_List)); }
int32_t DsQueue_Create() { return DsTable_Add(DS_KIND_QUEUE, MEM_NEW(CDS_Queue)); }
int32_t DsStack_Create() { return DsTable_Add(DS_KIND_STACK, MEM_NEW(CDS_Stack)); }
int32_t DsGrid_Create(int32_t width, int32_t height) {
    return DsTable_Add(DS_KIND_GRID, MEM_NEW(CDS_Grid, width, height));
}

int32_t DsMap_FindFreeSlot() { return DsTable_Reserve(DS_KIND_MAP); }
int32_t DsList_FindFreeSlot() { return DsTable_Reserve(DS_KIND_LIST); }
void DsMap_FillSlot(int32_t id, CDS_Map* map) { DsTable_Fill(DS_KIND_MAP, id, map); }
void DsList_FillSlot(int32_t id, CDS_List* list) { DsTable_Fill(DS_KIND_LIST, id, list); }

// ---- maps ----

CDS_Map* DsMap_Get(int32_t id) { return DsMap_Lookup(id); }

void DsMap_Destroy(int32_t id) {
    if (!DsTable_InRange(DS_KIND_MAP, id)) {
        Ds_ReportNoIndex();
        return;
    }
    DsTable_Destroy(DS_KIND_MAP, id);
}

void DsMap_Clear(int32_t id) {
    if (CDS_Map* m = Checked<CDS_Map>(DS_KIND_MAP, id)) m->Clear();
    Ds_CollectDestroyed();
}

void DsMap_AddInt(int32_t id, const char* key, int32_t value) { DsMap_AddReal(id, key, value); }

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

void DsMap_AddPtr(int32_t id, const char* key, void* value) {
    RValue v;
    RValue_InitPtr(&v, value);
    AddToMap(id, key, &v);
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
    v.kind |= VALUE_MARK_LIST;
    AddToMap(id, key, &v);
}

bool DsMap_TryAddReal(int32_t id, const char* key, double value) {
    RValue k, v;
    RValue_InitString(&k, key);
    RValue_InitReal(&v, value);
    bool added = TryAdd(id, &k, &v);
    RValue_Free(&k);
    return added;
}

bool DsMap_TryAddString(int32_t id, const char* key, const char* value) {
    RValue k, v;
    RValue_InitString(&k, key);
    RValue_InitString(&v, value);
    bool added = TryAdd(id, &k, &v);
    RValue_Free(&k);
    RValue_Free(&v);
    return added;
}

bool DsMap_TryAddRealAtNumber(int32_t id, double key, double value) {
    RValue k, v;
    RValue_InitReal(&k, key);
    RValue_InitReal(&v, value);
    return TryAdd(id, &k, &v);
}

bool DsMap_TryAddStringAtNumber(int32_t id, double key, const char* value) {
    RValue k, v;
    RValue_InitReal(&k, key);
    RValue_InitString(&v, value);
    bool added = TryAdd(id, &k, &v);
    RValue_Free(&v);
    return added;
}

// ---- lists ----

void DsList_Clear(int32_t id) {
    if (CDS_List* l = Checked<CDS_List>(DS_KIND_LIST, id)) l->Clear();
    Ds_CollectDestroyed();
}

void DsList_AddInt(int32_t id, int32_t value) { DsList_AddReal(id, value); }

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
    l->Mark(l->Size() - 1, VALUE_MARK_MAP);
}

// ---- queues and stacks ----

void DsQueue_EnqueueValues(int32_t id, int32_t count, ...) {
    if (id < 0) return;
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        double number = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        RValue v;
        InitNumberOrText(&v, number, text);
        if (CDS_Queue* q = Checked<CDS_Queue>(DS_KIND_QUEUE, id)) q->Enqueue(&v);
        RValue_Free(&v);
    }
    va_end(args);
}

void DsQueue_EnqueueValuesPtr(int32_t id, int32_t count, ...) {
    if (id < 0) return;
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        double number = va_arg(args, double);
        void* pointer = va_arg(args, void*);
        RValue v;
        if (pointer != nullptr) RValue_InitPtr(&v, pointer); else RValue_InitReal(&v, number);
        if (CDS_Queue* q = Checked<CDS_Queue>(DS_KIND_QUEUE, id)) q->Enqueue(&v);
    }
    va_end(args);
}

void DsQueue_Dequeue(int32_t id, RValue* value) {
    if (id < 0) return;
    CDS_Queue* q = Checked<CDS_Queue>(DS_KIND_QUEUE, id);
    if (q == nullptr) return;
    RValue* head = q->Dequeue();
    if (head != nullptr) RValue_Assign(value, head); else RValue_Free(value);
}

int32_t DsQueue_Size(int32_t id) {
    if (id < 0) return 0;
    CDS_Queue* q = Checked<CDS_Queue>(DS_KIND_QUEUE, id);
    return q != nullptr ? q->Size() : 0;
}

void DsQueue_Clear(int32_t id) {
    if (id < 0) return;
    if (CDS_Queue* q = Checked<CDS_Queue>(DS_KIND_QUEUE, id)) q->Clear();
}

void DsStack_PushValues(int32_t count, RValue** values) {
    if (count <= 1) {
        Ds_ReportNoIndex();
        return;
    }
    CDS_Stack* s = Checked<CDS_Stack>(DS_KIND_STACK, Ds_TruncateToInt32(RValue_ToReal(values[0])));
    if (s == nullptr) return;
    for (int32_t i = 1; i < count; ++i) s->Push(values[i]);
}

RValue* DsStack_PopPtr(int32_t id) {
    CDS_Stack* s = Checked<CDS_Stack>(DS_KIND_STACK, id);
    return s != nullptr ? s->Pop() : nullptr;
}

// ---- raw tables ----

CDS_Stack** DsStack_GetTable(int32_t* count) {
    *count = g_DsTables[DS_KIND_STACK].count;
    return reinterpret_cast<CDS_Stack**>(g_DsTables[DS_KIND_STACK].items);
}
CDS_Queue** DsQueue_GetTable(int32_t* count) {
    *count = g_DsTables[DS_KIND_QUEUE].count;
    return reinterpret_cast<CDS_Queue**>(g_DsTables[DS_KIND_QUEUE].items);
}
CDS_Priority** DsPriority_GetTable(int32_t* count) {
    *count = g_DsTables[DS_KIND_PRIORITY].count;
    return reinterpret_cast<CDS_Priority**>(g_DsTables[DS_KIND_PRIORITY].items);
}
CDS_Grid** DsGrid_GetTable(int32_t* count) {
    *count = g_DsTables[DS_KIND_GRID].count;
    return reinterpret_cast<CDS_Grid**>(g_DsTables[DS_KIND_GRID].items);
}

// ---- grid cells ----

RValue* DsGrid_GetCellPtr(int32_t id, int32_t x, int32_t y) {
    static RValue s_scratch;
    CDS_Grid* g = Checked<CDS_Grid>(DS_KIND_GRID, id);
    if (g == nullptr) return nullptr;
    if (g->Inside(x, y)) return g->Cell(x, y);
    g_ErrorConsole.Output("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", id, x, y, g->Width(),
                          g->Height());
    if (g->Inside(0, 0)) return g->Cell(0, 0);
    RValue_Free(&s_scratch);
    return &s_scratch;
}

void DsGrid_SetCell(int32_t id, int32_t x, int32_t y, const RValue* value) {
    CDS_Grid* g = Checked<CDS_Grid>(DS_KIND_GRID, id);
    if (g == nullptr) return;
    if (!g->Inside(x, y)) {
        g_ErrorConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, g->Width(),
                              g->Height());
        return;
    }
    g->SetCell(x, y, value);
}
