#include "Files/Room/RoomTileIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Room/RoomRecords.h"

namespace {

constexpr double kCellSize = 64;
// Cells are numbered within this range; a tile reaching beyond it, or over
// more cells than kMostCells, is kept with its depth's large tiles.
constexpr double kCellLimit = 1 << 30;
constexpr int64_t kMostCells = 64;

void Drop(std::vector<int32_t>& slots, int32_t slot) {
    auto found = std::find(slots.begin(), slots.end(), slot);
    if (found != slots.end()) slots.erase(found);
}

}  // namespace

bool RoomTileIndex_DepthKey(float depth, uint32_t& key) {
    if (std::isnan(depth)) return false;
    if (depth == 0) depth = 0;  // -0 is the same depth
    std::memcpy(&key, &depth, sizeof key);
    return true;
}

size_t RoomTileIndex::CellHash::operator()(const Cell& c) const {
    uint64_t h = (uint64_t(c.depth) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(uint32_t(c.x)) << 32 | uint32_t(c.y));
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return size_t(h ^ (h >> 32));
}

bool RoomTileIndex::CellOf(float x, float y, int32_t& cx, int32_t& cy) {
    double fx = std::floor(double(x) / kCellSize), fy = std::floor(double(y) / kCellSize);
    if (!(std::fabs(fx) < kCellLimit) || !(std::fabs(fy) < kCellLimit)) return false;
    cx = int32_t(fx);
    cy = int32_t(fy);
    return true;
}

// The cells a tile covers, as RoomTiles.cpp's cover test counts its edges:
// x <= px < x + width * xscale, the same for y.
void RoomTileIndex::Place(const RoomTile& t, int32_t slot, bool add) {
    uint32_t key = 0;
    if (t.removed || !RoomTileIndex_DepthKey(t.depth, key)) return;
    const float right = t.x + float(t.width) * t.xscale;
    const float bottom = t.y + float(t.height) * t.yscale;
    if (!(right > t.x) || !(bottom > t.y)) return;  // covers no point
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!CellOf(t.x, t.y, x0, y0) || !CellOf(right, bottom, x1, y1) ||
        (int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1) > kMostCells) {
        std::vector<int32_t>& large = m_large[key];
        if (add) large.push_back(slot);
        else Drop(large, slot);
        return;
    }
    for (int32_t cy = y0; cy <= y1; ++cy)
        for (int32_t cx = x0; cx <= x1; ++cx) {
            if (add) {
                m_cells[Cell{key, cx, cy}].push_back(slot);
            } else if (auto cell = m_cells.find(Cell{key, cx, cy}); cell != m_cells.end()) {
                Drop(cell->second, slot);
                if (cell->second.empty()) m_cells.erase(cell);
            }
        }
}

void RoomTileIndex::BuildPlaces(const RoomTile* tiles, int32_t count) {
    m_cells.clear();
    m_large.clear();
    for (int32_t slot = 0; slot < count; ++slot) Place(tiles[slot], slot, true);
    m_placesBuilt = true;
}

void RoomTileIndex::Rebuild(const RoomTile* tiles, int32_t count) {
    m_byId.clear();
    m_duplicateIds = 0;
    for (int32_t slot = 0; slot < count; ++slot)
        if (!tiles[slot].removed) {
            Entry& e = m_byId.try_emplace(tiles[slot].id, Entry{slot, 0}).first->second;
            if (++e.count == 2) ++m_duplicateIds;
        }
    m_placesBuilt = false;
    m_cells.clear();
    m_large.clear();
}

void RoomTileIndex::Added(const RoomTile& tile, int32_t slot) {
    Entry& e = m_byId.try_emplace(tile.id, Entry{slot, 0}).first->second;
    if (++e.count == 2) ++m_duplicateIds;
    if (m_placesBuilt) Place(tile, slot, true);
}

void RoomTileIndex::Removed(const RoomTile& tile, int32_t slot) {
    if (m_placesBuilt) Place(tile, slot, false);
    auto found = m_byId.find(tile.id);
    if (found == m_byId.end()) return;
    if (--found->second.count == 0) m_byId.erase(found);
    // Only while the id was held twice: its slot is found again by the walk
    // that serves that case, before the duplicates are gone.
    else if (found->second.count == 1) --m_duplicateIds, found->second.slot = -1;
}

void RoomTileIndex::Moving(const RoomTile& tile, int32_t slot) {
    if (m_placesBuilt) Place(tile, slot, false);
}

void RoomTileIndex::Moved(const RoomTile& tile, int32_t slot) {
    if (m_placesBuilt) Place(tile, slot, true);
}

int32_t RoomTileIndex::SlotOf(int32_t id) const {
    auto found = m_byId.find(id);
    return found == m_byId.end() ? -1 : found->second.slot;
}
