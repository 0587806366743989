// Runner values the global builtin variables read or write that no other
// subsystem keeps yet: the three captions, and, until the renderer,
// debugger and extensions land, the values of theirs these variables only
// read. The score, lives, health, show flags, cursor sprite, transition
// kind, view and frame counters are the frame loop's (Files/Run/RunState.h).
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// Kept across a restart; stored in saved games.
extern RefString* g_ScoreCaption;
extern RefString* g_LivesCaption;
extern RefString* g_HealthCaption;
void GameCaptions_Free();

extern float g_FPSReal;               // rate of the last frame
extern int32_t g_ApplicationSurface;  // 0xFEEEDEAD until created
extern int32_t g_DisplayAALevels;     // sum of 2, 4, 8, 16 usable multisample levels
extern double g_IapData;              // last in-app purchase value, -1 at start

// Once per process, from the package path: the text up to and including its
// last "/" (or, without one, its last "\"); "" without either.
void BuiltinVariable_InitWorkingDirectory(const char* packagePath);
const char* BuiltinVariable_WorkingDirectory();
// Forgets it, so that tests can set it again.
void BuiltinVariable_ResetWorkingDirectory();
