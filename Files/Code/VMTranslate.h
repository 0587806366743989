// The pre-decoded form of a code's bytecode that the dispatch loop runs.
// Common short sequences (push a local or an argument, push a constant,
// operate, store or branch) become one step each, with their variable slots,
// constants and branch targets already decoded. Every step sits at the
// offset of the sequence's first instruction, so offsets, line tables and
// error reports still refer to the bytecode, which stays the source of
// truth: a step whose operands are not of the kind it expects runs the
// first instruction as written instead.
#pragma once

#include <cstdint>

class CCode;
class VMBuffer;
struct VMStep;

// Each kind fixes the length of its sequence, so that the loop advances pc
// by a constant. A sequence with a constant comes in three lengths, by how
// the constant is pushed: push.i (a 4-byte operand), the 16-bit immediate
// (_E, 4 bytes shorter) and push.d (_D, 4 bytes longer, compared and
// combined as a double). Arithmetic kinds come in add, sub, mul order.
// A variable read as a local is pushed by push.l.v or push.v local.x (the
// general form); one read as an argument by push.v argumentN; one read as
// a self variable by push.v self.x (an instance variable or a builtin).
enum VMStepKind : uint8_t {
    STEP_PLAIN = 0,             // the instruction as written
    STEP_LOCAL_COMPARE_BRANCH,  // push local L; push K; set.i.v / set.d.v; bt/bf
    STEP_LOCAL_COMPARE_BRANCH_E,
    STEP_LOCAL_COMPARE_BRANCH_D,
    STEP_ARG_COMPARE_BRANCH,    // push.v argumentN; push K; set; bt/bf
    STEP_ARG_COMPARE_BRANCH_E,
    STEP_ARG_COMPARE_BRANCH_D,
    STEP_SELF_COMPARE_BRANCH,   // push.v self.V; push K; set; bt/bf
    STEP_SELF_COMPARE_BRANCH_E,
    STEP_SELF_COMPARE_BRANCH_D,
    STEP_LOCALS_ADD_STORE,      // push local A; push local B; add/sub/mul.v.v; pop.v.v local C
    STEP_LOCALS_SUB_STORE,
    STEP_LOCALS_MUL_STORE,
    STEP_LOCAL_CONST_ADD_STORE,  // push local A; push K; add/sub/mul; pop.v.v local C
    STEP_LOCAL_CONST_ADD_STORE_E,
    STEP_LOCAL_CONST_ADD_STORE_D,
    STEP_LOCAL_CONST_SUB_STORE,
    STEP_LOCAL_CONST_SUB_STORE_E,
    STEP_LOCAL_CONST_SUB_STORE_D,
    STEP_LOCAL_CONST_MUL_STORE,
    STEP_LOCAL_CONST_MUL_STORE_E,
    STEP_LOCAL_CONST_MUL_STORE_D,
    STEP_ARG_CONST_ADD,  // push.v argumentN; push K; add/sub/mul
    STEP_ARG_CONST_ADD_E,
    STEP_ARG_CONST_ADD_D,
    STEP_ARG_CONST_SUB,
    STEP_ARG_CONST_SUB_E,
    STEP_ARG_CONST_SUB_D,
    STEP_ARG_CONST_MUL,
    STEP_ARG_CONST_MUL_E,
    STEP_ARG_CONST_MUL_D,
    STEP_SELF_CONST_ADD_STORE,  // push.v self.A; push K; add/sub/mul; pop.v.v self.C
    STEP_SELF_CONST_ADD_STORE_E,
    STEP_SELF_CONST_ADD_STORE_D,
    STEP_SELF_CONST_SUB_STORE,
    STEP_SELF_CONST_SUB_STORE_E,
    STEP_SELF_CONST_SUB_STORE_D,
    STEP_SELF_CONST_MUL_STORE,
    STEP_SELF_CONST_MUL_STORE_E,
    STEP_SELF_CONST_MUL_STORE_D,
    // push local I; conv.v.i; then an indexed variable access, which runs
    // as written with the index on the stack.
    STEP_LOCAL_INDEX_ACCESS,
    // push local V; push local I; conv.v.i; then an indexed variable access.
    STEP_LOCAL_VALUE_INDEX_ACCESS,
    // push local V; push local I; conv.v.i; pop.v.v local.A[]: a real stored
    // into a local array.
    STEP_LOCAL_ELEMENT_STORE,
    // push local S; push local I; conv.v.i; push.v local.A[]; add.v.v;
    // pop.v.v local.D: a real element added to a real.
    STEP_LOCAL_ADD_ELEMENT_STORE,
    // The STEP_LOCAL_CONST_..._STORE kinds followed by b (a loop's step and
    // its jump back), in the same order.
    STEP_LOCAL_CONST_ADD_STORE_BRANCH,
    STEP_LOCAL_CONST_ADD_STORE_BRANCH_E,
    STEP_LOCAL_CONST_ADD_STORE_BRANCH_D,
    STEP_LOCAL_CONST_SUB_STORE_BRANCH,
    STEP_LOCAL_CONST_SUB_STORE_BRANCH_E,
    STEP_LOCAL_CONST_SUB_STORE_BRANCH_D,
    STEP_LOCAL_CONST_MUL_STORE_BRANCH,
    STEP_LOCAL_CONST_MUL_STORE_BRANCH_E,
    STEP_LOCAL_CONST_MUL_STORE_BRANCH_D,
    // call.i of a script: first is the script, second the argument count,
    // callee its code as the script table held it when the steps were made.
    STEP_CALL_SCRIPT,
    // Single general-form accesses whose scope and id are known: first is
    // the local cell or the variable id.
    STEP_PUSH_LOCAL,   // push.v local.x
    STEP_PUSH_SELF,    // push.v self.x
    STEP_PUSH_GLOBAL,  // push.v global.x
    STEP_POP_SELF,     // pop.v.v self.x
    // The STEP_LOCAL_CONST_..._STORE_BRANCH kinds whose jump lands on a
    // STEP_LOCAL_COMPARE_BRANCH kind (a loop's step, its jump back and its
    // test), in the same order: the test runs in the same step.
    STEP_LOCAL_CONST_ADD_STORE_TEST,
    STEP_LOCAL_CONST_ADD_STORE_TEST_E,
    STEP_LOCAL_CONST_ADD_STORE_TEST_D,
    STEP_LOCAL_CONST_SUB_STORE_TEST,
    STEP_LOCAL_CONST_SUB_STORE_TEST_E,
    STEP_LOCAL_CONST_SUB_STORE_TEST_D,
    STEP_LOCAL_CONST_MUL_STORE_TEST,
    STEP_LOCAL_CONST_MUL_STORE_TEST_E,
    STEP_LOCAL_CONST_MUL_STORE_TEST_D,
    // push K; conv.T.v: the value made once (constant, its kind in target).
    STEP_PUSH_VALUE,
    // push.v argumentN; pop.v.v local.x (a script taking its arguments into
    // locals): array is the argument's index, target the cell.
    STEP_ARG_STORE_LOCAL,
    // STEP_PUSH_VALUE followed by pop.v.v local.x: the value stored into
    // the cell (second).
    STEP_STORE_VALUE_LOCAL,
    // push.v / pop.v.v of an element of a local, self or global array (not
    // a global store), the index on the stack: first is the cell, array the
    // scope (VMElementScope).
    STEP_PUSH_ELEMENT,
    STEP_POP_ELEMENT,
    // push K (push.d with .d.v, push.i or the immediate with .i.v), then
    // add, sub, mul or div with the variable below it; in that order. next:
    // after the operator; target: a local cell the following pop.v.v stores
    // into (-1: none), jump: after that store.
    STEP_STACK_CONST_ADD,
    STEP_STACK_CONST_SUB,
    STEP_STACK_CONST_MUL,
    STEP_STACK_CONST_DIV,
    // push local B (first), then the operator .v.v, as above.
    STEP_STACK_LOCAL_ADD,
    STEP_STACK_LOCAL_SUB,
    STEP_STACK_LOCAL_MUL,
    STEP_STACK_LOCAL_DIV,
    // push local I; conv.v.i; push.v local.A[] (an element of a local
    // array), then a right operand, add, sub, mul or div, and where the
    // result goes. The right operand is K (push.d with .d.v, push.i or the
    // immediate with .i.v), a local, or another such element; in that
    // order, each in add, sub, mul, div order. first: I and A (packed as
    // VM_PackCells does); second: the right local, or its element's cells
    // packed; constant: K; array: where the result goes (VMElementResult);
    // target: the local it is stored into, or the packed cells of the
    // element (push local J; conv.v.i; pop.v.v local.C[]); next: after it.
    STEP_ELEMENT_CONST_ADD,
    STEP_ELEMENT_CONST_SUB,
    STEP_ELEMENT_CONST_MUL,
    STEP_ELEMENT_CONST_DIV,
    STEP_ELEMENT_LOCAL_ADD,
    STEP_ELEMENT_LOCAL_SUB,
    STEP_ELEMENT_LOCAL_MUL,
    STEP_ELEMENT_LOCAL_DIV,
    STEP_ELEMENT_ELEMENT_ADD,
    STEP_ELEMENT_ELEMENT_SUB,
    STEP_ELEMENT_ELEMENT_MUL,
    STEP_ELEMENT_ELEMENT_DIV,
    // push local A (first); neg.v.v: the real negated on the stack.
    STEP_LOCAL_NEGATE,
    // push.v argumentN on its own (a script reading its arguments): array
    // is the argument's index.
    STEP_PUSH_ARGUMENT,
    // push.v argumentN; conv.v.i; then an indexed variable access, as
    // STEP_LOCAL_INDEX_ACCESS: array is the argument's index.
    STEP_ARG_INDEX_ACCESS,
    // push.v argumentN (array: its index), then add, sub, mul or div .v.v
    // with the value below it, as the STEP_STACK_LOCAL kinds.
    STEP_STACK_ARG_ADD,
    STEP_STACK_ARG_SUB,
    STEP_STACK_ARG_MUL,
    STEP_STACK_ARG_DIV,
    // mod with the variable below it of K, a local or an argument pushed
    // first, as the STEP_STACK_CONST, _LOCAL and _ARG kinds (an index
    // taken modulo a length). For K, second is K itself when it is a whole
    // number within 32 bits other than zero (0: any other K).
    STEP_STACK_CONST_MOD,
    STEP_STACK_LOCAL_MOD,
    STEP_STACK_ARG_MOD,
    // Two pushes in a row that are steps of their own (a call's arguments):
    // push.l.v, push.v local.x, a constant value (STEP_PUSH_VALUE) or
    // push.v argumentN each. outcomes and branchIfTrue: the first's and the
    // second's VMPushHalf; first and second: their cells or argument
    // indices; constant and target: the value and its kind (one of the two
    // at most); jump: where the second starts; next: after it.
    STEP_PUSH_PAIR,
    // One such push followed by call.i of a script (STEP_CALL_SCRIPT at
    // jump), the push described as the first of a pair.
    STEP_PUSH_CALL,
    // push local A (first); neg.v.v; then a constant and an operator as
    // the STEP_STACK_CONST_ kinds take them (and their store), in the same
    // order.
    STEP_NEGATED_LOCAL_CONST_ADD,
    STEP_NEGATED_LOCAL_CONST_SUB,
    STEP_NEGATED_LOCAL_CONST_MUL,
    STEP_NEGATED_LOCAL_CONST_DIV,
    // add, sub, mul or div .v.v of the two values on top (both computed:
    // a * b + c), in that order; target and jump as the STEP_STACK_CONST_
    // kinds have them.
    STEP_STACK_STACK_ADD,
    STEP_STACK_STACK_SUB,
    STEP_STACK_STACK_MUL,
    STEP_STACK_STACK_DIV,
    // pop.v.v into a plain local (target: its cell); a return reads it too,
    // to put a call's result straight into the cell.
    STEP_POP_LOCAL,
    // STEP_ARG_STORE_LOCAL where nothing else in the code reads the
    // argument and the step runs at most once a call: the value is moved
    // into the cell and the argument left undefined.
    STEP_ARG_MOVE_LOCAL,
    STEP_KIND_COUNT,
};

// What each half of a STEP_PUSH_PAIR pushes.
enum VMPushHalf : uint8_t {
    PUSH_HALF_LOCAL,          // push.l.v
    PUSH_HALF_LOCAL_GENERAL,  // push.v local.x (marks an array's holder)
    PUSH_HALF_VALUE,
    PUSH_HALF_ARGUMENT,
};

// Outcomes of a comparison of reals (equal: within the epsilon). A NaN has
// none of them, so every comparison with one is false. STEP_EXACT marks the
// object runtime's comparisons, which take no epsilon (their constant is
// finite, so that the difference decides as the operands would).
constexpr uint8_t STEP_LESS = 1, STEP_EQUAL = 2, STEP_GREATER = 4, STEP_EXACT = 8;

struct VMStep {
    void* label;           // the loop's handler, filled in by the loop itself
    // next as the loop keeps its position (see VM_Run), filled in with the
    // label: the step after is then one load away.
    int32_t nextScaled;
    VMStepKind kind;
    uint8_t outcomes;      // comparison: STEP_LESS | STEP_EQUAL | STEP_GREATER bits that make it true
    uint8_t branchIfTrue;  // bt rather than bf
    // The sequence's first local is pushed by push.v local.x, which reads
    // an array as written (it marks the array's holder).
    uint8_t general;
    int32_t first;         // local cell index, or variable id (argument or self)
    int32_t second;        // local cell index, or the constant as an int (tests read it)
    int32_t target;        // destination cell or self variable id, or the branch's target offset
    int32_t array;         // array cell, or an argument step's argument index (-1: none)
    int32_t jump;          // target offset of a b that ends the sequence
    int32_t next;          // offset after the sequence (a branch ends it)
    double constant;       // the constant the sequence pushes
    // A script call's callee (its code is bound when the steps are made: a
    // change to the script table makes every translation stale), and the
    // callee's own steps once a call from here has found them labelled;
    // both hold while these steps are of the current generation.
    CCode* callee;
    const VMStep* calleeSteps;
};

struct VMTranslation {
    const uint8_t* data;   // the bytecode the steps were decoded from
    int32_t length;
    // One per 4-byte word of the bytecode, and one more at its end (the
    // loop's end-of-code label), so that dispatch needs no bounds check.
    VMStep* steps;
    bool labelled;         // the loop has filled in the labels
    uint32_t generation;   // of the translations when these steps were made
};

// Made once for a code when it has passed verification, kept with its
// bytecode buffer (codes that share the bytes share the steps), and freed
// with the buffer. Also marks whether the code can touch a locals object.
// Codes that are oddly aligned get none.
void VM_TranslateCode(CCode* code);
// The code's translation, made again first when the translations were
// declared stale. Not to be asked while breakpoints are armed: the steps
// would be made from break words.
inline VMTranslation* VM_TranslationOf(const CCode* code);
extern uint32_t g_VMTranslationGeneration;
void VM_RefreshTranslation(VMTranslation* translation);
// Code bytes changed after loading (breakpoints added or removed, a test
// that rewrites code in place), or the scripts the calls are bound to
// changed: every translation is made again on its next use.
void VM_InvalidateTranslations();
// Decodes the steps of a bytecode (exposed for tests); steps has
// length/4 + 1 entries.
void VM_TranslateSteps(const uint8_t* bytes, int32_t length, VMStep* steps);
// Whether bytecode may read or write a locals object (a local access, or an
// access whose scope comes from the stack or reaches through the locals),
// with the local cells it names: [*from, *to), empty when none (every cell
// when an operand is cut short).
bool VM_BytecodeLocalCells(const uint8_t* bytes, int32_t length, int32_t* from, int32_t* to);
// How bytecode meets the call object in cell 0 of its locals (see
// CCode::letsCallObjectOut and needsCallObject).
void VM_BytecodeCallObjectUse(const uint8_t* bytes, int32_t length, bool* letsOut, bool* needs);
// The buffer is going: its hold on its translation goes with it.
void VM_ReleaseTranslation(VMBuffer* buffer);

#include "Files/Code/Code.h"

inline VMTranslation* VM_TranslationOf(const CCode* code) {
    VMTranslation* view = code && code->bytecode ? code->bytecode->translation : nullptr;
    if (view && view->generation != g_VMTranslationGeneration) VM_RefreshTranslation(view);
    return view;
}
