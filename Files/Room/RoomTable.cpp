/*
 * Keeps the rooms by index, the order they are played in and the current room. Rooms come from the
 * package or are added, duplicated and assigned at run time. A replaced room is retired rather
 * than deleted, because copies may still use its creation code, and it goes when the whole table
 * is freed. The current room's instance lists are lent to the instance searches, so it has to be
 * unset before rooms are deleted.
 */
#include "Files/Room/RoomTable.h"

#include "Files/Code/Constants.h"
#include "Files/Room/Layer.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Runner/PrepareGame.h"
#include "Platform/MemoryManager.h"

RoomTable g_Rooms;
CRoom* g_CurrentRoom = nullptr;

namespace {

constexpr const char* kNewRoomPrefix = "__newroom";
constexpr const char* kNoRoomOrder = "The game has no rooms to play: its room order is empty.";
constexpr const char* kNoFirstRoom = "The first room of the game's room order does not exist.";

// Rooms replaced by an assignment. The room copies made from one share its
// creation code, so it is kept (without its instances) until the end.
CRoom** g_Retired = nullptr;
int32_t g_RetiredCount = 0;

// The instances go at once, while the room itself is kept until FreeRooms. A null room, from an
// empty slot, is ignored.
void Retire(CRoom* room) {
    if (!room) return;
    room->DestroyActiveInstances();
    room->DestroyDeactivatedInstances();
    g_Retired = static_cast<CRoom**>(MEM_REALLOC(g_Retired, sizeof(CRoom*) * size_t(g_RetiredCount + 1)));
    g_Retired[g_RetiredCount++] = room;
}

// Instances are destroyed before any room goes, so that a creation code a
// room shares is never reached through a deleted room.
void FreeRooms() {
    // Table rooms go before the retired ones, whose creation code they may share. After
    // Room_Assign(1, 2) and Room_Assign(2, 3), room 1 can still point to the code of the retired
    // room 2.
    g_Rooms.rooms.FreeAll();
    for (int32_t i = 0; i < g_RetiredCount; ++i) MEM_DELETE(g_Retired[i]);
    MEM_FREE(g_Retired);
    g_Retired = nullptr;
    g_RetiredCount = 0;
}

int32_t AddSlot(CRoom* room) { return g_Rooms.rooms.Append(room, kNewRoomPrefix); }

bool ReadRooms(PackageReader& r, uint64_t body, uint64_t length) {
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the room table")) return false;
    g_Rooms.rooms.Grow(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        if (!r.U32(entries + 4 * uint64_t(i), offset, "a room offset")) return false;
        // An offset of 0 leaves its slot empty instead of closing the gap, so later rooms keep
        // their index from the package.
        if (offset == 0) continue;
        CRoom* room = MEM_NEW(CRoom);
        // The table takes the room before it is loaded, so that when LoadFromChunk fails,
        // FreeRooms finds and deletes it.
        g_Rooms.rooms.items[i] = room;
        if (!room->LoadFromChunk(r, offset, body, length)) return false;
        g_Rooms.rooms.SetName(int32_t(i), room->name ? room->name : "");
    }
    return true;
}

}  // namespace

void Room_Init() {
    Room_FreeAll();
    Code_Constant_SetFinder(ConstantResource::Room, Room_Find);
    PrepareGame_SetStep(PREPARE_ROOMS, Room_Prepare);
}

// The first call drops the previous table, the second whatever a failed read had already put in
// the new one.
bool Room_Load(PackageReader& r, uint64_t body, uint64_t length) {
    FreeRooms();
    if (ReadRooms(r, body, length)) return true;
    FreeRooms();
    return false;
}

bool RoomOrder_Load(PackageReader& r, const Gen8Header& h) {
    Room_SetLastInstanceId(h.lastInstanceId);
    Room_SetLastTileId(h.lastTileId);
    // The old order is dropped before the new one is checked, so a failure leaves an empty order
    // and not a stale one. The two id counters have been set by then in every case.
    MEM_FREE(g_Rooms.order);
    g_Rooms.order = nullptr;
    g_Rooms.orderCount = 0;
    if (h.roomOrderCount <= 0) return true;
    // The header parser has checked that the order fits in its chunk.
    if (!r.Need(h.roomOrder, uint64_t(h.roomOrderCount) * 4, "the room order")) return false;
    g_Rooms.order = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(h.roomOrderCount)));
    for (int32_t i = 0; i < h.roomOrderCount; ++i)
        g_Rooms.order[i] = int32_t(Package_Load32(r.Data(), h.roomOrder + 4 * uint64_t(i)));
    g_Rooms.orderCount = h.roomOrderCount;
    return true;
}

// Rooms need no work at this step; it just reports success.
bool Room_Prepare() { return true; }

void Room_FreeAll() {
    // Lists installed by someone other than a current room are not ours to drop.
    if (g_CurrentRoom) Room_SetCurrent(nullptr);
    Layer_ShutdownSystem();
    FreeRooms();
    MEM_FREE(g_Rooms.order);
    g_Rooms.order = nullptr;
    g_Rooms.orderCount = 0;
}

void Room_SetCurrent(CRoom* room) {
    g_CurrentRoom = room;
    if (room) {
        // These pointers lead into the room itself, so the room must outlive its time as the
        // current one. Null takes the lists away again.
        InstanceRoomLists lists = {&room->active, &room->deactivated};
        Instance_SetRoomLists(&lists);
    } else {
        Instance_SetRoomLists(nullptr);
    }
}

int32_t Room_Count() { return g_Rooms.rooms.count; }
bool Room_Exists(int32_t index) { return g_Rooms.rooms.Exists(index); }
CRoom* Room_Data(int32_t index) { return g_Rooms.rooms.Data(index); }
const char* Room_GetName(int32_t index) { return g_Rooms.rooms.Name(index); }
int32_t Room_Find(const char* name) { return g_Rooms.rooms.Find(name); }

int32_t Room_Add() {
    CRoom* room = MEM_NEW(CRoom);
    room->InitDef();
    return AddSlot(room);
}

int32_t Room_Duplicate(int32_t index) {
    if (!Room_Exists(index)) return -1;
    CRoom* room = MEM_NEW(CRoom);
    room->ownsDefinition = true;
    room->CopyFrom(g_Rooms.rooms.items[index], false);
    return AddSlot(room);
}

bool Room_Assign(int32_t target, int32_t source) {
    if (!Room_Exists(target) || !Room_Exists(source)) return false;
    CRoom* room = MEM_NEW(CRoom);
    room->CopyFrom(g_Rooms.rooms.items[source], true);
    // The copy is made before the target is retired. When target and source are the same room, its
    // instances are still there to be copied.
    Retire(g_Rooms.rooms.items[target]);
    g_Rooms.rooms.items[target] = room;
    return true;
}

int32_t Room_First() { return g_Rooms.orderCount > 0 ? g_Rooms.order[0] : -1; }
int32_t Room_Last() { return g_Rooms.orderCount > 0 ? g_Rooms.order[g_Rooms.orderCount - 1] : -1; }

// Starts at 1 because the first entry has no predecessor. For a room listed more than once the
// earliest place that has one counts: in {3, 5, 3, 7} the room before 3 is 5.
int32_t Room_Previous(int32_t room) {
    for (int32_t i = 1; i < g_Rooms.orderCount; ++i)
        if (g_Rooms.order[i] == room) return g_Rooms.order[i - 1];
    return -1;
}

// Searches from the end, skipping the last entry, which has no successor. For a room listed more
// than once the latest place counts: in {3, 5, 3, 7} the room after 3 is 7.
int32_t Room_Next(int32_t room) {
    for (int32_t i = g_Rooms.orderCount - 2; i >= 0; --i)
        if (g_Rooms.order[i] == room) return g_Rooms.order[i + 1];
    return -1;
}

const char* Room_StartError() {
    if (g_Rooms.orderCount <= 0) return kNoRoomOrder;
    if (!Room_Exists(g_Rooms.order[0])) return kNoFirstRoom;
    return nullptr;
}
