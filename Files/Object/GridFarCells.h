// GridFarCells: which cells of a grid of positions (square cells of 2^s
// pixels, found by column and row) hold any, kept in blocks of 32 x 32
// cells, each block a bit a cell in groups of 4 x 4, so that a search for
// the positions furthest from a point reads only the cells that may hold
// one at least as far as the furthest found so far: the blocks by their
// furthest corner, furthest first, then a block's groups and a group's
// cells the same way, each passed over once its furthest corner lies
// nearer than that.
//
// Cost: a cell becoming occupied or empty, O(1) (a hash lookup and a bit);
// a position moving within its cell, nothing. A search, O(b) for the b
// occupied blocks, then O(log b) a block read, 64 groups and 16 cells at
// most for each block and group read, and the cells read. Memory: 160
// bytes a block that holds a position.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

class GridFarCells {
public:
    // shift: the cells are 2^shift pixels a side.
    explicit GridFarCells(int32_t shift) : m_shift(shift) {}

    void Occupied(int64_t cx, int64_t cy) {
        const auto placed = m_blockAt.try_emplace(BlockKey(cx >> 5, cy >> 5), int32_t(m_blocks.size()));
        if (placed.second) m_blocks.push_back(Block{cx >> 5, cy >> 5});
        Block& b = m_blocks[size_t(placed.first->second)];
        const int32_t group = GroupOf(cx, cy);
        const uint16_t bit = CellBit(cx, cy);
        if (b.cells[group] & bit) return;
        b.cells[group] |= bit;
        b.groups |= uint64_t(1) << group;
        ++b.count;
    }

    void Vacated(int64_t cx, int64_t cy) {
        const auto found = m_blockAt.find(BlockKey(cx >> 5, cy >> 5));
        if (found == m_blockAt.end()) return;
        const int32_t at = found->second;
        Block& b = m_blocks[size_t(at)];
        const int32_t group = GroupOf(cx, cy);
        const uint16_t bit = CellBit(cx, cy);
        if (!(b.cells[group] & bit)) return;
        b.cells[group] &= uint16_t(~bit);
        if (!b.cells[group]) b.groups &= ~(uint64_t(1) << group);
        if (--b.count > 0) return;
        // The last block takes the empty one's place.
        m_blockAt.erase(found);
        if (size_t(at) + 1 != m_blocks.size()) {
            m_blocks[size_t(at)] = m_blocks.back();
            m_blockAt[BlockKey(m_blocks[size_t(at)].bx, m_blocks[size_t(at)].by)] = at;
        }
        m_blocks.pop_back();
    }

    void Clear() {
        m_blocks.clear();
        m_blockAt.clear();
    }

    // Calls read(cx, cy) for each occupied cell that may hold a position
    // whose squared distance from (x, y) reaches least; read answers the
    // new least (it only grows). A squared distance measured in single
    // precision is covered: a cell is passed over only when its furthest
    // corner lies nearer by more than that rounding. Each block, group and
    // cell looked at counts one towards work; false once work passes the
    // budget. x and y lie within 2^40 of the origin.
    template <typename Read>
    bool FurthestFirst(double x, double y, double least, int64_t budget, int64_t& work, Read read) {
        work += int64_t(m_blocks.size());
        if (work > budget) return false;
        const double cell = std::ldexp(1.0, m_shift), group = 4 * cell, block = 32 * cell;
        std::vector<Bound>& blocks = m_heap;
        blocks.clear();
        for (size_t k = 0; k < m_blocks.size(); ++k)
            blocks.push_back({Furthest(x, y, m_blocks[k].bx, m_blocks[k].by, block), int32_t(k)});
        auto nearer = [](const Bound& a, const Bound& b) { return a.squared < b.squared; };
        std::make_heap(blocks.begin(), blocks.end(), nearer);
        while (!blocks.empty() && Reaches(blocks.front().squared, least)) {
            std::pop_heap(blocks.begin(), blocks.end(), nearer);
            const Block& b = m_blocks[size_t(blocks.back().index)];
            blocks.pop_back();
            Bound groups[64];
            int32_t n = 0;
            for (uint64_t bits = b.groups; bits; bits &= bits - 1) {
                const int32_t g = std::countr_zero(bits);
                groups[n++] = {Furthest(x, y, b.bx * 8 + (g & 7), b.by * 8 + (g >> 3), group), g};
            }
            work += n;
            if (work > budget) return false;
            const bool told = FurthestOfFirst(groups, n, least, [&](int32_t g) {
                const int64_t gx = b.bx * 8 + (g & 7), gy = b.by * 8 + (g >> 3);
                Bound cells[16];
                int32_t m = 0;
                for (uint32_t bits = b.cells[g]; bits; bits &= bits - 1) {
                    const int32_t c = std::countr_zero(bits);
                    cells[m++] = {Furthest(x, y, gx * 4 + (c & 3), gy * 4 + (c >> 2), cell), c};
                }
                work += m;
                if (work > budget) return false;
                return FurthestOfFirst(cells, m, least, [&](int32_t c) {
                    least = read(gx * 4 + (c & 3), gy * 4 + (c >> 2));
                    return work <= budget;
                });
            });
            if (!told) return false;
        }
        return true;
    }

private:
    struct Block {
        int64_t bx, by;
        int32_t count = 0;     // occupied cells
        uint64_t groups = 0;   // a bit a group that holds an occupied cell
        uint16_t cells[64] = {};
    };
    struct Bound {
        double squared;
        int32_t index;
    };

    // Blocks lie within 2^31 of the origin for the positions a grid files.
    static uint64_t BlockKey(int64_t bx, int64_t by) { return (uint64_t(bx) << 32) ^ uint64_t(uint32_t(by)); }
    // Groups in rows of 8 within a block, cells in rows of 4 within a group.
    static int32_t GroupOf(int64_t cx, int64_t cy) { return int32_t(((cy >> 2) & 7) * 8 + ((cx >> 2) & 7)); }
    static uint16_t CellBit(int64_t cx, int64_t cy) { return uint16_t(1u << ((cy & 3) * 4 + (cx & 3))); }

    // The squared distance from (x, y) to the furthest corner of the square
    // of size pixels at column and row (cx, cy) of squares that size.
    static double Furthest(double x, double y, int64_t cx, int64_t cy, double size) {
        const double half = size / 2;
        const double dx = std::fabs(x - (double(cx) * size + half)) + half;
        const double dy = std::fabs(y - (double(cy) * size + half)) + half;
        return dx * dx + dy * dy;
    }
    // Single precision rounds each difference, square and sum by at most
    // 2^-24 of it; 2^-20 more covers them all.
    static bool Reaches(double furthest, double least) { return furthest * (1 + 0x1p-20) >= least; }

    // Visits the furthest of the n first, so that least grows at once, then
    // the others that still reach it, in any order; false when visit does.
    template <typename Visit>
    static bool FurthestOfFirst(Bound* bounds, int32_t n, const double& least, Visit visit) {
        if (n == 0) return true;
        const Bound* first = std::max_element(bounds, bounds + n, [](const Bound& a, const Bound& b) {
            return a.squared < b.squared;
        });
        if (!Reaches(first->squared, least)) return true;
        if (!visit(first->index)) return false;
        for (const Bound* b = bounds; b != bounds + n; ++b)
            if (b != first && Reaches(b->squared, least) && !visit(b->index)) return false;
        return true;
    }

    int32_t m_shift;
    std::vector<Block> m_blocks;
    std::unordered_map<uint64_t, int32_t> m_blockAt;
    std::vector<Bound> m_heap;  // a search's blocks, kept for the next
};
