/*
 * Holds grids of blocked and free cells laid over a room and finds shortest routes through them.
 * The free functions look a grid up by id and pass the call on to it; an unknown id does nothing
 * or gives a failure value. A route search writes its distances into the cells themselves: Path
 * runs Wave, then WalkBack reads the numbers, then ResetVisited removes them, so between searches
 * a cell is free or blocked. Searches share one motion queue, so one must finish before the next
 * starts.
 */
#include "Files/Motion/MotionGrid.h"

#include <algorithm>
#include <climits>

#include "Files/Code/ScriptError.h"
#include "Files/Motion/MotionQueue.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceBBox.h"
#include "Files/Object/InstanceCollision.h"
#include "Files/Path/Path.h"
#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_Services.h"
#include "Platform/MemoryManager.h"

namespace {

// The id is the index. A null slot is free and is reused, so the id of a destroyed grid may later
// name another one.
struct MotionGridTable {
    CGrid** grids = nullptr;
    int32_t count = 0;
};
MotionGridTable g_MotionGrids;
MotionGridRectangleDrawer g_RectangleDrawer = nullptr;

// Cell values are -1 for blocked, 0 for free and, during a search, 1 or more for reached.
constexpr int32_t kBlocked = -1;
constexpr float kPointSpeed = 100;

// A room coordinate's offset in cells, truncated toward zero, computed
// wide so far-off coordinates cannot overflow.
int64_t CellOffset(int32_t coordinate, int32_t origin, int32_t size) {
    // An offset of -5 with size 16 gives 0, not -1. The callers clamp negative results to 0, so
    // the rounding direction makes no difference to them.
    return (int64_t(coordinate) - origin) / size;
}

// Clamping happens on the wide value; narrowing first could wrap a far-off coordinate back into
// the grid.
int32_t ClampIndex(int64_t v, int32_t last) { return int32_t(std::clamp<int64_t>(v, 0, last)); }

}  // namespace

// Expects sizes above zero and a cell count that fits, both checked by MotionGrid_Create. The
// cleared allocation makes all cells free.
CGrid::CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight)
    : m_left(left), m_top(top), m_cellWidth(cellWidth), m_cellHeight(cellHeight), m_columns(columns), m_rows(rows) {
    m_cellCount = columns * rows;
    m_cells = static_cast<int32_t*>(MEM_ALLOC_CLEAR(sizeof(int32_t) * size_t(m_cellCount)));
}

CGrid::~CGrid() { MEM_FREE(m_cells); }

void CGrid::ClearAll() { std::fill(m_cells, m_cells + m_cellCount, 0); }

void CGrid::ClearCell(int32_t c, int32_t r) {
    if (Inside(c, r)) At(c, r) = 0;
}

void CGrid::AddCell(int32_t c, int32_t r) {
    if (Inside(c, r)) At(c, r) = kBlocked;
}

// Outside the grid counts as blocked, so a caller cannot tell an outside cell from a blocked one.
int32_t CGrid::GetCell(int32_t c, int32_t r) const { return Inside(c, r) ? At(c, r) : kBlocked; }

// The corners may come in either order. With left 0, width 16 and 10 columns, 40 and 20 give
// columns 1 to 2. Both ends are clamped, so a range beyond the grid lands on its edge column and
// is never empty.
void CGrid::ColumnRange(int32_t x1, int32_t x2, int32_t& first, int32_t& last) const {
    first = ClampIndex(CellOffset(std::min(x1, x2), m_left, m_cellWidth), m_columns - 1);
    last = ClampIndex(CellOffset(std::max(x1, x2), m_left, m_cellWidth), m_columns - 1);
}

void CGrid::RowRange(int32_t y1, int32_t y2, int32_t& first, int32_t& last) const {
    first = ClampIndex(CellOffset(std::min(y1, y2), m_top, m_cellHeight), m_rows - 1);
    last = ClampIndex(CellOffset(std::max(y1, y2), m_top, m_cellHeight), m_rows - 1);
}

// Both ends of the ranges are included, so a cell that is only touched by the rectangle is filled
// whole.
void CGrid::FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    int32_t c1, c2, r1, r2;
    ColumnRange(x1, x2, c1, c2);
    RowRange(y1, y2, r1, r2);
    for (int32_t c = c1; c <= c2; ++c)
        for (int32_t r = r1; r <= r2; ++r) At(c, r) = value;
}

void CGrid::ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { FillRectangle(x1, y1, x2, y2, 0); }

void CGrid::AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { FillRectangle(x1, y1, x2, y2, kBlocked); }

void CGrid::AddInstance(CInstance* instance, bool precise) {
    if (!instance) return;
    // The box picks the cells to look at, so it is brought up to date before it is read.
    Instance_RefreshBoundingBox(instance);
    int32_t c1, c2, r1, r2;
    ColumnRange(instance->i_bbox[0], instance->i_bbox[2], c1, c2);
    RowRange(instance->i_bbox[1], instance->i_bbox[3], r1, r2);
    for (int32_t c = c1; c <= c2; ++c) {
        for (int32_t r = r1; r <= r2; ++r) {
            // Without the precise test every cell under the bounding box is blocked, whatever the
            // instance's shape.
            if (!precise) {
                At(c, r) = kBlocked;
                continue;
            }
            // A blocked cell cannot change here, so the collision test is saved.
            if (At(c, r) == kBlocked) continue;
            float x1 = float(int64_t(m_left) + int64_t(c) * m_cellWidth);
            float y1 = float(int64_t(m_top) + int64_t(r) * m_cellHeight);
            // The right edge is the cell's last whole unit: for left 0 and width 16, cell 0 spans
            // 0 to 15 and cell 1 starts at 16, so neighbours do not overlap.
            float x2 = float(int64_t(m_left) + int64_t(c + 1) * m_cellWidth - 1);
            float y2 = float(int64_t(m_top) + int64_t(r + 1) * m_cellHeight - 1);
            if (Instance_CollisionRectangle(instance, x1, y1, x2, y2, true)) At(c, r) = kBlocked;
        }
    }
}

// Refuses points outside, where ColumnRange would clamp them. The sign is tested before dividing,
// since -5 / 16 is 0 and would pass for the first cell. With left 0, width 32 and 10 columns, 319
// is in column 9 and 320 is refused.
bool CGrid::CellOf(int32_t x, int32_t y, int32_t& c, int32_t& r) const {
    int64_t dx = int64_t(x) - m_left, dy = int64_t(y) - m_top;
    if (dx < 0 || dy < 0 || dx >= int64_t(m_cellWidth) * m_columns || dy >= int64_t(m_cellHeight) * m_rows)
        return false;
    c = int32_t(dx / m_cellWidth);
    r = int32_t(dy / m_cellHeight);
    return true;
}

void CGrid::ResetVisited() {
    // Only positive values are wiped, so blocked cells survive the search.
    for (int32_t k = 0; k < m_cellCount; ++k)
        if (m_cells[k] > 0) m_cells[k] = 0;
}

// Breadth-first from start; each reached cell holds its distance + 1. A
// diagonal is entered only when neither cell beside it is blocked, so a
// route never squeezes past a blocked corner. Whether those cells were
// reached already does not matter: asking that they be unreached as well
// would refuse diagonals that a shortest route needs.
bool CGrid::Wave(int32_t start, int32_t goal, bool allowDiagonal) {
    MotionQueue_Clear();
    // The start holds 1 because 0 would leave it looking unreached, and the wave would enter it
    // again.
    m_cells[start] = 1;
    MotionQueue_Push(start);
    int32_t cell;
    while (MotionQueue_Pop(cell)) {
        // The goal has its number from the moment it was queued, so stopping when it is taken out
        // leaves a full trail for WalkBack.
        if (cell == goal) return true;
        // Cells are stored column by column as r + c * m_rows. With 10 rows, column 3 and row 4
        // make 34, and 34 / 10 and 34 % 10 give them back.
        int32_t c = cell / m_rows, r = cell % m_rows;
        int32_t v = m_cells[cell];
        auto unreached = [&](int32_t cc, int32_t rr) { return Inside(cc, rr) && At(cc, rr) == 0; };
        auto open = [&](int32_t cc, int32_t rr) { return Inside(cc, rr) && At(cc, rr) != kBlocked; };
        // Worked out once before any visit. Visits write only positive numbers into free cells, so
        // these answers stay true for the whole step.
        bool left = open(c - 1, r), right = open(c + 1, r), up = open(c, r - 1), down = open(c, r + 1);
        auto visit = [&](int32_t cc, int32_t rr) {
            // The cell is numbered when it is queued, not when it is taken out, so no cell enters
            // the queue twice. A diagonal step costs the same as a straight one.
            At(cc, rr) = v + 1;
            MotionQueue_Push(rr + cc * m_rows);
        };
        if (unreached(c - 1, r)) visit(c - 1, r);
        if (unreached(c + 1, r)) visit(c + 1, r);
        if (unreached(c, r - 1)) visit(c, r - 1);
        if (unreached(c, r + 1)) visit(c, r + 1);
        if (!allowDiagonal) continue;
        if (down && left && unreached(c - 1, r + 1)) visit(c - 1, r + 1);
        if (up && left && unreached(c - 1, r - 1)) visit(c - 1, r - 1);
        if (down && right && unreached(c + 1, r + 1)) visit(c + 1, r + 1);
        if (up && right && unreached(c + 1, r - 1)) visit(c + 1, r - 1);
    }
    return false;
}

// From the goal back to the start through cells one nearer each time. A
// diagonal step is taken only past two cells that are not blocked, the
// rule the wave followed: the walk must not take a corner the wave refused.
void CGrid::WalkBack(CPath* path, int32_t cs, int32_t rs, int32_t cg, int32_t rg, bool allowDiagonal) {
    // The four straight steps come first, so leaving out diagonals means stopping at 4, and a
    // straight step wins when both kinds lead to a cell one nearer.
    static constexpr int32_t kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    int32_t c = cg, r = rg;
    while (c != cs || r != rs) {
        // The start holds 1, so away from it the wanted value is at least 1 and cannot match a
        // free or blocked cell.
        int32_t want = At(c, r) - 1;
        bool moved = false;
        for (int32_t k = 0; k < (allowDiagonal ? 8 : 4) && !moved; ++k) {
            int32_t nc = c + kSteps[k][0], nr = r + kSteps[k][1];
            if (!Inside(nc, nr) || At(nc, nr) != want) continue;
            // Both side cells are inside the grid, because each takes its column from one inside
            // cell and its row from the other.
            if (k >= 4 && (At(nc, r) == kBlocked || At(c, nr) == kBlocked)) continue;
            c = nc;
            r = nr;
            moved = true;
        }
        // A wave value always has a predecessor; this only guards the loop.
        if (!moved) break;
        // The start cell's centre is left out, since Path adds the exact start point itself.
        if (c == cs && r == rs) break;
        // The point is the cell's centre: left 0, width 16 and column 2 give 32 + 8 = 40.
        path->AddPoint(float(int64_t(m_left) + int64_t(c) * m_cellWidth + m_cellWidth / 2),
                       float(int64_t(m_top) + int64_t(r) * m_cellHeight + m_cellHeight / 2), kPointSpeed);
    }
}

bool CGrid::Path(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal) {
    if (!path) return false;
    MotionQueue_Clear();
    int32_t cs, rs, cg, rg;
    // Both ends are checked before a cell is numbered, so these early returns have nothing to
    // reset.
    if (!CellOf(xs, ys, cs, rs) || At(cs, rs) == kBlocked) return false;
    if (!CellOf(xg, yg, cg, rg) || At(cg, rg) == kBlocked) return false;
    bool found = Wave(rs + cs * m_rows, rg + cg * m_rows, allowDiagonal);
    if (found) {
        // The path is emptied only once a route exists; a failed search leaves the caller's path
        // as it was.
        path->Clear();
        path->SetKind(CPath::kStraight);
        path->SetClosed(false);
        // The route is built from goal to start, the way WalkBack moves, and turned round at the
        // end. When both points share a cell it is just these two points.
        path->AddPoint(float(xg), float(yg), kPointSpeed);
        WalkBack(path, cs, rs, cg, rg, allowDiagonal);
        path->AddPoint(float(xs), float(ys), kPointSpeed);
        path->Reverse();
    }
    // Needed after a failed search too, since the wave has numbered every cell it reached and
    // later searches would take those for visited.
    ResetVisited();
    return found;
}

void CGrid::Draw() const {
    // Without a drawer nothing is drawn; blocked and free cells differ only in the colour handed
    // to it.
    if (!g_RectangleDrawer) return;
    for (int32_t c = 0; c < m_columns; ++c) {
        for (int32_t r = 0; r < m_rows; ++r) {
            float x1 = float(int64_t(m_left) + int64_t(c) * m_cellWidth);
            float y1 = float(int64_t(m_top) + int64_t(r) * m_cellHeight);
            float x2 = float(int64_t(m_left) + int64_t(c + 1) * m_cellWidth);
            float y2 = float(int64_t(m_top) + int64_t(r + 1) * m_cellHeight);
            g_RectangleDrawer(x1, y1, x2, y2, At(c, r) == kBlocked ? 0x0000FFu : 0x008000u);
        }
    }
}

int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth,
                          int32_t cellHeight) {
    // Zero sizes would divide by zero in every cell lookup; the cell array
    // must be addressable by a 32-bit index.
    if (columns <= 0 || rows <= 0 || cellWidth <= 0 || cellHeight <= 0) return -1;
    // The product is taken in 64 bits because two valid int32_t sizes can overflow 32. Dividing by
    // the 4 bytes of a cell allows at most 536870911 cells.
    if (int64_t(columns) * rows > INT32_MAX / int64_t(sizeof(int32_t))) return -1;
    int32_t id = 0;
    while (id < g_MotionGrids.count && g_MotionGrids.grids[id]) ++id;
    if (id == g_MotionGrids.count) {
        // Reached only when no slot is free; the table grows by one and the new slot is nulled
        // before use.
        g_MotionGrids.grids =
            static_cast<CGrid**>(MEM_REALLOC(g_MotionGrids.grids, sizeof(CGrid*) * size_t(g_MotionGrids.count + 1)));
        g_MotionGrids.grids[g_MotionGrids.count++] = nullptr;
    }
    g_MotionGrids.grids[id] = MEM_NEW(CGrid, left, top, columns, rows, cellWidth, cellHeight);
    return id;
}

CGrid* MotionGrid_Find(int32_t id) {
    // A destroyed grid's slot is null, so callers need just one null test for bad and freed ids
    // alike.
    return id >= 0 && id < g_MotionGrids.count ? g_MotionGrids.grids[id] : nullptr;
}

void MotionGrid_Destroy(int32_t id) {
    if (CGrid* grid = MotionGrid_Find(id)) {
        MEM_DELETE(grid);
        // The null marks the slot free for MotionGrid_Create and stops later calls with this id
        // from reaching the deleted grid.
        g_MotionGrids.grids[id] = nullptr;
    }
}

void MotionGrid_ClearAll(int32_t id) {
    if (CGrid* g = MotionGrid_Find(id)) g->ClearAll();
}
void MotionGrid_ClearCell(int32_t id, int32_t c, int32_t r) {
    if (CGrid* g = MotionGrid_Find(id)) g->ClearCell(c, r);
}
void MotionGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* g = MotionGrid_Find(id)) g->ClearRectangle(x1, y1, x2, y2);
}
void MotionGrid_AddCell(int32_t id, int32_t c, int32_t r) {
    if (CGrid* g = MotionGrid_Find(id)) g->AddCell(c, r);
}
int32_t MotionGrid_GetCell(int32_t id, int32_t c, int32_t r) {
    CGrid* g = MotionGrid_Find(id);
    return g ? g->GetCell(c, r) : -1;
}
void MotionGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* g = MotionGrid_Find(id)) g->AddRectangle(x1, y1, x2, y2);
}
void MotionGrid_AddInstances(int32_t id, CInstance* instance, bool precise) {
    if (CGrid* g = MotionGrid_Find(id)) g->AddInstance(instance, precise);
}
bool MotionGrid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal) {
    CGrid* g = MotionGrid_Find(id);
    return g && g->Path(path, xs, ys, xg, yg, allowDiagonal);
}
void MotionGrid_Draw(int32_t id) {
    if (CGrid* g = MotionGrid_Find(id)) g->Draw();
}

void MotionGrid_ToDsGrid(int32_t id, int32_t dsGridId) {
    CGrid* grid = MotionGrid_Find(id);
    int32_t count = 0;
    CDS_Grid** table = DsGrid_GetTable(&count);
    // The table and its count are fetched anew on each call, and the index is tested against that
    // count before use.
    CDS_Grid* target = table && dsGridId >= 0 && dsGridId < count ? table[dsGridId] : nullptr;
    if (!grid || !target) {
        ReportScriptError("Invalid source or destination grid", false);
        return;
    }
    // Sizes must match exactly; nothing is copied otherwise, so the target is never partly filled.
    if (grid->Columns() != target->Width() || grid->Rows() != target->Height()) {
        ReportScriptError("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
        return;
    }
    for (int32_t c = 0; c < grid->Columns(); ++c) {
        for (int32_t r = 0; r < grid->Rows(); ++r) {
            RValue value;
            // Cells arrive as the reals 0 and -1, because no search numbers remain once Path has
            // returned.
            RValue_InitReal(&value, grid->GetCell(c, r));
            target->SetCell(c, r, &value);
        }
    }
}

void MotionGrid_FreeAll() {
    for (int32_t id = 0; id < g_MotionGrids.count; ++id) MEM_DELETE(g_MotionGrids.grids[id]);
    MEM_FREE(g_MotionGrids.grids);
    // Returns the table to empty, so the freed array is not used again and the next grid created
    // gets id 0.
    g_MotionGrids = MotionGridTable{};
    MotionQueue_Free();
}

// The drawer is kept apart from the table, so it outlasts MotionGrid_FreeAll; passing null turns
// drawing off.
void MotionGrid_SetRectangleDrawer(MotionGridRectangleDrawer drawer) { g_RectangleDrawer = drawer; }
