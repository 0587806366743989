// Runs of code records and the dispatch loop. The loop keeps pc and the
// stack pointer in registers and handles the hot instruction forms inline:
// constants, locals, branches and typed arithmetic and comparison of reals
// and ints. Everything else, and every form that can report an error, goes
// through the handler table. Where the code has a translation, the loop
// dispatches through its steps, which run common sequences as one; with
// breakpoints armed the words no longer match the steps, and the loop runs
// the bytecode word by word.
#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Code/ScriptError.h"
#include "Files/Script/Script_Main.h"
#include "Files/Code/VMBreakpoints.h"
#include "Files/Debug/Profiler.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBinary.h"
#include "Files/Code/VMCall.h"
#include "Files/Code/VMCompareReal.h"
#include "Files/Code/VMFastCalls.h"
#include "Files/Code/VMFastElements.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMLocals.h"
#include "Files/Code/VMNumbers.h"
#include "Files/Code/VMRealSteps.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMTranslate.h"
#include "Files/Code/VMVerify.h"
#include "Files/Object/Instance.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableNames.h"
#include "Files/javascript/JSCallObjects.h"
#include "Files/javascript/JSPrimitiveThis.h"
#include "Files/javascript/JSThrow.h"
#include "Platform/MemoryManager.h"

namespace {

// 2^31: a real below it in size that is whole fits an int32_t.
constexpr double kWhole32 = 2147483648.0;

// An integer remainder r of the dividend a as a real: a zero keeps a's sign,
// as fmod gives it.
inline double WholeRemainder(int64_t r, double a) {
    return r != 0 ? static_cast<double>(r) : __builtin_copysign(0.0, a);
}

// fmod of two reals, exact as fmod is; two whole numbers well inside the
// 64-bit range (an index taken modulo a length) take the integer remainder,
// which has the same sign rule and costs far less.
inline double RealRemainder(double a, double b) {
    // Within 32 bits the division is cheaper still; neither is INT32_MIN.
    constexpr double kWhole = 4503599627370496.0;  // 2^52
    if (__builtin_fabs(a) < kWhole32 && __builtin_fabs(b) < kWhole32) {
        int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
        if (static_cast<double>(x) == a && static_cast<double>(y) == b && y != 0) {
            return WholeRemainder(x % y, a);
        }
    } else if (__builtin_fabs(a) < kWhole && __builtin_fabs(b) < kWhole) {
        int64_t x = static_cast<int64_t>(a), y = static_cast<int64_t>(b);
        if (static_cast<double>(x) == a && static_cast<double>(y) == b && y != 0) {
            return WholeRemainder(x % y, a);
        }
    }
    return __builtin_fmod(a, b);
}

// Whether a table lists every step kind once, in the enum's order.
template <size_t N>
constexpr bool VM_StepKindsInOrder(const VMStepKind (&kinds)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (kinds[i] != static_cast<VMStepKind>(i)) return false;
    return N == STEP_KIND_COUNT;
}

constexpr int32_t kMaxNestedRuns = 200;

// Value stacks of the usual size wait here between runs (a bounded pool,
// freed at game end): a run takes one without a heap block or clearing it,
// since nothing on a stack is read before it is written.
constexpr int32_t kStackPoolLimit = 16;
uint8_t* s_stackPool[kStackPoolLimit];
int32_t s_stackPoolCount = 0;

inline uint8_t* TakeStackBlock(int32_t size) {
    if (size == VM_STACK_BLOCK && s_stackPoolCount > 0) return s_stackPool[--s_stackPoolCount];
    return static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(size)));
}

inline void GiveStackBlock(uint8_t* block, int32_t size) {
    if (size == VM_STACK_BLOCK && s_stackPoolCount < kStackPoolLimit) {
        s_stackPool[s_stackPoolCount++] = block;
        return;
    }
    MEM_FREE(block);
}

// The dispatch loop's locals object is never null: a run without one
// reads through this one, which has no cells, so that the loop's cell
// look-ups test only the bounds.
VMLocals g_NoLocals(0, VALUE_UNSET);
inline VMLocals* LoopLocals(VMLocals* locals) { return locals ? locals : &g_NoLocals; }

// The script argument at index (argument0..15; -1 for none), when the
// running script was passed it and it holds a real; else null.
inline const RValue* RealScriptArgument(int32_t index) {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(g_ScriptArgCount) ||
        g_ScriptArguments[index].Kind() != VALUE_REAL)
        return nullptr;
    return &g_ScriptArguments[index];
}

// A local cell of the loop's locals addressed by a plain variable operand
// (no index popped, the instance in the immediate, no flag bits), or null.
inline RValue* PlainLocal(VMLocals* locals, uint32_t word, const uint8_t* operand) {
    if (static_cast<int16_t>(word & 0xFFFF) != INSTANCE_LOCAL) return nullptr;
    uint32_t op = VM_Read<uint32_t>(operand);
    if ((op & 0xF0000000u) != (VAR_NO_INDEX | VAR_INSTANCE_IMMEDIATE)) return nullptr;
    return VM_CellOf(locals, static_cast<int32_t>(op & VAR_ID_MASK) - 100000);
}

// A local cell that a step names. Steps run only with a locals object that
// has every cell their code names (VM_SELECT_STEPS, and a call from steps
// finds its callee's steps so), so no step asks the object's count.
inline RValue* StepCell(VMLocals* locals, int32_t index) {
    RValue* cells = locals->cells;
    if (!cells) __builtin_unreachable();
    return &cells[index];
}

// Self variables as push.v self.x and pop.v.v self.x reach them: an
// instance variable's cell when the instance has cells, a builtin through
// its getter and setter. A step does what the instruction would when the
// value is a real; otherwise the instruction as written runs (a read has no
// effect a second read would not have; a refused store leaves its value for
// the store as written to refuse again and report).
inline RValue* SelfCell(const VMExecContext* context, int32_t id) {
    CInstance* self = context->self;
    // An object of the object runtime as self (a method's this) keeps its
    // variables by name: the instruction as written finds them.
    return self && self->count > 0 && self->objectKind == OBJECT_KIND_INSTANCE ? self->Cell(id - kVariableIdFirstNamed)
                                                                                 : nullptr;
}

// A builtin's value through its getter, when it reads one that is set.
inline bool SelfBuiltin(const VMExecContext* context, int32_t id, RValue* out) {
    RValue_InitUnset(out);
    if (!context->self) return false;
    g_ArrayIndexError.flag = false;
    g_VariableInstanceMissing = false;
    if (BuiltinVariable_Read(id, context->self, ARRAY_INDEX_NONE, out) && out->Kind() != VALUE_UNSET) return true;
    RValue_Free(out);
    return false;
}

inline bool SelfReal(const VMExecContext* context, int32_t id, double* out) {
    if (id >= kVariableIdFirstNamed) {
        const RValue* cell = SelfCell(context, id);
        if (!cell || cell->Kind() != VALUE_REAL) return false;
        *out = cell->val.real;
        return true;
    }
    RValue value;
    if (!SelfBuiltin(context, id, &value)) return false;
    if (value.Kind() == VALUE_REAL) {
        *out = value.val.real;
        return true;
    }
    RValue_Free(&value);
    return false;
}

// value: a whole real entry (its flags as the store would keep them).
inline bool StoreSelf(const VMExecContext* context, int32_t id, const RValue& value) {
    if (id >= kVariableIdFirstNamed) {
        RValue* cell = SelfCell(context, id);
        if (!cell) return false;
        if (VM_KindIsCounted(cell->kind)) RValue_Free(cell);
        VM_Move16(cell, &value);
        return true;
    }
    if (!context->self) return false;
    g_ArrayIndexError.flag = false;
    g_VariableInstanceMissing = false;
    return BuiltinVariable_Write(id, context->self, ARRAY_INDEX_NONE, &value);
}

// Fields of a value entry, read and written one at a time (see VM_Move16).
inline uint32_t KindAt(const uint8_t* entry) { return VM_Read<uint32_t>(entry + 12) & KIND_MASK; }
inline double RealAt(const uint8_t* entry) { return VM_Read<double>(entry); }
inline void WriteReal(uint8_t* entry, double d) {
    VM_Write(entry, d);
    VM_Write(entry + 8, static_cast<uint64_t>(VALUE_REAL) << 32);
}

// The turns of a loop whose body is one step, from the counter's step
// (which adds step to the counter, a real) and the test against bound, to
// the body (turn: false when the step must run this turn itself), counting
// both branches as the steps would. Returns where to go on: exit once the
// test ends the loop, body for a turn the step runs, or -1 short of the
// branch count that lets the message pump in. Kept out of the dispatch
// loop, whose registers are spoken for.
template <typename Turn>
__attribute__((noinline)) int32_t RunTightTurns(RValue* counter, double step, double bound, uint8_t outcomes,
                                                bool stay, int32_t exit, int32_t body, Turn turn) {
    uint32_t count = g_VMBranchCount;
    double epsilon = g_MathEpsilon;
    int32_t to = -1;
    while ((count & 0xFFFu) < 0xFFEu) {
        double next = counter->val.real + step;
        WriteReal(reinterpret_cast<uint8_t*>(counter), next);
        count += 2;
        if (VM_CompareRealOutcomes(outcomes, next - bound, epsilon) != stay) {
            to = exit;
            break;
        }
        if (!turn()) {
            to = body;
            break;
        }
    }
    g_VMBranchCount = count;
    return to;
}

// The operands of a typed-mode binary operator as reals: each a double, an
// int or a variable holding a real, at least one of them a variable.
struct RealOperands {
    double left, right;
    bool leftInt, rightInt;
    int32_t bytes;  // both entries together
};
inline bool ReadRealOperand(uint32_t type, const uint8_t* entry, double* value, bool* isInt, int32_t* bytes) {
    *isInt = type == VM_INT;
    switch (type) {
    case VM_DOUBLE: *value = VM_Read<double>(entry); *bytes = 8; return true;
    case VM_INT: *value = VM_Read<int32_t>(entry); *bytes = 4; return true;
    case VM_VARIABLE:
        *value = RealAt(entry);
        *bytes = 16;
        return KindAt(entry) == VALUE_REAL;
    default: return false;
    }
}
inline bool ReadRealOperands(uint32_t word, const uint8_t* sp, RealOperands* o) {
    int32_t rightBytes = 0, leftBytes = 0;
    if (!ReadRealOperand(VM_TYPE1(word), sp, &o->right, &o->rightInt, &rightBytes) ||
        !ReadRealOperand(VM_TYPE2(word), sp + rightBytes, &o->left, &o->leftInt, &leftBytes))
        return false;
    o->bytes = rightBytes + leftBytes;
    return VM_TYPE1(word) == VM_VARIABLE || VM_TYPE2(word) == VM_VARIABLE;
}

// One half of a STEP_PUSH_PAIR written into the entry at slot, as its
// push would (op_push_local, step_push_local, step_push_value,
// step_push_argument); false, with nothing done, where the push would take
// its handler.
__attribute__((always_inline)) inline bool PushHalf(uint8_t half, int32_t operand, const VMStep& step,
                                                    VMLocals* locals, uint8_t* slot) {
    switch (half) {
    case PUSH_HALF_LOCAL:
    case PUSH_HALF_LOCAL_GENERAL: {
        RValue* cell = StepCell(locals, operand);
        if (!cell || cell->Kind() == VALUE_UNSET) return false;
        if (half == PUSH_HALF_LOCAL_GENERAL) VM_MarkArrayHolder(cell);
        VM_CopyValueTo(slot, cell);
        return true;
    }
    case PUSH_HALF_VALUE:
        VM_Write(slot, step.constant);
        VM_Write(slot + 8, static_cast<uint64_t>(step.target) << 32);
        return true;
    default:
        VM_PushArgument(slot, operand);
        return true;
    }
}

// A pending exception: the run that holds its handler resumes there; any
// other run ends, and its native caller hands the exception outwards.
uint8_t* TakeException(VMExecContext* context, uint8_t* sp) {
    if (g_JSException.target == context) return JS_ResumeAtHandler(context);
    VM_AbortRun(context);
    return sp;
}

// The loop's position: the byte offset in the code, kept multiplied by the
// steps' size per code byte. A step is then one indexed load away, and the
// next one a load and a jump: kept as the offset itself, each step shifted
// it up on the way in and again on the way out. Reads and writes of the
// offset go through the conversions (a shift, on the words' paths).
class LoopPc {
public:
    static constexpr intptr_t kScale = sizeof(VMStep) / 4;
    static constexpr int kShift = __builtin_ctzll(kScale);
    static_assert((intptr_t(1) << kShift) == kScale);
    LoopPc(intptr_t offset) : scaled_(offset * kScale) {}
    operator intptr_t() const { return scaled_ >> kShift; }
    LoopPc& operator=(intptr_t offset) { scaled_ = offset * kScale; return *this; }
    LoopPc& operator+=(intptr_t by) { scaled_ += by * kScale; return *this; }
    // A step's next, as the step keeps it scaled.
    void GoTo(const VMStep& step) { scaled_ = step.nextScaled; }
    intptr_t Scaled() const { return scaled_; }
private:
    intptr_t scaled_;
};
inline const VMStep* StepAtOffset(const VMStep* steps, const LoopPc& at) {
    return reinterpret_cast<const VMStep*>(reinterpret_cast<const char*>(steps) + at.Scaled());
}
inline const VMStep* StepAtOffset(const VMStep* steps, intptr_t offset) {
    return reinterpret_cast<const VMStep*>(reinterpret_cast<const char*>(steps) + offset * LoopPc::kScale);
}

}  // namespace

void VM_Run(VMExecContext* context, RValue* result) {
    uint8_t* sp = reinterpret_cast<uint8_t*>(context->frame);
    int32_t savedArgCount = g_ScriptArgCount;
    g_VMCurrentContext = context;
    // The running code's bytes, read from the context where they are used
    // (the word handlers' operands), so that no register of the loop's is
    // spent on them.
#define VM_CODE_BYTES (context->codeBytes)
    LoopPc pc = context->pc;
    // Below this the stack grows (VM_PUSHED). Read from the context at each
    // test rather than kept in a variable of the loop's, which would hold
    // a register or go to and from the stack around every step.
#define VM_STACK_LIMIT (context->stackLimit)
    uint32_t word = 0;
    int32_t elementIndex = 0;  // an index step's index, for the access it runs
    double storedReal = 0;     // a real a step stored into the local the next step compares

    // One indirect jump per instruction, from each form's own end, so that
    // the branch predictor learns instruction pairs. The table is indexed by
    // the opcode and the first data type together, so a form needs no second
    // decision; forms without a label of their own go to the handler table.
    static void* dispatch[4096];
    static bool dispatchReady = false;
    if (!dispatchReady) {
        auto set = [](int opcode, int type, void* label) { dispatch[(opcode << 4) | type] = label; };
        for (void*& target : dispatch) target = &&op_slow;
        set(0xC0, VM_DOUBLE, &&op_push8);
        set(0xC0, VM_LONG, &&op_push8);
        set(0xC0, VM_INT, &&op_push4);
        set(0xC0, VM_FLOAT, &&op_push4);
        set(0xC0, VM_BOOL, &&op_push4);
        set(0xC0, VM_IMMEDIATE, &&op_push_e);
        set(0xC1, VM_VARIABLE, &&op_push_local);
        set(0xC0, VM_VARIABLE, &&op_push_variable);
        set(0x45, VM_VARIABLE, &&op_pop_local);
        for (int t = 0; t < 16; ++t) {
            set(0x84, t, &&op_push_e);
            // Branch forms keep offset bits where other words keep types.
            set(0xB6, t, &&op_b);
            set(0xB7, t, &&op_bt);
            set(0xB8, t, &&op_bf);
        }
        set(0x0C, VM_VARIABLE, &&op_add_v);
        set(0x0C, VM_INT, &&op_add_i);
        set(0x0C, VM_DOUBLE, &&op_add_d);
        set(0x0D, VM_VARIABLE, &&op_sub_v);
        set(0x0D, VM_INT, &&op_sub_i);
        set(0x0D, VM_DOUBLE, &&op_sub_d);
        set(0x08, VM_VARIABLE, &&op_mul_v);
        set(0x08, VM_INT, &&op_mul_i);
        set(0x08, VM_DOUBLE, &&op_mul_d);
        // Reals divide without a check: only the integer pairs report a
        // division by zero, and those take the handler.
        set(0x09, VM_VARIABLE, &&op_div_v);
        set(0x09, VM_INT, &&op_div_i_v);
        set(0x09, VM_DOUBLE, &&op_div_d);
        for (int t : {VM_INT, VM_DOUBLE, VM_VARIABLE}) {
            set(0x0A, t, &&op_rem);
            set(0x0B, t, &&op_mod);
        }
        set(0x11, VM_VARIABLE, &&op_neg_v);
        set(0x11, VM_DOUBLE, &&op_neg_d);
        set(0x15, VM_INT, &&op_set_i);
        set(0x15, VM_DOUBLE, &&op_set_d);
        set(0x15, VM_VARIABLE, &&op_set_v);
        set(0x9C, VM_VARIABLE, &&op_ret_v);
        for (int t = 0; t < 16; ++t) set(0x9D, t, &&op_exit);
        for (int t : {VM_INT, VM_DOUBLE, VM_VARIABLE, VM_STRING}) set(0x07, t, &&op_conv);
        dispatchReady = true;
    }
    // Each step kind beside its label, checked against the enum's order.
#define VM_STEP_TABLE(X)                                                    \
    X(STEP_LOCAL_COMPARE_BRANCH, step_local_compare_branch_24)              \
    X(STEP_LOCAL_COMPARE_BRANCH_E, step_local_compare_branch_20)            \
    X(STEP_LOCAL_COMPARE_BRANCH_D, step_local_compare_branch_28)            \
    X(STEP_ARG_COMPARE_BRANCH, step_arg_compare_branch_24)                  \
    X(STEP_ARG_COMPARE_BRANCH_E, step_arg_compare_branch_20)                \
    X(STEP_ARG_COMPARE_BRANCH_D, step_arg_compare_branch_28)                \
    X(STEP_SELF_COMPARE_BRANCH, step_self_compare_branch_24)                \
    X(STEP_SELF_COMPARE_BRANCH_E, step_self_compare_branch_20)              \
    X(STEP_SELF_COMPARE_BRANCH_D, step_self_compare_branch_28)              \
    X(STEP_LOCALS_ADD_STORE, step_locals_add_store)                         \
    X(STEP_LOCALS_SUB_STORE, step_locals_sub_store)                         \
    X(STEP_LOCALS_MUL_STORE, step_locals_mul_store)                         \
    X(STEP_LOCAL_CONST_ADD_STORE, step_local_const_add_store_28)            \
    X(STEP_LOCAL_CONST_ADD_STORE_E, step_local_const_add_store_24)          \
    X(STEP_LOCAL_CONST_ADD_STORE_D, step_local_const_add_store_32)          \
    X(STEP_LOCAL_CONST_SUB_STORE, step_local_const_sub_store_28)            \
    X(STEP_LOCAL_CONST_SUB_STORE_E, step_local_const_sub_store_24)          \
    X(STEP_LOCAL_CONST_SUB_STORE_D, step_local_const_sub_store_32)          \
    X(STEP_LOCAL_CONST_MUL_STORE, step_local_const_mul_store_28)            \
    X(STEP_LOCAL_CONST_MUL_STORE_E, step_local_const_mul_store_24)          \
    X(STEP_LOCAL_CONST_MUL_STORE_D, step_local_const_mul_store_32)          \
    X(STEP_ARG_CONST_ADD, step_arg_const_add_20)                            \
    X(STEP_ARG_CONST_ADD_E, step_arg_const_add_16)                          \
    X(STEP_ARG_CONST_ADD_D, step_arg_const_add_24)                          \
    X(STEP_ARG_CONST_SUB, step_arg_const_sub_20)                            \
    X(STEP_ARG_CONST_SUB_E, step_arg_const_sub_16)                          \
    X(STEP_ARG_CONST_SUB_D, step_arg_const_sub_24)                          \
    X(STEP_ARG_CONST_MUL, step_arg_const_mul_20)                            \
    X(STEP_ARG_CONST_MUL_E, step_arg_const_mul_16)                          \
    X(STEP_ARG_CONST_MUL_D, step_arg_const_mul_24)                          \
    X(STEP_SELF_CONST_ADD_STORE, step_self_const_add_store_28)              \
    X(STEP_SELF_CONST_ADD_STORE_E, step_self_const_add_store_24)            \
    X(STEP_SELF_CONST_ADD_STORE_D, step_self_const_add_store_32)            \
    X(STEP_SELF_CONST_SUB_STORE, step_self_const_sub_store_28)              \
    X(STEP_SELF_CONST_SUB_STORE_E, step_self_const_sub_store_24)            \
    X(STEP_SELF_CONST_SUB_STORE_D, step_self_const_sub_store_32)            \
    X(STEP_SELF_CONST_MUL_STORE, step_self_const_mul_store_28)              \
    X(STEP_SELF_CONST_MUL_STORE_E, step_self_const_mul_store_24)            \
    X(STEP_SELF_CONST_MUL_STORE_D, step_self_const_mul_store_32)            \
    X(STEP_LOCAL_INDEX_ACCESS, step_local_index_access)                     \
    X(STEP_LOCAL_VALUE_INDEX_ACCESS, step_local_value_index_access)         \
    X(STEP_LOCAL_ELEMENT_STORE, step_local_element_store)                   \
    X(STEP_LOCAL_ADD_ELEMENT_STORE, step_local_add_element_store)           \
    X(STEP_LOCAL_CONST_ADD_STORE_BRANCH, step_local_const_add_store_b)      \
    X(STEP_LOCAL_CONST_ADD_STORE_BRANCH_E, step_local_const_add_store_b)    \
    X(STEP_LOCAL_CONST_ADD_STORE_BRANCH_D, step_local_const_add_store_b)    \
    X(STEP_LOCAL_CONST_SUB_STORE_BRANCH, step_local_const_sub_store_b)      \
    X(STEP_LOCAL_CONST_SUB_STORE_BRANCH_E, step_local_const_sub_store_b)    \
    X(STEP_LOCAL_CONST_SUB_STORE_BRANCH_D, step_local_const_sub_store_b)    \
    X(STEP_LOCAL_CONST_MUL_STORE_BRANCH, step_local_const_mul_store_b)      \
    X(STEP_LOCAL_CONST_MUL_STORE_BRANCH_E, step_local_const_mul_store_b)    \
    X(STEP_LOCAL_CONST_MUL_STORE_BRANCH_D, step_local_const_mul_store_b)    \
    X(STEP_CALL_SCRIPT, step_call_script)                                   \
    X(STEP_PUSH_LOCAL, step_push_local)                                     \
    X(STEP_PUSH_SELF, step_push_self)                                       \
    X(STEP_PUSH_GLOBAL, step_push_global)                                   \
    X(STEP_POP_SELF, step_pop_self)                                         \
    X(STEP_LOCAL_CONST_ADD_STORE_TEST, step_local_const_add_store_t)        \
    X(STEP_LOCAL_CONST_ADD_STORE_TEST_E, step_local_const_add_store_t)      \
    X(STEP_LOCAL_CONST_ADD_STORE_TEST_D, step_local_const_add_store_t)      \
    X(STEP_LOCAL_CONST_SUB_STORE_TEST, step_local_const_sub_store_t)        \
    X(STEP_LOCAL_CONST_SUB_STORE_TEST_E, step_local_const_sub_store_t)      \
    X(STEP_LOCAL_CONST_SUB_STORE_TEST_D, step_local_const_sub_store_t)      \
    X(STEP_LOCAL_CONST_MUL_STORE_TEST, step_local_const_mul_store_t)        \
    X(STEP_LOCAL_CONST_MUL_STORE_TEST_E, step_local_const_mul_store_t)      \
    X(STEP_LOCAL_CONST_MUL_STORE_TEST_D, step_local_const_mul_store_t)      \
    X(STEP_PUSH_VALUE, step_push_value)                                     \
    X(STEP_ARG_STORE_LOCAL, step_arg_store_local)                           \
    X(STEP_STORE_VALUE_LOCAL, step_store_value_local)                       \
    X(STEP_PUSH_ELEMENT, step_push_element)                                 \
    X(STEP_POP_ELEMENT, step_pop_element)                                   \
    X(STEP_STACK_CONST_ADD, step_stack_const_add)                           \
    X(STEP_STACK_CONST_SUB, step_stack_const_sub)                           \
    X(STEP_STACK_CONST_MUL, step_stack_const_mul)                           \
    X(STEP_STACK_CONST_DIV, step_stack_const_div)                           \
    X(STEP_STACK_LOCAL_ADD, step_stack_local_add)                           \
    X(STEP_STACK_LOCAL_SUB, step_stack_local_sub)                           \
    X(STEP_STACK_LOCAL_MUL, step_stack_local_mul)                           \
    X(STEP_STACK_LOCAL_DIV, step_stack_local_div)                           \
    X(STEP_ELEMENT_CONST_ADD, step_element_const_add)                       \
    X(STEP_ELEMENT_CONST_SUB, step_element_const_sub)                       \
    X(STEP_ELEMENT_CONST_MUL, step_element_const_mul)                       \
    X(STEP_ELEMENT_CONST_DIV, step_element_const_div)                       \
    X(STEP_ELEMENT_LOCAL_ADD, step_element_local_add)                       \
    X(STEP_ELEMENT_LOCAL_SUB, step_element_local_sub)                       \
    X(STEP_ELEMENT_LOCAL_MUL, step_element_local_mul)                       \
    X(STEP_ELEMENT_LOCAL_DIV, step_element_local_div)                       \
    X(STEP_ELEMENT_ELEMENT_ADD, step_element_element_add)                   \
    X(STEP_ELEMENT_ELEMENT_SUB, step_element_element_sub)                   \
    X(STEP_ELEMENT_ELEMENT_MUL, step_element_element_mul)                   \
    X(STEP_ELEMENT_ELEMENT_DIV, step_element_element_div)                   \
    X(STEP_LOCAL_NEGATE, step_local_negate)                                 \
    X(STEP_PUSH_ARGUMENT, step_push_argument)                               \
    X(STEP_ARG_INDEX_ACCESS, step_arg_index_access)                         \
    X(STEP_STACK_ARG_ADD, step_stack_arg_add)                               \
    X(STEP_STACK_ARG_SUB, step_stack_arg_sub)                               \
    X(STEP_STACK_ARG_MUL, step_stack_arg_mul)                               \
    X(STEP_STACK_ARG_DIV, step_stack_arg_div)                               \
    X(STEP_STACK_CONST_MOD, step_stack_const_mod)                           \
    X(STEP_STACK_LOCAL_MOD, step_stack_local_mod)                           \
    X(STEP_STACK_ARG_MOD, step_stack_arg_mod)                               \
    X(STEP_PUSH_PAIR, step_push_pair_0_0) /* by its halves: pairLabels */   \
    X(STEP_PUSH_CALL, step_push_call_0)   /* by its half: pushCallLabels */ \
    X(STEP_NEGATED_LOCAL_CONST_ADD, step_negated_local_const_add)           \
    X(STEP_NEGATED_LOCAL_CONST_SUB, step_negated_local_const_sub)           \
    X(STEP_NEGATED_LOCAL_CONST_MUL, step_negated_local_const_mul)           \
    X(STEP_NEGATED_LOCAL_CONST_DIV, step_negated_local_const_div)           \
    X(STEP_STACK_STACK_ADD, step_stack_stack_add)                           \
    X(STEP_STACK_STACK_SUB, step_stack_stack_sub)                           \
    X(STEP_STACK_STACK_MUL, step_stack_stack_mul)                           \
    X(STEP_STACK_STACK_DIV, step_stack_stack_div)                           \
    X(STEP_POP_LOCAL, step_pop_local)                                       \
    X(STEP_ARG_MOVE_LOCAL, step_arg_move_local)
#define VM_STEP_KIND_OF(KIND, LABEL) KIND,
#define VM_STEP_LABEL_OF(KIND, LABEL) &&LABEL,
    static constexpr VMStepKind stepKinds[] = {STEP_PLAIN, VM_STEP_TABLE(VM_STEP_KIND_OF)};
    static_assert(VM_StepKindsInOrder(stepKinds), "stepLabels lists the kinds in the enum's order");
    static void* const stepLabels[STEP_KIND_COUNT] = {nullptr, VM_STEP_TABLE(VM_STEP_LABEL_OF)};
#undef VM_STEP_LABEL_OF
#undef VM_STEP_KIND_OF
#undef VM_STEP_TABLE
    // A pair of pushes has a handler for each two kinds of half, so that
    // neither half asks its kind as it runs (by first half, then second).
    static void* const pairLabels[16] = {
        &&step_push_pair_0_0, &&step_push_pair_0_1, &&step_push_pair_0_2, &&step_push_pair_0_3,
        &&step_push_pair_1_0, &&step_push_pair_1_1, &&step_push_pair_1_2, &&step_push_pair_1_3,
        &&step_push_pair_2_0, &&step_push_pair_2_1, &&step_push_pair_2_2, &&step_push_pair_2_3,
        &&step_push_pair_3_0, &&step_push_pair_3_1, &&step_push_pair_3_2, &&step_push_pair_3_3};
    static void* const pushCallLabels[4] = {&&step_push_call_0, &&step_push_call_1, &&step_push_call_2,
                                            &&step_push_call_3};
    static_assert(PUSH_HALF_LOCAL == 0 && PUSH_HALF_LOCAL_GENERAL == 1 && PUSH_HALF_VALUE == 2 &&
                      PUSH_HALF_ARGUMENT == 3,
                  "pairLabels lists the halves in the enum's order");
    VMLocals* locals = LoopLocals(context->locals);
    RValue* storeCell = nullptr;  // the local a plain store writes (op_pop_local, step_pop_local)
    VMTranslation* translation = nullptr;
    const VMStep* steps = nullptr;

// The steps of the running code, when it has them, its words are the ones
// they were made from, the stack has room below sp for all the code can
// hold on it at once and the loop's locals object has every cell the code
// names: no step asks for room, or for a cell, of its own.
#define VM_SELECT_STEPS()                                                                         \
    do {                                                                                          \
        steps = nullptr;                                                                          \
        if (!VM_BreakpointsArmed() && g_VMStep.mode < 0) {                                        \
            translation = VM_TranslationOf(context->code);                                        \
            if (translation && !translation->labelled) {                                          \
                for (int32_t i = 0; i < translation->length / 4; ++i) {                           \
                    VMStep& step_ = translation->steps[i];                                        \
                    uint32_t w_ = VM_Read<uint32_t>(translation->data + 4 * i);                   \
                    step_.label = step_.kind == STEP_PLAIN                                        \
                                      ? dispatch[((w_ >> 20) & 0xFF0) | ((w_ >> 16) & 0xF)]       \
                                  : step_.kind == STEP_PUSH_PAIR                                  \
                                      ? pairLabels[(step_.outcomes & 3) * 4 + (step_.branchIfTrue & 3)] \
                                  : step_.kind == STEP_PUSH_CALL ? pushCallLabels[step_.outcomes & 3] \
                                                                 : stepLabels[step_.kind];        \
                    step_.nextScaled = step_.next * int32_t(LoopPc::kScale);                      \
                }                                                                                 \
                translation->steps[translation->length / 4].label = &&end_of_code;                \
                translation->labelled = true;                                                     \
            }                                                                                     \
            if (translation && translation->data == VM_CODE_BYTES && translation->length == context->codeLength && \
                sp - VM_STACK_LIMIT >= context->code->stackReach && locals->count >= context->code->localCellsTo)  \
                steps = translation->steps;                                                       \
        }                                                                                         \
    } while (0)
#define VM_RELOAD()                                    \
    do {                                               \
        pc = context->pc;                              \
        locals = LoopLocals(context->locals);          \
        VM_SELECT_STEPS();                             \
    } while (0)
// The step of the instruction at byte offset OFFSET (always a multiple of
// four; the loop's own position is kept scaled already).
static_assert(sizeof(VMStep) % 4 == 0);
#define VM_STEP_AT(OFFSET) (*StepAtOffset(steps, OFFSET))
// A handler takes its instruction word from the code itself rather than
// from the dispatch, so that no register carries it from one step to the
// next.
#define VM_OP_WORD() (word = VM_Read<uint32_t>(VM_CODE_BYTES + pc))
#define VM_DISPATCH_WORD(WORD) goto* dispatch[(((WORD) >> 20) & 0xFF0) | (((WORD) >> 16) & 0xF)]
// A step that refuses is rare: said so, the compiler lays out and assigns
// registers for the steps' own paths first (some 4% of a call's work).
#define VM_PLAIN()          \
    [[unlikely]] do {       \
        VM_OP_WORD();       \
        VM_DISPATCH_WORD(word); \
    } while (0)
#define VM_NEXT()                                      \
    do {                                               \
        if (steps) {                                   \
            const VMStep* next_ = &VM_STEP_AT(pc);     \
            goto* next_->label;                        \
        }                                              \
        if (pc >= context->codeLength) goto end_of_code;            \
        if (g_VMStep.mode >= 0) goto step_check;       \
        uint32_t word_ = VM_Read<uint32_t>(VM_CODE_BYTES + pc); \
        VM_DISPATCH_WORD(word_);                       \
    } while (0)
#define VM_PUSHED()                                    \
    do {                                               \
        if (sp < VM_STACK_LIMIT) [[unlikely]] goto grow; \
        VM_NEXT();                                     \
    } while (0)
// A real result about to be stored into a plain local by the next
// instruction (pop.v.v) goes straight into the cell.
#define VM_REAL_RESULT(VALUE, POPPED)                                        \
    do {                                                                     \
        double value_ = (VALUE);                                             \
        pc += 4;                                                             \
        if (pc + 8 <= context->codeLength) {                                              \
            uint32_t next_ = VM_Read<uint32_t>(VM_CODE_BYTES + pc);          \
            RValue* cell_ = (next_ >> 16) == 0x4555u ? PlainLocal(locals, next_, VM_CODE_BYTES + pc + 4) : nullptr; \
            if (cell_) {                                                     \
                if (VM_KindIsCounted(cell_->kind)) RValue_Free(cell_);       \
                WriteReal(reinterpret_cast<uint8_t*>(cell_), value_);        \
                sp += (POPPED);                                              \
                pc += 8;                                                     \
                VM_NEXT();                                                   \
            }                                                                \
        }                                                                    \
        sp += (POPPED) - 16;                                                 \
        WriteReal(sp, value_);                                               \
        VM_NEXT();                                                           \
    } while (0)
// Binary arithmetic in typed mode on the common pairs; mode bits or any
// other pair take the handler. A real variable with a double, an int or
// another real variable gives a real variable (the pairs VM_BinaryTyped
// would compute as doubles).
#define VM_ARITH_REALS(NAME, OP)                                             \
    op_##NAME##_d:                                                           \
    VM_OP_WORD();                                                            \
    if ((word & 0xF00F00u) == 0x000000u) {                                   \
        double b = VM_Read<double>(sp), a = VM_Read<double>(sp + 8);         \
        sp += 8;                                                             \
        VM_Write(sp, a OP b);                                                \
        pc += 4;                                                             \
        VM_NEXT();                                                           \
    }                                                                        \
    if ((word & 0xF00F00u) != 0x500000u || KindAt(sp + 8) != VALUE_REAL) goto op_slow; \
    VM_REAL_RESULT(RealAt(sp + 8) OP VM_Read<double>(sp), 24);               \
    op_##NAME##_i_v:                                                         \
    VM_OP_WORD();                                                            \
    if ((word & 0xF00F00u) != 0x500000u || KindAt(sp + 4) != VALUE_REAL) goto op_slow; \
    VM_REAL_RESULT(RealAt(sp + 4) OP static_cast<double>(VM_Read<int32_t>(sp)), 20); \
    op_##NAME##_v:                                                           \
    VM_OP_WORD();                                                            \
    if ((word & 0xF00u) != 0 || KindAt(sp) != VALUE_REAL) goto op_##NAME##_v_other; \
    if (((word >> 20) & 0xF) == VM_VARIABLE) {                               \
        if (KindAt(sp + 16) != VALUE_REAL) goto op_##NAME##_v_other;         \
        VM_REAL_RESULT(RealAt(sp + 16) OP RealAt(sp), 32);                   \
    }                                                                        \
    if (((word >> 20) & 0xF) == VM_DOUBLE) VM_REAL_RESULT(VM_Read<double>(sp + 16) OP RealAt(sp), 24); \
    if (((word >> 20) & 0xF) == VM_INT)                                      \
        VM_REAL_RESULT(static_cast<double>(VM_Read<int32_t>(sp + 16)) OP RealAt(sp), 20); \
    goto op_slow;
#define VM_ARITH(NAME, OP)                                                   \
    op_##NAME##_i:                                                           \
    VM_OP_WORD();                                                            \
    if ((word & 0xF00F00u) == 0x200000u) {                                   \
        uint32_t b = VM_Read<uint32_t>(sp), a = VM_Read<uint32_t>(sp + 4);   \
        sp += 4;                                                             \
        VM_Write(sp, VM_Wrap32(a OP b));                                     \
        pc += 4;                                                             \
        VM_NEXT();                                                           \
    }                                                                        \
    goto op_##NAME##_i_v;                                                    \
    VM_ARITH_REALS(NAME, OP)

    VM_SELECT_STEPS();
    VM_NEXT();

op_push8:
    sp -= 8;
    memcpy(sp, VM_CODE_BYTES + pc + 4, 8);
    pc += 12;
    VM_PUSHED();

op_push4:
    sp -= 4;
    memcpy(sp, VM_CODE_BYTES + pc + 4, 4);
    pc += 8;
    VM_PUSHED();

op_push_e:
    VM_OP_WORD();
    sp -= 4;
    VM_Write(sp, static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF)));
    pc += 4;
    VM_PUSHED();

op_push_local: {
    const RValue* cell = VM_CellOf(locals, static_cast<int32_t>(VM_Read<uint32_t>(VM_CODE_BYTES + pc + 4) & VAR_ID_MASK) - 100000);
    if (!cell || cell->Kind() == VALUE_UNSET) goto op_slow;
    sp -= 16;
    VM_CopyValueTo(sp, cell);
    pc += 8;
    VM_PUSHED();
}

op_push_variable: {  // argument0 ... argument15 without an index
    VM_OP_WORD();
    uint32_t op = VM_Read<uint32_t>(VM_CODE_BYTES + pc + 4);
    int32_t n = static_cast<int32_t>(op & VAR_ID_MASK) - g_BuiltinArgument0;
    int32_t instance = static_cast<int16_t>(word & 0xFFFF);
    if ((op & 0xF0000000u) != (VAR_NO_INDEX | VAR_INSTANCE_IMMEDIATE) || g_BuiltinArgument0 < 0 || n < 0 || n >= 16 ||
        instance < INSTANCE_BUILTIN || instance > INSTANCE_SELF || instance == INSTANCE_ALL || instance == INSTANCE_NOONE ||
        instance == INSTANCE_GLOBAL)
        goto op_slow;
    sp -= 16;
    VM_PushArgument(sp, n);
    pc += 8;
    VM_PUSHED();
}

op_conv: {
    VM_OP_WORD();
    uint8_t* converted = VM_FastConvert(word, sp);
    if (!converted) goto op_slow;
    sp = converted;
    pc += 4;
    VM_PUSHED();
}

op_pop_local: {  // pop.v.v into a plain local: the value moves into the cell
    VM_OP_WORD();
    if (((word >> 20) & 0xF) != VM_VARIABLE) goto op_slow;
    storeCell = PlainLocal(locals, word, VM_CODE_BYTES + pc + 4);
pop_into_cell:  // the store itself, storeCell null where the operand names no plain local
    // An unset value is the store handler's to refuse under the object runtime.
    if (!storeCell || KindAt(sp) == VALUE_UNSET) goto op_slow;
    if (VM_KindIsCounted(storeCell->kind)) RValue_Free(storeCell);
    VM_Move16(storeCell, sp);
    sp += 16;
    pc += 8;
    VM_NEXT();
}

    VM_ARITH(add, +)
    VM_ARITH(sub, -)
    VM_ARITH(mul, *)
    VM_ARITH_REALS(div, /)

// neg in typed mode of a double, or of a real in place (its kind stays).
op_neg_d:
    VM_OP_WORD();
    if ((word & 0xF00u) != 0) goto op_slow;
    VM_Write(sp, -0.0 - VM_Read<double>(sp));
    pc += 4;
    VM_NEXT();
op_neg_v:
    VM_OP_WORD();
    if ((word & 0xF00u) != 0 || KindAt(sp) != VALUE_REAL) goto op_slow;
    VM_Write(sp, -0.0 - RealAt(sp));
    pc += 4;
    VM_NEXT();

// mod, and rem (the integer quotient), in typed mode with a real variable
// on either side or both and a double, an int or a real variable on the
// other: a real, as the handler computes it. A divisor that reports, and
// every other pair, take the handler.
op_mod: {
    VM_OP_WORD();
    RealOperands o;
    if ((word & 0xF00u) != 0 || !ReadRealOperands(word, sp, &o)) goto op_slow;
    if (o.rightInt ? o.right == 0 : __builtin_fabs(o.right) < 1e-10) goto op_slow;
    VM_REAL_RESULT(RealRemainder(o.left, o.right), o.bytes);
}
op_rem: {
    VM_OP_WORD();
    RealOperands o;
    if ((word & 0xF00u) != 0 || !ReadRealOperands(word, sp, &o)) goto op_slow;
    if (o.rightInt ? o.right == 0 : VM_TruncToInt32(__builtin_fabs(o.right)) == 0) goto op_slow;
    double quotient;
    if (o.leftInt) quotient = VM_Div32(static_cast<int32_t>(o.left), VM_TruncToInt32(o.right));
    else quotient = static_cast<double>(VM_Div64(VM_TruncToInt64(o.left), VM_TruncToInt64(o.right)));
    VM_REAL_RESULT(quotient, o.bytes);
}

op_add_v_other:  // two strings joined, when the join needs no report
    if ((word & 0xF00F00u) != 0x500000u || !VM_JoinStringsAt(sp, VM_CODE_BYTES + pc + 4, context)) goto op_slow;
    sp += 16;
    pc += 4;
    VM_NEXT();
op_sub_v_other:
op_mul_v_other:
op_div_v_other:
    goto op_slow;

#define VM_COUNT_BRANCH()                                              \
    do {                                                               \
        if ((g_VMBranchCount++ & 0xFFFu) == 0xFFFu) {                  \
            context->pc = pc;                                          \
            context->instructionOffset = pc;                           \
            VM_Poll(context);                                          \
            VM_SELECT_STEPS();                                         \
            if (context->aborted) {                                    \
                pc = context->pc;                                      \
                VM_NEXT();                                             \
            }                                                          \
        }                                                              \
    } while (0)

// A comparison followed by a conditional branch takes the branch at once,
// without pushing the bool for it.
#define VM_SET_RESULT(RESULT)                                             \
    do {                                                                  \
        bool result_ = (RESULT);                                          \
        pc += 4;                                                          \
        if (pc + 4 <= context->codeLength) {                                           \
            uint32_t next_ = VM_Read<uint32_t>(VM_CODE_BYTES + pc);       \
            uint32_t op_ = next_ >> 24;                                   \
            if (op_ == 0xB7 || op_ == 0xB8) {                             \
                sp += 4;                                                  \
                VM_COUNT_BRANCH();                                        \
                pc += result_ == (op_ == 0xB7) ? 4 * VM_BRANCH_OFFSET(next_) : 4; \
                VM_NEXT();                                                \
            }                                                             \
        }                                                                 \
        VM_Write(sp, static_cast<int32_t>(result_));                      \
        VM_NEXT();                                                        \
    } while (0)

op_set_d: {  // typed comparison kinds; a double on the right, a double or a real variable on the left
    VM_OP_WORD();
    int kind = static_cast<int>((word >> 8) & 0xF);
    if (kind < CMP_LT || kind > CMP_GT) goto op_slow;
    double d;
    uint32_t left = (word >> 20) & 0xF;
    if (left == VM_DOUBLE) {
        d = VM_Read<double>(sp + 8) - VM_Read<double>(sp);
        sp += 12;
    } else if (left == VM_VARIABLE && KindAt(sp + 8) == VALUE_REAL) {
        d = RealAt(sp + 8) - VM_Read<double>(sp);
        sp += 20;
    } else {
        goto op_slow;
    }
    VM_SET_RESULT(VM_CompareReal(kind, d));
}
op_set_i: {  // an int on the right, an int or a real variable on the left
    VM_OP_WORD();
    int kind = static_cast<int>((word >> 8) & 0xF);
    if (kind < CMP_LT || kind > CMP_GT) goto op_slow;
    double d;
    uint32_t left = (word >> 20) & 0xF;
    if (left == VM_INT) {
        d = VM_IntDifference32(VM_Read<int32_t>(sp + 4), VM_Read<int32_t>(sp));
        sp += 4;
    } else if (left == VM_VARIABLE && KindAt(sp + 4) == VALUE_REAL) {
        d = RealAt(sp + 4) - VM_Read<int32_t>(sp);
        sp += 16;
    } else {
        goto op_slow;
    }
    VM_SET_RESULT(VM_CompareReal(kind, d));
}
op_set_v: {  // a real variable on the right; a real variable, a double or an int on the left
    VM_OP_WORD();
    int kind = static_cast<int>((word >> 8) & 0xF);
    if (kind < CMP_LT || kind > CMP_GT || KindAt(sp) != VALUE_REAL) goto op_slow;
    double d;
    uint32_t left = (word >> 20) & 0xF;
    if (left == VM_VARIABLE && KindAt(sp + 16) == VALUE_REAL) {
        d = RealAt(sp + 16) - RealAt(sp);
        sp += 28;
    } else if (left == VM_DOUBLE) {
        d = VM_Read<double>(sp + 16) - RealAt(sp);
        sp += 20;
    } else if (left == VM_INT) {
        d = VM_Read<int32_t>(sp + 16) - RealAt(sp);
        sp += 16;
    } else {
        goto op_slow;
    }
    VM_SET_RESULT(VM_CompareReal(kind, d));
}

op_b:
    VM_OP_WORD();
    VM_COUNT_BRANCH();
    pc += 4 * VM_BRANCH_OFFSET(word);
    VM_NEXT();
op_bt: {
    VM_OP_WORD();
    VM_COUNT_BRANCH();
    int32_t flag = VM_Read<int32_t>(sp);
    sp += 4;
    pc += flag != 0 ? 4 * VM_BRANCH_OFFSET(word) : 4;
    VM_NEXT();
}
op_bf: {
    VM_OP_WORD();
    VM_COUNT_BRANCH();
    int32_t flag = VM_Read<int32_t>(sp);
    sp += 4;
    pc += flag == 0 ? 4 * VM_BRANCH_OFFSET(word) : 4;
    VM_NEXT();
}

// A run of steps over reals (VMRealSteps.cpp) from the step at pc, which
// runs here as written below when the run took none of them. A step whose
// result goes onto the stack, which a run never takes, does not ask.
#define VM_REAL_RUN()                                                 \
    do {                                                              \
        int32_t to_ = VM_RunRealSteps(steps, pc, locals);             \
        if (to_ != pc) {                                              \
            pc = to_;                                                 \
            const VMStep* next_ = &VM_STEP_AT(pc);                    \
            goto* next_->label;                                       \
        }                                                             \
    } while (0)

// Steps. Each checks what its sequence's fast paths would check and runs
// the sequence's first instruction as written when that fails. None asks
// for stack room: steps run only where the room for all their code can
// hold was found when they were chosen, or at the call that entered it.

// Dispatch from a step that has not called out of the loop: the steps are
// still in use.
#define VM_STEP_NEXT()                             \
    do {                                           \
        const VMStep* next_ = &VM_STEP_AT(pc);     \
        goto* next_->label;                        \
    } while (0)
// A conditional jump rather than a selected pc: the next step's loads then
// wait for nothing but the prediction.
#define VM_STEP_BRANCH(STEP, RESULT)                   \
    do {                                               \
        if ((RESULT) == ((STEP).branchIfTrue != 0)) {  \
            pc = (STEP).target;                        \
            VM_NEXT();                                 \
        }                                              \
        pc += 4;                                       \
        VM_NEXT();                                     \
    } while (0)
// The sequence's length is part of the label: pc moves by a constant, not
// by a value loaded from the step, which would hold up the next step.
#define VM_STEP_COMPARE(LENGTH)                                                                      \
    step_local_compare_branch_##LENGTH: {                                                            \
        const VMStep& s = VM_STEP_AT(pc);                                                            \
        const RValue* cell = StepCell(locals, s.first);                                              \
        if (!cell || cell->Kind() != VALUE_REAL) VM_PLAIN();                                         \
        bool result = VM_CompareRealOutcomes(s.outcomes, cell->val.real - s.constant);               \
        pc += (LENGTH) - 4;                                                                          \
        VM_COUNT_BRANCH();                                                                           \
        VM_STEP_BRANCH(s, result);                                                                   \
    }                                                                                                \
    step_arg_compare_branch_##LENGTH: {                                                              \
        const VMStep& s = VM_STEP_AT(pc);                                                            \
        const RValue* argument = RealScriptArgument(s.array);                                        \
        if (!argument) VM_PLAIN();                                                                   \
        bool result = VM_CompareRealOutcomes(s.outcomes, argument->val.real - s.constant);           \
        pc += (LENGTH) - 4;                                                                          \
        VM_COUNT_BRANCH();                                                                           \
        VM_STEP_BRANCH(s, result);                                                                   \
    }                                                                                                \
    step_self_compare_branch_##LENGTH: {                                                             \
        const VMStep& s = VM_STEP_AT(pc);                                                            \
        double value;                                                                                \
        if (!SelfReal(context, s.first, &value)) VM_PLAIN();                                         \
        bool result = VM_CompareRealOutcomes(s.outcomes, value - s.constant);                        \
        pc += (LENGTH) - 4;                                                                          \
        VM_COUNT_BRANCH();                                                                           \
        VM_STEP_BRANCH(s, result);                                                                   \
    }
    VM_STEP_COMPARE(24)
    VM_STEP_COMPARE(20)
    VM_STEP_COMPARE(28)
#define VM_STEP_ARITH(NAME, OP)                                                                             \
    step_locals_##NAME##_store: {                                                                           \
        const VMStep& s = VM_STEP_AT(pc);                                                                   \
        const RValue* a = StepCell(locals, s.first);                                                        \
        const RValue* b = StepCell(locals, s.second);                                                       \
        RValue* into = StepCell(locals, s.target);                                                          \
        if (!a || !b || !into || a->Kind() != VALUE_REAL || b->Kind() != VALUE_REAL)                        \
            VM_PLAIN();                                                                                     \
        double value = a->val.real OP b->val.real;                                                          \
        if (VM_KindIsCounted(into->kind)) RValue_Free(into);                                                \
        WriteReal(reinterpret_cast<uint8_t*>(into), value);                                                 \
        pc += 28;                                                                                           \
        VM_STEP_TIGHT_TURNS(28, [a, b, into]() {                                                            \
            into->val.real = a->val.real OP b->val.real;                                                    \
            return true;                                                                                    \
        });                                                                                                 \
        VM_STEP_NEXT_IN_LOOP();                                                                             \
    }                                                                                                       \
    VM_STEP_CONST_ARITH(NAME, OP, 28, 20)                                                                   \
    VM_STEP_CONST_ARITH(NAME, OP, 24, 16)                                                                   \
    VM_STEP_CONST_ARITH(NAME, OP, 32, 24)                                                                   \
    /* Where a branch ends the sequence its length does not matter: one */                                 \
    /* handler serves the three ways of pushing the constant. */                                            \
    step_local_const_##NAME##_store_b: {                                                                    \
        VM_STEP_LOCAL_CONST_STORE(OP);                                                                      \
        VM_COUNT_BRANCH();                                                                                  \
        pc = s.jump;                                                                                        \
        VM_NEXT();                                                                                          \
    }                                                                                                       \
    step_local_const_##NAME##_store_t: {                                                                    \
        VM_STEP_LOCAL_CONST_STORE(OP);                                                                      \
        VM_STEP_LOOP_TEST(s.jump, s.target, value);                                                         \
    }
// A real local combined with the step's constant into a local; the two
// steps that use it differ only in where they go next.
#define VM_STEP_LOCAL_CONST_STORE(OP)                                                                       \
    const VMStep& s = VM_STEP_AT(pc);                                                                       \
    const RValue* a = StepCell(locals, s.first);                                                            \
    RValue* into = StepCell(locals, s.target);                                                              \
    if (!a || !into || a->Kind() != VALUE_REAL) VM_PLAIN();                                                 \
    double value = a->val.real OP s.constant;                                                               \
    if (VM_KindIsCounted(into->kind)) RValue_Free(into);                                                    \
    WriteReal(reinterpret_cast<uint8_t*>(into), value)
// The jump back of a loop (pc at the b) to its test, a local compared with
// a constant, which runs here too when its fast path would: both branches
// are counted as the two steps would count them. A count that may let the
// message pump in, or a test that would run as written, goes the plain way.
// The test reads the local just stored from the register that holds it.
#define VM_STEP_LOOP_TEST(JUMP, STORED, VALUE)                                                              \
    do {                                                                                                    \
        int32_t jump_ = (JUMP);                                                                             \
        uint32_t count_ = g_VMBranchCount;                                                                  \
        const VMStep& t_ = VM_STEP_AT(jump_);                                                               \
        double tested_ = (VALUE);                                                                           \
        if (t_.first != (STORED)) {                                                                         \
            const RValue* cell_ = StepCell(locals, t_.first);                                               \
            if (!cell_ || cell_->Kind() != VALUE_REAL) count_ = 0xFFFu;                                     \
            else tested_ = cell_->val.real;                                                                 \
        }                                                                                                   \
        if ((count_ & 0xFFFu) >= 0xFFEu) {                                                                  \
            VM_COUNT_BRANCH();                                                                              \
            pc = jump_;                                                                                     \
            VM_NEXT();                                                                                      \
        }                                                                                                   \
        g_VMBranchCount = count_ + 2;                                                                       \
        if (VM_CompareRealOutcomes(t_.outcomes, tested_ - t_.constant) == (t_.branchIfTrue != 0)) {         \
            pc = t_.target;                                                                                 \
            VM_STEP_NEXT();                                                                                 \
        }                                                                                                   \
        pc.GoTo(t_);                                                                                        \
        VM_STEP_NEXT();                                                                                     \
    } while (0)
// Dispatch after a step that may be a loop's only body: when the next step
// is the loop's step by a constant with its jump back and test (an add or a
// sub), it runs here, so that such a loop takes one dispatch a turn.
#define VM_STEP_NEXT_IN_LOOP()                                                                              \
    do {                                                                                                    \
        const VMStep& l_ = VM_STEP_AT(pc);                                                                  \
        if (static_cast<unsigned>(l_.kind - STEP_LOCAL_CONST_ADD_STORE_TEST) < 6u) {                        \
            const RValue* a_ = StepCell(locals, l_.first);                                                  \
            RValue* into_ = StepCell(locals, l_.target);                                                    \
            if (a_ && into_ && a_->Kind() == VALUE_REAL) {                                                  \
                double value_ = l_.kind < STEP_LOCAL_CONST_SUB_STORE_TEST ? a_->val.real + l_.constant      \
                                                                          : a_->val.real - l_.constant;     \
                if (VM_KindIsCounted(into_->kind)) RValue_Free(into_);                                      \
                WriteReal(reinterpret_cast<uint8_t*>(into_), value_);                                       \
                pc = l_.next - 4;                                                                           \
                VM_STEP_LOOP_TEST(l_.jump, l_.target, value_);                                              \
            }                                                                                               \
        }                                                                                                   \
        goto* l_.label;                                                                                     \
    } while (0)
// A loop whose body is this one step (pc just past it, the step LENGTH
// bytes long) and whose step adds a
// constant to the counter it then tests: while the body's cells hold what
// the step found in them, which only this loop writes, the turns run in
// RunTightTurns without dispatch. The last argument runs the body's fast
// path once and returns false for a turn that must take the step itself.
#define VM_STEP_TIGHT_TURNS(LENGTH, ...)                                                                    \
    do {                                                                                                    \
        const VMStep& l_ = VM_STEP_AT(pc);                                                                  \
        if (static_cast<unsigned>(l_.kind - STEP_LOCAL_CONST_ADD_STORE_TEST) >= 6u || l_.first != l_.target) \
            break;                                                                                          \
        const VMStep& t_ = VM_STEP_AT(l_.jump);                                                             \
        int32_t body_ = pc - (LENGTH);                                                                      \
        int32_t ifTrue_ = t_.branchIfTrue ? t_.target : t_.next, ifFalse_ = t_.branchIfTrue ? t_.next : t_.target; \
        if (t_.first != l_.target || (ifTrue_ != body_) == (ifFalse_ != body_)) break;                             \
        RValue* counter_ = StepCell(locals, l_.target);                                                            \
        if (!counter_ || counter_->Kind() != VALUE_REAL) break;                                             \
        bool stay_ = ifTrue_ == body_;                                                                      \
        int32_t to_ = RunTightTurns(counter_, l_.kind < STEP_LOCAL_CONST_SUB_STORE_TEST ? l_.constant : -l_.constant, \
                                    t_.constant, t_.outcomes, stay_, stay_ ? ifFalse_ : ifTrue_, body_, __VA_ARGS__); \
        if (to_ < 0) break;                                                                                 \
        pc = to_;                                                                                           \
        VM_STEP_NEXT();                                                                                     \
    } while (0)
#define VM_STEP_CONST_ARITH(NAME, OP, STORE_LENGTH, PUSH_LENGTH)                                            \
    step_local_const_##NAME##_store_##STORE_LENGTH: {                                                       \
        VM_STEP_LOCAL_CONST_STORE(OP);                                                                      \
        pc += (STORE_LENGTH);                                                                               \
        VM_STEP_NEXT();                                                                                     \
    }                                                                                                       \
    step_arg_const_##NAME##_##PUSH_LENGTH: {                                                                \
        const VMStep& s = VM_STEP_AT(pc);                                                                   \
        const RValue* argument = RealScriptArgument(s.array);                                               \
        if (!argument) VM_PLAIN();                                                                          \
        double value = argument->val.real OP s.constant;                                                    \
        sp -= 16;                                                                                           \
        WriteReal(sp, value);                                                                               \
        pc += (PUSH_LENGTH);                                                                                \
        VM_STEP_NEXT();                                                                                     \
    }                                                                                                       \
    step_self_const_##NAME##_store_##STORE_LENGTH: {                                                        \
        const VMStep& s = VM_STEP_AT(pc);                                                                   \
        double value;                                                                                       \
        if (!SelfReal(context, s.first, &value)) VM_PLAIN();                                                \
        RValue result;                                                                                      \
        RValue_InitReal(&result, value OP s.constant);                                                      \
        if (StoreSelf(context, s.target, result)) {                                                         \
            pc += (STORE_LENGTH);                                                                           \
            VM_STEP_NEXT();                                                                                 \
        }                                                                                                   \
        /* The store as written, with the result where it expects it. */                                   \
        sp -= 16;                                                                                           \
        VM_StoreValue(sp, result);                                                                          \
        pc += (STORE_LENGTH) - 8;                                                                           \
        word = VM_Read<uint32_t>(VM_CODE_BYTES + pc);                                                       \
        goto op_slow;                                                                                       \
    }
    VM_STEP_ARITH(add, +)
    VM_STEP_ARITH(sub, -)
    VM_STEP_ARITH(mul, *)

// An operand combined with the real below it on the stack, the result
// stored into a local when a plain store follows.
#define VM_STACK_RESULT(STEP, VALUE)                                   \
    do {                                                               \
        double value_ = (VALUE);                                       \
        if ((STEP).target >= 0) {                                      \
            if (RValue* cell_ = StepCell(locals, (STEP).target)) {     \
                if (VM_KindIsCounted(cell_->kind)) RValue_Free(cell_); \
                WriteReal(reinterpret_cast<uint8_t*>(cell_), value_);  \
                sp += 16;                                              \
                pc = (STEP).jump;                                      \
                VM_STEP_NEXT();                                        \
            }                                                          \
        }                                                              \
        WriteReal(sp, value_);                                         \
        pc.GoTo((STEP));                                               \
        VM_STEP_NEXT();                                                \
    } while (0)
#define VM_STACK_ARITH(NAME, OP)                                                              \
    step_negated_local_const_##NAME: { /* as step_local_negate, then step_stack_const_ */     \
        if (VM_STEP_AT(pc).target >= 0) VM_REAL_RUN();                                        \
        const VMStep& s = VM_STEP_AT(pc);                                                     \
        const RValue* a = StepCell(locals, s.first);                                          \
        if (!a || a->Kind() != VALUE_REAL) VM_PLAIN();                                        \
        sp -= 16;                                                                             \
        VM_STACK_RESULT(s, (-0.0 - a->val.real) OP s.constant);                               \
    }                                                                                         \
    step_stack_const_##NAME: {                                                                \
        const VMStep& s = VM_STEP_AT(pc);                                                     \
        if (KindAt(sp) != VALUE_REAL) VM_PLAIN();                                             \
        VM_STACK_RESULT(s, RealAt(sp) OP s.constant);                                         \
    }                                                                                         \
    step_stack_local_##NAME: {                                                                \
        const VMStep& s = VM_STEP_AT(pc);                                                     \
        const RValue* b = StepCell(locals, s.first);                                          \
        if (!b || b->Kind() != VALUE_REAL || KindAt(sp) != VALUE_REAL)                        \
            VM_PLAIN();                                                                       \
        VM_STACK_RESULT(s, RealAt(sp) OP b->val.real);                                        \
    }                                                                                         \
    step_stack_arg_##NAME: {                                                                  \
        const VMStep& s = VM_STEP_AT(pc);                                                     \
        const RValue* b = RealScriptArgument(s.array);                                        \
        if (!b || KindAt(sp) != VALUE_REAL) VM_PLAIN();                                       \
        VM_STACK_RESULT(s, RealAt(sp) OP b->val.real);                                        \
    }                                                                                         \
    step_stack_stack_##NAME: { /* the right operand on top, popped */                         \
        const VMStep& s = VM_STEP_AT(pc);                                                     \
        if (KindAt(sp) != VALUE_REAL || KindAt(sp + 16) != VALUE_REAL) VM_PLAIN();            \
        sp += 16;                                                                             \
        VM_STACK_RESULT(s, RealAt(sp) OP RealAt(sp - 16));                                    \
    }
    VM_STACK_ARITH(add, +)
    VM_STACK_ARITH(sub, -)
    VM_STACK_ARITH(mul, *)
    VM_STACK_ARITH(div, /)
#undef VM_STACK_ARITH
// mod as op_mod computes it; a divisor that reports (zero, or within 1e-10
// of it for a real) is the handler's.
step_stack_const_mod: {
    const VMStep& s = VM_STEP_AT(pc);
    if (KindAt(sp) != VALUE_REAL) VM_PLAIN();
    if (s.second != 0) {
        // A whole divisor checked when the step was made: the integer
        // remainder of a whole dividend, as RealRemainder takes it.
        double a = RealAt(sp);
        if (__builtin_fabs(a) < kWhole32) {
            int32_t x = static_cast<int32_t>(a);
            if (static_cast<double>(x) == a) {
                VM_STACK_RESULT(s, WholeRemainder(x % s.second, a));
            }
        }
    }
    if (__builtin_fabs(s.constant) < 1e-10) VM_PLAIN();
    VM_STACK_RESULT(s, RealRemainder(RealAt(sp), s.constant));
}
step_stack_local_mod: {
    const VMStep& s = VM_STEP_AT(pc);
    const RValue* b = StepCell(locals, s.first);
    if (!b || b->Kind() != VALUE_REAL || KindAt(sp) != VALUE_REAL ||
        __builtin_fabs(b->val.real) < 1e-10)
        VM_PLAIN();
    VM_STACK_RESULT(s, RealRemainder(RealAt(sp), b->val.real));
}
step_stack_arg_mod: {
    const VMStep& s = VM_STEP_AT(pc);
    const RValue* b = RealScriptArgument(s.array);
    if (!b || KindAt(sp) != VALUE_REAL || __builtin_fabs(b->val.real) < 1e-10) VM_PLAIN();
    VM_STACK_RESULT(s, RealRemainder(RealAt(sp), b->val.real));
}
#undef VM_STACK_RESULT

// The access itself runs as its own step (an element step, or the
// handler as the slow path runs it).
#define VM_STEP_ACCESS()                                \
    do {                                                \
        const VMStep* access_ = &VM_STEP_AT(pc);        \
        goto* access_->label;                           \
    } while (0)
step_local_index_access: {
    const VMStep& s = VM_STEP_AT(pc);
    const RValue* index = StepCell(locals, s.first);
    if (!index || index->Kind() != VALUE_REAL) VM_PLAIN();
    elementIndex = VM_ElementIndex(index->val.real);
    goto index_access;
}
step_arg_index_access: {  // the same with the index an argument of the running script
    const RValue* index = RealScriptArgument(VM_STEP_AT(pc).array);
    if (!index) VM_PLAIN();
    elementIndex = VM_ElementIndex(index->val.real);
    goto index_access;
}
index_access: {  // pc at the push of the index, elementIndex what its conv.v.i gives
    int32_t i = elementIndex;
    pc += 12;
    // An element step, the usual access here, runs in this one.
    const VMStep& access = VM_STEP_AT(pc);
    if (access.kind == STEP_PUSH_ELEMENT) {
        if (VM_ReadElement(VM_ElementHolder(access, locals, context), i, sp - 16)) {
            g_ArrayIndexError.flag = false;
            g_VariableInstanceMissing = false;
            sp -= 16;
            pc += 8;
            VM_NEXT();
        }
    } else if (access.kind == STEP_POP_ELEMENT && VM_ElementKindWritesPlainly(KindAt(sp))) {
        if (RValue* element = VM_WritableElement(VM_ElementHolder(access, locals, context), i)) {
            g_ArrayIndexError.flag = false;
            g_VariableInstanceMissing = false;
            VM_MoveIntoElement(element, sp);
            sp += 16;
            pc += 8;
            VM_NEXT();
        }
    }
    sp -= 4;
    VM_Write(sp, i);
    VM_STEP_ACCESS();
}
// Array elements through the same calls the variable access makes, with
// what it does around them for a local: an element that is not a real, or
// a read that fails, is read again by the access as written (a read has no
// effect a second read would not have).
step_local_element_store: {
    const VMStep& s = VM_STEP_AT(pc);
    const RValue* value = StepCell(locals, s.first);
    const RValue* index = StepCell(locals, s.second);
    RValue* array = StepCell(locals, s.array);
    if (!value || !index || !array || value->Kind() != VALUE_REAL || index->Kind() != VALUE_REAL) VM_PLAIN();
    int32_t i = VM_ElementIndex(index->val.real);
    if (i < 0) VM_PLAIN();
    g_ArrayIndexError.flag = false;
    if (RValue* element = VM_WritableRealElement(array, i)) {
        element->val.real = value->val.real;
        element->flags = value->flags & ~static_cast<uint32_t>(VALUE_FLAG_OWNED);
        element->kind = value->kind;
    } else {
        RValue_ArraySet(array, value, i);
    }
    pc += 28;
    // The value and the index stay reals (the counter, if it is one of
    // them, is only ever written a real), and the array's cell is neither.
    VM_STEP_TIGHT_TURNS(28,
                        [value, index, array]() { return VM_StoreRealInElement(array, index->val.real, value); });
    VM_STEP_NEXT_IN_LOOP();
}
step_local_add_element_store: {
    const VMStep& s = VM_STEP_AT(pc);
    const RValue* sum = StepCell(locals, s.first);
    const RValue* index = StepCell(locals, s.second);
    RValue* array = StepCell(locals, s.array);
    RValue* into = StepCell(locals, s.target);
    if (!sum || !index || !array || !into || sum->Kind() != VALUE_REAL || index->Kind() != VALUE_REAL ||
        array->Kind() != VALUE_ARRAY)
        VM_PLAIN();
    g_ArrayIndexError.flag = false;
    double addend;
    if (const RValue* found = VM_RealElement(array, VM_ElementIndex(index->val.real))) {
        addend = found->val.real;
    } else {
        RValue element;
        RValue_InitUnset(&element);
        if (!RValue_ArrayGet(&element, array, VM_ElementIndex(index->val.real)) || element.Kind() != VALUE_REAL) {
            RValue_Free(&element);
            VM_PLAIN();
        }
        addend = element.val.real;
    }
    double value = sum->val.real + addend;
    if (VM_KindIsCounted(into->kind)) RValue_Free(into);
    WriteReal(reinterpret_cast<uint8_t*>(into), value);
    pc += 40;
    // Only reals are written from here on, so the sum and the index stay
    // reals and the array's cell stays an array if the store left it one.
    if (array->Kind() == VALUE_ARRAY) {
        VM_STEP_TIGHT_TURNS(40, [sum, index, array, into]() {
            const RValue* found = VM_RealElement(array, VM_ElementIndex(index->val.real));
            if (!found) return false;
            WriteReal(reinterpret_cast<uint8_t*>(into), sum->val.real + found->val.real);
            return true;
        });
    }
    VM_STEP_NEXT_IN_LOOP();
}
step_local_value_index_access: {
    const VMStep& s = VM_STEP_AT(pc);
    const RValue* value = StepCell(locals, s.first);
    const RValue* index = StepCell(locals, s.second);
    if (!value || !index || value->Kind() == VALUE_UNSET || index->Kind() != VALUE_REAL ||
        (s.general && value->Kind() == VALUE_ARRAY))
        VM_PLAIN();
    int32_t i = VM_ElementIndex(index->val.real);
    sp -= 20;
    VM_CopyValueTo(sp + 4, value);
    VM_Write(sp, i);
    pc += 20;
    VM_STEP_ACCESS();
}
// Arithmetic on a real element of a local array indexed by a real local,
// with a constant, a real local or another such element; the result into a
// local, an element in place or onto the stack. Anything else runs as
// written, before anything is stored: the reads found nothing a second
// read would not find again.
// A step that has stored a real into a local, when a comparison of that
// local with a constant and its branch come next (x = ...; if (x > k)):
// the comparison runs on the value just stored, without reading it back.
#define VM_TEST_STORED(NEXT, CELL, VALUE)                                                \
    do {                                                                                 \
        const VMStep& test_ = VM_STEP_AT(NEXT);                                          \
        if (static_cast<unsigned>(test_.kind - STEP_LOCAL_COMPARE_BRANCH) < 3u &&        \
            test_.first == (CELL)) {                                                     \
            storedReal = (VALUE);                                                        \
            g_ArrayIndexError.flag = false;                                              \
            g_VariableInstanceMissing = false;                                           \
            pc = (NEXT);                                                                 \
            goto stored_compare;                                                         \
        }                                                                                \
    } while (0)
#define VM_ELEMENT_RESULT(STEP, LEFT, VALUE)                                             \
    do {                                                                                 \
        double value_ = (VALUE);                                                         \
        if ((STEP).array == ELEMENT_RESULT_LOCAL) {                                      \
            RValue* cell_ = StepCell(locals, (STEP).target);                             \
            if (!cell_) VM_PLAIN();                                                      \
            if (VM_KindIsCounted(cell_->kind)) RValue_Free(cell_);                       \
            WriteReal(reinterpret_cast<uint8_t*>(cell_), value_);                        \
            VM_TEST_STORED((STEP).next, (STEP).target, value_);                          \
        } else if ((STEP).array == ELEMENT_RESULT_ELEMENT) {                             \
            /* a[i] = a[i] op x: the element just read, when it may be written */        \
            RValue* element_ = (STEP).target == (STEP).first && VM_LocalElementInPlace(locals, (STEP).first) \
                                   ? const_cast<RValue*>(LEFT)                           \
                                   : VM_LocalWritableElement(locals, (STEP).target);     \
            if (!element_) VM_PLAIN();                                                   \
            uint8_t entry_[16];                                                          \
            WriteReal(entry_, value_);                                                   \
            VM_MoveIntoElement(element_, entry_);                                        \
        } else {                                                                         \
            sp -= 16;                                                                    \
            WriteReal(sp, value_);                                                       \
        }                                                                                \
        g_ArrayIndexError.flag = false;                                                  \
        g_VariableInstanceMissing = false;                                               \
        pc.GoTo((STEP));                                                                 \
        VM_STEP_NEXT_IN_LOOP();                                                          \
    } while (0)
#define VM_STEP_ELEMENT_ARITH(NAME, OP)                                                  \
    step_element_const_##NAME: {                                                         \
        if (VM_STEP_AT(pc).array != ELEMENT_RESULT_STACK) VM_REAL_RUN();                 \
        const VMStep& s = VM_STEP_AT(pc);                                                \
        const RValue* a = VM_LocalRealElement(locals, s.first);                          \
        if (!a) VM_PLAIN();                                                              \
        VM_ELEMENT_RESULT(s, a, a->val.real OP s.constant);                                 \
    }                                                                                    \
    step_element_local_##NAME: {                                                         \
        if (VM_STEP_AT(pc).array != ELEMENT_RESULT_STACK) VM_REAL_RUN();                 \
        const VMStep& s = VM_STEP_AT(pc);                                                \
        const RValue* a = VM_LocalRealElement(locals, s.first);                          \
        const RValue* b = StepCell(locals, s.second);                                    \
        if (!a || !b || b->Kind() != VALUE_REAL) VM_PLAIN();                             \
        VM_ELEMENT_RESULT(s, a, a->val.real OP b->val.real);                                \
    }                                                                                    \
    step_element_element_##NAME: {                                                       \
        if (VM_STEP_AT(pc).array != ELEMENT_RESULT_STACK) VM_REAL_RUN();                 \
        const VMStep& s = VM_STEP_AT(pc);                                                \
        const RValue* a = VM_LocalRealElement(locals, s.first);                          \
        const RValue* b = a ? VM_LocalRealElement(locals, s.second) : nullptr;           \
        if (!b) VM_PLAIN();                                                              \
        VM_ELEMENT_RESULT(s, a, a->val.real OP b->val.real);                                \
    }
    VM_STEP_ELEMENT_ARITH(add, +)
    VM_STEP_ELEMENT_ARITH(sub, -)
    VM_STEP_ELEMENT_ARITH(mul, *)
    VM_STEP_ELEMENT_ARITH(div, /)
#undef VM_STEP_ELEMENT_ARITH
#undef VM_ELEMENT_RESULT
#undef VM_TEST_STORED
stored_compare: {  // pc at a local compare-branch step whose local holds storedReal
    const VMStep& s = VM_STEP_AT(pc);
    bool result = VM_CompareRealOutcomes(s.outcomes, storedReal - s.constant);
    pc = s.next - 4;
    VM_COUNT_BRANCH();
    VM_STEP_BRANCH(s, result);
}
#undef VM_STEP_ACCESS
#undef VM_STEP_ARITH
#undef VM_STEP_CONST_ARITH
#undef VM_STEP_LOCAL_CONST_STORE
#undef VM_STEP_LOOP_TEST
#undef VM_STEP_TIGHT_TURNS
#undef VM_STEP_NEXT_IN_LOOP
#undef VM_STEP_COMPARE
#undef VM_STEP_BRANCH
#undef VM_COUNT_BRANCH
#undef VM_SET_RESULT
#undef VM_REAL_RESULT
#undef VM_ARITH
#undef VM_ARITH_REALS

step_call_script: {  // what the call handler does for a script id, decoded once
    // Not const: the callee's steps are kept in the step once found.
    VMStep& s = const_cast<VMStep&>(VM_STEP_AT(pc));
    // The context from a register while the call is made (see VM_EnterScript).
    __asm__("" : "+r"(context));
    pc += 8;
    // A verified script with code, called with aligned arguments, room for
    // its frame and all it can hold on its stack, and a level left below
    // the call-depth limit, is entered here; everything else (growth,
    // errors, a stack overflow, trace output) is the handler's. A
    // callee whose steps this call has found before is known to be such a
    // script: the steps are made only for verified code with bytes, and go
    // stale with these ones.
    CCode* callee = s.callee;
    // Whether the frame fits is asked again on the way to the handler rather
    // than kept: kept, it is worked out into a register on the fast path too.
    // VM_FrameFits written out: called here, it costs the call path a
    // register (a quarter of a percent of calls' instructions).
#define VM_CALL_HAS_ROOM()                                                              \
    ((reinterpret_cast<uintptr_t>(sp) & 7u) == 0 &&                                     \
     sp - context->stackBlock >= VM_CALL_ROOM + VM_STACK_MARGIN + callee->stackReach && \
     context->callDepth < context->depthRoom)
    if (s.calleeSteps && VM_CALL_HAS_ROOM() && !g_VMTrace) {
        // The callee's start and locals as the entry chose them, rather
        // than read back at once from the context it has just written.
        VMLocals* calleeLocals;
        sp = reinterpret_cast<uint8_t*>(
            VM_EnterScript(context, callee, sp, sp + 16 * s.second, s.second, nullptr, pc, steps, &calleeLocals));
        steps = s.calleeSteps;
        pc = callee->startOffset;
        locals = LoopLocals(calleeLocals);
        VM_STEP_NEXT();
    }
    // An entry made here cannot fail; the handler's can, and reports at the call.
    context->instructionOffset = pc - 8;
    context->pc = pc;
    if (!callee || !callee->verified || !callee->bytecode || callee->bytecode->size <= 0 || g_VMTrace ||
        !VM_CALL_HAS_ROOM()) {
        sp = VM_CallScript(s.first, s.second, sp, context, nullptr, nullptr);
        goto handled;
    }
#undef VM_CALL_HAS_ROOM
    sp = reinterpret_cast<uint8_t*>(
        VM_EnterScript(context, callee, sp, sp + 16 * s.second, s.second, nullptr, pc, steps));
    pc = context->pc;
    locals = LoopLocals(context->locals);
    // The callee's steps, as VM_SELECT_STEPS finds them: nothing has run
    // since the caller's were chosen, so the breakpoints and the single step
    // are as they were and no exception is pending; the block has not moved,
    // and the room checked above holds the frame, the margin and all the
    // callee can hold on the stack.
    // Every later call takes a locals object of the same count (the game's
    // cell count holds while it runs), so one that covers the callee's cells
    // now always will.
    translation = VM_TranslationOf(callee);
    if (!translation || !translation->labelled || translation->data != VM_CODE_BYTES ||
        translation->length != context->codeLength || locals->count < callee->localCellsTo)
        goto switched;
    steps = translation->steps;
    s.calleeSteps = steps;
    VM_NEXT();
}
step_pop_local:  // as op_pop_local, the cell decoded when the steps were made
    storeCell = StepCell(locals, VM_STEP_AT(pc).target);
    goto pop_into_cell;

#undef VM_STEP_NEXT

// General-form accesses on their own; anything but the common case is the
// instruction's handler's.
step_push_local: {  // push.v local.x: an array becomes its cell's when it has no holder, as the read marks it
    RValue* cell = StepCell(locals, VM_STEP_AT(pc).first);
    if (!cell || cell->Kind() == VALUE_UNSET) goto op_slow;
    VM_MarkArrayHolder(cell);
    sp -= 16;
    VM_CopyValueTo(sp, cell);
    pc += 8;
    VM_NEXT();
}
step_local_negate: {  // the push and the negation as op_push_local and op_neg_v make them
    const RValue* cell = StepCell(locals, VM_STEP_AT(pc).first);
    if (!cell || cell->Kind() != VALUE_REAL) VM_PLAIN();
    sp -= 16;
    VM_Move16(sp, cell);
    VM_Write(sp, -0.0 - cell->val.real);
    pc += 12;
    VM_NEXT();
}
step_push_argument: {  // as op_push_variable, its operand checked and decoded when the steps were made
    int32_t n = VM_STEP_AT(pc).array;
    sp -= 16;
    VM_PushArgument(sp, n);
    pc += 8;
    VM_NEXT();
}
// Each pair's halves are the label's (FIRST and SECOND, VMPushHalf values);
// where the second push refuses, it runs as its own step.
#define VM_STEP_PUSH_PAIR(FIRST, SECOND)                                                                     \
    step_push_pair_##FIRST##_##SECOND : {                                                                  \
        const VMStep& s = VM_STEP_AT(pc);                                                                  \
        if (!PushHalf(FIRST, s.first, s, locals, sp - 16)) VM_PLAIN();                                     \
        sp -= 16;                                                                                          \
        pc = PushHalf(SECOND, s.second, s, locals, sp - 16) ? (sp -= 16, s.next) : s.jump;                 \
        VM_NEXT();                                                                                         \
    }
// The push, then the call's own step without a dispatch.
#define VM_STEP_PUSH_CALL(HALF)                                                                              \
    step_push_call_##HALF : {                                                                              \
        const VMStep& s = VM_STEP_AT(pc);                                                                  \
        if (!PushHalf(HALF, s.first, s, locals, sp - 16)) VM_PLAIN();                                      \
        sp -= 16;                                                                                          \
        pc = s.jump;                                                                                       \
        goto step_call_script;                                                                             \
    }
#define VM_STEP_PUSH_PAIRS_AFTER(FIRST) \
    VM_STEP_PUSH_PAIR(FIRST, 0) VM_STEP_PUSH_PAIR(FIRST, 1) VM_STEP_PUSH_PAIR(FIRST, 2) VM_STEP_PUSH_PAIR(FIRST, 3)
VM_STEP_PUSH_PAIRS_AFTER(0)
VM_STEP_PUSH_PAIRS_AFTER(1)
VM_STEP_PUSH_PAIRS_AFTER(2)
VM_STEP_PUSH_PAIRS_AFTER(3)
VM_STEP_PUSH_CALL(0)
VM_STEP_PUSH_CALL(1)
VM_STEP_PUSH_CALL(2)
VM_STEP_PUSH_CALL(3)
#undef VM_STEP_PUSH_PAIRS_AFTER
#undef VM_STEP_PUSH_CALL
#undef VM_STEP_PUSH_PAIR
step_push_value: {
    const VMStep& s = VM_STEP_AT(pc);
    sp -= 16;
    VM_Write(sp, s.constant);
    VM_Write(sp + 8, static_cast<uint64_t>(s.target) << 32);
    pc.GoTo(s);
    VM_NEXT();
}
step_store_value_local: {
    VM_REAL_RUN();
    const VMStep& s = VM_STEP_AT(pc);
    RValue* cell = StepCell(locals, s.second);
    if (!cell) VM_PLAIN();
    if (VM_KindIsCounted(cell->kind)) RValue_Free(cell);
    VM_Write(reinterpret_cast<uint8_t*>(cell), s.constant);
    VM_Write(reinterpret_cast<uint8_t*>(cell) + 8, static_cast<uint64_t>(s.target) << 32);
    pc.GoTo(s);
    VM_NEXT();
}
#undef VM_REAL_RUN
step_arg_store_local: {
    const VMStep& s = VM_STEP_AT(pc);
    if (!VM_StoreArgumentInLocal(StepCell(locals, s.target), s.array)) VM_PLAIN();
    pc.GoTo(s);
    VM_NEXT();
}
step_arg_move_local: {
    const VMStep& s = VM_STEP_AT(pc);
    if (!VM_MoveArgumentIntoLocal(StepCell(locals, s.target), s.array, context)) VM_PLAIN();
    pc.GoTo(s);
    VM_NEXT();
}
step_push_global: {
    const RValue* cell = g_GlobalObject ? g_GlobalObject->Cell(VM_STEP_AT(pc).first) : nullptr;
    if (!cell || cell->Kind() == VALUE_UNSET || cell->Kind() == VALUE_ARRAY) goto op_slow;
    sp -= 16;
    VM_CopyValueTo(sp, cell);
    pc += 8;
    VM_NEXT();
}
step_push_self: {
    int32_t id = VM_STEP_AT(pc).first;
    if (id >= kVariableIdFirstNamed) {
        const RValue* cell = SelfCell(context, id);
        if (!cell || cell->Kind() == VALUE_UNSET || cell->Kind() == VALUE_ARRAY) goto op_slow;
        sp -= 16;
        VM_CopyValueTo(sp, cell);
    } else {
        RValue value;
        if (!SelfBuiltin(context, id, &value)) goto op_slow;
        sp -= 16;
        VM_StoreValue(sp, value);
    }
    pc += 8;
    VM_NEXT();
}
step_pop_self: {
    if (KindAt(sp) != VALUE_REAL) goto op_slow;
    if (!StoreSelf(context, VM_STEP_AT(pc).first, VM_Read<RValue>(sp))) goto op_slow;
    sp += 16;
    pc += 8;
    VM_NEXT();
}

// Element reads and writes of arrays in local, self and global variables;
// anything but an element in place and a plain value is the handler's.
step_push_element: {
    int32_t index = VM_Read<int32_t>(sp);
    if (!VM_ReadElement(VM_ElementHolder(VM_STEP_AT(pc), locals, context), index, sp - 12)) goto op_slow;
    g_ArrayIndexError.flag = false;
    g_VariableInstanceMissing = false;
    sp -= 12;
    pc += 8;
    VM_NEXT();
}
step_pop_element: {
    if (!VM_ElementKindWritesPlainly(KindAt(sp + 4))) goto op_slow;
    RValue* element = VM_WritableElement(VM_ElementHolder(VM_STEP_AT(pc), locals, context), VM_Read<int32_t>(sp));
    if (!element) goto op_slow;
    g_ArrayIndexError.flag = false;
    g_VariableInstanceMissing = false;
    VM_MoveIntoElement(element, sp + 4);
    sp += 20;
    pc += 8;
    VM_NEXT();
}

op_ret_v:  // a value returned to a calling script, when the code leaves nothing behind
    __asm__("" : "+r"(context));
    if (context->callDepth == 0) goto op_slow;
    {
        // Where the code leaves nothing but the value (the usual case) the
        // frame lies just above it: found from sp, its fields are read
        // without waiting for the context's pointer, which is only checked.
        // Nothing is left on the stack then, so the code's leftovers (what
        // it may leave there, which the handler releases) need no look.
        const VMCallFrame* leaving = reinterpret_cast<const VMCallFrame*>(sp + 16);
        __asm__("" : "+r"(leaving));
        if (leaving != context->frame) [[unlikely]] {
            // Inside a script frame the running code is the script's, never none.
            if (context->code->leftovers) goto op_slow;
            leaving = context->frame;
            __asm__("" : "+r"(leaving));
        }
        // The run's pc is the caller's once the frame is left.
        context->instructionOffset = pc;
        const VMStep* callerSteps = leaving->callerSteps;
        uint32_t generation = leaving->callerStepsGeneration;
        int32_t callerPc = leaving->callerPc;
        // The value stays on the callee's stack, below the frame, until the
        // frame is left: held in registers across that, it would be spilled.
        const uint8_t* top = sp;
        if (!callerSteps) {
            sp = VM_LeaveFrame(context, leaving);
            VM_Move16(sp, top);
            goto returned;
        }
        VMLocals* callerLocals;
        sp = VM_LeaveFrame<true>(context, leaving, &callerLocals);
        // Straight back to the steps the call was made from, while nothing
        // since has made them stale or put the loop on the words (arming
        // the breakpoints and starting a single step move the generation on).
        if (generation == g_VMTranslationGeneration) {
            pc = callerPc;
            locals = LoopLocals(callerLocals);
            steps = callerSteps;
            // A result stored at once into a plain local (a call whose
            // value is kept) goes straight from the callee's stack into the
            // cell, as op_pop_local would move it there.
            const VMStep& after = VM_STEP_AT(pc);
            if (after.kind == STEP_POP_LOCAL && KindAt(top) != VALUE_UNSET) {
                if (RValue* cell = StepCell(locals, after.target)) {
                    if (VM_KindIsCounted(cell->kind)) {
                        // Below sp the value would be unguarded while the
                        // old one is released: it goes into its slot first.
                        VM_Move16(sp, top);
                        top = sp;
                        RValue_Free(cell);
                    }
                    VM_Move16(cell, top);
                    sp += 16;
                    pc += 8;
                    VM_NEXT();
                }
            }
            VM_Move16(sp, top);
            VM_NEXT();
        }
        VM_Move16(sp, top);
        goto returned;
    }

op_exit:  // the end of a run's own code, when the code leaves nothing behind
    // An exception a step left pending is taken where the handler's would be.
    if (context->callDepth != 0 || !context->code || context->code->leftovers || g_JSException.pending) goto op_slow;
    context->instructionOffset = pc;
    context->exited = true;
    pc = context->codeLength;
    goto end_of_code;

op_slow: {
    VM_OP_WORD();
    context->instructionOffset = pc;
    const uint8_t* operand = VM_CODE_BYTES + pc + 4;
    pc += 4 + ((word & 0x40000000u) ? g_VMTypeSizes[(word >> 16) & 0xF] : 0);
    context->pc = pc;
    sp = g_VMOpHandlers[(word >> 24) & 0x1F](word, sp, operand, context);
}
handled:
switched:  // the running code may be another one; the stack block has not moved
    if (g_JSException.pending && !context->aborted) sp = TakeException(context, sp);
returned:  // back in a calling script: nothing ran that could leave an exception pending
    pc = context->pc;
    locals = LoopLocals(context->locals);
    VM_SELECT_STEPS();
    VM_PUSHED();

step_check:
    // The debugger's single step: the instruction at pc runs after the
    // hook, with whatever it changed reloaded.
    if (VM_StepCheck(context, pc)) {
        locals = LoopLocals(context->locals);
        VM_SELECT_STEPS();
        if (steps) VM_NEXT();
    }
    if (pc >= context->codeLength) goto end_of_code;
    VM_PLAIN();

grow:
    sp = VM_GrowStack(sp, context);
    // Refused (a stack overflow): the run has ended, and nothing more may
    // push into the margin below the limit.
    if (context->aborted) pc = context->pc;
    VM_NEXT();

end_of_code:
    context->pc = pc;
    if (context->aborted) {
        // Entries of aborted frames stay unreleased: where the run stopped
        // inside an instruction, their types are not known.
        while (context->callDepth > 0) sp = VM_PopFrame(sp, context);
    } else if (!context->returned && !context->exited) {
        // The run's own code ran off its end: what it left on top is the
        // run's result (a debugger's watch ends so, without a return).
        if (context->callDepth == 0 && result) VM_TakeLeftoverResult(context, sp, result);
        else VM_ReleaseLeftovers(context, context->codeLength, sp);
        if (context->callDepth > 0) {
            sp = VM_PopFrame(sp, context);
            VM_RELOAD();
            VM_NEXT();
        }
    }
#undef VM_NEXT
#undef VM_PLAIN
#undef VM_PUSHED
#undef VM_STACK_LIMIT
#undef VM_CODE_BYTES
#undef VM_RELOAD
#undef VM_SELECT_STEPS

    g_ScriptArgCount = savedArgCount;
    if (context->returned && result) {
        RValue_Free(result);
        *result = VM_Read<RValue>(sp);
    } else if (context->returned) {
        VM_FreeValueAt(sp);
    }
}

namespace {

// A run of code on a stack block of its own. Written out in Code_Execute,
// which every event and script run goes through, and in VM_ExecuteCode for
// the rest: one call less around each small event.
__attribute__((always_inline)) inline void ExecuteCode(CCode* code, CInstance* self, CInstance* other,
                                                       RValue* result, VMLocals* locals, int argc, RValue* args,
                                                       bool activation = false) {
    // An activation handed over goes when no code runs with it.
    if (!code->verified && !VM_EnsureVerified(code)) {
        if (activation) VM_ReleaseActivation(locals, nullptr);
        return;
    }
    VMExecContext* outer = g_VMCurrentContext;
    // A run that has ended starts no more code: the builtin it was in
    // when it ended (a sort, an event performed) finishes without it.
    if (outer && outer->aborted) {
        if (activation) VM_ReleaseActivation(locals, nullptr);
        return;
    }
    // Runs nest on the native stack (a builtin that runs code, which calls
    // the builtin again...): a runaway nesting ends with an error before the
    // native stack does. Each run is one level of the call depth too.
    static int32_t s_depth = 0;
    const int32_t depthBase = outer ? VM_CallDepthOf(outer) + 1 : 0;
    if (s_depth >= kMaxNestedRuns || depthBase > g_VMCallDepthLimit) {
        if (activation) VM_ReleaseActivation(locals, nullptr);
        VM_StackOverflow(outer, code);
        return;
    }
    struct DepthGuard {
        DepthGuard() { ++s_depth; }
        ~DepthGuard() { --s_depth; }
    } guard;
    if (g_VMTrace) g_OutputConsole.Output("script = %s\n", code->name ? code->name : "");
    if (argc < 0 || !args) argc = 0;
    int32_t needed = VM_STACK_BLOCK;
    int64_t argumentBytes = static_cast<int64_t>(argc) * 16;
    const int64_t neededBytes = argumentBytes + 16 + static_cast<int64_t>(sizeof(VMCallFrame)) + 2 * VM_STACK_MARGIN;
    if (neededBytes > needed) needed = static_cast<int32_t>((neededBytes + VM_STACK_BLOCK - 1) / VM_STACK_BLOCK * VM_STACK_BLOCK);

    VMExecContext context;
    context.stackBlock = TakeStackBlock(needed);
    context.stackLimit = context.stackBlock + VM_STACK_MARGIN;
    context.stackSize = needed;
    RValue* savedArguments = g_ScriptArguments;
    int32_t savedArgCount = g_ScriptArgCount;
    uint8_t* arguments = context.stackBlock + needed - 16 - argumentBytes;
    // The block and its entries are 16-byte aligned: each copy is made in
    // place (one made aside and moved in read back what was just stored).
    for (int i = 0; i < argc; ++i) RValue_Copy(reinterpret_cast<RValue*>(arguments + 16 * i), &args[i]);
    // Without arguments of its own a run sees the arguments its caller set
    // up (Script_Perform hands a script its arguments this way).
    if (args) {
        g_ScriptArguments = reinterpret_cast<RValue*>(arguments);
        g_ScriptArgCount = argc;
    }
    VMCallFrame* entry = reinterpret_cast<VMCallFrame*>(arguments - sizeof(VMCallFrame));
    memset(entry, 0, sizeof *entry);
    // For whoever walks the frames of every run (the debugger's search for
    // what the game holds): the run's own arguments end 16 bytes before the
    // block's end, as a script frame's end where its caller's stack stood;
    // and the arguments of the run this one interrupts.
    entry->argumentsEnd = context.stackBlock + needed - 16;
    entry->callerArguments = savedArguments;
    entry->callerArgCount = savedArgCount;
    context.frame = entry;
    context.code = code;
    context.codeBytes = code->bytecode->data;
    context.codeLength = code->bytecode->size;
    context.pc = code->startOffset;
    context.self = self;
    context.other = other;
    context.depthBase = depthBase;
    context.depthRoom = g_VMCallDepthLimit - depthBase;
    if (outer) outer->inner = &context;
    context.outer = outer;
    g_VMCurrentContext = &context;
    if (locals && activation) {
        context.locals = locals;
        context.localsRetained = VM_LOCALS_ACTIVATION;
    } else if (locals) {
        // Another run's (the debugger's watch): code other than its own
        // reaches it.
        VM_ExposeLocals(locals);
        context.locals = locals;
        context.localsRetained = VM_LOCALS_RETAINED;
    } else {
        // Most events reach no local: no object taken and given back.
        int32_t cells = VM_LocalsCountFor(code);
        context.locals = cells > 0 || g_VMLocalsInLists ? VM_TakeLocalsFor(code, cells) : nullptr;
    }

    VM_Run(&context, result);

    if (outer) outer->inner = nullptr;
    g_VMCurrentContext = outer;
    // Arguments copied into the block are the run's own.
    if (args) {
        for (int i = 0; i < argc; ++i) VM_FreeValueAt(arguments + 16 * i);
    }
    g_ScriptArguments = savedArguments;
    g_ScriptArgCount = savedArgCount;
    if (context.tryRecords) VM_FreeTryRecords(&context, -1);
    if (context.localsRetained == VM_LOCALS_OWN) {
        // The outermost run ends with the object base's pool empty, as a
        // freed locals object's would leave it.
        if (context.locals) VM_ReleaseLocals(context.locals, code);
        else if (!outer) QBObjectBase_DrainPool();
    } else if (context.localsRetained == VM_LOCALS_ACTIVATION) {
        VM_ReleaseActivation(context.locals, code);
        if (!outer) QBObjectBase_DrainPool();
    }
    GiveStackBlock(context.stackBlock, context.stackSize);
    if (!outer && g_JSException.pending) JS_RunsEnded();
}

}  // namespace

void VM_ExecuteCode(CCode* code, CInstance* self, CInstance* other, RValue* result, VMLocals* locals, int argc,
                    RValue* args, int flags, void*) {
    ExecuteCode(code, self, other, result, locals, argc, args, locals && (flags & VM_EXECUTE_ACTIVATION));
}

bool Code_Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, int) {
    if (!g_VMExecutionEnabled || !code) return true;
    g_ErrorOccurred = false;
    if (code->kind <= CODE_KIND_NONE) return true;
    if (code->kind == CODE_KIND_VALUE) {
        if (result) {
            RValue_Free(result);
            RValue_Copy(result, &code->value);
        }
        return true;
    }
    if (code->bytecode && code->bytecode->size > 0) {
        ProfileScope scope(PROFILE_CODE, uint32_t(code->codeIndex));
        ExecuteCode(code, self, other, result, nullptr, 0, nullptr);
    }
    return true;
}

bool Code_ExecuteEvent(CCode* code, CInstance* self, CInstance* other, RValue* result, int flags) {
    return Code_Execute(code, self, other, result, flags);
}

bool Code_ExecuteScript(CCode* code, CInstance* self, CInstance* other, RValue* result, int flags) {
    return Code_Execute(code, self, other, result, flags);
}

void VM_Init() {
    g_VMBranchCount = 0;
    VM_ClearBreakpoints();
}
void VM_Shutdown() { VM_ReleasePools(); }

void VM_ReleasePools() {
    while (s_stackPoolCount > 0) MEM_FREE(s_stackPool[--s_stackPoolCount]);
    JS_FreeSpareCallObjects();
    JS_FreeSpareThisObjects();
    VM_FreeLocalsPool();
}
