// The runner's own way into the script containers: creating them, filling
// and reading them, and the raw tables for the debugger and the
// motion-planning export. Services that take an id check it as the
// builtins do and report a bad one with the same message.
//
// Threads: everything here belongs to the main thread, except CreateDsMap
// and DsMap_Publish, which an HTTP worker may call: the map is built off the
// table and published under the map table's lock.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CDS_Map;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;
class CDS_Grid;

// count entries, each (const char* key, double number, const char* text or
// null): a text makes a string value, null the real number. A key given
// twice keeps its first value. Returns the new map's id.
int32_t CreateDsMap(int32_t count, ...);
// Stores a finished map in a free slot of the map table; returns its id.
int32_t DsMap_Publish(CDS_Map* map);

int32_t DsMap_Create();
int32_t DsList_Create();
int32_t DsQueue_Create();
int32_t DsStack_Create();
int32_t DsGrid_Create(int32_t width, int32_t height);

// Reserve an id; the slot reads as empty until the caller fills it.
int32_t DsMap_FindFreeSlot();
int32_t DsList_FindFreeSlot();
void DsMap_FillSlot(int32_t id, CDS_Map* map);
void DsList_FillSlot(int32_t id, class CDS_List* list);

// Null for an id out of range or destroyed; no report.
CDS_Map* DsMap_Get(int32_t id);
void DsMap_Destroy(int32_t id);
void DsMap_Clear(int32_t id);
void DsMap_AddInt(int32_t id, const char* key, int32_t value);
void DsMap_AddReal(int32_t id, const char* key, double value);
void DsMap_AddInt64(int32_t id, const char* key, int64_t value);
void DsMap_AddString(int32_t id, const char* key, const char* value);
void DsMap_AddPtr(int32_t id, const char* key, void* value);
void DsMap_AddList(int32_t id, const char* key, int32_t listId);
// Stores the value under the key, releasing a value the key held.
void DsMap_ReplaceReal(int32_t id, const char* key, double value);
void DsMap_ReplaceString(int32_t id, const char* key, const char* value);
// For a map the caller knows is live: false when the key was present (or,
// when the id names no map: nothing is touched then).
bool DsMap_TryAddReal(int32_t id, const char* key, double value);
bool DsMap_TryAddString(int32_t id, const char* key, const char* value);
bool DsMap_TryAddRealAtNumber(int32_t id, double key, double value);
bool DsMap_TryAddStringAtNumber(int32_t id, double key, const char* value);

void DsList_Clear(int32_t id);
void DsList_AddInt(int32_t id, int32_t value);
void DsList_AddReal(int32_t id, double value);
void DsList_AddInt64(int32_t id, int64_t value);
void DsList_AddString(int32_t id, const char* value);
void DsList_AddMap(int32_t listId, int32_t mapId);

// count values, each (double number, const char* text or null).
void DsQueue_EnqueueValues(int32_t id, int32_t count, ...);
// count values, each (double number, void* pointer or null).
void DsQueue_EnqueueValuesPtr(int32_t id, int32_t count, ...);
// The head value into *value (undefined when empty); nothing for id < 0.
void DsQueue_Dequeue(int32_t id, RValue* value);
int32_t DsQueue_Size(int32_t id);
void DsQueue_Clear(int32_t id);

// values[0] is the stack id; the others are pushed in order.
void DsStack_PushValues(int32_t count, RValue** values);
// The popped slot inside the stack (copy it before the next push), or null.
RValue* DsStack_PopPtr(int32_t id);

CDS_Stack** DsStack_GetTable(int32_t* count);
CDS_Queue** DsQueue_GetTable(int32_t* count);
CDS_Priority** DsPriority_GetTable(int32_t* count);
CDS_Grid** DsGrid_GetTable(int32_t* count);

// Native cell access, always bounds-tested. A bad id reports and gives
// null; a cell outside prints on the error console and gives cell (0, 0) —
// or, for a grid without cells, a scratch value that is never null.
RValue* DsGrid_GetCellPtr(int32_t id, int32_t x, int32_t y);
void DsGrid_SetCell(int32_t id, int32_t x, int32_t y, const RValue* value);
