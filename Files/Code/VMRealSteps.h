// Runs of steps over reals in locals and in elements of local arrays, in a
// loop of their own (VMRealSteps.cpp).
#pragma once

#include <cstdint>

#include "Files/Code/VM.h"
#include "Files/Code/VMTranslate.h"

// Runs the steps from pc on while each is one of the kinds a run takes and
// would take its fast path in the dispatch loop, with the same effects (the
// loop runs steps only where the stack has room for all their code holds).
// Returns where the run stopped: the step that it did not run, nothing of
// it done (pc itself when it ran none).
int32_t VM_RunRealSteps(const VMStep* steps, int32_t pc, VMLocals* locals);
