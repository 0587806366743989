// The dialogs that ask the player: blocking ones answer at once, the
// asynchronous ones queue a request, are shown one at a time oldest first,
// and answer through the asynchronous request list as an event of subtype
// 63 with a result map. A dialog that cannot be shown answers as cancelled.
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

// Before any dialog: the window leaves full screen. Null: nothing.
void InputQuery_SetLeaveFullscreen(void (*leave)());
// Forgets the queue (the records themselves go with the request list).
void InputQuery_Reset();
