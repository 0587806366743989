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

// Each kind fixes the length of its sequence, so that the loop advances pc
// by a constant: an _E kind's constant is a 16-bit immediate (4 bytes
// shorter than push.i's operand form). Arithmetic kinds come in add, sub,
// mul order.
enum VMStepKind : uint8_t {
    STEP_PLAIN = 0,             // the instruction as written
    STEP_LOCAL_COMPARE_BRANCH,  // push.l.v L; push K; set.i.v; bt/bf
    STEP_LOCAL_COMPARE_BRANCH_E,
    STEP_ARG_COMPARE_BRANCH,    // push.v argumentN; push K; set.i.v; bt/bf
    STEP_ARG_COMPARE_BRANCH_E,
    STEP_LOCALS_ADD_STORE,      // push.l.v A; push.l.v B; add/sub/mul.v.v; pop.v.v local C
    STEP_LOCALS_SUB_STORE,
    STEP_LOCALS_MUL_STORE,
    STEP_LOCAL_CONST_ADD_STORE,  // push.l.v A; push K; add/sub/mul.i.v; pop.v.v local C
    STEP_LOCAL_CONST_ADD_STORE_E,
    STEP_LOCAL_CONST_SUB_STORE,
    STEP_LOCAL_CONST_SUB_STORE_E,
    STEP_LOCAL_CONST_MUL_STORE,
    STEP_LOCAL_CONST_MUL_STORE_E,
    STEP_ARG_CONST_ADD,  // push.v argumentN; push K; add/sub/mul.i.v
    STEP_ARG_CONST_ADD_E,
    STEP_ARG_CONST_SUB,
    STEP_ARG_CONST_SUB_E,
    STEP_ARG_CONST_MUL,
    STEP_ARG_CONST_MUL_E,
    // push.l.v I; conv.v.i; then an indexed variable access, which runs
    // as written with the index on the stack.
    STEP_LOCAL_INDEX_ACCESS,
    // push.l.v V; push.l.v I; conv.v.i; then an indexed variable access.
    STEP_LOCAL_VALUE_INDEX_ACCESS,
    // push.l.v V; push.l.v I; conv.v.i; pop.v.v local.A[]: a real stored
    // into a local array.
    STEP_LOCAL_ELEMENT_STORE,
    // push.l.v S; push.l.v I; conv.v.i; push.v local.A[]; add.v.v;
    // pop.v.v local.D: a real element added to a real.
    STEP_LOCAL_ADD_ELEMENT_STORE,
    // The STEP_LOCAL_CONST_..._STORE kinds followed by b (a loop's step and
    // its jump back), in the same order.
    STEP_LOCAL_CONST_ADD_STORE_BRANCH,
    STEP_LOCAL_CONST_ADD_STORE_BRANCH_E,
    STEP_LOCAL_CONST_SUB_STORE_BRANCH,
    STEP_LOCAL_CONST_SUB_STORE_BRANCH_E,
    STEP_LOCAL_CONST_MUL_STORE_BRANCH,
    STEP_LOCAL_CONST_MUL_STORE_BRANCH_E,
    // call.i of a script: first is the script, second the argument count.
    STEP_CALL_SCRIPT,
    STEP_KIND_COUNT,
};

// Outcomes of a comparison of reals (equal: within the epsilon). A NaN has
// none of them, so every comparison with one is false.
constexpr uint8_t STEP_LESS = 1, STEP_EQUAL = 2, STEP_GREATER = 4;

struct VMStep {
    void* label;           // the loop's handler, filled in by the loop itself
    uint32_t word;         // the instruction word at the step's offset
    VMStepKind kind;
    uint8_t outcomes;      // comparison: STEP_LESS | STEP_EQUAL | STEP_GREATER bits that make it true
    uint8_t branchIfTrue;  // bt rather than bf
    int32_t first;         // local cell index, or argument variable id
    int32_t second;        // local cell index, or the constant
    int32_t target;        // destination cell, or the branch's target offset
    int32_t array;         // array cell
    int32_t jump;          // target offset of a b that ends the sequence
    int32_t next;          // offset after the sequence (a branch ends it)
};

struct VMTranslation {
    const uint8_t* data;   // the bytecode the steps were decoded from
    int32_t length;
    // One per 4-byte word of the bytecode, and one more at its end (the
    // loop's end-of-code label), so that dispatch needs no bounds check.
    VMStep* steps;
    bool labelled;         // the loop has filled in the labels
};

// The translation of the code's current bytecode, made on first use and
// made again when the bytes differ from the ones it was made from (a record
// reused for other code). Null when the code is not translated: its
// bytecode is too large to check cheaply, or oddly aligned. Not to be asked
// while breakpoints are armed: the steps would be made from break words.
VMTranslation* VM_TranslationFor(const CCode* code);
// Decodes the steps of a bytecode (exposed for tests); steps has
// length/4 + 1 entries.
void VM_TranslateSteps(const uint8_t* bytes, int32_t length, VMStep* steps);
void VM_ClearTranslations();
