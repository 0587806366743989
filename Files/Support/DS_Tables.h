// The id tables of the six script container kinds. Scripts hold only a small
// integer id; each kind numbers its containers independently, a destroyed id
// is handed out again by the next creation of its kind (lowest free first),
// and the high-water count never shrinks.
#pragma once

#include <cstdint>

#include "Platform/FreeSlots.h"

// Table order; also the index into g_DsTables.
enum DsKind : int32_t {
    DS_KIND_MAP = 0,
    DS_KIND_STACK = 1,
    DS_KIND_QUEUE = 2,
    DS_KIND_LIST = 3,
    DS_KIND_PRIORITY = 4,
    DS_KIND_GRID = 5,
    DS_KIND_COUNT = 6,
};

struct DsTable {
    int32_t capacity;  // slots allocated
    void** items;      // slot i: the container with id i, or null; owned
    // Ids handed out so far; ids at or above it do not exist. The map
    // table's grows on HTTP workers too, under the map-table lock: read it
    // through DsTable_Count.
    int32_t count;
    // The null slots below count, so that creating a container finds the
    // lowest one at once.
    FreeSlots free;
    // serials[i]: which creation filled slot i (counted per table from 1),
    // so that code holding an id across game code can tell its container
    // from one the game made in the same slot after destroying it.
    uint64_t* serials = nullptr;
    uint64_t lastSerial = 0;
};

extern DsTable g_DsTables[DS_KIND_COUNT];

class CDS_Stack;
class CDS_Queue;
class CDS_List;
class CDS_Map;
class CDS_Priority;
class CDS_Grid;

// The container with that id, or null when the id is not live. The map table
// may be touched by an HTTP worker thread, so its lookups take the table lock.
void* DsTable_Get(DsKind kind, int32_t id);
inline CDS_Map* DsMap_Lookup(int32_t id) { return static_cast<CDS_Map*>(DsTable_Get(DS_KIND_MAP, id)); }
inline CDS_Stack* DsStack_Lookup(int32_t id) { return static_cast<CDS_Stack*>(DsTable_Get(DS_KIND_STACK, id)); }
inline CDS_Queue* DsQueue_Lookup(int32_t id) { return static_cast<CDS_Queue*>(DsTable_Get(DS_KIND_QUEUE, id)); }
inline CDS_List* DsList_Lookup(int32_t id) { return static_cast<CDS_List*>(DsTable_Get(DS_KIND_LIST, id)); }
inline CDS_Priority* DsPriority_Lookup(int32_t id) {
    return static_cast<CDS_Priority*>(DsTable_Get(DS_KIND_PRIORITY, id));
}
inline CDS_Grid* DsGrid_Lookup(int32_t id) { return static_cast<CDS_Grid*>(DsTable_Get(DS_KIND_GRID, id)); }

// The serial of the live container with that id, or 0 when the id is not live.
uint64_t DsTable_Serial(DsKind kind, int32_t id);

// True when 0 <= id < count, whatever the slot holds.
bool DsTable_InRange(DsKind kind, int32_t id);
// The table's count, read under the map-table lock for maps.
int32_t DsTable_Count(DsKind kind);

// Reserves the lowest free id without storing anything: the slot stays
// reserved (it reads as empty and no other creation takes it) until
// DsTable_Fill stores the container. Safe from any thread for the map table.
int32_t DsTable_Reserve(DsKind kind);
// Answers the serial the container got.
uint64_t DsTable_Fill(DsKind kind, int32_t id, void* container);
// Reserve and fill in one step; returns the new id, and its serial into
// *serial when given (read under the same lock, so it is the new
// container's even while another thread frees and refills slots).
int32_t DsTable_Add(DsKind kind, void* container, uint64_t* serial = nullptr);

// Destruction happens in two steps so that a container is never deleted in
// the middle of one of its own operations (a list may own, through a chain
// of marks, the list that is being cleared). Detach takes the container out
// of its slot (the slot becomes null) and queues it; Collect deletes what is
// queued, and the marked children those deletions detach, until nothing is
// left. Container operations only detach; the builtins and services collect
// when they have finished with the container they were given.
// Detach and Destroy return whether the id was live.
bool DsTable_Detach(DsKind kind, int32_t id);
void Ds_CollectDestroyed();
// Detach, then collect.
bool DsTable_Destroy(DsKind kind, int32_t id);

// Deletes every container of every kind and frees the tables (tests and
// shutdown).
void DsTables_FreeAll();
