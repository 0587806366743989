// The event stages of a step: each finds the instances whose object has
// the stage's event (through the per-event object lists and each object's
// own instances) and performs it. An instance created during a pass takes
// none of that pass's events; marked and deactivated instances take none.
#pragma once

#include <cstdint>

// Kinds of HandleStep.
constexpr int32_t STEP_NORMAL = 0;
constexpr int32_t STEP_BEGIN = 1;
constexpr int32_t STEP_END = 2;

void HandleStep(int32_t kind);
void HandleAlarm();
void HandleKeyboard();
void HandleMouse();
void HandleTimeLine();
void HandleOther();
void HandleAsync();
void HandleCollision();
// The mouse event subtype on every instance of the objects that have it.
void HandleJoystickEvent(int32_t subtype);
// An asynchronous "other" event (subtypes 60 to 64, 67, 69 to 75 only),
// past the pending-room filter.
void HandleAsyncEvent(int32_t subtype);
// The network event (other 68) on every instance of the objects that have
// it: data events on all of them, the others past the pending-room filter.
void HandleNetworkEvent(bool dataEvent);

// The walk every stage shares: the event on each instance of the objects
// listed for it, self and other both the instance.
void Event_PerformListed(int32_t type, int32_t subtype);
