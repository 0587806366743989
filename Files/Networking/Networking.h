// The networking subsystem's front door: the builtin family, the per-frame
// poll, the shutdown, and the hooks the start-up installs.
#pragma once

#include <cstdint>

// The "Networking.." builtin family; clears the slot table first.
void RegisterNetworkingFunctions();
// Once per step, after the begin-step events: polls every slot and runs
// the network events of what happened.
void Network_Process();
// Frees every slot (shutdown).
void Network_DestroyAll();

// Runs the network event (other 68) on the instances that have it, with
// async_load already naming its map. Data events run on every listed
// instance; the others (connects, disconnects, connect results) pass the
// pending-room filter. The world model installs it.
using NetworkEventDispatch = void (*)(bool dataEvent);
void Network_SetEventDispatch(NetworkEventDispatch dispatch);

// The clock the time-outs and the reliable-UDP timers read (microseconds);
// Timing_Time unless a test sets another. Null restores it.
using NetworkClock = int64_t (*)();
void Network_SetClock(NetworkClock clock);
int64_t Network_Now();
