// The six id tables and the deferred destruction of containers.
#include "Files/Support/DS_Tables.h"

#include <cstdint>
#include <mutex>

#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Priority.h"
#include "Files/Support/DS_Queue.h"
#include "Files/Support/DS_Stack.h"
#include "Platform/MemoryManager.h"

DsTable g_DsTables[DS_KIND_COUNT];

namespace {

// One deleter per kind, in table order.
void DeleteMap(void* p) { MEM_DELETE(static_cast<CDS_Map*>(p)); }
void DeleteStack(void* p) { MEM_DELETE(static_cast<CDS_Stack*>(p)); }
void DeleteQueue(void* p) { MEM_DELETE(static_cast<CDS_Queue*>(p)); }
void DeleteList(void* p) { MEM_DELETE(static_cast<CDS_List*>(p)); }
void DeletePriority(void* p) { MEM_DELETE(static_cast<CDS_Priority*>(p)); }
void DeleteGrid(void* p) { MEM_DELETE(static_cast<CDS_Grid*>(p)); }
constexpr void (*kDeleters[DS_KIND_COUNT])(void*) = {DeleteMap,  DeleteStack,    DeleteQueue,
                                                       DeleteList, DeletePriority, DeleteGrid};

// A reserved slot holds this marker until its container is stored: it reads
// as empty, and no other creation takes it.
char s_reservedMarker;
void* const kReserved = &s_reservedMarker;

// The HTTP worker builds header maps off the main thread and publishes them
// into the map table, so every access to that table (and only that one)
// takes this lock. The container itself is used by one thread at a time:
// the worker fills it before publishing and never touches it afterwards.
std::mutex s_mapTableLock;

class TableGuard {
public:
    explicit TableGuard(DsKind kind) : m_locked(kind == DS_KIND_MAP) {
        if (m_locked) s_mapTableLock.lock();
    }
    ~TableGuard() {
        if (m_locked) s_mapTableLock.unlock();
    }
    TableGuard(const TableGuard&) = delete;
    TableGuard& operator=(const TableGuard&) = delete;

private:
    bool m_locked;
};

struct Pending {
    DsKind kind;
    void* container;
};
Pending* s_pending = nullptr;
int32_t s_pendingCount = 0;
int32_t s_pendingCapacity = 0;
bool s_collecting = false;

void* LiveSlot(const DsTable& table, int32_t id) {
    if (id < 0 || id >= table.count) return nullptr;
    void* p = table.items[id];
    return p == kReserved ? nullptr : p;
}

}  // namespace

void* DsTable_Get(DsKind kind, int32_t id) {
    TableGuard guard(kind);
    return LiveSlot(g_DsTables[kind], id);
}

uint64_t DsTable_Serial(DsKind kind, int32_t id) {
    TableGuard guard(kind);
    const DsTable& table = g_DsTables[kind];
    return LiveSlot(table, id) != nullptr ? table.serials[id] : 0;
}

bool DsTable_InRange(DsKind kind, int32_t id) {
    TableGuard guard(kind);
    return id >= 0 && id < g_DsTables[kind].count;
}

int32_t DsTable_Count(DsKind kind) {
    TableGuard guard(kind);
    return g_DsTables[kind].count;
}

int32_t DsTable_Reserve(DsKind kind) {
    TableGuard guard(kind);
    DsTable& table = g_DsTables[kind];
    const int32_t lowest = table.free.Lowest();
    if (lowest >= 0) {
        table.free.SetFree(lowest, false);
        table.items[lowest] = kReserved;
        return lowest;
    }
    if (table.count >= table.capacity) {
        // Doubling (16 slots at least): a game or a JSON answer that makes
        // tens of thousands of containers copies the table a few times, not
        // once every 16 creations.
        int32_t grown = table.capacity <= INT32_MAX / 2 ? table.capacity * 2 : INT32_MAX;
        if (grown < table.count + 16) grown = table.count + 16;
        table.items = static_cast<void**>(MEM_REALLOC(table.items, sizeof(void*) * static_cast<size_t>(grown)));
        table.serials =
            static_cast<uint64_t*>(MEM_REALLOC(table.serials, sizeof(uint64_t) * static_cast<size_t>(grown)));
        table.capacity = grown;
        table.free.Grow(grown);
    }
    table.items[table.count] = kReserved;
    return table.count++;
}

uint64_t DsTable_Fill(DsKind kind, int32_t id, void* container) {
    TableGuard guard(kind);
    DsTable& table = g_DsTables[kind];
    if (id < 0 || id >= table.count) return 0;
    table.items[id] = container;
    table.serials[id] = ++table.lastSerial;
    return table.serials[id];
}

int32_t DsTable_Add(DsKind kind, void* container, uint64_t* serial) {
    int32_t id = DsTable_Reserve(kind);
    uint64_t given = DsTable_Fill(kind, id, container);
    if (serial != nullptr) *serial = given;
    return id;
}

bool DsTable_Detach(DsKind kind, int32_t id) {
    void* container = nullptr;
    {
        TableGuard guard(kind);
        DsTable& table = g_DsTables[kind];
        container = LiveSlot(table, id);
        if (container == nullptr) return false;
        table.items[id] = nullptr;
        table.free.SetFree(id, true);
    }
    if (s_pendingCount == s_pendingCapacity) {
        s_pendingCapacity = s_pendingCapacity * 2 + 16;
        s_pending = static_cast<Pending*>(MEM_REALLOC(s_pending, sizeof(Pending) * static_cast<size_t>(s_pendingCapacity)));
    }
    s_pending[s_pendingCount++] = Pending{kind, container};
    return true;
}

void Ds_CollectDestroyed() {
    // Deleting a container detaches its marked children onto the same list;
    // the loop takes them in turn, so nesting depth never becomes stack depth.
    if (s_collecting) return;
    s_collecting = true;
    while (s_pendingCount > 0) {
        Pending next = s_pending[--s_pendingCount];
        kDeleters[next.kind](next.container);
    }
    MEM_FREE(s_pending);
    s_pending = nullptr;
    s_pendingCapacity = 0;
    s_collecting = false;
}

bool DsTable_Destroy(DsKind kind, int32_t id) {
    bool live = DsTable_Detach(kind, id);
    Ds_CollectDestroyed();
    return live;
}

void DsTables_FreeAll() {
    for (int32_t k = 0; k < DS_KIND_COUNT; ++k) {
        for (int32_t i = 0; i < g_DsTables[k].count; ++i) DsTable_Detach(static_cast<DsKind>(k), i);
    }
    Ds_CollectDestroyed();
    for (int32_t k = 0; k < DS_KIND_COUNT; ++k) {
        TableGuard guard(static_cast<DsKind>(k));
        MEM_FREE(g_DsTables[k].items);
        MEM_FREE(g_DsTables[k].serials);
        g_DsTables[k] = DsTable{};
    }
}
