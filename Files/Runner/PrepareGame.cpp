/*
 * Runs the installed preparation functions in enum order and stops at the first that fails.
 * PrepareStep indexes both the text rows and the function slots, so a change to the enum needs the
 * same change in the rows.
 */
#include "Files/Runner/PrepareGame.h"

#include "Files/Base/Console.h"

namespace {

struct StepRow {
    const char* announce;  // written before the step runs
    const char* failure;   // shown when it fails
};

// The rooms step always succeeds; its failure text is the one before it.
const StepRow kSteps[PREPARE_STEP_COUNT] = {
    {"Extension_Prepare() \n", "Failed to prepare extension packages."},
    {"Code_Constant_Prepare() \n", "Failed to define the constants."},
    {"Script_Prepare() \n", "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n", "Failed to compile the actions in the objects."},
    {"Sound_Prepare() \n", "Failed to prepare the sounds."},
};

// Zero-initialised, so a step is null until PrepareGame_SetStep fills it.
PrepareFunction g_Steps[PREPARE_STEP_COUNT] = {};

}  // namespace

void PrepareGame_SetStep(PrepareStep step, PrepareFunction function) {
    if (step >= 0 && step < PREPARE_STEP_COUNT) g_Steps[step] = function;
}

const char* PrepareGame_FailureText(PrepareStep step) {
    // An out-of-range step gives an empty text, never null.
    return step >= 0 && step < PREPARE_STEP_COUNT ? kSteps[step].failure : "";
}

bool PrepareGame() {
    for (int i = 0; i < PREPARE_STEP_COUNT; ++i) {
        g_OutputConsole.Output("%s", kSteps[i].announce);
        // A null step passes, though its line was already announced. A failure returns at once, so
        // later steps and the closing console lines are skipped.
        if (g_Steps[i] && !g_Steps[i]()) {
            MessageBox_ShowUtf8(kSteps[i].failure);
            return false;
        }
    }
    g_OutputConsole.Output("InitGraphics() \n");
    g_OutputConsole.Output("Finished PrepareGame() \n");
    return true;
}
