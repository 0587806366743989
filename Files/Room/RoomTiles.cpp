// The tiles of a running room: lookup by id (through the index, or, where
// two tiles share an id, the walk with a remembered last hit), the stable
// sort into descending depth, adding and deleting (a deleted tile stays as
// a hole until the array is next packed, so a deletion moves nothing), and
// the operations on every tile of one depth (a tile layer).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Room/Room.h"
#include "Files/Room/RoomTileIndex.h"
#include "Platform/MemoryManager.h"

namespace {

bool Covers(const RoomTile& t, float x, float y) {
    return t.x <= x && x < RoomTile_Right(t) && t.y <= y && y < RoomTile_Bottom(t);
}

// The squared distance from the tile's centre, in float.
float CentreDistance(float centreX, float centreY, float x, float y) {
    float dx = centreX - x;
    float dy = centreY - y;
    return dx * dx + dy * dy;
}

// Tiles are added one at a time: past a few, the array grows by half again.
int32_t Grown(int32_t count) { return count + (count / 2 > 10 ? count / 2 : 10); }

}  // namespace

RoomTileIndex& CRoom::TileIndex() {
    if (!m_tileIndex) {
        m_tileIndex = new RoomTileIndex;
        m_tileIndex->Rebuild(tiles, tileCount);
    }
    return *m_tileIndex;
}

void CRoom::SetTileCapacity(int32_t capacity) {
    if (capacity <= 0) {
        MEM_FREE(tiles);
        tiles = nullptr;
        tileCapacity = 0;
        tileCount = 0;
        m_tileHoles = 0;
        if (m_tileIndex) m_tileIndex->Rebuild(nullptr, 0);
        return;
    }
    // Blocks never shrink, so a smaller capacity keeps its block; a larger
    // one grows it and the new records read as zero.
    tiles = static_cast<RoomTile*>(MEM_REALLOC(tiles, sizeof(RoomTile) * size_t(capacity)));
    tileCapacity = capacity;
    if (tileCount > capacity) {
        tileCount = capacity;
        TilesReplaced();
    }
}

void CRoom::TilesReplaced() {
    m_tileHoles = 0;
    for (int32_t i = 0; i < tileCount; ++i) m_tileHoles += tiles[i].removed ? 1 : 0;
    if (m_tileIndex) m_tileIndex->Rebuild(tiles, tileCount);
}

void CRoom::PackTiles() {
    if (m_tileHoles == 0) return;
    int32_t kept = 0;
    for (int32_t i = 0; i < tileCount; ++i)
        if (!tiles[i].removed) tiles[kept++] = tiles[i];
    tileCount = kept;
    m_tileHoles = 0;
    if (m_tileIndex) m_tileIndex->Rebuild(tiles, tileCount);
}

void CRoom::TileMoving(int32_t index) {
    if (m_tileIndex && index >= 0 && index < tileCount) m_tileIndex->Moving(tiles[index], index);
}

void CRoom::TileMoved(int32_t index) {
    if (m_tileIndex && index >= 0 && index < tileCount) m_tileIndex->Moved(tiles[index], index);
}

int32_t CRoom::FindTile(int32_t id) {
    RoomTileIndex& index = TileIndex();
    if (!index.HasDuplicates()) {
        // The last hit only decides where ids repeat; it is kept as the
        // walk would leave it while no hole makes places and positions differ.
        const int32_t slot = index.SlotOf(id);
        if (slot >= 0 && m_tileHoles == 0) lastTileHit = slot;
        return slot;
    }
    // Where ids repeat, which tile answers depends on the last hit: the walk
    // over the packed array decides, as it always has.
    PackTiles();
    if (lastTileHit >= 0 && lastTileHit < tileCount && tiles[lastTileHit].id == id) return lastTileHit;
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].id == id) return lastTileHit = i;
    return -1;
}

int32_t CRoom::AddTile(const RoomTile& tile) {
    RoomTileIndex& index = TileIndex();
    if (tileCount >= tileCapacity) {
        // Holes make room first when they are many; else the array grows.
        if (m_tileHoles > 0 && m_tileHoles * 4 >= tileCount) PackTiles();
        else SetTileCapacity(Grown(tileCount));
    }
    int32_t slot = tileCount++;
    tiles[slot] = tile;
    tiles[slot].id = ++g_LastTileId;
    tiles[slot].removed = false;
    index.Added(tiles[slot], slot);
    // Two tiles of one id are looked up by the walk, over an array without holes.
    if (index.HasDuplicates() && m_tileHoles > 0) {
        PackTiles();
        slot = tileCount - 1;
    }
    lastTileHit = slot;
    return slot;
}

void CRoom::DeleteTile(int32_t index) {
    if (index < 0 || index >= tileCount || tiles[index].removed) return;
    RoomTileIndex& byId = TileIndex();
    if (byId.HasDuplicates()) {
        std::memmove(&tiles[index], &tiles[index + 1], sizeof(RoomTile) * size_t(tileCount - index - 1));
        --tileCount;
        if (LiveTileCount() == 0) SetTileCapacity(0);
        else TilesReplaced();
        return;
    }
    byId.Removed(tiles[index], index);
    tiles[index].removed = true;
    tiles[index].visible = false;
    ++m_tileHoles;
    // The last tile gone frees the array.
    if (LiveTileCount() == 0) SetTileCapacity(0);
}

void CRoom::SortTiles() {
    PackTiles();
    if (tileCount < 2) return;
    bool ordered = true;
    bool anyNaN = false;
    for (int32_t i = 1; i < tileCount && ordered; ++i) ordered = !(tiles[i].depth > tiles[i - 1].depth);
    if (ordered) return;
    for (int32_t i = 0; i < tileCount; ++i) anyNaN = anyNaN || std::isnan(tiles[i].depth);
    if (anyNaN) {
        // Insertion sort: a depth that is not a number stops every tile
        // behind it, which only this sort does.
        for (int32_t i = 1; i < tileCount; ++i) {
            RoomTile moving = tiles[i];
            int32_t j = i;
            while (j > 0 && moving.depth > tiles[j - 1].depth) {
                tiles[j] = tiles[j - 1];
                --j;
            }
            tiles[j] = moving;
        }
    } else {
        // The same order as that insertion sort: descending, ties kept.
        std::stable_sort(tiles, tiles + tileCount, [](const RoomTile& a, const RoomTile& b) { return a.depth > b.depth; });
    }
    if (m_tileIndex) m_tileIndex->Rebuild(tiles, tileCount);
}

void CRoom::HideTileLayer(float depth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth && !tiles[i].removed) tiles[i].visible = false;
}

void CRoom::ShowTileLayer(float depth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth && !tiles[i].removed) tiles[i].visible = true;
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth && !tiles[i].removed) {
            tiles[i].x += dx;
            tiles[i].y += dy;
        }
    if (m_tileIndex) m_tileIndex->PlacesChanged();
}

void CRoom::SetTileLayerDepth(float depth, float newDepth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth && !tiles[i].removed) tiles[i].depth = newDepth;
    if (m_tileIndex) m_tileIndex->PlacesChanged();
}

void CRoom::DeleteTileLayer(float depth) {
    int32_t kept = 0;
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth != depth && !tiles[i].removed) tiles[kept++] = tiles[i];
    tileCount = kept;
    if (kept == 0) SetTileCapacity(0);
    else TilesReplaced();
}

void CRoom::DeleteTilesAt(float depth, float x, float y) {
    int32_t kept = 0;
    for (int32_t i = 0; i < tileCount; ++i)
        if ((tiles[i].depth != depth || !Covers(tiles[i], x, y)) && !tiles[i].removed) tiles[kept++] = tiles[i];
    tileCount = kept;
    if (kept == 0) SetTileCapacity(0);
    else TilesReplaced();
}

int32_t CRoom::FindTileInLayer(float depth, float x, float y) {
    RoomTileIndex& index = TileIndex();
    int32_t found = -1;
    float best = 3.4028235e38f;
    if (index.HasDuplicates()) {
        // The walk, over the packed array, where ids repeat: its index is
        // the last hit that later lookups by id begin with.
        PackTiles();
        for (int32_t i = 0; i < tileCount; ++i) {
            const RoomTile& t = tiles[i];
            if (t.depth != depth || !Covers(t, x, y)) continue;
            float d = CentreDistance(RoomTile_CentreX(t), RoomTile_CentreY(t), x, y);
            if (d < best) {
                best = d;
                found = i;
            }
        }
    } else {
        // The tiles of the depth near the point, in no order: the nearest
        // centre wins, and of equally near ones the earliest in the array, as
        // the walk finds.
        index.ForEachNear(tiles, tileCount, depth, x, y, [&](const RoomTileIndex::Near& t) {
            if (!(t.left <= x && x < t.right && t.top <= y && y < t.bottom)) return;
            float d = CentreDistance(t.centreX, t.centreY, x, y);
            if (d < best || (d == best && found >= 0 && t.slot < found)) {
                best = d;
                found = t.slot;
            }
        });
    }
    if (found >= 0) lastTileHit = found;
    return found;
}
