// A running game's save as bytes, and bytes loaded as a saved game the way
// the game loads one: queued as a buffer load and applied, as a step
// applies it. For the saved-game tests and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Run/GameSave.h"

namespace savedgame {

// The whole game as a saved game sees it: two games are the same when
// their saves are.
inline std::vector<uint8_t> Snapshot() {
    int32_t id = Buffer_Create(1024, buffer_grow, 1);
    Game_SaveBuffer(id);
    IBuffer* b = Buffer_Get(id);
    std::vector<uint8_t> bytes(b->GetDataPtr(), b->GetDataPtr() + b->m_Position);
    Buffer_Delete(id);
    return bytes;
}

// Queues the bytes as a buffer of their size and applies them at once;
// true when the game was loaded.
inline bool Load(const uint8_t* bytes, size_t size) {
    if (size > size_t(BUFFER_MAX_SIZE)) return false;
    int32_t id = Buffer_Create(size ? int32_t(size) : 1, buffer_fixed, 1);
    IBuffer* b = Buffer_Get(id);
    if (size) b->WriteBytes(bytes, 1, int32_t(size));
    b->Seek(0, 0);
    bool loaded = Game_RequestLoadBuffer(id) && Game_ApplyPendingLoad();
    Buffer_Delete(id);
    return loaded;
}

}  // namespace savedgame
