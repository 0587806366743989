/*
 * Holds the values that one run of a game starts from, both as initialisers and in
 * Run_InitEventDefaults, which Runner_InitGlobals calls so that nothing from an earlier run
 * carries over. The two lists agree, so a changed default has to change in both.
 */
#include "Files/Run/RunState.h"

int32_t g_PendingRoom = PENDING_ROOM_NONE;
int32_t g_CurrentRoomIndex = -1;
int32_t g_FrameCounter = 0;
int32_t g_FPS = 0;
int64_t g_DeltaTime = 0;
uint8_t g_DebugPaused = 0;
bool g_DrawEnabled = true;
bool g_FrameLimiter = true;
bool g_MouseEventsEnabled = true;

int32_t g_TransitionKind = 0;
int32_t g_Score = 0;
bool g_ShowScore = true;
bool g_ShowScoreSet = false;
int32_t g_Lives = -1;
bool g_ShowLives = false;
double g_Health = 100;
bool g_ShowHealth = false;
int32_t g_CursorSprite = -1;
int32_t g_CurrentView = 0;

// Plain assignments only: the room index goes back to -1, but g_CurrentRoom is not touched here.
void Run_InitEventDefaults() {
    g_PendingRoom = PENDING_ROOM_NONE;
    g_CurrentRoomIndex = -1;
    g_DebugPaused = 0;
    g_TransitionKind = 0;
    g_Score = 0;
    g_ShowScore = true;
    g_ShowScoreSet = false;
    g_Lives = -1;
    g_ShowLives = false;
    g_Health = 100;
    g_ShowHealth = false;
    g_CursorSprite = -1;
    g_FrameCounter = 0;
    g_DrawEnabled = true;
    g_CurrentView = 0;
    g_FPS = 0;
    g_DeltaTime = 0;
    g_FrameLimiter = true;
    g_MouseEventsEnabled = true;
}
