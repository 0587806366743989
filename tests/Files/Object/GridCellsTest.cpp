// The grid's cells against a map of what was put where: cells made and
// dropped at random in a cluster that the window grows over, far out where
// only the hash holds them, and at levels the window does not serve; every
// cell is found where it was put, with its entries, and nowhere else.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "Files/Object/GridCells.h"

namespace {

using Place = std::tuple<uint32_t, int64_t, int64_t>;

TEST(GridCells, CellsAreFoundWhereTheyWerePutWhereverTheyAre) {
    GridCells<int, 3> cells(0);
    std::map<Place, std::vector<int>> model;
    std::map<Place, int32_t> made;
    std::mt19937 random(5);
    auto pick = [&](int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(random); };
    auto somewhere = [&]() -> Place {
        switch (pick(0, 9)) {
        case 0: return {0, pick(-70000000, 70000000), pick(-70000000, 70000000)};  // far out: the hash
        case 1: return {uint32_t(pick(1, 27)), pick(-50, 50), pick(-50, 50)};       // other levels
        default: return {0, pick(-40, 200), pick(-30, 120)};  // the cluster the window grows over
        }
    };
    int next = 0;
    for (int step = 0; step < 20000; ++step) {
        if (pick(0, 2) > 0 || model.empty()) {
            Place p = somewhere();
            int32_t cell = cells.FindOrAdd(std::get<0>(p), std::get<1>(p), std::get<2>(p));
            if (made.count(p)) EXPECT_EQ(cell, made[p]);
            made[p] = cell;
            cells.CellEntriesOf(cell).push_back(next);
            model[p].push_back(next++);
        } else {
            auto it = model.begin();
            std::advance(it, pick(0, int64_t(model.size()) - 1));
            auto& entries = cells.CellEntriesOf(made[it->first]);
            ASSERT_EQ(entries.size(), it->second.size());
            entries.pop_back();
            it->second.pop_back();
            if (it->second.empty()) {
                cells.Drop(made[it->first], std::get<0>(it->first), std::get<1>(it->first), std::get<2>(it->first));
                made.erase(it->first);
                model.erase(it);
            }
        }
        if (step % 1000 != 999) continue;
        for (const auto& [p, entries] : model) {
            int32_t cell = cells.Find(std::get<0>(p), std::get<1>(p), std::get<2>(p));
            ASSERT_EQ(cell, made[p]);
            const auto& held = cells.CellEntriesOf(cell);
            ASSERT_EQ(held.size(), entries.size());
            for (size_t k = 0; k < entries.size(); ++k) EXPECT_EQ(held[k], entries[k]);
        }
        // Places that hold nothing find nothing, at every level.
        for (int k = 0; k < 200; ++k) {
            Place p = somewhere();
            if (!model.count(p)) EXPECT_EQ(cells.Find(std::get<0>(p), std::get<1>(p), std::get<2>(p)), -1);
        }
    }
    cells.Clear();
    EXPECT_EQ(cells.Find(0, 0, 0), -1);
}

// Cells far from the window's first cells are hashed while a window over
// them would be too large for the cells in use; once enough are in use the
// window grows over them, and they are found there.
TEST(GridCells, HashedCellsMoveIntoTheWindowWhenItGrowsOverThem) {
    GridCells<int, 1> cells(0);
    std::map<Place, int32_t> made;
    auto add = [&](int64_t cx, int64_t cy) {
        int32_t cell = cells.FindOrAdd(0, cx, cy);
        cells.CellEntriesOf(cell).push_back(int(cx));
        made[{0, cx, cy}] = cell;
    };
    add(0, 0);
    for (int64_t k = 0; k < 50; ++k) add(900 + k, 150 - k);  // a window over them: 1,024 x 256 cells
    for (int64_t x = 0; x < 130; ++x)
        for (int64_t y = 1; y < 131; ++y) add(x, y);  // 16,900 cells in use: now it may
    add(950, 1);
    for (const auto& [p, cell] : made) {
        ASSERT_EQ(cells.Find(0, std::get<1>(p), std::get<2>(p)), cell);
        EXPECT_EQ(cells.CellEntriesOf(cell)[0], int(std::get<1>(p)));
    }
    // Dropped where it is now.
    const Place gone{0, 910, 140}, kept{0, 911, 139};
    cells.CellEntriesOf(made[gone]).pop_back();
    cells.Drop(made[gone], 0, 910, 140);
    EXPECT_EQ(cells.Find(0, 910, 140), -1);
    EXPECT_EQ(cells.Find(0, 911, 139), made[kept]);
}

}  // namespace
