/*
 * Keeps a two-dimensional grid of values in one block, row after row, and combines, queries,
 * resizes, sorts and serialises it. Region and Disk clip coordinates into a DsGridArea; the loops
 * over an area depend on that clipping, because Cell checks nothing, and ask Contains about each
 * cell they visit. The block can be larger than the current size needs, so releasing goes by
 * m_storage while visiting goes by width and height. Shuffle, Sort and ReadFromString move whole
 * cell records instead of copying values, so a record must end up with exactly one owner.
 */
#include "Files/Support/DS_Grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Support/DS_TextFormat.h"
#include "Files/Support/DS_Value.h"
#include "Platform/MemoryManager.h"

// ---- combining ----

void DsValue_Combine(RValue* cell, const RValue* value, int32_t operation) {
    // The kinds decide what happens. Adding sums two reals or joins two strings, and for a mixed
    // pair replaces the cell: 5 plus "a" leaves "a". Multiplying changes a real by a real and
    // leaves other pairs alone, and an unknown operation does nothing. Kinds are compared exactly,
    // so an integer kind does not count as a real.
    switch (operation) {
    case DS_COMBINE_SET:
        DsSlot_Store(cell, value);
        break;
    case DS_COMBINE_ADD:
        if (cell->kind == VALUE_REAL && value->kind == VALUE_REAL) {
            cell->val.real = cell->val.real + value->val.real;
        } else if (cell->kind == VALUE_STRING && value->kind == VALUE_STRING) {
            // The whole of both texts: nothing is cut off.
            const char* a = RValue_GetString(cell);
            const char* b = RValue_GetString(value);
            size_t na = a != nullptr ? strlen(a) : 0;
            size_t nb = b != nullptr ? strlen(b) : 0;
            // Built in a block of its own because a is the cell's present text, which must stay
            // readable until the join is complete.
            char* joined = static_cast<char*>(MEM_ALLOC(na + nb + 1));
            if (na > 0) memcpy(joined, a, na);
            if (nb > 0) memcpy(joined + na, b, nb);
            joined[na + nb] = '\0';
            RValue_SetString(cell, joined);
            MEM_FREE(joined);
        } else {
            DsSlot_Store(cell, value);
        }
        break;
    case DS_COMBINE_MULTIPLY:
        if (cell->kind == VALUE_REAL && value->kind == VALUE_REAL) cell->val.real = cell->val.real * value->val.real;
        break;
    default:
        break;
    }
}

// ---- areas ----

namespace {

// v must not be NaN, which would pass both tests and reach the cast. The cast cuts off fractions,
// but floor and ceil hand in whole numbers.
int32_t ClampToRange(double v, int32_t lo, int32_t hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return static_cast<int32_t>(v);
}

// The last index lies below the first in both directions, so a loop over this area ends at once
// and callers need no test for emptiness.
const DsGridArea kNoCells{0, -1, 0, -1, false, 0, 0, 0};

}  // namespace

// Measures from the cell's coordinates, and a cell exactly on the edge is inside. A disk at (2, 2)
// with radius 1 holds that cell and its four direct neighbours, but not (1, 1), whose squared
// distance is 2.
bool DsGridArea::Contains(int32_t x, int32_t y) const {
    if (!disk) return true;
    double dx = x - xc;
    double dy = y - yc;
    return dy * dy + dx * dx <= r * r;
}

// The corners may come in either order. On 10 columns, 12 and 7 give columns 7 to 9, while 12 and
// 15 give 12 to 9, which is empty.
DsGridArea CDS_Grid::Region(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    DsGridArea a = kNoCells;
    a.x0 = std::max(0, std::min(x1, x2));
    a.x1 = std::min(m_width - 1, std::max(x1, x2));
    a.y0 = std::max(0, std::min(y1, y2));
    a.y1 = std::min(m_height - 1, std::max(y1, y2));
    if (a.x0 > a.x1 || a.y0 > a.y1) return kNoCells;
    return a;
}

// Finds the box around the disk, rounded outward; Contains then picks the cells within it. The
// first index may clamp to the width and the last to -1, one step outside the grid, so that a disk
// wholly beside the grid comes out empty. On 10 columns, centre 20 with radius 2 gives 10 to 9;
// clamping both to 0..9 would wrongly select column 9.
DsGridArea CDS_Grid::Disk(double xc, double yc, double r) const {
    if (std::isnan(xc) || std::isnan(yc) || std::isnan(r) || m_width <= 0 || m_height <= 0) return kNoCells;
    DsGridArea a{0, -1, 0, -1, true, xc, yc, r};
    // Clamped while still doubles, so no huge centre or radius overflows.
    a.x0 = ClampToRange(std::floor(xc - r), 0, m_width);
    a.x1 = ClampToRange(std::ceil(xc + r), -1, m_width - 1);
    a.y0 = ClampToRange(std::floor(yc - r), 0, m_height);
    a.y1 = ClampToRange(std::ceil(yc + r), -1, m_height - 1);
    if (a.x0 > a.x1 || a.y0 > a.y1) return kNoCells;
    return a;
}

// ---- storage ----

int64_t DsGrid_CellCount(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    // Widened before multiplying: 65536 by 65536 is 4294967296 cells, which does not fit in 32
    // bits and is answered with -1. The INT32_MAX limit also lets callers narrow the count for
    // DsSlots_New.
    int64_t cells = static_cast<int64_t>(width) * height;
    return cells > INT32_MAX ? -1 : cells;
}

namespace {

// Catches the -1 of DsGrid_CellCount before it is narrowed and used as a count.
RValue* AllocCells(int64_t cells) {
    if (cells < 0) OutOfMemoryHandler(INT64_MAX);
    return DsSlots_New(static_cast<int32_t>(cells));
}

}  // namespace

CDS_Grid::CDS_Grid(int32_t width, int32_t height) { Resize(width, height); }

CDS_Grid::~CDS_Grid() {
    ReleaseCells();
    MEM_FREE(m_cells);
}

// Goes over the whole block, not just the cells in use. This needs each allocated cell to be a
// valid record, which Resize ensures by zeroing the spare ones too.
void CDS_Grid::ReleaseCells() {
    for (int64_t i = 0; i < m_storage; ++i) DsSlot_Release(&m_cells[i]);
}

// Drops the contents but reuses the block when it is large enough. Going from 10 by 10 to 5 by 5
// keeps m_storage at 100, so a later 8 by 8 needs no allocation. The size is checked before the
// old cells are released.
void CDS_Grid::Resize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    int64_t cells = DsGrid_CellCount(width, height);
    if (cells < 0) OutOfMemoryHandler(INT64_MAX);
    ReleaseCells();
    if (cells > 0) {
        if (cells > m_storage) {
            m_cells = static_cast<RValue*>(MEM_REALLOC(m_cells, sizeof(RValue) * static_cast<size_t>(cells)));
            m_storage = cells;
        }
        // Covers m_storage rather than cells: a grown block has an uninitialised tail, and the old
        // records have just been released and must not be released again.
        memset(static_cast<void*>(m_cells), 0, sizeof(RValue) * static_cast<size_t>(m_storage));
    } else {
        MEM_FREE(m_cells);
        m_cells = nullptr;
        m_storage = 0;
    }
    // The sizes are kept even without cells, so a 5 by 0 grid has width 5 and a null m_cells.
    m_width = width;
    m_height = height;
}

// An index depends on the width, so a new width moves cells: going from 4 to 6 columns takes (1,
// 2) from index 9 to 13. The overlap is therefore copied into a fresh block instead of growing the
// old one in place.
void CDS_Grid::ResizeKeep(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    int64_t cells = DsGrid_CellCount(width, height);
    RValue* fresh = AllocCells(cells);
    for (int32_t x = 0; x < std::min(width, m_width); ++x) {
        for (int32_t y = 0; y < std::min(height, m_height); ++y) {
            RValue_Copy(&fresh[x + static_cast<int64_t>(y) * width], Cell(x, y));
        }
    }
    // The old cells go only after the overlap is copied, and while m_storage still holds their
    // count. m_width also changes last, since Cell finds the old cells by it.
    ReleaseCells();
    MEM_FREE(m_cells);
    m_cells = fresh;
    m_storage = cells;
    m_width = width;
    m_height = height;
}

void CDS_Grid::SetCell(int32_t x, int32_t y, const RValue* value) {
    if (Inside(x, y)) DsSlot_Store(Cell(x, y), value);
}

void CDS_Grid::Copy(const CDS_Grid* source) {
    // Copying a grid onto itself must stop here, because Resize would release the cells before
    // they are read.
    if (source == this || source == nullptr) return;
    Resize(source->m_width, source->m_height);
    int64_t cells = DsGrid_CellCount(m_width, m_height);
    for (int64_t i = 0; i < cells; ++i) DsSlot_Store(&m_cells[i], &source->m_cells[i]);
}

void CDS_Grid::Clear(const RValue* value) {
    RValue held;
    RValue_Copy(&held, value);  // the value may be one of the cells
    int64_t cells = DsGrid_CellCount(m_width, m_height);
    for (int64_t i = 0; i < cells; ++i) DsSlot_Store(&m_cells[i], &held);
    RValue_Free(&held);
}

// ---- combining over cells and areas ----

void CDS_Grid::CombineCell(int32_t gridId, int32_t operation, int32_t x, int32_t y, const RValue* value) {
    if (!Inside(x, y)) {
        g_ErrorConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridId, x, y, m_width,
                              m_height);
        return;
    }
    DsValue_Combine(Cell(x, y), value, operation);
}

void CDS_Grid::CombineArea(int32_t operation, const DsGridArea& area, const RValue* value) {
    RValue held;
    // The value may be a cell inside the area. Adding a cell that holds 2 to its own area would
    // otherwise add 4 to the cells visited after it.
    RValue_Copy(&held, value);
    for (int32_t x = area.x0; x <= area.x1; ++x) {
        for (int32_t y = area.y0; y <= area.y1; ++y) {
            if (area.Contains(x, y)) DsValue_Combine(Cell(x, y), &held, operation);
        }
    }
    RValue_Free(&held);
}

// Clips the rectangle to the source, then trims it to what fits here; the source may be this grid.
// A negative target moves the start of the source instead: columns 2 to 6 placed at -1 become
// columns 3 to 6 placed at 0.
void CDS_Grid::CombineGridRegion(int32_t operation, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2,
                                 int32_t y2, int32_t x, int32_t y) {
    // 64-bit throughout: the arguments are the script's and may be extreme.
    int64_t sx0 = std::max<int64_t>(0, std::min(x1, x2));
    int64_t sx1 = std::min<int64_t>(source->m_width - 1, std::max(x1, x2));
    int64_t sy0 = std::max<int64_t>(0, std::min(y1, y2));
    int64_t sy1 = std::min<int64_t>(source->m_height - 1, std::max(y1, y2));
    int64_t dx = x, dy = y;
    if (dx < 0) {
        sx0 -= dx;
        dx = 0;
    }
    if (dy < 0) {
        sy0 -= dy;
        dy = 0;
    }
    // Cuts the far edge to fit. On a target 10 wide, source columns 0 to 5 placed at 7 end at
    // column 2, filling targets 7 to 9.
    if (m_width - 1 < (sx1 - sx0) + dx) sx1 = m_width - 1 - dx + sx0;
    if (m_height - 1 < (sy1 - sy0) + dy) sy1 = m_height - 1 - dy + sy0;
    if (sx0 > sx1 || sy0 > sy1) return;
    // When source and target overlap, walk away from the target so that
    // every source cell is read before it is overwritten.
    const bool xDown = sx0 < dx;
    const bool yDown = sy0 < dy;
    for (int64_t i = 0; i <= sx1 - sx0; ++i) {
        // Moving columns 0 to 3 onto 1 to 4 starts with 3 to 4, so column 3 is read before column
        // 2 is written over it.
        int64_t sx = xDown ? sx1 - i : sx0 + i;
        for (int64_t j = 0; j <= sy1 - sy0; ++j) {
            int64_t sy = yDown ? sy1 - j : sy0 + j;
            int64_t tx = sx - sx0 + dx;
            int64_t ty = sy - sy0 + dy;
            // The clipping above already keeps both positions inside; these tests back it up
            // because Cell does not check.
            if (sx < 0 || sy < 0 || sx >= source->m_width || sy >= source->m_height) continue;
            if (tx < 0 || ty < 0 || tx >= m_width || ty >= m_height) continue;
            DsValue_Combine(Cell(static_cast<int32_t>(tx), static_cast<int32_t>(ty)),
                            source->Cell(static_cast<int32_t>(sx), static_cast<int32_t>(sy)), operation);
        }
    }
}

// ---- queries ----

double CDS_Grid::Sum(const DsGridArea& area, int32_t* reals) const {
    double sum = 0.0;
    int32_t n = 0;
    for (int32_t x = area.x0; x <= area.x1; ++x) {
        for (int32_t y = area.y0; y <= area.y1; ++y) {
            const RValue* c = Cell(x, y);
            if (area.Contains(x, y) && c->kind == VALUE_REAL) {
                sum += c->val.real;
                ++n;
            }
        }
    }
    if (reals != nullptr) *reals = n;
    return sum;
}

// The first cell of the area fixes the kind that competes: "a", 5, "b" gives "b" as the maximum,
// and 5 is passed over. If that first cell is neither a real nor a string, it is itself the
// result. Ties keep the earlier cell.
void CDS_Grid::Extreme(const DsGridArea& area, bool maximum, RValue* out) const {
    const RValue* best = nullptr;
    for (int32_t x = area.x0; x <= area.x1; ++x) {
        for (int32_t y = area.y0; y <= area.y1; ++y) {
            if (!area.Contains(x, y)) continue;
            const RValue* c = Cell(x, y);
            if (best == nullptr) {
                best = c;
                continue;
            }
            if (c->kind != best->kind) continue;
            if (c->kind == VALUE_REAL) {
                if (maximum ? c->val.real > best->val.real : c->val.real < best->val.real) best = c;
            } else if (c->kind == VALUE_STRING && c->val.str != nullptr && best->val.str != nullptr) {
                const char* a = c->val.str->text != nullptr ? c->val.str->text : "";
                const char* b = best->val.str->text != nullptr ? best->val.str->text : "";
                int cmp = strcmp(a, b);
                if (maximum ? cmp > 0 : cmp < 0) best = c;
            }
        }
    }
    if (best != nullptr) RValue_Assign(out, best);
}

// Searches column by column, so a match at (0, 5) comes before one at (1, 0). fx and fy are
// written only on a match.
bool CDS_Grid::FindValue(const DsGridArea& area, const RValue* value, int32_t* fx, int32_t* fy) const {
    for (int32_t x = area.x0; x <= area.x1; ++x) {
        for (int32_t y = area.y0; y <= area.y1; ++y) {
            if (area.Contains(x, y) && DsValue_Compare(Cell(x, y), value, g_DsPrecision) == 0) {
                *fx = x;
                *fy = y;
                return true;
            }
        }
    }
    return false;
}

// ---- shuffle and sort ----

void CDS_Grid::Shuffle() {
    // Eight swaps are tried per cell. Each round draws four numbers before it looks for a pair
    // that is the same cell, so the count and order of draws depend only on the size; reordering
    // them would change the shuffle a given random state produces. A grid without cells draws
    // none.
    const int64_t rounds = DsGrid_CellCount(m_width, m_height) * 8;
    for (int64_t i = 0; i < rounds; ++i) {
        int32_t x1 = static_cast<int32_t>(Random_Int(m_width));
        int32_t x2 = static_cast<int32_t>(Random_Int(m_width));
        int32_t y1 = static_cast<int32_t>(Random_Int(m_height));
        int32_t y2 = static_cast<int32_t>(Random_Int(m_height));
        if (x1 == x2 && y1 == y2) continue;
        RValue t = *Cell(x1, y1);
        *Cell(x1, y1) = *Cell(x2, y2);
        *Cell(x2, y2) = t;
    }
}

namespace {

// The row sort's order, made a strict weak ordering: (ascending) cells that
// are neither reals nor strings first, then strings by their bytes (a
// string without a record before those with one), then reals by value with
// NaN last. The descending order is its exact reverse.
int32_t SortRank(const RValue* v) {
    if (v->kind == VALUE_REAL) return 3;
    if (v->kind == VALUE_STRING) return v->val.str != nullptr ? 2 : 1;
    return 0;
}

bool SortsBefore(const RValue* a, const RValue* b) {
    int32_t ra = SortRank(a), rb = SortRank(b);
    if (ra != rb) return ra < rb;
    if (ra == 3) {
        bool na = std::isnan(a->val.real), nb = std::isnan(b->val.real);
        // Two NaNs rank as equal and a NaN comes after any other real. A plain < would make NaN
        // equivalent to every number, which breaks the ordering std::stable_sort requires.
        if (na || nb) return !na && nb;
        return a->val.real < b->val.real;
    }
    if (ra == 2) {
        const char* x = a->val.str->text != nullptr ? a->val.str->text : "";
        const char* y = b->val.str->text != nullptr ? b->val.str->text : "";
        return strcmp(x, y) < 0;
    }
    return false;
}

}  // namespace

void CDS_Grid::Sort(int32_t column, int32_t direction) {
    if (column < 0 || column >= m_width || m_height <= 0) return;
    // Row numbers are sorted rather than cells, so comparisons move no records and each row stays
    // together.
    int32_t* rows = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * static_cast<size_t>(m_height)));
    for (int32_t i = 0; i < m_height; ++i) rows[i] = i;
    const bool ascending = direction >= 0;
    // Descending swaps the operands rather than negating the result, since negation would put
    // equal rows before each other. Equal rows keep their order in both directions, and a
    // direction of 0 sorts ascending.
    std::stable_sort(rows, rows + m_height, [&](int32_t a, int32_t b) {
        const RValue* ca = Cell(column, a);
        const RValue* cb = Cell(column, b);
        return ascending ? SortsBefore(ca, cb) : SortsBefore(cb, ca);
    });
    // Cell records move whole into their new rows.
    int64_t cells = DsGrid_CellCount(m_width, m_height);
    RValue* sorted = DsSlots_New(static_cast<int32_t>(cells));
    for (int32_t i = 0; i < m_height; ++i) {
        // rows[i] is the old row that lands in row i: with rows 2, 0, 1 the old row 2 comes first.
        memcpy(static_cast<void*>(&sorted[static_cast<int64_t>(i) * m_width]),
               &m_cells[static_cast<int64_t>(rows[i]) * m_width], sizeof(RValue) * static_cast<size_t>(m_width));
    }
    memcpy(static_cast<void*>(m_cells), sorted, sizeof(RValue) * static_cast<size_t>(cells));
    // Freed as plain memory without releasing its records, which now belong to m_cells.
    MEM_FREE(sorted);
    MEM_FREE(rows);
}

// ---- text form ----

char* CDS_Grid::WriteToString() const {
    DsFormWriter form(DS_FORM_GRID);
    form.Int32(m_width);
    form.Int32(m_height);
    if (DsGrid_CellCount(m_width, m_height) > 0) {
        // The text runs column by column although the block is stored row by row, and
        // ReadFromString relies on this order.
        for (int32_t x = 0; x < m_width; ++x) {
            for (int32_t y = 0; y < m_height; ++y) form.Value(Cell(x, y));
        }
    }
    return form.ToHex();
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
    DsFormReader form;
    int32_t width = 0, height = 0;
    if (!form.Begin(text, DS_FORM_GRID) || !form.Int32(&width) || !form.Int32(&height)) return false;
    if (width < 0 || height < 0) return false;
    int64_t cells = static_cast<int64_t>(width) * height;
    // Refuses a size that the remaining data cannot fill at 4 bytes a cell, before anything is
    // allocated: 100 bytes left allow at most 25 cells.
    if (static_cast<uint64_t>(cells) > form.Remaining() / 4) return false;
    RValue* columnOrder = DsSlots_New(static_cast<int32_t>(cells));
    if (!form.Values(columnOrder, static_cast<int32_t>(cells), legacy)) {
        DsSlots_Free(columnOrder, static_cast<int32_t>(cells));
        return false;
    }
    // The grid changes only now that all values have been read, so a bad text leaves it as it was.
    // The new cells are real zeros that own nothing and can be overwritten by plain assignment.
    Resize(width, height);
    // A grid without cells may still be billions of columns wide.
    if (cells > 0) {
        // With 2 columns and 3 rows, cell (1, 0) is value 3 in the text but index 1 in the grid.
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t y = 0; y < height; ++y) {
                *Cell(x, y) = columnOrder[static_cast<int64_t>(x) * height + y];
            }
        }
    }
    MEM_FREE(columnOrder);
    return true;
}
