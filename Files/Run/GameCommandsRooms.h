// Room changes and the end or restart of the game, as the room builtins
// and their action twins request them. A request only records the pending
// room; the frame loop makes the change at the end of the stage.
#pragma once

#include <cstdint>

// Values of the pending room besides a room index.
constexpr int32_t PENDING_ROOM_NONE = -1;
constexpr int32_t PENDING_ROOM_END_GAME = -100;
constexpr int32_t PENDING_ROOM_RESTART = -200;
constexpr int32_t PENDING_ROOM_ABORT = -400;

// The runner state a request changes. The frame loop installs it; until
// then requests only report their errors.
struct GameCommandRoomHost {
    void (*setPendingRoom)(int32_t room);
    int32_t (*currentRoomIndex)();
    void (*setTransitionKind)(int32_t kind);
};
void GameCommands_SetRoomHost(const GameCommandRoomHost* host);

void Command_RoomGoto(int32_t room);
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();
void Command_RoomRestart();
void Command_EndGame();
void Command_RestartGame();

// screen_save, action_snapshot.
void Command_SaveScreenshot(const char* fileName);
