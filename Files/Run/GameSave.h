// Saved games: the whole running game (run state, global variables, every
// kept room with its instances, input state) written to a file or a buffer,
// and loads that are queued and applied at the start of the next step, so a
// load never lands in the middle of an event. A load is read completely
// before any of the running game changes: a damaged or cut-short save is
// refused with a warning and the game goes on as it was.
#pragma once

#include <cstdint>

class CRoom;
class SaveReader;
class SaveWriter;

// The room transitions' table of kept rooms (one slot per room index; the
// current room lives in the slot of its index), as saved games reach it.
struct KeptRoomTable {
    int32_t (*count)();
    CRoom* (*get)(int32_t slot);
    // Resizes to count slots; new slots are empty. Rooms in slots that go
    // have been taken out first.
    void (*resize)(int32_t count);
    // Puts a room (or null) in a slot; the table owns it from then on.
    void (*set)(int32_t slot, CRoom* room);
    // The room of the slot becomes the current room, its index the room index.
    void (*setCurrent)(int32_t slot);
};
// Until a table is installed saves read the kept rooms through
// Run_KeptRoom, and loads are refused.
void GameSave_SetKeptRooms(const KeptRoomTable* table);

// game_save: the saved game, written whole to the file in the save area.
void Game_Save(const char* fileName);
// game_save_buffer: written into the buffer at its position; false when
// there is no such buffer.
bool Game_SaveBuffer(int32_t bufferId);
// game_load: the file (save area first, then the program directory) read
// into a temporary buffer and queued.
void Game_RequestLoad(const char* fileName);
// game_load_buffer: the buffer queued, to be read from its position then.
bool Game_RequestLoadBuffer(int32_t bufferId);
// Called by the step: applies the queued game, if any; true when one was
// loaded. The queue is empty afterwards whatever happened.
bool Game_ApplyPendingLoad();
// Forgets a queued load (game end), deleting its temporary buffer.
void Game_ClearPendingLoad();

// The records of the saved game that are this file's own.
void Game_WriteRunState(SaveWriter& out);
void Game_WriteRooms(SaveWriter& out);
