// The state of one game run that the frame loop, the room transitions and
// the builtin variables share: the pending room change, the frame counters,
// the score, lives and health, and the switches that pause or hide frames.
#pragma once

#include <cstdint>

#include "Files/Run/GameCommandsRooms.h"

// The room change to make at the end of the stage and frame: a room index,
// or PENDING_ROOM_NONE, _END_GAME, _RESTART, _ABORT.
extern int32_t g_PendingRoom;
// The index of the room being played, -1 before the first.
extern int32_t g_CurrentRoomIndex;
extern int32_t g_FrameCounter;  // steps since the game started
extern int32_t g_FPS;           // frames counted in the last whole second
extern int64_t g_DeltaTime;     // microseconds between the last two steps
extern uint8_t g_DebugPaused;   // no step runs while set
extern bool g_DrawEnabled;      // rooms drawn and frames presented
extern bool g_FrameLimiter;     // frames paced to the room speed
extern bool g_MouseEventsEnabled;

// Read and written by the builtin variables; reset at every game start.
extern int32_t g_TransitionKind;
extern int32_t g_Score;
extern bool g_ShowScore;
extern bool g_ShowScoreSet;  // the game assigned show_score
extern int32_t g_Lives;
extern bool g_ShowLives;
extern double g_Health;
extern bool g_ShowHealth;
extern int32_t g_CursorSprite;
extern int32_t g_CurrentView;

// The defaults of a new run.
void Run_InitEventDefaults();
