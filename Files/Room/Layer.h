// The live layers of the running room: made from the room's layer
// definitions at room entry, in ascending depth, each holding a background,
// its tiles or its instances. Layers and their elements come from pools
// that grow in doubling blocks, so entering rooms allocates nothing once
// the pools are warm. Drawing goes by the room's own lists; the layers are
// bookkeeping.
#pragma once

#include <cstdint>

#include "Files/Object/QBObjectBase.h"
#include "Files/Room/RoomLayerDef.h"

class CInstance;
class CLayer;
class CRoom;

struct CLayerElement {
    int32_t kind = 0;
    CLayerElement* next = nullptr;
    CLayerElement* previous = nullptr;
    RoomBackground* background = nullptr;      // kind 1: the definition's
    int32_t instanceId = -1;                   // kind 2
    CInstance* instance = nullptr;
    CLayer* layer = nullptr;                   // kind 2: the layer whose list holds it
    const RoomTileDefList* tileList = nullptr; // kind 3: the definition's
    int32_t tileCount = 0;
    int32_t tileSlot = 0;                      // first of its tiles in the shared storage
};

struct CLayerElementList {
    CLayerElement* head = nullptr;
    CLayerElement* tail = nullptr;
    int32_t count = 0;
    void Append(CLayerElement* e);
    void Remove(CLayerElement* e);
};

class CLayer : public QBObjectBase {
public:
    CLayer();
    ~CLayer() override;

    int32_t id = -1;
    int32_t depth = 0;
    CLayerElementList elements;
    CLayer* next = nullptr;
    CLayer* previous = nullptr;
};

struct LayerList {
    CLayer* head = nullptr;
    CLayer* tail = nullptr;
    int32_t count = 0;
};
extern LayerList g_Layers;

void Layer_InitSystem();
// Frees the pools and the tile storage (the end of the run).
void Layer_ShutdownSystem();
void Layer_BuildFromRoom(CRoom* room);
void Layer_AddInstance(CInstance* instance);
void Layer_RemoveInstance(CInstance* instance);
void Layer_RemoveInstanceElement(CLayer* layer, CInstance* instance);
// Empties every layer back into the pools; the tile storage is reclaimed.
void Layer_RemoveAll();
void Layer_Insert(CLayer* layer);
// The first of n consecutive slots of the tile storage; -1 when the
// storage cannot address that many.
int32_t Layer_AllocTiles(int32_t n);
CLayer* Layer_Find(int32_t id);
// The tiles of a tile element.
RoomTile* Layer_Tiles(const CLayerElement* element);
int32_t Layer_TileStorageUsed();
int32_t Layer_TileStorageCapacity();
