// The network event: each one fills the one event map, names it in
// async_load and runs other event 68 on the instances that have it,
// before the call returns.
#pragma once

#include <cstdint>

// Type 1 when connected, 2 when the client left.
void NetEvent_PostConnect(int32_t serverSlot, int32_t clientSlot, int32_t port, const char* address, bool connected);
// Type 3: the buffer exists only while the event runs.
void NetEvent_PostData(int32_t slot, int32_t buffer, int64_t size);
// Type 4: how a non-blocking connect ended.
void NetEvent_PostConnectResult(int32_t slot, bool succeeded);
// Forgets the map (its table is emptied with the game's containers).
void NetEvent_Reset();
