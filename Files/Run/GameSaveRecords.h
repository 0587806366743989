// The run-state and room-table records of a saved game, read into plain
// staging records first; nothing of the running game changes until the
// whole saved game has been read and the records are applied.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class CRoom;
class SaveReader;

constexpr int32_t kSaveFormatVersion = 851;

struct SavedRunState {
    int32_t version = 0;
    int32_t gameId = 0;
    int32_t room = 0;
    int32_t pendingRoom = 0;
    int32_t transitionKind = 0;
    int32_t score = 0;
    bool showScore = false, showScoreSet = false;
    char* scoreCaption = nullptr;
    int32_t lives = 0;
    bool showLives = false;
    char* livesCaption = nullptr;
    double health = 0;
    bool showHealth = false;
    char* healthCaption = nullptr;
    int32_t cursorSprite = 0;
    int32_t frameCounter = 0;
    bool drawEnabled = false;

    SavedRunState() = default;
    ~SavedRunState();
    SavedRunState(const SavedRunState&) = delete;
    SavedRunState& operator=(const SavedRunState&) = delete;
};

// The rooms read, each owned here until they are installed.
struct SavedRooms {
    int32_t count = 0;
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    CRoom** slots = nullptr;

    SavedRooms() = default;
    ~SavedRooms();  // deletes the rooms still held
    SavedRooms(const SavedRooms&) = delete;
    SavedRooms& operator=(const SavedRooms&) = delete;
};

// False for another version (nothing else read) or a damaged record.
bool Game_ReadRunState(SaveReader& in, SavedRunState* out);
// The room table record; the current and pending rooms of the run state
// must name rooms the game has, and the current one a slot the record fills.
bool Game_ReadRooms(SaveReader& in, const SavedRunState& run, SavedRooms* out);
// Walks the global-variable block without changing a global: false when it
// is damaged.
bool Game_CheckGlobals(SaveReader& in);

void Game_ApplyRunState(const SavedRunState& run);
