// ds_grid: width × height cells, cell (x, y) at x + y × width. Besides cell
// access it works over rectangles and disks (combine, sum, mean, extremes,
// value searches), copies regions between grids in an order that is safe
// when they overlap, resizes, shuffles and sorts rows.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// How a value is combined into a cell.
enum DsCombineOp : int32_t {
    DS_COMBINE_SET = 1,
    DS_COMBINE_ADD = 2,
    DS_COMBINE_MULTIPLY = 3,
};
void DsValue_Combine(RValue* cell, const RValue* value, int32_t operation);

// A rectangle or a disk, clipped to a grid: the cells to visit, x in the
// outer loop, y in the inner one, both ascending.
struct DsGridArea {
    int32_t x0, x1, y0, y1;  // inclusive; empty when x0 > x1 or y0 > y1
    bool disk;
    double xc, yc, r;
    bool Contains(int32_t x, int32_t y) const;
};

class CDS_Grid {
public:
    // A negative size counts as 0.
    CDS_Grid(int32_t width, int32_t height);
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;
    ~CDS_Grid();

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    bool Inside(int32_t x, int32_t y) const {
        return static_cast<uint32_t>(x) < static_cast<uint32_t>(m_width) &&
               static_cast<uint32_t>(y) < static_cast<uint32_t>(m_height);
    }
    // Unchecked; callers test Inside first.
    RValue* Cell(int32_t x, int32_t y) { return &m_cells[x + static_cast<int64_t>(y) * m_width]; }
    const RValue* Cell(int32_t x, int32_t y) const { return &m_cells[x + static_cast<int64_t>(y) * m_width]; }

    // Every cell released; both sizes non-zero: every cell the real 0.
    void Resize(int32_t width, int32_t height);
    void ResizeKeep(int32_t width, int32_t height);
    // Stores a copy; nothing outside the grid.
    void SetCell(int32_t x, int32_t y, const RValue* value);
    void Copy(const CDS_Grid* source);
    void Clear(const RValue* value);

    DsGridArea Region(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    DsGridArea Disk(double xc, double yc, double r) const;

    // Outside the grid: the error console says so and nothing changes.
    void CombineCell(int32_t gridId, int32_t operation, int32_t x, int32_t y, const RValue* value);
    void CombineArea(int32_t operation, const DsGridArea& area, const RValue* value);
    void CombineGridRegion(int32_t operation, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2,
                           int32_t y2, int32_t x, int32_t y);

    double Sum(const DsGridArea& area, int32_t* reals) const;
    // out receives a copy of the extreme cell; an empty area leaves it.
    void Extreme(const DsGridArea& area, bool maximum, RValue* out) const;
    // The first cell equal to the value (DsValue_Compare); false when none.
    bool FindValue(const DsGridArea& area, const RValue* value, int32_t* x, int32_t* y) const;

    void Shuffle();
    // direction 1 ascending, -1 descending; nothing for a column outside.
    void Sort(int32_t column, int32_t direction);

    char* WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

private:
    void ReleaseCells();
    RValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int64_t m_storage = 0;  // cells allocated
};

// Cell count of a size, or -1 when it is too large to hold.
int64_t DsGrid_CellCount(int32_t width, int32_t height);
