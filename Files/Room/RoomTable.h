// The room table: every room by index (read from the package or added while
// the game runs) with their names, and the room order the game plays them
// in. The room being played is a copy of its table room.
#pragma once

#include <cstdint>

#include "Files/Room/Room.h"
#include "Files/Support/ResourceSlots.h"

class PackageReader;
struct Gen8Header;

struct RoomTable {
    ResourceSlots<CRoom> rooms;
    int32_t orderCount = 0;
    int32_t* order = nullptr;
};
extern RoomTable g_Rooms;
extern CRoom* g_CurrentRoom;

// Empties the tables and lets room names resolve through the constant lookups.
void Room_Init();
// The ROOM chunk; false (reason in the reader) for a damaged chunk, which
// leaves no half-read table behind.
bool Room_Load(PackageReader& reader, uint64_t body, uint64_t length);
// The room order and the id counters of a parsed header.
bool RoomOrder_Load(PackageReader& reader, const Gen8Header& header);
bool Room_Prepare();
void Room_FreeAll();

// Makes a room the current one: the instance searches walk its lists.
void Room_SetCurrent(CRoom* room);

int32_t Room_Count();
bool Room_Exists(int32_t index);
CRoom* Room_Data(int32_t index);
const char* Room_GetName(int32_t index);
int32_t Room_Find(const char* name);

int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t target, int32_t source);

// Walks of the room order; -1 where there is no such room.
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);
// Null when the game can start in the first room of its order, else the
// message that says why not.
const char* Room_StartError();
