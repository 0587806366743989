// The life of one game run inside the process, and the decision at its end
// whether another game runs next in the same process: one queued by a game
// (qbg_player_run) or the "-exit" package of the command line.
#pragma once

#include <cstdint>
#include <string>

extern uint8_t g_RunningFlag;  // 1 while the main loop runs
extern uint8_t g_RestartFlag;  // another game is to run in this process
extern uint8_t g_FirstRun;     // 0 from the first relaunch on

// The game to switch to, the game to return to afterwards and the save
// area of the new game, as the running game queued them.
extern char* g_PlayerRunGame;
extern char* g_PlayerReturnGame;
extern char* g_PlayerSaveArea;

// The first package this process loaded: the game a game started with
// qbg_player_run returns to. Kept once, when the first game has loaded.
void Runner_KeepFirstGame(const char* path);
const char* Runner_FirstGame();  // null before the first game loaded

// Queues another game to run when this one ends. Every path must lie inside
// the working directory or the user's data directory (after links are
// followed); otherwise nothing is queued and false is answered. A null or
// empty return game or save area is allowed.
bool Runner_QueuePlayerRun(const char* game, const char* returnGame, const char* saveArea);

// At the end of a run: builds g_CommandLine for the next run and sets
// g_RestartFlag when one is due.
void Runner_PrepareRelaunch();

// At the end of a run: frees this run's texts (the package path, the
// parameter table, the queue) and resets the run's globals.
void Run_FreeGlobals();

// The user's data directory ($XDG_DATA_HOME, else ~/.local/share), without
// a trailing "/"; empty when neither is known.
std::string Run_UserDataDirectory();
