// Motion-planning grids: a room area cut into equal cells, each free or
// blocked, searched breadth-first for a shortest route of cell centres. The
// grids live in one table by id; a destroyed grid leaves its slot empty
// until a later grid takes it.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

class CGrid {
public:
    // Sizes are checked by MotionGrid_Create: all positive, cells addressable.
    CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    void ClearAll();
    void ClearCell(int32_t c, int32_t r);
    void AddCell(int32_t c, int32_t r);
    int32_t GetCell(int32_t c, int32_t r) const;  // -1 outside
    void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void AddInstance(CInstance* instance, bool precise);
    // A route from start to goal as a straight open path through cell
    // centres; false (path untouched) when there is none.
    bool Path(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal);
    void Draw() const;

    int32_t Columns() const { return m_columns; }
    int32_t Rows() const { return m_rows; }

private:
    int32_t& At(int32_t c, int32_t r) { return m_cells[r + int64_t(c) * m_rows]; }
    int32_t At(int32_t c, int32_t r) const { return m_cells[r + int64_t(c) * m_rows]; }
    bool Inside(int32_t c, int32_t r) const { return c >= 0 && c < m_columns && r >= 0 && r < m_rows; }
    // The cell under a room point; false outside the grid.
    bool CellOf(int32_t x, int32_t y, int32_t& c, int32_t& r) const;
    void FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    void ColumnRange(int32_t x1, int32_t x2, int32_t& first, int32_t& last) const;
    void RowRange(int32_t y1, int32_t y2, int32_t& first, int32_t& last) const;
    void ResetVisited();
    bool Wave(int32_t start, int32_t goal, bool allowDiagonal);
    void WalkBack(CPath* path, int32_t cs, int32_t rs, int32_t cg, int32_t rg, bool allowDiagonal);

    int32_t m_left, m_top;
    int32_t m_cellWidth, m_cellHeight;
    int32_t m_columns, m_rows;
    int32_t* m_cells;  // column-major: 0 free, -1 blocked, >0 wave distance + 1 during a search
    int32_t m_cellCount;
};

// The table. Each call does nothing (GetCell -1, Path false) for an id
// with no grid.
// -1 (nothing made) for a size of 0 or less or more cells than can be held.
int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth,
                          int32_t cellHeight);
void MotionGrid_Destroy(int32_t id);
CGrid* MotionGrid_Find(int32_t id);
void MotionGrid_ClearAll(int32_t id);
void MotionGrid_ClearCell(int32_t id, int32_t c, int32_t r);
void MotionGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddCell(int32_t id, int32_t c, int32_t r);
int32_t MotionGrid_GetCell(int32_t id, int32_t c, int32_t r);
void MotionGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddInstances(int32_t id, CInstance* instance, bool precise);
bool MotionGrid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal);
void MotionGrid_Draw(int32_t id);
void MotionGrid_ToDsGrid(int32_t id, int32_t dsGridId);
// Every grid and the table (shutdown); the search queue too.
void MotionGrid_FreeAll();

// Drawing goes through the renderer, which installs its filled rectangle
// with one colour at all four corners; until then grids draw nothing.
using MotionGridRectangleDrawer = void (*)(float x1, float y1, float x2, float y2, uint32_t colour);
void MotionGrid_SetRectangleDrawer(MotionGridRectangleDrawer drawer);
