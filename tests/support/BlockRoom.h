// A current room for world-model tests in which sprite 0 is a 10 x 10
// block with its origin at the top left, so instances drawn with it have
// boxes for every collision test; there is no other sprite.
#pragma once

#include <cstdint>

#include "Files/Object/CollisionSprite.h"
#include "Files/Object/EventLists.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Variable/VariableList.h"
#include "Platform/MemoryManager.h"

inline bool BlockSpriteInfo(int32_t sprite, CollisionSpriteInfo* out) {
    if (sprite != 0) return false;
    *out = {{0, 0, 9, 9}, 0, 0, 10, 10, 1, false};
    return true;
}
inline const CollisionSpriteServices kBlockSprite = {BlockSpriteInfo, nullptr, nullptr, nullptr, nullptr, nullptr};

// Instances made in the room take the ids after 100000.
inline CRoom* BlockRoom_Enter() {
    Room_SetLastInstanceId(100000);
    CRoom* room = MEM_NEW(CRoom);
    Room_SetCurrent(room);
    CollisionSprite_Install(&kBlockSprite);
    return room;
}

inline void BlockRoom_Leave(CRoom* room) {
    CollisionSprite_Install(nullptr);
    Room_SetCurrent(nullptr);
    Layer_RemoveAll();
    MEM_DELETE(room);
}

// Leaves the room and frees every room, instance and object the test made
// (the objects from Object_InitTable and Object_Add).
inline void BlockRoom_LeaveWithObjects(CRoom* room) {
    BlockRoom_Leave(room);
    Room_FreeAll();
    Instance_DeleteAll();
    ObjectEventLists_Free();
    Object_FreeAll();
    VariableList_FreeNodePool();
    QBObjectBase_DrainPool();
}
