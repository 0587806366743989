// Motion-planning grids: the table and its refusals, cell edits, and the
// search checked against an independent breadth-first search in Python on
// random grids (every path cell free, every step to a neighbour without
// cutting a blocked corner, the length of a shortest route).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/ScriptError.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Path/Path.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Support/PythonReference.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kCell = 10;

class MotionGridTest : public testing::Test {
protected:
    void TearDown() override { MotionGrid_FreeAll(); }

    struct Cell {
        int32_t c, r;
    };
    // The control points as cells (the first and last are exact points
    // inside their cells).
    static std::vector<Cell> Cells(const CPath& path) {
        std::vector<Cell> cells;
        for (int32_t k = 0; k < path.GetPointCount(); ++k) {
            PathPoint p = path.GetControlPoint(k);
            cells.push_back({int32_t(p.x) / kCell, int32_t(p.y) / kCell});
        }
        return cells;
    }
    // Every cell free and every step to a neighbour; a diagonal step only
    // past two cells that are not blocked.
    static void ExpectSoundRoute(int32_t id, const std::vector<Cell>& cells, bool diagonal) {
        for (size_t k = 0; k < cells.size(); ++k) {
            EXPECT_EQ(MotionGrid_GetCell(id, cells[k].c, cells[k].r), 0) << "cell " << k;
            if (k == 0) continue;
            int32_t dc = cells[k].c - cells[k - 1].c, dr = cells[k].r - cells[k - 1].r;
            EXPECT_LE(std::abs(dc), 1);
            EXPECT_LE(std::abs(dr), 1);
            if (dc != 0 && dr != 0) {
                EXPECT_TRUE(diagonal) << "diagonal step " << k;
                EXPECT_EQ(MotionGrid_GetCell(id, cells[k - 1].c + dc, cells[k - 1].r), 0) << "corner at step " << k;
                EXPECT_EQ(MotionGrid_GetCell(id, cells[k - 1].c, cells[k - 1].r + dr), 0) << "corner at step " << k;
            }
        }
    }
};

TEST_F(MotionGridTest, TableReusesTheFirstEmptySlotAndRefusesSizesItCannotHold) {
    EXPECT_EQ(MotionGrid_Create(0, 0, 4, 4, 8, 8), 0);
    EXPECT_EQ(MotionGrid_Create(0, 0, 4, 4, 8, 8), 1);
    EXPECT_EQ(MotionGrid_Create(0, 0, 4, 4, 8, 8), 2);
    MotionGrid_Destroy(1);
    EXPECT_EQ(MotionGrid_GetCell(1, 0, 0), -1);
    EXPECT_EQ(MotionGrid_Create(0, 0, 4, 4, 8, 8), 1);

    // Sizes of 0 or less, and cell counts beyond what an index can address.
    struct Size {
        int32_t columns, rows, width, height;
    } refused[] = {{0, 4, 8, 8}, {4, -1, 8, 8}, {4, 4, 0, 8}, {4, 4, 8, -3}, {65536, 65536, 1, 1}, {2147483647, 2, 1, 1}};
    for (const Size& s : refused) EXPECT_EQ(MotionGrid_Create(0, 0, s.columns, s.rows, s.width, s.height), -1);

    // Ids with no grid do nothing.
    CPath path;
    for (int32_t id : {-1, 3, 1000}) {
        MotionGrid_AddCell(id, 0, 0);
        MotionGrid_AddRectangle(id, 0, 0, 10, 10);
        EXPECT_EQ(MotionGrid_GetCell(id, 0, 0), -1);
        EXPECT_FALSE(MotionGrid_Path(id, &path, 1, 1, 5, 5, true));
    }
}

TEST_F(MotionGridTest, CellsAndRectanglesClampToTheGrid) {
    int32_t id = MotionGrid_Create(100, 50, 5, 4, kCell, kCell);
    MotionGrid_AddCell(id, 5, 0);  // outside: nothing
    MotionGrid_AddCell(id, -1, 0);
    EXPECT_EQ(MotionGrid_GetCell(id, 5, 0), -1);  // outside reads blocked
    EXPECT_EQ(MotionGrid_GetCell(id, 4, 0), 0);
    // Corners in any order, clamped: columns 0..1, rows 2..3.
    MotionGrid_AddRectangle(id, 119, 1000, -500, 70);
    for (int32_t c = 0; c < 5; ++c)
        for (int32_t r = 0; r < 4; ++r)
            EXPECT_EQ(MotionGrid_GetCell(id, c, r), c <= 1 && r >= 2 ? -1 : 0) << c << "," << r;
    MotionGrid_ClearRectangle(id, 100, 70, 109, 79);
    EXPECT_EQ(MotionGrid_GetCell(id, 0, 2), 0);
    MotionGrid_ClearAll(id);
    EXPECT_EQ(MotionGrid_GetCell(id, 1, 3), 0);
}

TEST_F(MotionGridTest, AnOpenRowRunsThroughEveryCellCentre) {
    int32_t id = MotionGrid_Create(0, 0, 10, 10, kCell, kCell);
    CPath path;
    ASSERT_TRUE(MotionGrid_Path(id, &path, 5, 5, 95, 5, false));
    ASSERT_EQ(path.GetPointCount(), 10);
    for (int32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(path.GetControlPoint(k).x, float(k * kCell + 5));
        EXPECT_EQ(path.GetControlPoint(k).y, 5.0f);
        EXPECT_EQ(path.GetControlPoint(k).speed, 100.0f);
    }
    EXPECT_EQ(path.GetKind(), CPath::kStraight);
    EXPECT_FALSE(path.GetClosed());
}

TEST_F(MotionGridTest, StartAndGoalOutsideOrBlockedFailAndLeaveThePath) {
    int32_t id = MotionGrid_Create(0, 0, 4, 4, kCell, kCell);
    MotionGrid_AddCell(id, 3, 3);
    CPath path;
    path.AddPoint(1, 2, 3);
    EXPECT_FALSE(MotionGrid_Path(id, &path, 5, 5, 35, 35, true));   // goal blocked
    EXPECT_FALSE(MotionGrid_Path(id, &path, 35, 35, 5, 5, true));   // start blocked
    EXPECT_FALSE(MotionGrid_Path(id, &path, -1, 5, 5, 5, true));    // start outside
    EXPECT_FALSE(MotionGrid_Path(id, &path, 5, 5, 40, 5, true));    // goal just outside
    EXPECT_FALSE(MotionGrid_Path(id, nullptr, 5, 5, 15, 5, true));
    // A wall that closes the goal off: the wave runs out, the path stays.
    MotionGrid_AddRectangle(id, 20, 0, 29, 39);
    EXPECT_FALSE(MotionGrid_Path(id, &path, 5, 5, 35, 5, true));
    EXPECT_EQ(path.GetPointCount(), 1);
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 4; ++r) EXPECT_LE(MotionGrid_GetCell(id, c, r), 0);
}

// Among routes of equal length the walk back from the goal tries left,
// right, up and down first: from (1, 1) back to (0, 0) it goes through
// (0, 1).
TEST_F(MotionGridTest, EqualRoutesFollowTheNeighbourOrder) {
    int32_t id = MotionGrid_Create(0, 0, 3, 3, kCell, kCell);
    CPath path;
    ASSERT_TRUE(MotionGrid_Path(id, &path, 5, 5, 15, 15, false));
    ASSERT_EQ(path.GetPointCount(), 3);
    EXPECT_EQ(path.GetControlPoint(1).x, 5.0f);
    EXPECT_EQ(path.GetControlPoint(1).y, 15.0f);
    // From (2, 0) to (0, 2) with diagonals: straight through (1, 1).
    ASSERT_TRUE(MotionGrid_Path(id, &path, 25, 5, 5, 25, true));
    ASSERT_EQ(path.GetPointCount(), 3);
    EXPECT_EQ(path.GetControlPoint(1).x, 15.0f);
    EXPECT_EQ(path.GetControlPoint(1).y, 15.0f);
    // Start and goal in one cell: the two exact points.
    ASSERT_TRUE(MotionGrid_Path(id, &path, 1, 2, 8, 9, true));
    ASSERT_EQ(path.GetPointCount(), 2);
    EXPECT_EQ(path.GetControlPoint(1).x, 8.0f);
}

// The wave reaches (3, 1) from (2, 1) while (2, 2) holds the same distance
// diagonally past the blocked (3, 2): walking back must not take it.
TEST_F(MotionGridTest, DiagonalsNeverPassABlockedCorner) {
    int32_t id = MotionGrid_Create(0, 0, 4, 4, kCell, kCell);
    MotionGrid_AddCell(id, 1, 1);
    MotionGrid_AddCell(id, 3, 2);
    MotionGrid_AddCell(id, 2, 3);
    CPath path;
    ASSERT_TRUE(MotionGrid_Path(id, &path, 5, 15, 35, 15, true));
    ExpectSoundRoute(id, Cells(path), true);

    // Two blocked cells meeting at a corner: the only way is round them.
    int32_t wall = MotionGrid_Create(0, 0, 3, 3, kCell, kCell);
    MotionGrid_AddCell(wall, 1, 0);
    MotionGrid_AddCell(wall, 0, 1);
    EXPECT_FALSE(MotionGrid_Path(wall, &path, 5, 5, 15, 15, true));
}

// From (3, 2) to (0, 2) round the blocked (2, 2): the diagonal from (1, 3)
// into (0, 2) passes (0, 3) and (1, 2), both reached already but free. Four
// steps, not five.
TEST_F(MotionGridTest, DiagonalsPastReachedCellsKeepTheRouteShortest) {
    int32_t id = MotionGrid_Create(0, 0, 4, 4, kCell, kCell);
    MotionGrid_AddCell(id, 0, 0);
    MotionGrid_AddCell(id, 0, 1);
    MotionGrid_AddCell(id, 2, 2);
    CPath path;
    ASSERT_TRUE(MotionGrid_Path(id, &path, 35, 25, 5, 25, true));
    EXPECT_EQ(path.GetPointCount(), 5);
    ExpectSoundRoute(id, Cells(path), true);
}

// Random grids against a breadth-first reference: the same shortest length
// (points = steps + 1, two points when start and goal share a cell).
TEST_F(MotionGridTest, RoutesOnRandomGridsAreShortestAndSound) {
    std::mt19937 random(20261214);
    struct Case {
        int32_t columns, rows;
        std::string cells;  // column-major, '1' blocked
        int32_t cs, rs, cg, rg;
        bool diagonal;
        int32_t points;  // 0 when no route
    };
    std::vector<Case> cases;
    for (int32_t n = 0; n < 1000; ++n) {
        Case k;
        k.columns = 1 + int32_t(random() % 12);
        k.rows = 1 + int32_t(random() % 12);
        k.diagonal = n % 2 == 1;
        for (int32_t i = 0; i < k.columns * k.rows; ++i) k.cells += random() % 100 < 30 ? '1' : '0';
        k.cs = int32_t(random() % k.columns), k.rs = int32_t(random() % k.rows);
        k.cg = int32_t(random() % k.columns), k.rg = int32_t(random() % k.rows);
        k.cells[k.rs + k.cs * k.rows] = '0';
        k.cells[k.rg + k.cg * k.rows] = '0';

        int32_t id = MotionGrid_Create(0, 0, k.columns, k.rows, kCell, kCell);
        for (int32_t c = 0; c < k.columns; ++c)
            for (int32_t r = 0; r < k.rows; ++r)
                if (k.cells[r + c * k.rows] == '1') MotionGrid_AddCell(id, c, r);
        CPath path;
        bool found = MotionGrid_Path(id, &path, k.cs * kCell + 3, k.rs * kCell + 7, k.cg * kCell + 6, k.rg * kCell + 2,
                                     k.diagonal);
        k.points = found ? path.GetPointCount() : 0;
        if (found) {
            std::vector<Cell> cells = Cells(path);
            ExpectSoundRoute(id, cells, k.diagonal);
            EXPECT_EQ(cells.front().c, k.cs);
            EXPECT_EQ(cells.back().c, k.cg);
        }
        for (int32_t c = 0; c < k.columns; ++c)
            for (int32_t r = 0; r < k.rows; ++r) EXPECT_LE(MotionGrid_GetCell(id, c, r), 0);
        MotionGrid_Destroy(id);
        cases.push_back(k);
    }

    std::ostringstream program;
    program << "from collections import deque\n"
               "def bfs(C,R,g,s,t,diag):\n"
               "    d={s:0}; q=deque([s])\n"
               "    steps=[(1,0),(-1,0),(0,1),(0,-1)]+([(1,1),(1,-1),(-1,1),(-1,-1)] if diag else [])\n"
               "    while q:\n"
               "        c,r=q.popleft()\n"
               "        for dc,dr in steps:\n"
               "            a,b=c+dc,r+dr\n"
               "            if not(0<=a<C and 0<=b<R) or g[b+a*R]==\"1\" or (a,b) in d: continue\n"
               "            if dc and dr and (g[r+a*R]==\"1\" or g[b+c*R]==\"1\"): continue\n"
               "            d[(a,b)]=d[(c,r)]+1; q.append((a,b))\n"
               "    if t not in d: return 0\n"
               "    return 2 if d[t]==0 else d[t]+1\n"
               "cases=[\n";
    for (const Case& k : cases)
        program << "(" << k.columns << "," << k.rows << ",\"" << k.cells << "\",(" << k.cs << "," << k.rs << "),("
                << k.cg << "," << k.rg << ")," << (k.diagonal ? "True" : "False") << "),\n";
    program << "]\nprint(\" \".join(str(bfs(*k)) for k in cases))\n";
    std::string output;
    REQUIRE_PYTHON(program.str(), &output);
    std::istringstream expected(output);
    for (size_t n = 0; n < cases.size(); ++n) {
        int32_t points = -1;
        expected >> points;
        EXPECT_EQ(cases[n].points, points) << "case " << n << " " << cases[n].columns << "x" << cases[n].rows << " "
                                           << cases[n].cells;
    }
}

TEST_F(MotionGridTest, DrawingGivesEveryCellItsColour) {
    static std::vector<uint32_t> colours;
    colours.clear();
    MotionGrid_SetRectangleDrawer([](float, float, float, float, uint32_t colour) { colours.push_back(colour); });
    int32_t id = MotionGrid_Create(0, 0, 2, 2, kCell, kCell);
    MotionGrid_AddCell(id, 1, 0);
    MotionGrid_Draw(id);
    MotionGrid_SetRectangleDrawer(nullptr);
    EXPECT_EQ(colours, (std::vector<uint32_t>{0x008000, 0x008000, 0x0000FF, 0x008000}));
}

}  // namespace
