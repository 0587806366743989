/*
 * Builds a room's layers in a global list sorted by depth and hangs on each layer its background,
 * tile and instance elements. Layers and elements are taken from pools and given back when
 * removed, while the tiles of all layers share one growing block that elements refer to by slot
 * number. Building starts the system itself and puts every layer in the list before instances
 * join, because joining looks the layer up by id. An instance and its element point at each other,
 * so both sides are updated together when the instance leaves.
 */
#include "Files/Room/Layer.h"

#include <climits>
#include <cstring>

#include "Files/Object/Instance.h"
#include "Files/Room/Room.h"
#include "Platform/Chain.h"
#include "Platform/MemoryManager.h"

LayerList g_Layers;

CLayer::CLayer() : QBObjectBase(1, VALUE_UNDEFINED) {}
CLayer::~CLayer() = default;

void CLayerElementList::Append(CLayerElement* e) { Chain_Append(*this, e); }

void CLayerElementList::Remove(CLayerElement* e) { Chain_Remove(*this, e); }

namespace {

// A stack of spare items that grows by a doubling block when empty.
template <typename T>
struct Pool {
    T* head = nullptr;
    int32_t count = 0;
    int32_t block = 0;

    // With block at 32, successive fills make 32, 64 and then 128 items. The block must be set
    // before the first Take, as a block of 0 adds nothing and leaves head null.
    void Fill() {
        for (int32_t i = 0; i < block; ++i) Give(MEM_NEW(T));
        block *= 2;
    }
    T* Take() {
        if (!head) Fill();
        T* item = head;
        head = item->next;
        item->next = item->previous = nullptr;
        --count;
        return item;
    }
    // Overwrites the item's links, so the item must already be out of any list. Its other fields
    // stay as they were until it is taken again.
    void Give(T* item) {
        item->next = head;
        item->previous = nullptr;
        head = item;
        ++count;
    }
    // Reaches only the spare items; those still in use must be given back first.
    void Free() {
        while (head) {
            T* item = head;
            head = item->next;
            MEM_DELETE(item);
        }
        count = 0;
    }
};

bool g_Started = false;
Pool<CLayer> g_LayerPool;
Pool<CLayerElement> g_ElementPools[3];  // by kind - 1
RoomTile* g_TileStorage = nullptr;
int32_t g_TileCapacity = 0;
int32_t g_TileUsed = 0;

// Kind 3 uses pool index 2, and a kind outside 1 to 3 falls back to index 0. An element's kind
// must not change while it is out, or it would go back to another pool.
Pool<CLayerElement>& ElementPool(int32_t kind) { return g_ElementPools[(kind >= 1 && kind <= 3 ? kind : 1) - 1]; }

// A reused element still carries its last user's fields, so it is reset whole, and the kind is set
// after that.
CLayerElement* TakeElement(int32_t kind) {
    CLayerElement* e = ElementPool(kind).Take();
    *e = CLayerElement{};
    e->kind = kind;
    return e;
}

}  // namespace

void Layer_InitSystem() {
    if (g_Started) return;
    g_Started = true;
    g_LayerPool.block = 32;
    g_ElementPools[0].block = 32;
    g_ElementPools[1].block = 256;
    g_ElementPools[2].block = 32;
    g_LayerPool.Fill();
    for (Pool<CLayerElement>& p : g_ElementPools) p.Fill();
    g_TileCapacity = 1024;
    g_TileStorage = static_cast<RoomTile*>(MEM_ALLOC_CLEAR(sizeof(RoomTile) * size_t(g_TileCapacity)));
    g_TileUsed = 0;
}

void Layer_ShutdownSystem() {
    // Puts every layer and element back in its pool, so that the frees below reach them all.
    Layer_RemoveAll();
    g_LayerPool.Free();
    for (Pool<CLayerElement>& p : g_ElementPools) p.Free();
    g_LayerPool = {};
    for (Pool<CLayerElement>& p : g_ElementPools) p = {};
    MEM_FREE(g_TileStorage);
    g_TileStorage = nullptr;
    g_TileCapacity = g_TileUsed = 0;
    g_Started = false;
}

// Hands out the first slot of a run of n at the end of the used part. With 1000 of 1024 slots
// used, asking for 100 doubles the capacity to 2048, returns 1000 and leaves 1100 used. Runs are
// not freed singly. On -1 nothing has changed.
int32_t Layer_AllocTiles(int32_t n) {
    if (n < 0) n = 0;
    // Layers of a package may all name one tile list; past what one block
    // can address, a layer gets no slots rather than a wrapped count.
    if (int64_t(g_TileUsed) + n > int64_t(INT32_MAX / int32_t(sizeof(RoomTile)))) return -1;
    if (int64_t(g_TileUsed) + n > g_TileCapacity) {
        // Doubling needs a start above 0, or the loop would never end.
        int64_t capacity = g_TileCapacity > 0 ? g_TileCapacity : 1024;
        while (capacity < int64_t(g_TileUsed) + n) capacity *= 2;
        // Elements hold slot numbers, not addresses, so nothing needs moving
        // but the tiles themselves.
        g_TileStorage = static_cast<RoomTile*>(MEM_REALLOC(g_TileStorage, sizeof(RoomTile) * size_t(capacity)));
        g_TileCapacity = int32_t(capacity);
    }
    int32_t slot = g_TileUsed;
    g_TileUsed += n;
    return slot;
}

// The pointer holds only until the next Layer_AllocTiles, which may move the block. Read no more
// than the element's tileCount, which can be 0.
RoomTile* Layer_Tiles(const CLayerElement* e) { return e && e->kind == LAYER_TILES ? g_TileStorage + e->tileSlot : nullptr; }
int32_t Layer_TileStorageUsed() { return g_TileUsed; }
int32_t Layer_TileStorageCapacity() { return g_TileCapacity; }

void Layer_Insert(CLayer* layer) {
    // Stops at the first layer of greater depth, so equal depths keep their order of insertion: a
    // new 10 among 0, 10, 20 goes just before 20.
    CLayer* at = g_Layers.head;
    while (at && !(at->depth > layer->depth)) at = at->next;
    Chain_InsertBefore(g_Layers, at, layer);
}

CLayer* Layer_Find(int32_t id) {
    for (CLayer* l = g_Layers.head; l; l = l->next)
        if (l->id == id) return l;
    return nullptr;
}

void Layer_BuildFromRoom(CRoom* room) {
    Layer_InitSystem();
    if (!room) return;
    for (const RoomLayerDef* def = room->layerDefs.head; def; def = def->next) {
        // An empty definition makes no layer, so instances naming its id join none.
        if (def->count == 0) continue;
        CLayer* layer = g_LayerPool.Take();
        layer->id = def->id;
        layer->depth = def->depth;
        layer->elements = CLayerElementList{};
        for (const RoomLayerDefElement* d = def->head; d; d = d->next) {
            if (d->kind == LAYER_BACKGROUND && d->background) {
                CLayerElement* e = TakeElement(LAYER_BACKGROUND);
                e->background = d->background;
                layer->elements.Append(e);
            } else if (d->kind == LAYER_TILES && d->tiles) {
                CLayerElement* e = TakeElement(LAYER_TILES);
                e->tileList = d->tiles;
                e->tileSlot = Layer_AllocTiles(d->tiles->count);
                e->tileCount = e->tileSlot < 0 ? 0 : d->tiles->count;
                // A refused run becomes slot 0 with no tiles, which keeps the slot number valid
                // and skips the copy below.
                if (e->tileSlot < 0) e->tileSlot = 0;
                for (int32_t i = 0; i < e->tileCount; ++i)
                    g_TileStorage[e->tileSlot + i] = RoomTile_FromDef(d->tiles->tiles[i]);
                layer->elements.Append(e);
            }
        }
        Layer_Insert(layer);
    }
    // The room's own instances that the id table holds; instances of other
    // rooms (kept rooms, table rooms) belong to no layer of this one.
    for (CInstanceList* list : {&room->active, &room->deactivated})
        for (CInstance* i = list->head; i; i = i->next)
            if (InstanceTable_FindById(i->i_id) == i) Layer_AddInstance(i);
}

void Layer_AddInstance(CInstance* instance) {
    if (!instance || instance->inLayer) return;
    // An instance without a layer takes the one of lowest depth, and keeps that id so that removal
    // can find the layer again.
    if (instance->layerId == -1 && g_Layers.head) instance->layerId = g_Layers.head->id;
    CLayer* layer = Layer_Find(instance->layerId);
    if (!layer) return;
    CLayerElement* e = TakeElement(LAYER_INSTANCES);
    e->instanceId = instance->i_id;
    e->instance = instance;
    e->layer = layer;
    instance->inLayer = true;
    instance->layerElement = e;
    layer->elements.Append(e);
}

void Layer_RemoveInstance(CInstance* instance) {
    if (!instance || !instance->inLayer) return;
    // Found by the instance's current layerId, which must still name the layer it joined.
    CLayer* layer = Layer_Find(instance->layerId);
    if (layer) {
        Layer_RemoveInstanceElement(layer, instance);
    } else {
        instance->inLayer = false;
        instance->layerElement = nullptr;
    }
}

void Layer_RemoveInstanceElement(CLayer* layer, CInstance* instance) {
    if (!layer || !instance || !instance->inLayer) return;
    // The element the instance joined by, without a walk of a layer that
    // may hold thousands; any other is looked for.
    CLayerElement* found = instance->layerElement;
    // Elements are reused, so the remembered one is trusted only if it still belongs to this
    // instance and layer.
    if (!found || found->kind != LAYER_INSTANCES || found->instance != instance || found->layer != layer)
        for (found = layer->elements.head; found; found = found->next)
            if (found->kind == LAYER_INSTANCES && found->instance == instance) break;
    if (found) {
        layer->elements.Remove(found);
        ElementPool(LAYER_INSTANCES).Give(found);
    }
    instance->inLayer = false;
    instance->layerElement = nullptr;
}

void Layer_RemoveAll() {
    while (CLayer* layer = g_Layers.head) {
        while (CLayerElement* e = layer->elements.head) {
            layer->elements.Remove(e);
            // By id, as the element may outlive an instance deleted elsewhere.
            if (e->kind == LAYER_INSTANCES)
                if (CInstance* i = InstanceTable_FindById(e->instanceId); i && i == e->instance) {
                    // Without this, Layer_AddInstance would turn the instance away when the next
                    // layers are built.
                    i->inLayer = false;
                    i->layerElement = nullptr;
                }
            ElementPool(e->kind).Give(e);
        }
        Chain_Remove(g_Layers, layer);
        g_LayerPool.Give(layer);
    }
    // No tile element is left, so every slot of the storage is free again.
    g_TileUsed = 0;
}
