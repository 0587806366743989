// The mp_grid_* edits and the export to a ds_grid called by name, with
// instances drawn with the 10 x 10 block sprite in a room made by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_DataStructures.h"
#include "Files/Function/Function_Movement.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Object/EventLists.h"
#include "Files/Object/Object.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Support/DS_Tables.h"
#include "Files/Variable/VariableList.h"
#include "support/BlockRoom.h"
#include "support/BuiltinCall.h"

namespace {

// Registers the builtins once for the suite but builds the object table and room afresh for each
// test, so grids, instances and objects do not carry over.
class MotionGridBuiltins : public BuiltinCallTest {
protected:
    static void SetUpTestSuite() {
        // Another suite in the same process may have registered the family already; looking first
        // avoids listing it twice.
        if (!FindBuiltin("mp_grid_create")) RegisterMotionPlanningFunctions();
        if (!FindBuiltin("ds_grid_create")) RegisterDataStructureFunctions();
    }
    void SetUp() override {
        BuiltinCallTest::SetUp();
        Object_InitTable();
        // Makes the one object, index 0, which the instance test gives a sprite and creates an
        // instance from.
        Object_Add();
        m_room = BlockRoom_Enter();
    }
    void TearDown() override {
        // The room is left first, then the instances go before the objects they were created from,
        // and the pools are emptied after their users. The base class comes last, mirroring SetUp.
        BlockRoom_Leave(m_room);
        Instance_DeleteAll();
        ObjectEventLists_Free();
        Object_FreeAll();
        VariableList_FreeNodePool();
        QBObjectBase_DrainPool();
        MotionGrid_FreeAll();
        DsTables_FreeAll();
        BuiltinCallTest::TearDown();
    }

    // The grid's cells, row after row, as 0 (free) and -1 (blocked).
    std::vector<double> Cells(const V& grid, int columns, int rows) {
        std::vector<double> cells;
        // Column c of row r lands at r * columns + c, although the builtin itself takes the column
        // first.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) cells.push_back(Call("mp_grid_get_cell", {grid, c, r}).Real());
        return cells;
    }

    // Obtained from BlockRoom_Enter in SetUp and handed back to BlockRoom_Leave in TearDown.
    CRoom* m_room = nullptr;
};

TEST_F(MotionGridBuiltins, CellAndRectangleEdits) {
    // Four columns and three rows of 10 x 10 cells from (0,0).
    V g = Call("mp_grid_create", {0, 0, 4, 3, 10, 10});
    // Column 3 of row 2 is entry 2 * 4 + 3 = 11, the last one in the list.
    Call("mp_grid_add_cell", {g, 3, 2});
    Call("mp_grid_add_cell", {g, 4, 0});  // outside: nothing
    // The rectangle's corners in room units, either way round.
    Call("mp_grid_add_rectangle", {g, 15, 5, 0, 0});
    // The rectangle reaches x 15 and y 5, so it covers columns 0 and 1 (15 / 10 = 1) of row 0
    // only.
    EXPECT_EQ(Cells(g, 4, 3), (std::vector<double>{-1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1}));
    Call("mp_grid_clear_cell", {g, 0, 0});
    // A rectangle of a single point still clears the cell holding it: 35 / 10 = 3 and 25 / 10 = 2,
    // the cell added first.
    Call("mp_grid_clear_rectangle", {g, 35, 25, 35, 25});
    EXPECT_EQ(Cells(g, 4, 3), (std::vector<double>{0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Call("mp_grid_add_rectangle", {g, -100, -100, 1000, 1000});
    EXPECT_EQ(Cells(g, 4, 3), std::vector<double>(12, -1)) << "a rectangle beyond the grid is clamped to it";
    Call("mp_grid_clear_all", {g});
    EXPECT_EQ(Cells(g, 4, 3), std::vector<double>(12, 0));
    // A grid that does not exist: the edits do nothing, the cell reads -1.
    for (const char* edit : {"mp_grid_add_cell", "mp_grid_clear_cell"}) Call(edit, {7, 0, 0});
    Call("mp_grid_add_rectangle", {7, 0, 0, 5, 5});
    // This is the same value a blocked cell gives, so the answer alone does not tell a missing
    // grid from a wall.
    EXPECT_EQ(Call("mp_grid_get_cell", {7, 0, 0}).Real(), -1.0);
    EXPECT_EQ(TakeLastError(), "");
}

TEST_F(MotionGridBuiltins, InstancesBlockTheCellsTheirBoxesMeet) {
    ObjectTable_Find(0)->spriteIndex = 0;
    m_room->CreateInstance(5, 5, 0);  // box (5,5)-(14,14)
    // The sprite is a full block, so the precise test must agree with the box test. A new grid
    // each turn keeps the first result out of the second.
    for (double precise : {0.0, 1.0}) {
        V g = Call("mp_grid_create", {0, 0, 3, 3, 10, 10});
        Call("mp_grid_add_instances", {g, 0, precise});
        // 5 / 10 = 0 and 14 / 10 = 1, so the box meets columns 0 and 1 of rows 0 and 1.
        EXPECT_EQ(Cells(g, 3, 3), (std::vector<double>{-1, -1, 0, -1, -1, 0, 0, 0, 0})) << precise;
    }
    // Coarse cells: the box lies within the first.
    V coarse = Call("mp_grid_create", {0, 0, 2, 2, 20, 20});
    // Here -3 stands in place of the object index and still reaches the instance. With cells of
    // 20, 14 / 20 = 0 keeps it in the first cell.
    Call("mp_grid_add_instances", {coarse, -3, 1});
    EXPECT_EQ(Cells(coarse, 2, 2), (std::vector<double>{-1, 0, 0, 0}));
}

TEST_F(MotionGridBuiltins, ExportToADsGridOfTheSameSize) {
    V g = Call("mp_grid_create", {0, 0, 3, 2, 10, 10});
    Call("mp_grid_add_cell", {g, 1, 0});
    Call("mp_grid_add_cell", {g, 2, 1});
    V d = Call("ds_grid_create", {3, 2});
    // Filled with a value the export never writes, so a free cell that was skipped would show as 5
    // instead of 0.
    Call("ds_grid_clear", {d, 5});
    Call("mp_grid_to_ds_grid", {g, d});
    EXPECT_EQ(TakeLastError(), "");
    const double expected[2][3] = {{0, -1, 0}, {0, 0, -1}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(Call("ds_grid_get", {d, c, r}).Real(), expected[r][c]) << c << "," << r;

    V narrow = Call("ds_grid_create", {2, 2});
    Call("ds_grid_clear", {narrow, 5});
    Call("mp_grid_to_ds_grid", {g, narrow});
    EXPECT_TRUE(Reported("Error, grid sizes do not match (mp_grid_to_ds_grid) "));
    // Cell (1,0) is blocked in the source, so even a partial copy would have turned this 5 into
    // -1.
    EXPECT_EQ(Call("ds_grid_get", {narrow, 1, 0}).Real(), 5.0) << "nothing copied";
    // In turn: a source that does not exist, a target that does not exist, and a negative target.
    for (std::vector<V> bad : {std::vector<V>{7, d}, std::vector<V>{g, 9}, std::vector<V>{g, -1}}) {
        Call("mp_grid_to_ds_grid", bad);
        EXPECT_TRUE(Reported("Invalid source or destination grid"));
    }
    // The test keeps the old index in d, so the next export must find that it no longer names a
    // grid.
    Call("ds_grid_destroy", {d});
    Call("mp_grid_to_ds_grid", {g, d});
    EXPECT_TRUE(Reported("Invalid source or destination grid")) << "a destroyed ds_grid";
}

}  // namespace
