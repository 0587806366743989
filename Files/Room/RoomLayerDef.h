// The layers of a room definition: depth-ordered groups of a background,
// of instances or of tiles, as the package describes them. The live layers
// made from them at room entry are in Layer.h.
#pragma once

#include <cstdint>

#include "Files/Room/RoomRecords.h"

enum RoomLayerType : int32_t {
    LAYER_BACKGROUND = 1,
    LAYER_INSTANCES = 2,
    LAYER_TILES = 3,
};

// Tile definitions owned by a layer element.
struct RoomTileDefList {
    int32_t count = 0;
    RoomTileDef* tiles = nullptr;
};

struct RoomLayerDefElement {
    int32_t kind = 0;
    RoomLayerDefElement* next = nullptr;
    RoomLayerDefElement* previous = nullptr;
    RoomBackground* background = nullptr;  // kind 1: owned
    int32_t instanceId = -1;               // kind 2
    RoomTileDefList* tiles = nullptr;      // kind 3: owned
};

struct RoomLayerDef {
    int32_t id = 0;
    int32_t type = 0;
    int32_t depth = 0;
    RoomLayerDefElement* head = nullptr;
    RoomLayerDefElement* tail = nullptr;
    int32_t count = 0;
    RoomLayerDef* next = nullptr;
    RoomLayerDef* previous = nullptr;

    // Takes ownership of the element and its data.
    void Append(RoomLayerDefElement* element);
};

struct RoomLayerDefList {
    RoomLayerDef* head = nullptr;
    RoomLayerDef* tail = nullptr;
    int32_t count = 0;

    void Append(RoomLayerDef* def);
    // Frees every definition with its elements and their data.
    void Free();
    // Appends copies of every definition of another list; elements without
    // data are not copied.
    void AppendCopies(const RoomLayerDefList& source);
};
