/*
 * Finds a room's tiles by id and by place through two hash tables that hold slots of the room's
 * tile array. The id table is filled by Rebuild. The place table, a grid of cells for each depth
 * plus a list of large tiles, stays empty until BuildPlaces and is kept up to date from then on. A
 * tile's cells are worked out from its current values, so a change of position, size or depth has
 * to stand between Moving and Moved. When slots shift, the index must be rebuilt.
 */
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

void Drop(std::vector<RoomTileIndex::Near>& near, int32_t slot) {
    auto found = std::find_if(near.begin(), near.end(), [slot](const RoomTileIndex::Near& n) { return n.slot == slot; });
    if (found != near.end()) near.erase(found);
}

}  // namespace

// The key is the bit pattern of the depth, good for equality but not for ordering. Without the
// step for zero, 0 and -0 would give the keys 0x00000000 and 0x80000000. NaN gets no key.
bool RoomTileIndex_DepthKey(float depth, uint32_t& key) {
    if (std::isnan(depth)) return false;
    if (depth == 0) depth = 0;  // -0 is the same depth
    std::memcpy(&key, &depth, sizeof key);
    return true;
}

// The coordinates pass through uint32_t so that a negative y does not spread its sign over the
// half that holds x. The mask works as a remainder because the table size is a power of two.
size_t RoomTileIndex::CellHome(const Cell& c, size_t mask) {
    uint64_t h = (uint64_t(c.depth) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(uint32_t(c.x)) << 32 | uint32_t(c.y));
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return size_t(h ^ (h >> 32)) & mask;
}

std::vector<RoomTileIndex::Near>* RoomTileIndex::FindCell(const Cell& cell) {
    if (m_cells.empty()) return nullptr;
    const size_t mask = m_cells.size() - 1;
    // The search ends because CellList keeps at least half of the entries unused.
    for (size_t k = CellHome(cell, mask);; k = (k + 1) & mask) {
        CellEntry& e = m_cells[k];
        if (!e.used) return nullptr;
        if (e.cell == cell) return &e.near;
    }
}

// The reference holds only until the next cell is added or erased, as both can move entries.
std::vector<RoomTileIndex::Near>& RoomTileIndex::CellList(const Cell& cell) {
    if (std::vector<Near>* near = FindCell(cell)) return *near;
    // Keeps the table at most half full: with 64 entries, the 33rd cell (66 > 64) doubles it to
    // 128. All cells are placed anew because their home depends on the size.
    if (size_t(m_cellCount + 1) * 2 > m_cells.size()) {
        std::vector<CellEntry> old;
        old.swap(m_cells);
        m_cells.resize(old.empty() ? 64 : old.size() * 2);
        const size_t mask = m_cells.size() - 1;
        for (CellEntry& e : old) {
            if (!e.used) continue;
            size_t k = CellHome(e.cell, mask);
            while (m_cells[k].used) k = (k + 1) & mask;
            m_cells[k] = std::move(e);
        }
    }
    const size_t mask = m_cells.size() - 1;
    size_t k = CellHome(cell, mask);
    while (m_cells[k].used) k = (k + 1) & mask;
    m_cells[k].cell = cell;
    m_cells[k].used = true;
    ++m_cellCount;
    return m_cells[k].near;
}

// As EraseEntry below: the entries after the gap that would no longer be
// reached move back into it.
void RoomTileIndex::EraseCell(const Cell& cell) {
    if (m_cells.empty()) return;
    const size_t mask = m_cells.size() - 1;
    size_t gap = CellHome(cell, mask);
    while (m_cells[gap].used && !(m_cells[gap].cell == cell)) gap = (gap + 1) & mask;
    if (!m_cells[gap].used) return;
    m_cells[gap] = CellEntry{};
    --m_cellCount;
    for (size_t k = (gap + 1) & mask; m_cells[k].used; k = (k + 1) & mask) {
        const size_t home = CellHome(m_cells[k].cell, mask);
        // An entry moves back if the gap lies on its way from home to k. With the gap at 6 and k
        // at 7, home 5 moves (2 >= 1) and home 7 stays (0 < 1), since a search for it never passes
        // the gap. The mask makes this hold across the end of the table.
        if (((k - home) & mask) >= ((k - gap) & mask)) {
            m_cells[gap] = std::move(m_cells[k]);
            m_cells[k] = CellEntry{};
            gap = k;
        }
    }
}

void RoomTileIndex::ClearCells() {
    m_cells.clear();
    m_cellCount = 0;
}

bool RoomTileIndex::CellOf(float x, float y, int32_t& cx, int32_t& cy) {
    double fx = std::floor(double(x) / kCellSize), fy = std::floor(double(y) / kCellSize);
    // Written as negated comparisons so that NaN fails too. The limit also keeps the casts to
    // int32_t in range. Floor puts x = -1 in cell -1, where a plain cast would give 0.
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
    const float right = RoomTile_Right(t);
    const float bottom = RoomTile_Bottom(t);
    if (!(right > t.x) || !(bottom > t.y)) return;  // covers no point
    const Near near{slot, t.x, t.y, right, bottom, RoomTile_CentreX(t), RoomTile_CentreY(t)};
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // A tile over 8 x 8 cells still goes into the grid; one over 9 x 8 = 72 joins the large tiles.
    // The product is made in 64 bits because the spans can be huge.
    if (!CellOf(t.x, t.y, x0, y0) || !CellOf(right, bottom, x1, y1) ||
        (int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1) > kMostCells) {
        std::vector<Near>& large = m_large[key];
        if (add) large.push_back(near);
        else Drop(large, slot);
        return;
    }
    for (int32_t cy = y0; cy <= y1; ++cy)
        for (int32_t cx = x0; cx <= x1; ++cx) {
            if (add) {
                CellList(Cell{key, cx, cy}).push_back(near);
            } else if (std::vector<Near>* cell = FindCell(Cell{key, cx, cy})) {
                Drop(*cell, slot);
                // An emptied cell is erased so that the table does not fill up with cells no tile
                // covers. The cell pointer must not be used after this.
                if (cell->empty()) EraseCell(Cell{key, cx, cy});
            }
        }
}

void RoomTileIndex::BuildPlaces(const RoomTile* tiles, int32_t count) {
    ClearCells();
    m_large.clear();
    for (int32_t slot = 0; slot < count; ++slot) Place(tiles[slot], slot, true);
    m_placesBuilt = true;
}

namespace {

size_t Home(int32_t id, size_t mask) { return size_t((uint32_t(id) * 0x9E3779B1u) >> 7) & mask; }

}  // namespace

// A negative slot marks an unused entry and ends the search.
RoomTileIndex::Entry* RoomTileIndex::FindEntry(int32_t id) {
    if (m_byId.empty()) return nullptr;
    const size_t mask = m_byId.size() - 1;
    for (size_t k = Home(id, mask);; k = (k + 1) & mask) {
        Entry& e = m_byId[k];
        if (e.slot < 0) return nullptr;
        if (e.id == id) return &e;
    }
}

void RoomTileIndex::Grow() {
    std::vector<Entry> old;
    old.swap(m_byId);
    m_byId.assign(old.empty() ? 16 : old.size() * 2, Entry{0, -1, 0});
    const size_t mask = m_byId.size() - 1;
    for (const Entry& e : old) {
        if (e.slot < 0) continue;
        size_t k = Home(e.id, mask);
        while (m_byId[k].slot >= 0) k = (k + 1) & mask;
        m_byId[k] = e;
    }
}

// An id already present keeps its first slot, and the new slot is ignored. A new entry starts with
// count 0; the callers raise it.
RoomTileIndex::Entry& RoomTileIndex::InsertEntry(int32_t id, int32_t slot) {
    if (Entry* e = FindEntry(id)) return *e;
    if (size_t(m_ids + 1) * 2 > m_byId.size()) Grow();
    const size_t mask = m_byId.size() - 1;
    size_t k = Home(id, mask);
    while (m_byId[k].slot >= 0) k = (k + 1) & mask;
    m_byId[k] = Entry{id, slot, 0};
    ++m_ids;
    return m_byId[k];
}

// Linear probing without markers: the entries after the gap that would no
// longer be reached move back into it.
void RoomTileIndex::EraseEntry(Entry* entry) {
    const size_t mask = m_byId.size() - 1;
    size_t gap = size_t(entry - m_byId.data());
    m_byId[gap].slot = -1;
    --m_ids;
    for (size_t k = (gap + 1) & mask; m_byId[k].slot >= 0; k = (k + 1) & mask) {
        const size_t home = Home(m_byId[k].id, mask);
        // Moved back only when its home does not lie in (gap, k].
        if (((k - home) & mask) >= ((k - gap) & mask)) {
            m_byId[gap] = m_byId[k];
            m_byId[k].slot = -1;
            gap = k;
        }
    }
}

void RoomTileIndex::Rebuild(const RoomTile* tiles, int32_t count) {
    m_byId.clear();
    m_ids = 0;
    m_duplicateIds = 0;
    // The test for exactly 2 counts ids, not tiles: three tiles with one id raise m_duplicateIds
    // once.
    for (int32_t slot = 0; slot < count; ++slot)
        if (!tiles[slot].removed && ++InsertEntry(tiles[slot].id, slot).count == 2) ++m_duplicateIds;
    m_placesBuilt = false;
    ClearCells();
    m_large.clear();
}

void RoomTileIndex::Added(const RoomTile& tile, int32_t slot) {
    if (++InsertEntry(tile.id, slot).count == 2) ++m_duplicateIds;
    if (m_placesBuilt) Place(tile, slot, true);
}

// Must be called while the tile still has its old values and is not yet marked removed, since
// Place passes over removed tiles and would leave it in its cells.
void RoomTileIndex::Removed(const RoomTile& tile, int32_t slot) {
    if (m_placesBuilt) Place(tile, slot, false);
    Entry* e = FindEntry(tile.id);
    if (!e) return;
    if (--e->count == 0) {
        EraseEntry(e);
    } else if (e->count == 1) {
        // Only while the id was held twice, when the room rebuilds the index
        // after each removal (its slots move): the slot is found again then.
        --m_duplicateIds;
    }
}

// Takes the tile out under its old values; Moved puts it back under the new ones. The id table is
// not touched, so id and slot must stay the same in between.
void RoomTileIndex::Moving(const RoomTile& tile, int32_t slot) {
    if (m_placesBuilt) Place(tile, slot, false);
}

void RoomTileIndex::Moved(const RoomTile& tile, int32_t slot) {
    if (m_placesBuilt) Place(tile, slot, true);
}

// The cast is needed only because FindEntry is not const; nothing is written. For an id held by
// several tiles this is the slot entered first, and -1 means that no tile has the id.
int32_t RoomTileIndex::SlotOf(int32_t id) const {
    Entry* e = const_cast<RoomTileIndex*>(this)->FindEntry(id);
    return e ? e->slot : -1;
}
