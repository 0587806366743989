// The order in which one game run brings the runner's parts up and takes
// them down again. Every start-up step logs its name on the output
// console, so the log of a run shows how far start-up came.
#pragma once

// The initialisers of a run, in order; always true.
bool Runner_InitGlobals();
// The logged start-up steps, from reading the package to the first room.
// False, with the reason already reported, when the game cannot run.
bool Runner_StartUp();
// The device for the main window (after a display-mode change the options
// ask for), then textures for what the resource tables already hold; false
// when there is no device.
bool Runner_InitGraphics();
// The full chunk walk, preparation and the start of the main loop.
bool Runner_DoTheWork();
// Registers every builtin family, one group after another.
void InitCSLFunctions();
void Runner_PreShutdown();
// A reason the game cannot run: logged, and shown when a display exists.
void Runner_ReportFailure(const char* text);
void Runner_Shutdown();

// Installs the calls by which the other parts reach the run state: room
// requests, error consequences, the pending-room filter of events, the
// asynchronous events, the highscore's input clear and score.
void Runner_InstallHosts();
// Where a long script run lets the outside in (the interpreter's pump):
// window messages, which carry the quit, and, at the debugger's polling
// interval, the debugger's link, so that it can pause a game stuck in a loop.
void Runner_InterpreterPoll();
