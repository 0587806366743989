// The window-message pump that the main loop, the start-up, the dialogs and
// every waiting loop call, and the waits of keyboard_wait and mouse_wait.
#pragma once

// Empties the message queue without waiting; the quit message ends the main
// loop (g_RunningFlag := 0) and the pump at once.
void ProcessMessages();
// Posts the quit message to the main window.
void PostQuit();
// True once the quit message has been seen in this run (reset by the next
// MessagePump_Reset).
bool MessagePump_QuitSeen();
void MessagePump_Reset();

// Wait for any key or any mouse button to go down; they answer false
// without a press when the window closes, so a closed window never leaves
// the game waiting.
bool Run_WaitForKey();
bool Run_WaitForMouseButton();
