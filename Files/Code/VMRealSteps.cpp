// A run of steps that work on reals in locals and in elements of local
// arrays (element arithmetic and stores, a local's arithmetic with a
// constant or another local, constants stored, a local compared with a
// constant and its branch, a loop's step and its jump back) runs here, in
// a loop of its own. The dispatch loop keeps so many values live across
// its labels that each of its steps moves a dozen of them between
// registers and the stack on the way in and out; here the local cells, the
// steps and the branch count stay in registers, and one step costs about
// what its own work does. Each step checks and does exactly what its fast
// path in the dispatch loop does; at the first step that would not take
// that path, or would call out of the loop (a counted value in a local to
// release, the branch count's turn of the message pump), the run stops before
// anything of it is done, and the dispatch loop runs it.
#include "Files/Code/VMRealSteps.h"

#include "Files/Code/RValue.h"
#include "Files/Code/VMCompareReal.h"
#include "Files/Code/VMFastElements.h"
#include "Files/Code/VMStack.h"
#include "Files/Variable/VariableAccess.h"

namespace {

// The locals object's cells, held in registers for the run (no step here
// adds cells or moves them).
struct Cells {
    RValue* at;
    uint32_t count;
    RValue* operator[](int32_t index) const {
        return __builtin_expect(static_cast<uint32_t>(index) < count, 1) ? &at[index] : nullptr;
    }
    const RValue* Real(int32_t index) const {
        const RValue* cell = (*this)[index];
        return cell && cell->Kind() == VALUE_REAL ? cell : nullptr;
    }
    __attribute__((always_inline)) const RValue* RealElement(int32_t packed) const {
        return VM_RealElementOf((*this)[VM_PackedIndexCell(packed)], (*this)[VM_PackedArrayCell(packed)]);
    }
    // A local a real is written into, when it holds nothing to release.
    RValue* Plain(int32_t index) const {
        RValue* cell = (*this)[index];
        return cell && !VM_KindIsCounted(cell->kind) ? cell : nullptr;
    }
};

// An entry written as the dispatch loop writes a real result.
inline void StoreReal(RValue* cell, double value) {
    VM_Write(reinterpret_cast<uint8_t*>(cell), value);
    VM_Write(reinterpret_cast<uint8_t*>(cell) + 8, static_cast<uint64_t>(VALUE_REAL) << 32);
}

// Whether the step at next is a loop's step by a constant with its jump
// back and test, which after a body of one step the dispatch loop runs
// without dispatch (VM_STEP_TIGHT_TURNS): such a body is left to it.
inline bool LoopFollows(const VMStep* steps, int32_t next) {
    return static_cast<unsigned>(steps[next >> 2].kind - STEP_LOCAL_CONST_ADD_STORE_TEST) < 6u;
}

// VM_CompareRealOutcomes, with the usual single outcomes as one comparison
// each: the branch on the result waits for less.
inline bool Holds(uint8_t outcomes, double d, double e) {
    switch (outcomes) {
    case STEP_LESS: return d < -e;
    case STEP_GREATER: return d > e;
    default: return VM_CompareRealOutcomes(outcomes, d, e);
    }
}

constexpr uint32_t kBranchTurn = 0xFFFu;  // the count's bits at the message pump's turn

}  // namespace

int32_t VM_RunRealSteps(const VMStep* steps, int32_t pc, VMLocals* locals) {
    // Each step kind's label, and an indirect jump from each step's end, as
    // in the dispatch loop: a run's steps follow each other in a pattern the
    // branch predictor learns by the jump it comes from.
    static void* labels[STEP_KIND_COUNT];
    if (!labels[STEP_PLAIN]) {
        for (void*& label : labels) label = &&stop;
        labels[STEP_LOCAL_COMPARE_BRANCH] = &&compare_24;
        labels[STEP_LOCAL_COMPARE_BRANCH_E] = &&compare_20;
        labels[STEP_LOCAL_COMPARE_BRANCH_D] = &&compare_28;
        labels[STEP_LOCALS_ADD_STORE] = &&locals_add;
        labels[STEP_LOCALS_SUB_STORE] = &&locals_sub;
        labels[STEP_LOCALS_MUL_STORE] = &&locals_mul;
        void* const stores[] = {&&const_add_28, &&const_add_24, &&const_add_32, &&const_sub_28, &&const_sub_24,
                                &&const_sub_32, &&const_mul_28, &&const_mul_24, &&const_mul_32};
        void* const jumps[] = {&&const_add_jump, &&const_sub_jump, &&const_mul_jump};
        for (int form = 0; form < 9; ++form) {
            labels[STEP_LOCAL_CONST_ADD_STORE + form] = stores[form];
            labels[STEP_LOCAL_CONST_ADD_STORE_BRANCH + form] = jumps[form / 3];
            labels[STEP_LOCAL_CONST_ADD_STORE_TEST + form] = jumps[form / 3];
        }
        labels[STEP_NEGATED_LOCAL_CONST_ADD] = &&negated_add;
        labels[STEP_NEGATED_LOCAL_CONST_SUB] = &&negated_sub;
        labels[STEP_NEGATED_LOCAL_CONST_MUL] = &&negated_mul;
        labels[STEP_NEGATED_LOCAL_CONST_DIV] = &&negated_div;
        labels[STEP_STORE_VALUE_LOCAL] = &&store_value;
        labels[STEP_LOCAL_ELEMENT_STORE] = &&element_store;
        labels[STEP_LOCAL_ADD_ELEMENT_STORE] = &&add_element_store;
        labels[STEP_ELEMENT_CONST_ADD] = &&element_const_add;
        labels[STEP_ELEMENT_CONST_SUB] = &&element_const_sub;
        labels[STEP_ELEMENT_CONST_MUL] = &&element_const_mul;
        labels[STEP_ELEMENT_CONST_DIV] = &&element_const_div;
        labels[STEP_ELEMENT_LOCAL_ADD] = &&element_local_add;
        labels[STEP_ELEMENT_LOCAL_SUB] = &&element_local_sub;
        labels[STEP_ELEMENT_LOCAL_MUL] = &&element_local_mul;
        labels[STEP_ELEMENT_LOCAL_DIV] = &&element_local_div;
        labels[STEP_ELEMENT_ELEMENT_ADD] = &&element_element_add;
        labels[STEP_ELEMENT_ELEMENT_SUB] = &&element_element_sub;
        labels[STEP_ELEMENT_ELEMENT_MUL] = &&element_element_mul;
        labels[STEP_ELEMENT_ELEMENT_DIV] = &&element_element_div;
    }
    if (!locals || !locals->cells) return pc;
    const Cells cells{locals->cells, static_cast<uint32_t>(locals->count)};
    const double epsilon = g_MathEpsilon;
    uint32_t branches = g_VMBranchCount;
    // What the element steps clear as the variable access does.
    // Bits: 1 the index error, 2 the missing instance.
    uint32_t cleared = 0;
    const VMStep* s = steps + (pc >> 2);
    double tested = 0;  // the local a compare step tests, when a step before it has just stored it
    static void* const testedLabels[] = {&&tested_24, &&tested_20, &&tested_28};

// On to TO after a real was stored into the local CELL: a comparison of
// that local there takes the value from here rather than from the cell.
#define RUN_STORED_NEXT(TO, CELL, VALUE)                                  \
    do {                                                                  \
        pc = (TO);                                                        \
        s = steps + (static_cast<uint32_t>(pc) >> 2);                     \
        if (static_cast<unsigned>(s->kind - STEP_LOCAL_COMPARE_BRANCH) < 3u && s->first == (CELL)) { \
            tested = (VALUE);                                             \
            goto* testedLabels[s->kind - STEP_LOCAL_COMPARE_BRANCH];      \
        }                                                                 \
        goto* labels[s->kind];                                            \
    } while (0)
#define RUN_NEXT(TO)                                                      \
    do {                                                                  \
        pc = (TO);                                                        \
        s = steps + (static_cast<uint32_t>(pc) >> 2);                     \
        goto* labels[s->kind];                                            \
    } while (0)
    goto* labels[s->kind];

// Steps of a length fixed by their kind move pc by a constant, as in the
// dispatch loop, not by a value loaded from the step, which would hold up
// the next step.
#define RUN_COMPARE(LENGTH)                                                              \
    compare_##LENGTH: {                                                                  \
        const RValue* cell = cells.Real(s->first);                                       \
        if (!cell) goto stop;                                                            \
        tested = cell->val.real;                                                         \
    }                                                                                    \
    tested_##LENGTH: /* s: a compare step whose local holds tested */                    \
        if ((branches & kBranchTurn) == kBranchTurn) goto stop;                          \
        ++branches;                                                                      \
        /* A conditional jump rather than a selected pc: the next step's loads then      \
           wait for nothing but the prediction. */                                       \
        if (Holds(s->outcomes, tested - s->constant, epsilon) == (s->branchIfTrue != 0)) \
            RUN_NEXT(s->target);                                                         \
        RUN_NEXT(pc + (LENGTH));
    RUN_COMPARE(24)
    RUN_COMPARE(20)
    RUN_COMPARE(28)
#undef RUN_COMPARE
#define RUN_CONST_STORE(NAME, OP, LENGTH)                                                 \
    const_##NAME##_##LENGTH: {                                                           \
        const RValue* a = cells.Real(s->first);                                          \
        RValue* into = cells.Plain(s->target);                                           \
        if (!a || !into) goto stop;                                                      \
        StoreReal(into, a->val.real OP s->constant);                                     \
        RUN_NEXT(pc + (LENGTH));                                                         \
    }
#define RUN_ARITH(NAME, OP)                                                              \
    locals_##NAME: {                                                                     \
        const RValue* a = cells.Real(s->first);                                          \
        const RValue* b = cells.Real(s->second);                                         \
        RValue* into = cells.Plain(s->target);                                           \
        if (!a || !b || !into || LoopFollows(steps, pc + 28)) goto stop;                 \
        StoreReal(into, a->val.real OP b->val.real);                                     \
        RUN_NEXT(pc + 28);                                                               \
    }                                                                                    \
    RUN_CONST_STORE(NAME, OP, 28)                                                        \
    RUN_CONST_STORE(NAME, OP, 24)                                                        \
    RUN_CONST_STORE(NAME, OP, 32)                                                        \
    /* With the jump back; its test, if it has one, is the next step here. */           \
    const_##NAME##_jump: {                                                               \
        const RValue* a = cells.Real(s->first);                                          \
        RValue* into = cells.Plain(s->target);                                           \
        if (!a || !into || (branches & kBranchTurn) == kBranchTurn) goto stop;           \
        double value = a->val.real OP s->constant;                                       \
        StoreReal(into, value);                                                          \
        ++branches;                                                                      \
        RUN_STORED_NEXT(s->jump, s->target, value);                                      \
    }
    RUN_ARITH(add, +)
    RUN_ARITH(sub, -)
    RUN_ARITH(mul, *)
#undef RUN_ARITH
#undef RUN_CONST_STORE

#define RUN_ELEMENT_ARITH(NAME, OP)                                                      \
    negated_##NAME: {                                                                    \
        const RValue* a = cells.Real(s->first);                                          \
        RValue* into = s->target >= 0 ? cells.Plain(s->target) : nullptr;                \
        if (!a || !into) goto stop;                                                      \
        StoreReal(into, (-0.0 - a->val.real) OP s->constant);                            \
        RUN_NEXT(s->jump);                                                               \
    }                                                                                    \
    element_const_##NAME: {                                                              \
        if (s->array == ELEMENT_RESULT_STACK) goto stop;                                 \
        const RValue* a = cells.RealElement(s->first);                                   \
        if (!a) goto stop;                                                               \
        ELEMENT_RESULT(a, a->val.real OP s->constant);                                   \
    }                                                                                    \
    element_local_##NAME: {                                                              \
        if (s->array == ELEMENT_RESULT_STACK) goto stop;                                 \
        const RValue* a = cells.RealElement(s->first);                                   \
        const RValue* b = cells.Real(s->second);                                         \
        if (!a || !b) goto stop;                                                         \
        ELEMENT_RESULT(a, a->val.real OP b->val.real);                                   \
    }                                                                                    \
    element_element_##NAME: {                                                            \
        if (s->array == ELEMENT_RESULT_STACK) goto stop;                                 \
        const RValue* a = cells.RealElement(s->first);                                   \
        const RValue* b = a ? cells.RealElement(s->second) : nullptr;                    \
        if (!b) goto stop;                                                               \
        ELEMENT_RESULT(a, a->val.real OP b->val.real);                                   \
    }
// The result into a local or into an element: a[i] = a[i] op x writes the
// element just read, when it may be written.
#define ELEMENT_RESULT(LEFT, VALUE)                                                      \
    do {                                                                                 \
        double value_ = (VALUE);                                                         \
        if (s->array == ELEMENT_RESULT_LOCAL) {                                          \
            RValue* into_ = cells.Plain(s->target);                                      \
            if (!into_) goto stop;                                                       \
            StoreReal(into_, value_);                                                    \
            cleared = 3;                                                                 \
            RUN_STORED_NEXT(s->next, s->target, value_);                                 \
        } else {                                                                         \
            RValue* element_ = s->target == s->first &&                                  \
                                       VM_ElementInPlace(cells[VM_PackedArrayCell(s->first)]) \
                                   ? const_cast<RValue*>(LEFT)                           \
                                   : VM_WritableElementOf(cells[VM_PackedIndexCell(s->target)], \
                                                          cells[VM_PackedArrayCell(s->target)]); \
            if (!element_) goto stop;                                                    \
            uint8_t entry_[16];                                                          \
            VM_Write(entry_, value_);                                                    \
            VM_Write(entry_ + 8, static_cast<uint64_t>(VALUE_REAL) << 32);               \
            VM_MoveIntoElement(element_, entry_);                                        \
        }                                                                                \
        cleared = 3;                                                                     \
        RUN_NEXT(s->next);                                                               \
    } while (0)
    RUN_ELEMENT_ARITH(add, +)
    RUN_ELEMENT_ARITH(sub, -)
    RUN_ELEMENT_ARITH(mul, *)
    RUN_ELEMENT_ARITH(div, /)
#undef ELEMENT_RESULT
#undef RUN_ELEMENT_ARITH

store_value: {
    RValue* cell = cells.Plain(s->second);
    if (!cell) goto stop;
    VM_Write(reinterpret_cast<uint8_t*>(cell), s->constant);
    VM_Write(reinterpret_cast<uint8_t*>(cell) + 8, static_cast<uint64_t>(s->target) << 32);
    RUN_NEXT(s->next);
}
element_store: {
    const RValue* value = cells.Real(s->first);
    const RValue* index = cells.Real(s->second);
    RValue* array = cells[s->array];
    if (!value || !index || !array || LoopFollows(steps, pc + 28)) goto stop;
    if (!VM_StoreRealInElement(array, index->val.real, value)) goto stop;
    cleared |= 1;
    RUN_NEXT(pc + 28);
}
add_element_store: {
    const RValue* sum = cells.Real(s->first);
    const RValue* index = cells.Real(s->second);
    RValue* array = cells[s->array];
    RValue* into = cells[s->target];
    if (!sum || !index || !array || !into || array->Kind() != VALUE_ARRAY || LoopFollows(steps, pc + 40)) goto stop;
    const RValue* found = VM_RealElement(array, VM_ElementIndex(index->val.real));
    if (!found || VM_KindIsCounted(into->kind)) goto stop;
    StoreReal(into, sum->val.real + found->val.real);
    cleared |= 1;
    RUN_NEXT(pc + 40);
}
#undef RUN_NEXT

stop:
    g_VMBranchCount = branches;
    if (cleared & 1) g_ArrayIndexError.flag = false;
    if (cleared & 2) g_VariableInstanceMissing = false;
    return pc;
}
