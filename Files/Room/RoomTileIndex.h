// RoomTileIndex: the running room's tiles by id and by place, beside the
// room's tile array, whose order (the drawing order once sorted, the order
// of tile_get_id) the index never changes.
//
// By id: an open-addressed hash from id to slot, O(1), one probe into one
// flat table for most lookups. By place: tile_layer_find's tiles at
// one depth that cover a point, from an open-addressed hash of 64-pixel
// cells to the tiles over each, the cell's list held in its table entry (a
// lookup reads the entry and the list, nothing between), a tile over more
// than 64 cells kept in its depth's list of large tiles; made on the first
// search and kept as tiles come, go and move; a change to a whole layer, a sort or a packing of the array makes it
// again on the next search. A room with two tiles of one id is answered by
// the array's own walks (RoomTiles.cpp), which that case needs.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

struct RoomTile;

class RoomTileIndex {
public:
    // Forgets everything and indexes tiles[0..count).
    void Rebuild(const RoomTile* tiles, int32_t count);
    void Added(const RoomTile& tile, int32_t slot);
    void Removed(const RoomTile& tile, int32_t slot);
    // A tile's place, size or depth is about to change / has changed.
    void Moving(const RoomTile& tile, int32_t slot);
    void Moved(const RoomTile& tile, int32_t slot);
    // Many tiles moved at once: the places are indexed again when next asked.
    void PlacesChanged() { m_placesBuilt = false; }

    // Some id is held by two tiles or more.
    bool HasDuplicates() const { return m_duplicateIds > 0; }
    // The slot of the tile with the id, -1 when none; only without duplicates.
    int32_t SlotOf(int32_t id) const;
    // A tile's place as the search by place measures it (RoomRecords.h).
    struct Near {
        int32_t slot;
        float left, top, right, bottom, centreX, centreY;
    };
    // Calls visit(near) for every live tile at the depth whose cell range
    // holds the point: the tiles that may cover it, in no particular order.
    template <typename Visit>
    void ForEachNear(const RoomTile* tiles, int32_t count, float depth, float x, float y, Visit visit);

private:
    struct Entry {
        int32_t id;
        int32_t slot;   // -1: an empty entry
        int32_t count;  // tiles with the id
    };
    struct Cell {
        uint32_t depth;
        int32_t x, y;
        bool operator==(const Cell& o) const { return depth == o.depth && x == o.x && y == o.y; }
    };
    struct CellEntry {
        Cell cell;
        bool used = false;
        std::vector<Near> near;
    };

    void Place(const RoomTile& tile, int32_t slot, bool add);
    static size_t CellHome(const Cell& cell, size_t mask);
    std::vector<Near>* FindCell(const Cell& cell);
    std::vector<Near>& CellList(const Cell& cell);
    void EraseCell(const Cell& cell);
    void ClearCells();
    Entry* FindEntry(int32_t id);
    Entry& InsertEntry(int32_t id, int32_t slot);
    void EraseEntry(Entry* entry);
    void Grow();
    void BuildPlaces(const RoomTile* tiles, int32_t count);
    static bool CellOf(float x, float y, int32_t& cx, int32_t& cy);

    std::vector<Entry> m_byId;  // a power of two long, at most half full
    int32_t m_ids = 0;
    int32_t m_duplicateIds = 0;
    bool m_placesBuilt = false;
    std::vector<CellEntry> m_cells;  // a power of two long, at most half full
    int32_t m_cellCount = 0;
    std::unordered_map<uint32_t, std::vector<Near>> m_large;  // by depth
};

// The depth's key: its bits, with -0 as 0 (the two are one depth); false
// for a depth that is not a number, which no tile layer matches.
bool RoomTileIndex_DepthKey(float depth, uint32_t& key);

template <typename Visit>
void RoomTileIndex::ForEachNear(const RoomTile* tiles, int32_t count, float depth, float x, float y, Visit visit) {
    uint32_t key = 0;
    int32_t cx = 0, cy = 0;
    if (!RoomTileIndex_DepthKey(depth, key)) return;
    if (!m_placesBuilt) BuildPlaces(tiles, count);
    if (CellOf(x, y, cx, cy)) {
        if (const std::vector<Near>* cell = FindCell(Cell{key, cx, cy}))
            for (const Near& near : *cell) visit(near);
    }
    auto large = m_large.find(key);
    if (large != m_large.end())
        for (const Near& near : large->second) visit(near);
}
