// The program entry: the command line, the choice of game package, and
// loading it. The start-up sequence and the frame loop hook in after the
// load once they exist.
#pragma once

#include "Files/Run/CommandLine.h"

// The whole process: answers the exit code.
int Entry_Main(int argc, char** argv);

// One run's choice of package (the default "data.win" beside the program,
// then the switches, then the absolute form), given the program's directory
// with a trailing "/". Leaves g_GameFileName null when there is none.
void Entry_ChooseGame(const CommandLineArgs& args, const char* programDirectory);

// Loads g_GameFileName and applies the runner options beside it; on
// failure reports it ("Unable to find game!!: %s" when there is no package
// to read) and answers false.
bool Entry_LoadGame();

// The running executable's path, kept after the first call.
const char* GetExecutablePath();
