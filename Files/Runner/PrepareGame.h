// The preparation steps that turn the loaded tables into a runnable game,
// in their fixed order. Each part of the runner installs its step when it
// exists; a step not installed yet has nothing to prepare and passes.
#pragma once

enum PrepareStep {
    PREPARE_EXTENSIONS,
    PREPARE_CONSTANTS,
    PREPARE_SCRIPTS,
    PREPARE_TIMELINES,
    PREPARE_OBJECTS,
    PREPARE_ROOMS,
    PREPARE_SOUNDS,
    PREPARE_STEP_COUNT,
};

using PrepareFunction = bool (*)();
// null uninstalls.
void PrepareGame_SetStep(PrepareStep step, PrepareFunction function);

// Runs every step in order; the first failure shows its message (the step's
// own text) and the result is false.
bool PrepareGame();
// The message a failing step shows.
const char* PrepareGame_FailureText(PrepareStep step);
