/*
 * Links, deep-copies and frees a room's layer definitions, kept as a list of layers that each hold
 * a list of elements. Ownership runs downward, so Free releases an element's data before the
 * element, and the elements before their layer. AppendCopies allocates anew at each level, so
 * either list can be freed without touching the other.
 */
#include "Files/Room/RoomLayerDef.h"

#include <cstring>

#include "Platform/Chain.h"
#include "Platform/MemoryManager.h"

void RoomLayerDef::Append(RoomLayerDefElement* e) { Chain_Append(*this, e); }

void RoomLayerDefList::Append(RoomLayerDef* def) { Chain_Append(*this, def); }

namespace {

void FreeTileList(RoomTileDefList* list) {
    if (!list) return;
    MEM_FREE(list->tiles);
    MEM_DELETE(list);
}

RoomTileDefList* CopyTileList(const RoomTileDefList& source) {
    RoomTileDefList* copy = MEM_NEW(RoomTileDefList);
    copy->count = source.count;
    if (source.count > 0) {
        // A count of 0 skips this, leaving tiles null.
        copy->tiles = static_cast<RoomTileDef*>(MEM_ALLOC(sizeof(RoomTileDef) * size_t(source.count)));
        std::memcpy(copy->tiles, source.tiles, sizeof(RoomTileDef) * size_t(source.count));
    }
    return copy;
}

}  // namespace

void RoomLayerDefList::Free() {
    for (RoomLayerDef* def = head; def;) {
        // Read before the delete below, which takes the link with it.
        RoomLayerDef* nextDef = def->next;
        for (RoomLayerDefElement* e = def->head; e;) {
            RoomLayerDefElement* nextElement = e->next;
            MEM_DELETE(e->background);
            FreeTileList(e->tiles);
            MEM_DELETE(e);
            e = nextElement;
        }
        MEM_DELETE(def);
        def = nextDef;
    }
    *this = RoomLayerDefList{};
}

// The source must be another list: appending to the one being walked would keep moving its end.
void RoomLayerDefList::AppendCopies(const RoomLayerDefList& source) {
    for (const RoomLayerDef* def = source.head; def; def = def->next) {
        RoomLayerDef* copy = MEM_NEW(RoomLayerDef);
        copy->id = def->id;
        copy->type = def->type;
        copy->depth = def->depth;
        for (const RoomLayerDefElement* e = def->head; e; e = e->next) {
            // Instance elements pass, needing only their id.
            if ((e->kind == LAYER_BACKGROUND && !e->background) || (e->kind == LAYER_TILES && !e->tiles)) continue;
            RoomLayerDefElement* c = MEM_NEW(RoomLayerDefElement);
            c->kind = e->kind;
            c->instanceId = e->instanceId;
            if (e->background) c->background = MEM_NEW(RoomBackground, *e->background);
            if (e->tiles) c->tiles = CopyTileList(*e->tiles);
            copy->Append(c);
        }
        // A layer whose elements were all skipped is still added, empty.
        Append(copy);
    }
}
