// One frame of the game: pacing to the room speed, one step of the game's
// stages in their fixed order, presenting the frame, and the room change
// the step asked for.
#pragma once

#include <cstdint>

// Starts the game when it is not running and resets the frame clocks.
void Run_Start();
void Run_EnterMainLoop();
// One frame (the main loop calls it while g_RunningFlag is 1).
void Run_Frame();
// One step: input, animation, the event stages, motion, drawing. A step
// that draws its room marks the back buffer drawn (a step cut short by a
// room change, a restart or the end of the game draws nothing).
void DoAStep();
// Applies the object, depth and activation changes queued by a stage.
void UpdateActiveLists();
void Run_ResortInstances();
// The motion stage; true when a physics world did the moving. anyPath:
// whether an instance may be following a path.
bool HandleInstanceMovement(bool anyPath);

// The sleep of a frame, in microseconds: what remains of the frame time at
// that room speed after elapsed microseconds, never negative and at most
// one second. A speed of 0 or less counts as 1.
int64_t Run_FrameSleep(int32_t roomSpeed, int64_t elapsed);

// The hook of the saved games: a queued load applied at the start of the
// step, before the input update. Null: nothing is queued.
using RunPendingLoad = void (*)();
void Run_SetPendingLoadHook(RunPendingLoad hook);

// The room drawing of the step; until sprites and backgrounds draw, the
// frame is cleared to the room colour. Installed by whoever draws rooms.
using RunDrawRoom = void (*)();
void Run_SetRoomDrawer(RunDrawRoom drawer);
