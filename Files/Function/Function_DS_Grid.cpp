// ds_grid_* builtins.
#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_DS_Common.h"
#include "Files/Support/DS_Grid.h"
#include "Platform/MemoryManager.h"

namespace {

// Implements the ds_grid_* script functions as thin handlers over CDS_Grid. GridArg yields the
// grid, or null after the report, in which case the handler stops and leaves its result untouched.
// Single cells are reached through CheckedCell or QuietCell; region and disk calls first turn
// their arguments into a DsGridArea, which CombineArea, AreaQuery or FoundResult then works on.
// Most handlers are one-liners that pick an operation or enum value for such a shared helper.
// ds_grid_set and ds_grid_get exist in two versions, which DsGrid_SelectAccessors exchanges by
// name.
CDS_Grid* GridArg(RValue* args, int argc, int i) {
    return static_cast<CDS_Grid*>(DsArgContainer(DS_KIND_GRID, args, argc, i));
}

DS_HANDLER(F_DsGridCreate) {
    CDS_Grid* g = MEM_NEW(CDS_Grid, DsArgInt32(args, argc, 0), DsArgInt32(args, argc, 1));
    // The grid is fully built before the table gives it an id; that id, as a real, is all the
    // script ever holds of it.
    DsResult_Real(result, DsTable_Add(DS_KIND_GRID, g));
}

DS_HANDLER(F_DsGridDestroy) {
    // GridArg is called for its test and report; the table wants the id, so argument 0 is read
    // again. Both reads use the same integer getter and therefore name the same slot.
    if (GridArg(args, argc, 0) != nullptr) DsTable_Destroy(DS_KIND_GRID, DsArgInt32(args, argc, 0));
}

DS_HANDLER(F_DsGridCopy) {
    CDS_Grid* g = GridArg(args, argc, 0);
    if (g == nullptr) return;
    // The source is looked up only once the target is known to be good, so a call with two bad ids
    // reports the first alone.
    if (CDS_Grid* source = GridArg(args, argc, 1)) g->Copy(source);
}

DS_HANDLER(F_DsGridResize) {
    CDS_Grid* g = GridArg(args, argc, 0);
    if (g == nullptr) return;
    int32_t w = DsArgInt32(args, argc, 1);
    int32_t h = DsArgInt32(args, argc, 2);
    // A missing size reads as 0 and is caught here too. The grid keeps its size and cells:
    // resizing to 0 by 5 reports and changes nothing.
    if (w <= 0 || h <= 0) {
        ReportScriptError(kDsErrorGridDimension, true);
        return;
    }
    g->ResizeKeep(w, h);
}

DS_HANDLER(F_DsGridWidth) {
    if (CDS_Grid* g = GridArg(args, argc, 0)) DsResult_Real(result, g->Width());
}

DS_HANDLER(F_DsGridHeight) {
    if (CDS_Grid* g = GridArg(args, argc, 0)) DsResult_Real(result, g->Height());
}

DS_HANDLER(F_DsGridClear) {
    if (CDS_Grid* g = GridArg(args, argc, 0)) g->Clear(DsArg(args, argc, 1));
}

// ---- single cells ----

// The grid and cell of a checked access, or null after the report.
RValue* CheckedCell(RValue* args, int argc, bool writing, int32_t* gridId) {
    // The writing flag only picks the wording of the message; the lookup and the bounds test are
    // the same for reads and writes.
    CDS_Grid* g = GridArg(args, argc, 0);
    if (g == nullptr) return nullptr;
    *gridId = DsArgInt32(args, argc, 0);
    int32_t x = DsArgInt32(args, argc, 1);
    int32_t y = DsArgInt32(args, argc, 2);
    // Inside has to accept the position before Cell is asked for it. The message gives the grid's
    // width and height, so the script author sees the limit next to the bad index.
    if (!g->Inside(x, y)) {
        g_ErrorConsole.Output(writing ? "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n"
                                      : "Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n",
                              *gridId, x, y, g->Width(), g->Height());
        return nullptr;
    }
    return g->Cell(x, y);
}

// Release mode skips the reports, not the tests: a bad id or cell does nothing.
RValue* QuietCell(RValue* args, int argc) {
    int32_t id = -1;
    // One report does remain in this path: an id of a kind the integer getter refuses is still
    // reported by the getter.
    if (!DsArgId(args, argc, 0, &id)) return nullptr;
    CDS_Grid* g = DsGrid_Lookup(id);
    int32_t x = DsArgInt32(args, argc, 1);
    int32_t y = DsArgInt32(args, argc, 2);
    // The null test must stay first, since Inside and Cell are both called on g. A bad id and a
    // bad cell look the same to the caller: null.
    return g != nullptr && g->Inside(x, y) ? g->Cell(x, y) : nullptr;
}

DS_HANDLER(F_DsGridSetChecked) {
    int32_t id = 0;
    // The id is only a place for CheckedCell to write to; nothing here uses it. A missing fourth
    // argument stores undefined in the cell.
    if (RValue* cell = CheckedCell(args, argc, true, &id)) RValue_Assign(cell, DsArg(args, argc, 3));
}

DS_HANDLER(F_DsGridSetQuiet) {
    if (RValue* cell = QuietCell(args, argc)) RValue_Assign(cell, DsArg(args, argc, 3));
}

DS_HANDLER(F_DsGridGetChecked) {
    int32_t id = 0;
    // The grid is looked up here before CheckedCell does it again, because CheckedCell returns
    // null for a bad grid and a bad cell alike. A bad grid must leave the result untouched, while
    // a bad cell must set it to undefined.
    CDS_Grid* g = GridArg(args, argc, 0);
    if (g == nullptr) return;
    RValue* cell = CheckedCell(args, argc, false, &id);
    DsResult_Value(result, cell);  // undefined outside the grid
}

DS_HANDLER(F_DsGridGetQuiet) {
    int32_t id = -1;
    // Makes the same distinction as the checked version: without a grid the result stays as it
    // was, and only a bad cell in a live grid gives undefined.
    if (!DsArgId(args, argc, 0, &id) || DsGrid_Lookup(id) == nullptr) return;
    DsResult_Value(result, QuietCell(args, argc));
}

DS_HANDLER(F_DsGridSetPre) {
    int32_t id = 0;
    if (RValue* cell = CheckedCell(args, argc, true, &id)) {
        RValue_Assign(cell, DsArg(args, argc, 3));
        // Copied from the cell after the store, so the script gets the new value: a cell holding 5
        // that is set to 8 returns 8.
        RValue_Assign(&result, cell);
    }
}

DS_HANDLER(F_DsGridSetPost) {
    int32_t id = 0;
    if (RValue* cell = CheckedCell(args, argc, true, &id)) {
        // The old value must be saved before the next line overwrites it: a cell holding 5 that is
        // set to 8 returns 5. Swapping the two lines would turn this into the pre version.
        RValue_Assign(&result, cell);
        RValue_Assign(cell, DsArg(args, argc, 3));
    }
}

void CombineCell(RValue* args, int argc, int32_t operation) {
    if (CDS_Grid* g = GridArg(args, argc, 0)) {
        // No bounds test is made at this level; the coordinates go to the grid as given, together
        // with the id the script used. The operation is the only difference between ds_grid_add
        // and ds_grid_multiply.
        g->CombineCell(DsArgInt32(args, argc, 0), operation, DsArgInt32(args, argc, 1), DsArgInt32(args, argc, 2),
                       DsArg(args, argc, 3));
    }
}

DS_HANDLER(F_DsGridAdd) { CombineCell(args, argc, DS_COMBINE_ADD); }
DS_HANDLER(F_DsGridMultiply) { CombineCell(args, argc, DS_COMBINE_MULTIPLY); }

// ---- regions, disks and grid regions ----

DsGridArea RegionArgs(const CDS_Grid* g, RValue* args, int argc) {
    // Takes arguments 1 to 4 as integers, which is why the region functions find their value at
    // index 5.
    return g->Region(DsArgInt32(args, argc, 1), DsArgInt32(args, argc, 2), DsArgInt32(args, argc, 3),
                     DsArgInt32(args, argc, 4));
}

DsGridArea DiskArgs(const CDS_Grid* g, RValue* args, int argc) {
    // Takes arguments 1 to 3 as reals, so a fraction such as 2.5 reaches Disk intact. With one
    // argument fewer than a region, the value of the disk functions sits at index 4.
    return g->Disk(DsArgReal(args, argc, 1), DsArgReal(args, argc, 2), DsArgReal(args, argc, 3));
}

void CombineRegion(RValue* args, int argc, int32_t operation) {
    if (CDS_Grid* g = GridArg(args, argc, 0)) g->CombineArea(operation, RegionArgs(g, args, argc), DsArg(args, argc, 5));
}

void CombineDisk(RValue* args, int argc, int32_t operation) {
    if (CDS_Grid* g = GridArg(args, argc, 0)) g->CombineArea(operation, DiskArgs(g, args, argc), DsArg(args, argc, 4));
}

void CombineGridRegion(RValue* args, int argc, int32_t operation) {
    CDS_Grid* g = GridArg(args, argc, 0);
    if (g == nullptr) return;
    // Both ids must name live grids before anything is combined. Arguments 2 to 7 then go to the
    // grid in script order, which with the two ids makes the eight arguments of the table entry.
    CDS_Grid* source = GridArg(args, argc, 1);
    if (source == nullptr) return;
    g->CombineGridRegion(operation, source, DsArgInt32(args, argc, 2), DsArgInt32(args, argc, 3),
                         DsArgInt32(args, argc, 4), DsArgInt32(args, argc, 5), DsArgInt32(args, argc, 6),
                         DsArgInt32(args, argc, 7));
}

DS_HANDLER(F_DsGridSetRegion) { CombineRegion(args, argc, DS_COMBINE_SET); }
DS_HANDLER(F_DsGridAddRegion) { CombineRegion(args, argc, DS_COMBINE_ADD); }
DS_HANDLER(F_DsGridMultiplyRegion) { CombineRegion(args, argc, DS_COMBINE_MULTIPLY); }
DS_HANDLER(F_DsGridSetDisk) { CombineDisk(args, argc, DS_COMBINE_SET); }
DS_HANDLER(F_DsGridAddDisk) { CombineDisk(args, argc, DS_COMBINE_ADD); }
DS_HANDLER(F_DsGridMultiplyDisk) { CombineDisk(args, argc, DS_COMBINE_MULTIPLY); }
DS_HANDLER(F_DsGridSetGridRegion) { CombineGridRegion(args, argc, DS_COMBINE_SET); }
DS_HANDLER(F_DsGridAddGridRegion) { CombineGridRegion(args, argc, DS_COMBINE_ADD); }
DS_HANDLER(F_DsGridMultiplyGridRegion) { CombineGridRegion(args, argc, DS_COMBINE_MULTIPLY); }

// ---- queries ----

enum class Query { Sum, Mean, Max, Min };

// Computes one figure over an area that the caller has already resolved, so regions and disks
// share the code. The sum and the mean are always reals, while Max and Min hand back whatever
// value Extreme chose.
void AreaQuery(RValue& result, const CDS_Grid* g, const DsGridArea& area, Query q) {
    int32_t reals = 0;
    switch (q) {
    case Query::Sum:
        DsResult_Real(result, g->Sum(area, &reals));
        break;
    case Query::Mean: {
        double sum = g->Sum(area, &reals);
        // Divides by the count that Sum filled in, not by the size of the area: a sum of 12 with
        // reals at 2 gives 6. A count of 0 gives 0 instead of a division by zero.
        DsResult_Real(result, reals > 0 ? sum / reals : 0.0);
        break;
    }
    case Query::Max:
    case Query::Min:
        g->Extreme(area, q == Query::Max, &result);
        // Extreme writes straight into the result and bypasses DsResult_Value, so bits above the
        // kind are cleared here; a container mark on the cell must not leave with the value.
        result.kind &= KIND_MASK;
        break;
    }
}

void RegionQuery(RValue& result, RValue* args, int argc, Query q) {
    if (CDS_Grid* g = GridArg(args, argc, 0)) AreaQuery(result, g, RegionArgs(g, args, argc), q);
}

void DiskQuery(RValue& result, RValue* args, int argc, Query q) {
    if (CDS_Grid* g = GridArg(args, argc, 0)) AreaQuery(result, g, DiskArgs(g, args, argc), q);
}

DS_HANDLER(F_DsGridGetSum) { RegionQuery(result, args, argc, Query::Sum); }
DS_HANDLER(F_DsGridGetMax) { RegionQuery(result, args, argc, Query::Max); }
DS_HANDLER(F_DsGridGetMin) { RegionQuery(result, args, argc, Query::Min); }
DS_HANDLER(F_DsGridGetMean) { RegionQuery(result, args, argc, Query::Mean); }
DS_HANDLER(F_DsGridGetDiskSum) { DiskQuery(result, args, argc, Query::Sum); }
DS_HANDLER(F_DsGridGetDiskMax) { DiskQuery(result, args, argc, Query::Max); }
DS_HANDLER(F_DsGridGetDiskMin) { DiskQuery(result, args, argc, Query::Min); }
DS_HANDLER(F_DsGridGetDiskMean) { DiskQuery(result, args, argc, Query::Mean); }

enum class Found { Exists, X, Y };

// Runs the search once and reports one aspect of it. A script that wants both coordinates calls
// the x and the y function, and each searches again.
void FoundResult(RValue& result, const CDS_Grid* g, const DsGridArea& area, const RValue* value, Found what) {
    int32_t x = -1, y = -1;
    bool found = g->FindValue(area, value, &x, &y);
    switch (what) {
    case Found::Exists:
        DsResult_Real(result, found ? 1.0 : 0.0);
        break;
    case Found::X:
        // The -1 on a miss is chosen here, so it does not depend on what FindValue leaves in x and
        // y.
        DsResult_Real(result, found ? x : -1);
        break;
    case Found::Y:
        DsResult_Real(result, found ? y : -1);
        break;
    }
}

void RegionSearch(RValue& result, RValue* args, int argc, Found what) {
    // The value to look for follows the four region integers, hence index 5; DiskSearch reads it
    // at index 4, after three reals.
    if (CDS_Grid* g = GridArg(args, argc, 0)) FoundResult(result, g, RegionArgs(g, args, argc), DsArg(args, argc, 5), what);
}

void DiskSearch(RValue& result, RValue* args, int argc, Found what) {
    if (CDS_Grid* g = GridArg(args, argc, 0)) FoundResult(result, g, DiskArgs(g, args, argc), DsArg(args, argc, 4), what);
}

DS_HANDLER(F_DsGridValueExists) { RegionSearch(result, args, argc, Found::Exists); }
DS_HANDLER(F_DsGridValueX) { RegionSearch(result, args, argc, Found::X); }
DS_HANDLER(F_DsGridValueY) { RegionSearch(result, args, argc, Found::Y); }
DS_HANDLER(F_DsGridValueDiskExists) { DiskSearch(result, args, argc, Found::Exists); }
DS_HANDLER(F_DsGridValueDiskX) { DiskSearch(result, args, argc, Found::X); }
DS_HANDLER(F_DsGridValueDiskY) { DiskSearch(result, args, argc, Found::Y); }

// ---- whole grid ----

DS_HANDLER(F_DsGridShuffle) {
    if (CDS_Grid* g = GridArg(args, argc, 0)) g->Shuffle();
}

DS_HANDLER(F_DsGridWrite) {
    // WriteToString returns a new text that this handler owns, and DsResult_TakeText frees it once
    // the result is set.
    if (CDS_Grid* g = GridArg(args, argc, 0)) DsResult_TakeText(result, g->WriteToString());
}

DS_HANDLER(F_DsGridRead) {
    CDS_Grid* g = GridArg(args, argc, 0);
    // The count must be tested first, because QBGetString is called directly on args[1] without
    // the guard of the DsArg getters. A missing legacy flag reads as off.
    if (g != nullptr && argc >= 2) g->ReadFromString(QBGetString(args, 1), DsArgLegacy(args, argc, 2));
}

DS_HANDLER(F_DsGridSort) {
    // Turns the script's flag into a direction sign: true gives 1, while false or a missing
    // argument gives -1.
    if (CDS_Grid* g = GridArg(args, argc, 0)) g->Sort(DsArgInt32(args, argc, 1), DsArgBool(args, argc, 2) ? 1 : -1);
}

// The last column must agree with the indices the handlers read. A region write takes the id, four
// integers and a value, so 6; a disk write takes the id, three reals and a value, so 5; the sum,
// mean, max and min queries have no value and take one less, 5 and 4.
const DsBuiltin kGridFunctions[] = {
    {"ds_grid_create", F_DsGridCreate, 2},
    {"ds_grid_destroy", F_DsGridDestroy, 1},
    {"ds_grid_copy", F_DsGridCopy, 2},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_DsGridWidth, 1},
    {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_set", F_DsGridSetChecked, 4},
    {"ds_grid_set_pre", F_DsGridSetPre, 4},
    {"ds_grid_set_post", F_DsGridSetPost, 4},
    {"ds_grid_add", F_DsGridAdd, 4},
    {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6},
    {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
    {"ds_grid_get", F_DsGridGetChecked, 3},
    {"ds_grid_get_sum", F_DsGridGetSum, 5},
    {"ds_grid_get_max", F_DsGridGetMax, 5},
    {"ds_grid_get_min", F_DsGridGetMin, 5},
    {"ds_grid_get_mean", F_DsGridGetMean, 5},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
    {"ds_grid_value_exists", F_DsGridValueExists, 6},
    {"ds_grid_value_x", F_DsGridValueX, 6},
    {"ds_grid_value_y", F_DsGridValueY, 6},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_write", F_DsGridWrite, 1},
    {"ds_grid_read", F_DsGridRead, 2},
    {"ds_grid_sort", F_DsGridSort, 3},
};

}  // namespace

void RegisterDsGridFunctions() { DsBuiltins_Register(kGridFunctions, sizeof kGridFunctions / sizeof kGridFunctions[0]); }

// Replaces both accessors together, so reads and writes follow the same policy. The table
// registers the checked pair, which stays in force until this is called with false.
// ds_grid_set_pre, ds_grid_set_post and the other grid functions are not switched.
void DsGrid_SelectAccessors(bool checksOn) {
    Function_Replace("ds_grid_set", checksOn ? F_DsGridSetChecked : F_DsGridSetQuiet);
    Function_Replace("ds_grid_get", checksOn ? F_DsGridGetChecked : F_DsGridGetQuiet);
}
