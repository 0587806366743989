// The locals object of a running piece of code: a script-visible object
// whose cells are its local variables, indexed by VariableId - 100000.
//
// A game gives every locals object a cell for each of its locals, so an
// object may have many cells of which a run uses a few. An object the
// interpreter takes for a run of code stays out of the slot table while
// only that code can reach it, and only the cells its bytecode names can
// have been given a value: releasing it looks at those alone. Whatever else
// comes to reach it (a closure, the debugger's watch, a run it is handed
// to) registers it first, and a registered object is released whole.
#pragma once

#include <cstdint>

#include "Files/Code/Code.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMStack.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Variable/VariableList.h"

// Something other than the run that took the object can now reach it: it
// is registered (once), and so is the call object in its cell 0.
void VM_ExposeLocals(VMLocals* locals);
// The same for an object that only its maker could reach so far (a call
// object, which is made unregistered where its code cannot let it out): it
// is registered, and so is the element storage it keeps in cell 1. The
// collector then finds both; before, the call that made them frees them.
void VM_ExposeObject(QBObjectBase* object);
// Releases what the object holds and keeps it for the next run (a bounded
// pool); past the bound it is freed.
RUNNER_COLD_CALL void VM_FreeLocalsObject(VMLocals* locals);
// Frees the pooled objects (game end).
void VM_FreeLocalsPool();
// Releases the activation of a call of a function value when the call
// returns (code: what ran with it; null when nothing did). Its call object
// (cell 0) goes with it while nothing but the call has reached that object
// (it is not registered: see VM_ExposeObject); one that was reached stays
// for the collector.
void VM_ReleaseActivation(VMLocals* activation, CCode* code);
// The cell for index of an object that is there, null outside its cells.
// One unsigned comparison covers both ends (the interpreter's hot paths).
inline RValue* VM_CellOf(VMLocals* locals, int32_t index) {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(locals->count)) return nullptr;
    RValue* cells = locals->cells;
    // An object with cells has them allocated: said so, a caller's test of
    // the cell folds into the bounds test.
    if (!cells) __builtin_unreachable();
    return &cells[index];
}
// The same for an object that may be none.
inline RValue* VM_LocalCell(VMLocals* locals, int32_t index) { return locals ? VM_CellOf(locals, index) : nullptr; }

// The pool, read by the inline paths below: objects whose cells are all
// unset, linked through poolLink.
constexpr int32_t VM_LOCALS_POOL_LIMIT = 64;
extern VMLocals* g_VMLocalsPool;
extern int32_t g_VMLocalsPoolCount;

VMLocals* VM_TakeLocalsObjectSlow(int32_t cellCount);

// A locals object for a run of the interpreter's own (see above), with
// cellCount unset cells; null for no cells.
__attribute__((always_inline)) inline VMLocals* VM_TakeLocalsObject(int32_t cellCount) {
    VMLocals* locals = g_VMLocalsPool;
    if (!locals || cellCount <= 0 || locals->capacity < cellCount) return VM_TakeLocalsObjectSlow(cellCount);
    g_VMLocalsPool = locals->poolLink;
    locals->poolLink = nullptr;
    --g_VMLocalsPoolCount;
    locals->count = cellCount;
    return locals;
}

// Codes that keep a locals object between their runs: the hot scripts and
// events of a game take theirs back without the pool's bookkeeping. The
// first codes to end a run with none kept are let keep one, up to a bound
// as the pool has; the kept objects go with the pool, or with their code.
constexpr int32_t VM_LOCALS_KEEPERS_LIMIT = 128;
extern int32_t g_VMLocalsKeepers;
// Whether code may keep an object from now on (once, while under the bound).
bool VM_LetCodeKeepLocals(CCode* code);
// Frees the object code keeps, if any (the code goes).
void VM_DropKeptLocals(CCode* code);

// The same for a run of code: the object the code keeps, when it has one
// free and big enough, else one from the pool.
__attribute__((always_inline)) inline VMLocals* VM_TakeLocalsFor(CCode* code, int32_t cellCount) {
    VMLocals* kept = static_cast<VMLocals*>(code->keptLocals);
    if (kept && kept->capacity >= cellCount) {
        code->keptLocals = nullptr;
        kept->count = cellCount;
        return kept;
    }
    return VM_TakeLocalsObject(cellCount);
}

// Releases an object VM_TakeLocalsObject or VM_TakeLocalsFor gave for a run
// of code, at the run's end, as VM_FreeLocalsObject would; the code keeps
// it when it may and has none kept (a recursive run's goes to the pool).
__attribute__((always_inline)) inline void VM_ReleaseLocals(VMLocals* locals, CCode* code) {
    if (locals->slotIndex >= 0 || locals->objectKind != OBJECT_KIND_PLAIN || locals->properties->Count() > 0 ||
        locals->outerScope) {
        VM_FreeLocalsObject(locals);
        return;
    }
    int32_t to = code->localCellsTo < locals->count ? code->localCellsTo : locals->count;
    // Releasing a cell's value never moves the object's cells: read once.
    RValue* cells = locals->cells;
    for (int32_t i = code->localCellsFrom; i < to; ++i) {
        RValue* cell = &cells[i];
        if (cell->kind == VALUE_UNSET) continue;
        if (VM_KindIsCounted(cell->kind)) VM_ReleaseValue(cell);
        RValue_InitUnset(cell);
    }
    // Once the bound is reached, codes that keep none ask no further.
    if (!code->keptLocals &&
        (code->keepsLocals || (g_VMLocalsKeepers < VM_LOCALS_KEEPERS_LIMIT && VM_LetCodeKeepLocals(code)))) {
        code->keptLocals = locals;
        return;
    }
    if (g_VMLocalsPoolCount >= VM_LOCALS_POOL_LIMIT) {
        VM_FreeLocalsObject(locals);
        return;
    }
    locals->poolLink = g_VMLocalsPool;
    g_VMLocalsPool = locals;
    ++g_VMLocalsPoolCount;
}
