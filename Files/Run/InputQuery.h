// The dialogs that ask the player: blocking ones hold the frame loop until
// answered; the asynchronous ones queue a request and are shown one at a
// time, oldest first, in a window beside the game's while the game goes
// on, and answer through the asynchronous request list as an event of
// subtype 63 with a result map. A dialog that cannot be shown (no display,
// a headless run) answers as cancelled.
#pragma once

#include <cstdint>

constexpr int32_t kDialogAsyncEvent = 63;

// Asynchronous: each answers the request id.
int32_t InputQuery_RequestString(const char* caption, const char* prompt, const char* initial);
int32_t InputQuery_RequestQuestion(const char* caption, const char* question);
int32_t InputQuery_RequestMessage(const char* caption, const char* message);
int32_t InputQuery_RequestLogin(const char* user, const char* password);

// Blocking. OK gives true and the answer as a new manager block in *out
// (the old one freed first); Cancel leaves *out alone.
bool InputQuery_GetString(const char* caption, const char* prompt, const char* initial, char** out);
bool InputQuery_ShowQuestion(const char* caption, const char* question);

// The file-name dialogs: the chosen path as a new manager block, or null
// when cancelled or when no dialog can be shown (always in a headless run).
// filter is "Description|pattern;pattern|..."; null arguments are left out.
char* Win32_GetOpenFileName(const char* filter, const char* fileName, const char* directory, const char* title);
char* Win32_GetSaveFileName(const char* filter, const char* fileName, const char* directory, const char* title);

// Before any dialog: the window leaves full screen. Null: nothing.
void InputQuery_SetLeaveFullscreen(void (*leave)());
// Forgets the queue (the records themselves go with the request list).
void InputQuery_Reset();
