// The runner's own way into the script containers: creating maps and
// lists, filling them, and the grid table for the motion-planning export. Services that take an id check it as the
// builtins do and report a bad one with the same message.
//
// Threads: everything here belongs to the main thread, except CreateDsMap
// and DsMap_Publish, which an HTTP worker may call: the map is built off the
// table and published under the map table's lock.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CDS_Map;
class CDS_List;
class CDS_Grid;

// count entries, each (const char* key, double number, const char* text or
// null): a text makes a string value, null the real number. A key given
// twice keeps its first value. Returns the new map's id.
int32_t CreateDsMap(int32_t count, ...);
// Stores a finished map in a free slot of the map table; returns its id,
// and the serial the table gave it into *serial when given.
int32_t DsMap_Publish(CDS_Map* map, uint64_t* serial = nullptr);

int32_t DsMap_Create();
// As ds_map_create(buckets) makes it: the count decides the walk's order.
int32_t DsMap_Create(int32_t buckets);
int32_t DsList_Create();

// Null for an id out of range or destroyed; no report.
CDS_Map* DsMap_Get(int32_t id);
void DsMap_Destroy(int32_t id);
void DsMap_Clear(int32_t id);
void DsMap_AddReal(int32_t id, const char* key, double value);
void DsMap_AddInt64(int32_t id, const char* key, int64_t value);
void DsMap_AddString(int32_t id, const char* key, const char* value);
void DsMap_AddList(int32_t id, const char* key, int32_t listId);
// Stores the value under the key, releasing a value the key held.
void DsMap_ReplaceReal(int32_t id, const char* key, double value);
void DsMap_ReplaceString(int32_t id, const char* key, const char* value);

void DsList_Clear(int32_t id);
void DsList_AddReal(int32_t id, double value);
void DsList_AddInt64(int32_t id, int64_t value);
void DsList_AddString(int32_t id, const char* value);
void DsList_AddMap(int32_t listId, int32_t mapId);

// The grid table for the motion-planning export.
CDS_Grid** DsGrid_GetTable(int32_t* count);
