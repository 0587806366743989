// The program entry: the command line, the choice of game package, and the
// life of each game run: start-up, the main loop of frames, shutdown.
#pragma once

#include "Files/Run/CommandLine.h"

// The whole process: answers the exit code.
int Entry_Main(int argc, char** argv);

// One run's choice of package (the default "data.win" beside the program,
// then the switches; with neither, the demo built beside the program; then
// the absolute form), given the program's directory with a trailing "/".
// Leaves g_GameFileName null when there is none.
void Entry_ChooseGame(const CommandLineArgs& args, const char* programDirectory);

// One game run: start-up, the main loop while the game runs, the end of the
// game and shutdown. False when start-up failed.
bool Entry_RunGame();

// The running executable's path, kept after the first call.
const char* GetExecutablePath();
