// The motion-planning builtins of the game family: the linear and
// potential-field steppers moving the calling instance, and the grids. The
// path forms need an existing path to fill; without one they report and
// leave the result alone.
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_InstanceCandidates.h"
#include "Files/Function/Function_Movement.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Motion/MotionSteppers.h"
#include "Files/Path/PathTable.h"

namespace {

// The shared handler signature. The argument count is unnamed because no handler here reads it:
// each one relies on the fixed count in its table entry. self and other may go unused, as most
// grid builtins work without an instance.
#define PLANNING_BUILTIN(name) \
    void name(RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, int, RValue* args)

// Returns null after reporting when the path does not exist, so each caller must test the pointer
// and return before planning anything.
CPath* PathToFill(int32_t index) {
    if (Path_Exists(index)) return Path_Data(index);
    ReportScriptError("Trying to assign to a non-existing path.", false);
    return nullptr;
}

void SetTruth(RValue& result, bool b) { RValue_InitReal(&result, b ? 1 : 0); }

// The step forms take the goal and the step length, then either the object
// to avoid or, avoiding every instance, whether all of them are checked.
using Stepper = bool (*)(CInstance*, float, float, float, int32_t, bool);
// Shared by the linear and potential steps; the caller chooses the stepper. Without a self nothing
// moves and the result stays as it was.
void StepTowards(RValue& result, CInstance* self, RValue* args, Stepper stepper, bool byObject) {
    float x = QBGetFloat(args, 0), y = QBGetFloat(args, 1), step = QBGetFloat(args, 2);
    int32_t object = byObject ? QBGetInt32(args, 3) : INSTANCE_ALL;
    // The fourth argument has two meanings. In the object forms it is the object and checkAll is
    // fixed to true; otherwise it is read as the flag and the object is INSTANCE_ALL. The short
    // circuit keeps an object number from being read as a flag.
    bool checkAll = byObject || QBGetBool(args, 3);
    if (self) SetTruth(result, stepper(self, x, y, step, object, checkAll));
}

PLANNING_BUILTIN(F_MpLinearStep) { StepTowards(result, self, args, Motion_LinearStep, false); }
PLANNING_BUILTIN(F_MpLinearStepObject) { StepTowards(result, self, args, Motion_LinearStep, true); }

// The path is looked up before self is tested, so a missing path is reported even when there is no
// instance to plan for.
void LinearPath(RValue& result, CInstance* self, RValue* args, int32_t object, bool checkAll) {
    CPath* path = PathToFill(QBGetInt32(args, 0));
    if (!path || !self) return;
    float x = QBGetFloat(args, 1), y = QBGetFloat(args, 2), step = QBGetFloat(args, 3);
    SetTruth(result, Motion_LinearPath(self, path, x, y, step, object, checkAll));
}

// The fifth argument is read here, as a flag or as an object, because its meaning depends on which
// form was called.
PLANNING_BUILTIN(F_MpLinearPath) { LinearPath(result, self, args, INSTANCE_ALL, QBGetBool(args, 4)); }
PLANNING_BUILTIN(F_MpLinearPathObject) { LinearPath(result, self, args, QBGetInt32(args, 4), true); }

PLANNING_BUILTIN(F_MpPotentialSettings) {
    (void)result;
    // These settings are passed on without an instance, so they do not belong to the caller alone.
    float maxRotation = QBGetFloat(args, 0), rotateStep = QBGetFloat(args, 1), lookAhead = QBGetFloat(args, 2);
    Motion_PotentialSettings(maxRotation, rotateStep, lookAhead, QBGetBool(args, 3));
}

PLANNING_BUILTIN(F_MpPotentialStep) { StepTowards(result, self, args, Motion_PotentialStep, false); }
PLANNING_BUILTIN(F_MpPotentialStepObject) { StepTowards(result, self, args, Motion_PotentialStep, true); }

// The same order of checks as LinearPath. The additional factor sits at index 4, which moves the
// flag or object of the two builtins below to index 5.
void PotentialPath(RValue& result, CInstance* self, RValue* args, int32_t object, bool checkAll) {
    CPath* path = PathToFill(QBGetInt32(args, 0));
    if (!path || !self) return;
    float x = QBGetFloat(args, 1), y = QBGetFloat(args, 2), step = QBGetFloat(args, 3), factor = QBGetFloat(args, 4);
    SetTruth(result, Motion_PotentialPath(self, path, x, y, step, factor, object, checkAll));
}

PLANNING_BUILTIN(F_MpPotentialPath) { PotentialPath(result, self, args, INSTANCE_ALL, QBGetBool(args, 5)); }
PLANNING_BUILTIN(F_MpPotentialPathObject) { PotentialPath(result, self, args, QBGetInt32(args, 5), true); }

// The number returned to the script is what the other grid builtins expect as their first
// argument.
PLANNING_BUILTIN(F_MpGridCreate) {
    int32_t v[6];
    for (int k = 0; k < 6; ++k) v[k] = QBGetInt32(args, k);
    RValue_InitReal(&result, MotionGrid_Create(v[0], v[1], v[2], v[3], v[4], v[5]));
}

PLANNING_BUILTIN(F_MpGridDestroy) { (void)result, MotionGrid_Destroy(QBGetInt32(args, 0)); }
PLANNING_BUILTIN(F_MpGridClearAll) { (void)result, MotionGrid_ClearAll(QBGetInt32(args, 0)); }
PLANNING_BUILTIN(F_MpGridClearCell) {
    (void)result, MotionGrid_ClearCell(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2));
}
PLANNING_BUILTIN(F_MpGridAddCell) {
    (void)result, MotionGrid_AddCell(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2));
}
PLANNING_BUILTIN(F_MpGridGetCell) {
    RValue_InitReal(&result, MotionGrid_GetCell(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2)));
}
// v[0] names the grid and v[1] to v[4] are the rectangle, passed on in the order the script gave
// them.
PLANNING_BUILTIN(F_MpGridClearRectangle) {
    (void)result;
    int32_t v[5];
    for (int k = 0; k < 5; ++k) v[k] = QBGetInt32(args, k);
    MotionGrid_ClearRectangle(v[0], v[1], v[2], v[3], v[4]);
}
PLANNING_BUILTIN(F_MpGridAddRectangle) {
    (void)result;
    int32_t v[5];
    for (int k = 0; k < 5; ++k) v[k] = QBGetInt32(args, k);
    MotionGrid_AddRectangle(v[0], v[1], v[2], v[3], v[4]);
}

// The whole active list when every instance is asked for, marked and
// deactivated ones included; otherwise what the argument names.
PLANNING_BUILTIN(F_MpGridAddInstances) {
    (void)result;
    // The arguments are read once, before the walk, since the visitor below runs for every
    // instance found.
    int32_t id = QBGetInt32(args, 0), object = QBGetInt32(args, 1);
    bool precise = QBGetBool(args, 2);
    // The closing true makes -1 mean self; without it -1 would visit nothing. The grid call must
    // not change the instance lists, as the walk is still following their links.
    GameFamily_ForEachCandidate(
        object, self, other, [&](CInstance* i) { MotionGrid_AddInstances(id, i, precise); }, true);
}

// Here the grid comes first and the path second, unlike in the other path forms. No self is
// needed, since start and goal are both given as arguments.
PLANNING_BUILTIN(F_MpGridPath) {
    int32_t id = QBGetInt32(args, 0);
    CPath* path = PathToFill(QBGetInt32(args, 1));
    if (!path) return;
    int32_t v[4];
    // Offset by 2 to skip the grid and the path: v[0] to v[3] come from arguments 2 to 5, and the
    // flag follows at 6.
    for (int k = 0; k < 4; ++k) v[k] = QBGetInt32(args, k + 2);
    SetTruth(result, MotionGrid_Path(id, path, v[0], v[1], v[2], v[3], QBGetBool(args, 6)));
}

PLANNING_BUILTIN(F_MpGridDraw) { (void)result, MotionGrid_Draw(QBGetInt32(args, 0)); }
PLANNING_BUILTIN(F_MpGridToDsGrid) { (void)result, MotionGrid_ToDsGrid(QBGetInt32(args, 0), QBGetInt32(args, 1)); }

#undef PLANNING_BUILTIN

// One table row: the script name, its handler and the number of arguments it takes.
struct PlanningRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

// Each count must cover the highest index its handler reads: mp_grid_path reads arguments 0 to 6
// and is therefore listed with 7. A handler that starts reading another argument needs its count
// raised here. Rows are registered from top to bottom.
constexpr PlanningRegistration kPlanningFunctions[] = {
    {"mp_linear_step", F_MpLinearStep, 4},
    {"mp_linear_path", F_MpLinearPath, 5},
    {"mp_linear_step_object", F_MpLinearStepObject, 4},
    {"mp_linear_path_object", F_MpLinearPathObject, 5},
    {"mp_potential_settings", F_MpPotentialSettings, 4},
    {"mp_potential_step", F_MpPotentialStep, 4},
    {"mp_potential_path", F_MpPotentialPath, 6},
    {"mp_potential_step_object", F_MpPotentialStepObject, 4},
    {"mp_potential_path_object", F_MpPotentialPathObject, 6},
    {"mp_grid_create", F_MpGridCreate, 6},
    {"mp_grid_destroy", F_MpGridDestroy, 1},
    {"mp_grid_clear_all", F_MpGridClearAll, 1},
    {"mp_grid_clear_cell", F_MpGridClearCell, 3},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5},
    {"mp_grid_add_cell", F_MpGridAddCell, 3},
    {"mp_grid_get_cell", F_MpGridGetCell, 3},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5},
    {"mp_grid_add_instances", F_MpGridAddInstances, 3},
    {"mp_grid_path", F_MpGridPath, 7},
    {"mp_grid_draw", F_MpGridDraw, 1},
    {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 2},
};

}  // namespace

// The names are string literals and the table is constant, so the pointers handed over stay valid
// for the whole run.
void RegisterMotionPlanningFunctions() {
    for (const PlanningRegistration& r : kPlanningFunctions) Function_Add(r.name, r.handler, r.argumentCount, false);
}
