// The tiles of a running room: lookup by id with a remembered last hit, the
// stable sort into descending depth, and the operations on every tile of
// one depth (a tile layer).
#include <cstring>

#include "Files/Room/Room.h"
#include "Platform/MemoryManager.h"

namespace {

bool Covers(const RoomTile& t, float x, float y) {
    float right = t.x + float(t.width) * t.xscale;
    float bottom = t.y + float(t.height) * t.yscale;
    return t.x <= x && x < right && t.y <= y && y < bottom;
}

}  // namespace

void CRoom::SetTileCapacity(int32_t capacity) {
    if (capacity <= 0) {
        MEM_FREE(tiles);
        tiles = nullptr;
        tileCapacity = 0;
        if (tileCount > 0) tileCount = 0;
        return;
    }
    // Blocks never shrink, so a smaller capacity keeps its block; a larger
    // one grows it and the new records read as zero.
    tiles = static_cast<RoomTile*>(MEM_REALLOC(tiles, sizeof(RoomTile) * size_t(capacity)));
    tileCapacity = capacity;
    if (tileCount > capacity) tileCount = capacity;
}

int32_t CRoom::FindTile(int32_t id) {
    if (lastTileHit >= 0 && lastTileHit < tileCount && tiles[lastTileHit].id == id) return lastTileHit;
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].id == id) return lastTileHit = i;
    return -1;
}

int32_t CRoom::AddTile(const RoomTile& tile) {
    if (tileCount >= tileCapacity) SetTileCapacity(tileCount + 10);
    tiles[tileCount] = tile;
    tiles[tileCount].id = ++g_LastTileId;
    lastTileHit = tileCount;
    return tileCount++;
}

void CRoom::DeleteTile(int32_t index) {
    if (index < 0 || index >= tileCount) return;
    std::memmove(&tiles[index], &tiles[index + 1], sizeof(RoomTile) * size_t(tileCount - index - 1));
    if (--tileCount == 0) SetTileCapacity(0);
}

void CRoom::SortTiles() {
    if (tileCount < 2) return;
    bool ordered = true;
    for (int32_t i = 1; i < tileCount && ordered; ++i) ordered = !(tiles[i].depth > tiles[i - 1].depth);
    if (ordered) return;
    // Insertion sort: stable, and near-linear for the nearly ordered arrays
    // that one moved tile leaves.
    for (int32_t i = 1; i < tileCount; ++i) {
        RoomTile moving = tiles[i];
        int32_t j = i;
        while (j > 0 && moving.depth > tiles[j - 1].depth) {
            tiles[j] = tiles[j - 1];
            --j;
        }
        tiles[j] = moving;
    }
}

void CRoom::HideTileLayer(float depth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth) tiles[i].visible = false;
}

void CRoom::ShowTileLayer(float depth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth) tiles[i].visible = true;
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth) {
            tiles[i].x += dx;
            tiles[i].y += dy;
        }
}

void CRoom::SetTileLayerDepth(float depth, float newDepth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth) tiles[i].depth = newDepth;
}

void CRoom::DeleteTileLayer(float depth) {
    int32_t kept = 0;
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth != depth) tiles[kept++] = tiles[i];
    tileCount = kept;
    if (kept == 0) SetTileCapacity(0);
}

void CRoom::DeleteTilesAt(float depth, float x, float y) {
    int32_t kept = 0;
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth != depth || !Covers(tiles[i], x, y)) tiles[kept++] = tiles[i];
    tileCount = kept;
    if (kept == 0) SetTileCapacity(0);
}

int32_t CRoom::FindTileInLayer(float depth, float x, float y) {
    int32_t found = -1;
    float best = 3.4028235e38f;
    for (int32_t i = 0; i < tileCount; ++i) {
        const RoomTile& t = tiles[i];
        if (t.depth != depth || !Covers(t, x, y)) continue;
        float dx = t.x + float(t.width) * t.xscale * 0.5f - x;
        float dy = t.y + float(t.height) * t.yscale * 0.5f - y;
        float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            found = i;
        }
    }
    if (found >= 0) lastTileHit = found;
    return found;
}
