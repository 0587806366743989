// Entering and leaving rooms: the start of the game in its first room, a
// change of room, and the end of the game. Persistent instances are carried
// from room to room as copies; a persistent room keeps its state in the
// kept-room table until it is entered again.
#pragma once

#include <cstdint>

class CRoom;

// Resets the run state and enters the first room of the room order.
void StartGame();
void Run_GotoRoom(int32_t index);
// ending: the game-end event runs after the room-end event.
void Run_RoomEnd(bool ending);
// first: the start of the game (input cleared, game-start event).
void Run_RoomStart(int32_t index, bool first);
// Room end with game end; every kept room is freed and none is current.
void Run_GameEnd();
// Deletes the carried copies still waiting between two rooms.
void Run_FreeCarriedInstances();

// The kept room of an index, null when none (tests, saved games).
CRoom* Run_KeptRoom(int32_t index);

// The kept-room table as saved games read and replace it.
struct KeptRoomTable;
const KeptRoomTable* Run_KeptRoomTable();

// What happens when a headless run has started its first room (its
// instances created and its creation code, if any, run; before the
// room-start event): the process ends with exit code 0. Tests install a
// hook that records it.
using RunHeadlessExit = void (*)();
void Run_SetHeadlessExit(RunHeadlessExit hook);
