#include "Files/Code/VMTranslate.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/VMFastCalls.h"
#include "Files/Code/VMTranslateMatchers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/VariableNames.h"

uint32_t g_VMTranslationGeneration = 0;

namespace {

// One translation per distinct bytecode: codes that share a block of bytes
// share its steps. Held by the buffers that use it.
struct Translation {
    VMTranslation view{};
    std::vector<VMStep> steps;
    int32_t holders = 0;
};

std::unordered_map<const uint8_t*, Translation*>& Registry() {
    static std::unordered_map<const uint8_t*, Translation*> registry;
    return registry;
}


void Decode(Translation* t) {
    t->steps.assign(static_cast<size_t>(t->view.length / 4 + 1), VMStep{});
    VM_TranslateSteps(t->view.data, t->view.length, t->steps.data());
    t->view.steps = t->steps.data();
    t->view.labelled = false;
    t->view.generation = g_VMTranslationGeneration;
}

// One decoded instruction of a candidate sequence.
struct Decoded {
    uint32_t word = 0;
    int32_t operand = 0;  // the first 4 bytes of the operand, when there is one
    double real = 0;      // an 8-byte double operand
    int32_t size = 0;     // 0: past the end
};

Decoded DecodeAt(const uint8_t* bytes, int32_t length, int32_t at) {
    Decoded d;
    if (at < 0 || at + 4 > length) return d;
    d.word = VM_Read<uint32_t>(bytes + at);
    int32_t size = VM_InstructionSize(d.word);
    if (size > length - at) return d;
    if (size >= 8) d.operand = VM_Read<int32_t>(bytes + at + 4);
    if (size >= 12) d.real = VM_Read<double>(bytes + at + 4);
    d.size = size;
    return d;
}

constexpr uint32_t kPlainOperandFlags = VAR_NO_INDEX | VAR_INSTANCE_IMMEDIATE;

// push.v of a variable named in the operand with its scope in the
// immediate (no index): the scope, and the variable id.
bool IsPlainVariablePush(const Decoded& d, int32_t* instance, int32_t* id) {
    if (d.size != 8 || (d.word >> 16 & 0xFF0F) != 0xC005) return false;
    uint32_t op = static_cast<uint32_t>(d.operand);
    if ((op & 0xF0000000u) != kPlainOperandFlags) return false;
    *instance = VM_IMMEDIATE16(d.word);
    *id = static_cast<int32_t>(op & VAR_ID_MASK);
    return true;
}

// The local cell a variable operand names; an id below the named ones
// (damaged code's) names none.
bool LocalCellOfOperand(uint32_t op, int32_t* cell) {
    int32_t id = static_cast<int32_t>(op & VAR_ID_MASK);
    if (id < kVariableIdFirstNamed) return false;
    *cell = id - kVariableIdFirstNamed;
    return true;
}

// push.l.v, or push.v local.x (general set): the local cell index.
bool IsLocalPush(const Decoded& d, int32_t* cell, uint8_t* general = nullptr) {
    int32_t instance = 0, id = 0;
    if (d.size == 8 && (d.word >> 16 & 0xFF0F) == 0xC105) {
        id = static_cast<int32_t>(static_cast<uint32_t>(d.operand) & VAR_ID_MASK);
        if (id < kVariableIdFirstNamed) return false;
        if (general) *general = 0;
    } else if (IsPlainVariablePush(d, &instance, &id) && instance == INSTANCE_LOCAL && id >= kVariableIdFirstNamed) {
        if (general) *general = 1;
    } else {
        return false;
    }
    *cell = id - kVariableIdFirstNamed;
    return true;
}

// argument0 .. argument15 as the builtin table numbers them now.
bool IsArgumentId(int32_t id) {
    return g_BuiltinArgument0 >= 0 && id - g_BuiltinArgument0 >= 0 && id - g_BuiltinArgument0 < 16;
}

// The ids a self variable step reads or writes: a builtin's (its getter and
// setter) or an instance variable's cell; the ids between are neither.
bool IsSelfVariableId(int32_t id) { return id >= kVariableIdFirstNamed || (id >= 0 && id < BuiltinVariable_Count()); }

// push.v self.x: the variable id.
bool IsSelfPush(const Decoded& d, int32_t* id) {
    int32_t instance = 0;
    return IsPlainVariablePush(d, &instance, id) && instance == INSTANCE_SELF && IsSelfVariableId(*id) &&
           !IsArgumentId(*id);
}

// pop.v.v into a self variable named in the operand.
bool IsSelfStore(const Decoded& d, int32_t* id) {
    if (d.size != 8 || (d.word >> 16) != 0x4555u || VM_IMMEDIATE16(d.word) != INSTANCE_SELF) return false;
    uint32_t op = static_cast<uint32_t>(d.operand);
    if ((op & 0xF0000000u) != kPlainOperandFlags) return false;
    *id = static_cast<int32_t>(op & VAR_ID_MASK);
    return IsSelfVariableId(*id);
}

// push.v of a builtin variable without an index, through an instance the
// argument fast path accepts: the variable id (an argument when it is one
// of argument0..15 at run time).
bool IsArgumentPush(const Decoded& d, int32_t* id) {
    if (d.size != 8 || (d.word >> 16 & 0xFF0F) != 0xC005) return false;
    uint32_t op = static_cast<uint32_t>(d.operand);
    int32_t instance = VM_IMMEDIATE16(d.word);
    if ((op & 0xF0000000u) != kPlainOperandFlags || instance < INSTANCE_BUILTIN || instance > INSTANCE_SELF ||
        instance == INSTANCE_ALL || instance == INSTANCE_NOONE || instance == INSTANCE_GLOBAL)
        return false;
    *id = static_cast<int32_t>(op & VAR_ID_MASK);
    return true;
}

// A constant: push.i with its operand (form 0), a 16-bit immediate pushed
// as an int (form 1), or push.d (form 2). type: the data type it is
// pushed as.
bool IsConstant(const Decoded& d, double* value, int* form, uint32_t* type) {
    if (d.size == 0) return false;
    uint32_t opcode = VM_OPCODE(d.word), t = VM_TYPE1(d.word);
    if (opcode == 0xC0 && t == VM_INT) {
        *value = d.operand;
        *form = 0;
        *type = VM_INT;
        return true;
    }
    if ((opcode == 0xC0 && t == VM_IMMEDIATE) || opcode == 0x84) {
        *value = VM_IMMEDIATE16(d.word);
        *form = 1;
        *type = VM_INT;
        return true;
    }
    if (opcode == 0xC0 && t == VM_DOUBLE && d.size == 12) {
        *value = d.real;
        *form = 2;
        *type = VM_DOUBLE;
        return true;
    }
    return false;
}

// The constant as the int the tests read (the doubles that are ints).
int32_t ConstantAsInt(double value) {
    return value >= -2147483648.0 && value <= 2147483647.0 ? static_cast<int32_t>(value) : 0;
}

// add, sub or mul with a variable on the left and the given type on the
// right: 0, 1 or 2 in that order. The steps take reals alone, on which
// every mode gives the same sum, difference and product.
bool IsArith(const Decoded& d, uint32_t right, int* op) {
    if (d.size == 0 || (d.word & 0xF00000u) != 0x500000u || VM_TYPE1(d.word) != right) return false;
    switch (VM_OPCODE(d.word)) {
    case 0x0C: *op = 0; return true;
    case 0x0D: *op = 1; return true;
    case 0x08: *op = 2; return true;
    default: return false;
    }
}

VMStepKind KindOf(int kind) { return static_cast<VMStepKind>(kind); }

// set with a variable on the left, the given type on the right and a
// comparison kind of reals: the outcomes that make it true. The object
// runtime's relational and equality comparisons of two reals are exact
// (and false with a NaN, as the steps' outcomes are); its inequalities are
// true with a NaN, which no outcome mask says, and are left as written.
bool IsCompare(const Decoded& d, uint32_t right, uint8_t* outcomes) {
    if (d.size == 0 || (d.word >> 16) != (0x1550u | right)) return false;
    switch ((d.word >> 8) & 0xF) {
    case CMP_LT: *outcomes = STEP_LESS; return true;
    case CMP_LE: *outcomes = STEP_LESS | STEP_EQUAL; return true;
    case CMP_EQ: *outcomes = STEP_EQUAL; return true;
    case CMP_NE: *outcomes = STEP_LESS | STEP_GREATER; return true;
    case CMP_GE: *outcomes = STEP_EQUAL | STEP_GREATER; return true;
    case CMP_GT: *outcomes = STEP_GREATER; return true;
    case CMP_JS_LT: *outcomes = STEP_EXACT | STEP_LESS; return true;
    case CMP_JS_GT: *outcomes = STEP_EXACT | STEP_GREATER; return true;
    case CMP_JS_LE: *outcomes = STEP_EXACT | STEP_LESS | STEP_EQUAL; return true;
    case CMP_JS_GE: *outcomes = STEP_EXACT | STEP_EQUAL | STEP_GREATER; return true;
    case CMP_JS_EQ:
    case CMP_JS_SEQ: *outcomes = STEP_EXACT | STEP_EQUAL; return true;
    default: return false;
    }
}

bool IsConditionalBranch(const Decoded& d, uint8_t* ifTrue) {
    if (d.size == 0) return false;
    uint32_t opcode = VM_OPCODE(d.word);
    if (opcode != 0xB7 && opcode != 0xB8) return false;
    *ifTrue = opcode == 0xB7;
    return true;
}

// pop.v.v into a local named in the operand (no index, no instance popped).
bool IsLocalStore(const Decoded& d, int32_t* cell) {
    if (d.size != 8 || (d.word >> 16) != 0x4555u || VM_IMMEDIATE16(d.word) != INSTANCE_LOCAL) return false;
    uint32_t op = static_cast<uint32_t>(d.operand);
    if ((op & 0xF0000000u) != kPlainOperandFlags) return false;
    return LocalCellOfOperand(op, cell);
}

// conv.v.i (no boolean or number conversion bits).
bool IsConvertToInt(const Decoded& d) { return d.size == 4 && (d.word >> 16) == 0x0725u && (d.word & 0x300u) == 0; }

// push.v or pop with a variable operand that pops an array index.
bool IsIndexedAccess(const Decoded& d) {
    if (d.size != 8 || (static_cast<uint32_t>(d.operand) & VAR_NO_INDEX)) return false;
    return (VM_OPCODE(d.word) == 0xC0 && VM_TYPE1(d.word) == VM_VARIABLE) || VM_OPCODE(d.word) == 0x45;
}

// A local array element named in the operand: the index popped, the
// instance in the immediate, no other operand flag.
bool IsLocalElement(const Decoded& d, int32_t* cell) {
    if (d.size != 8 || VM_IMMEDIATE16(d.word) != INSTANCE_LOCAL) return false;
    uint32_t op = static_cast<uint32_t>(d.operand);
    if ((op & 0xF0000000u) != VAR_INSTANCE_IMMEDIATE) return false;
    return LocalCellOfOperand(op, cell);
}
bool IsLocalElementPush(const Decoded& d, int32_t* cell) {
    return (d.word >> 16 & 0xFF0F) == 0xC005 && IsLocalElement(d, cell);
}
bool IsLocalElementStore(const Decoded& d, int32_t* cell) { return (d.word >> 16) == 0x4555u && IsLocalElement(d, cell); }

// call.i of a script id (not script_execute's own id).
bool IsScriptCall(const Decoded& d) {
    return d.size == 8 && (d.word >> 16 & 0xFF0F) == 0xD902 && d.operand >= FUNCTION_ID_SCRIPT_BASE &&
           d.operand < FUNCTION_ID_EXTENSION_BASE && d.operand != FUNCTION_ID_SCRIPT_EXECUTE_DIRECT;
}

// A general-form access on its own whose scope and id are known: the same
// direct step as its fast twin.
VMStep SingleAccess(const Decoded& d) {
    VMStep step{};
    int32_t instance = 0, id = 0;
    if (IsPlainVariablePush(d, &instance, &id)) {
        if (instance == INSTANCE_LOCAL && id >= kVariableIdFirstNamed) {
            step.kind = STEP_PUSH_LOCAL;
            step.first = id - kVariableIdFirstNamed;
        } else if (instance == INSTANCE_SELF && IsSelfVariableId(id) && !IsArgumentId(id)) {
            step.kind = STEP_PUSH_SELF;
            step.first = id;
        } else if (instance == INSTANCE_GLOBAL && id >= kVariableIdFirstNamed) {
            step.kind = STEP_PUSH_GLOBAL;
            step.first = id - kVariableIdFirstNamed;
        }
    } else if (IsSelfStore(d, &id)) {
        step.kind = STEP_POP_SELF;
        step.first = id;
    } else if (IsLocalStore(d, &id)) {
        step.kind = STEP_POP_LOCAL;
        step.target = id;
    }
    if (step.kind == STEP_PLAIN && IsArgumentPush(d, &id) && IsArgumentId(id)) {
        step.kind = STEP_PUSH_ARGUMENT;
        step.array = id - g_BuiltinArgument0;
    }
    return step;
}

// What a sequence's first instruction reads.
enum Source { SOURCE_NONE, SOURCE_LOCAL, SOURCE_ARGUMENT, SOURCE_SELF };

VMStep MatchSequence(const uint8_t* bytes, int32_t length, int32_t at, const Decoded& first) {
    VMStep step{};
    int32_t variable = 0;
    Source source = SOURCE_NONE;
    if (IsLocalPush(first, &variable, &step.general)) source = SOURCE_LOCAL;
    else if (IsSelfPush(first, &variable)) source = SOURCE_SELF;
    else if (IsArgumentPush(first, &variable)) source = SOURCE_ARGUMENT;
    else return step;
    bool local = source == SOURCE_LOCAL;
    int32_t at2 = at + first.size;
    Decoded second = DecodeAt(bytes, length, at2);
    int32_t at3 = at2 + second.size;
    Decoded third = DecodeAt(bytes, length, at3);
    int32_t at4 = at3 + third.size;
    Decoded fourth = third.size ? DecodeAt(bytes, length, at4) : Decoded{};
    int32_t end = at4 + fourth.size;
    step.first = variable;
    // An argument's index, decoded once (-1: the variable is not one).
    if (source == SOURCE_ARGUMENT) step.array = IsArgumentId(variable) ? variable - g_BuiltinArgument0 : -1;

    double constant = 0;
    int form = 0;
    uint32_t type = 0;
    if (second.size && IsConstant(second, &constant, &form, &type)) {
        step.constant = constant;
        step.second = ConstantAsInt(constant);
        // An exact comparison decides by the difference only with a finite
        // constant (two equal infinities differ by a NaN).
        if (IsCompare(third, type, &step.outcomes) && IsConditionalBranch(fourth, &step.branchIfTrue) &&
            (!(step.outcomes & STEP_EXACT) || __builtin_isfinite(constant))) {
            int base = local ? STEP_LOCAL_COMPARE_BRANCH
                             : source == SOURCE_SELF ? STEP_SELF_COMPARE_BRANCH : STEP_ARG_COMPARE_BRANCH;
            step.kind = KindOf(base + form);
            step.target = at4 + 4 * VM_BRANCH_OFFSET(fourth.word);
            step.next = end;
            return step;
        }
        int op = 0;
        if (!IsArith(third, type, &op)) return VMStep{};
        if (local && IsLocalStore(fourth, &step.target)) {
            step.kind = KindOf(STEP_LOCAL_CONST_ADD_STORE + 3 * op + form);
            step.next = end;
            Decoded fifth = DecodeAt(bytes, length, end);
            if (fifth.size == 4 && VM_OPCODE(fifth.word) == 0xB6) {
                step.kind = KindOf(STEP_LOCAL_CONST_ADD_STORE_BRANCH + 3 * op + form);
                step.jump = end + 4 * VM_BRANCH_OFFSET(fifth.word);
                step.next = end + 4;
            }
            return step;
        }
        if (source == SOURCE_SELF && IsSelfStore(fourth, &step.target)) {
            step.kind = KindOf(STEP_SELF_CONST_ADD_STORE + 3 * op + form);
            step.next = end;
            return step;
        }
        if (source == SOURCE_ARGUMENT) {
            step.kind = KindOf(STEP_ARG_CONST_ADD + 3 * op + form);
            step.next = at4;
            return step;
        }
        return VMStep{};
    }
    if (source == SOURCE_ARGUMENT && step.array >= 0 && IsLocalStore(second, &step.target)) {
        step.kind = STEP_ARG_STORE_LOCAL;
        step.next = at3;
        return step;
    }
    if (source == SOURCE_ARGUMENT && step.array >= 0 && IsConvertToInt(second) && IsIndexedAccess(third)) {
        step.kind = STEP_ARG_INDEX_ACCESS;
        step.next = at3;
        return step;
    }
    if (!local) return VMStep{};
    if (IsConvertToInt(second) && IsIndexedAccess(third)) {
        step.kind = STEP_LOCAL_INDEX_ACCESS;
        step.next = at3;
        return step;
    }
    int32_t other = 0;
    if (IsLocalPush(second, &other) && IsConvertToInt(third) && IsIndexedAccess(fourth)) {
        step.second = other;
        if (IsLocalElementStore(fourth, &step.array)) {
            step.kind = STEP_LOCAL_ELEMENT_STORE;
            step.next = end;
            return step;
        }
        int32_t at5 = end;
        Decoded fifth = DecodeAt(bytes, length, at5);
        int32_t at6 = at5 + fifth.size;
        Decoded sixth = fifth.size ? DecodeAt(bytes, length, at6) : Decoded{};
        int op = 0;
        if (IsLocalElementPush(fourth, &step.array) && IsArith(fifth, VM_VARIABLE, &op) && op == 0 &&
            IsLocalStore(sixth, &step.target)) {
            step.kind = STEP_LOCAL_ADD_ELEMENT_STORE;
            step.next = at6 + sixth.size;
            return step;
        }
        step.kind = STEP_LOCAL_VALUE_INDEX_ACCESS;
        step.next = at4;
        return step;
    }
    int op = 0;
    if (IsLocalPush(second, &other) && IsArith(third, VM_VARIABLE, &op) && IsLocalStore(fourth, &step.target)) {
        step.kind = KindOf(STEP_LOCALS_ADD_STORE + op);
        step.second = other;
        step.next = end;
        return step;
    }
    return VMStep{};
}

VMStep Match(const uint8_t* bytes, int32_t length, int32_t at) {
    Decoded first = DecodeAt(bytes, length, at);
    if (IsScriptCall(first)) {
        VMStep step{};
        step.kind = STEP_CALL_SCRIPT;
        step.first = first.operand - FUNCTION_ID_SCRIPT_BASE;
        step.second = VM_IMMEDIATE16(first.word) & 0xFFFF;
        CScript* record = Script_Data(step.first);
        step.callee = record ? record->GetCode() : nullptr;
        step.next = at + 8;
        return step;
    }
    VMStep step = VM_MatchElementArith(bytes, length, at);
    if (step.kind != STEP_PLAIN) return step;
    step = MatchSequence(bytes, length, at, first);
    if (step.kind != STEP_PLAIN) return step;
    step = VM_MatchElementAccess(bytes, length, at);
    if (step.kind != STEP_PLAIN) return step;
    step = VM_MatchStackArith(bytes, length, at);
    if (step.kind != STEP_PLAIN) return step;
    step = VM_MatchLocalNegate(bytes, length, at);
    if (step.kind != STEP_PLAIN || VM_MatchConstantValue(bytes, length, at, &step)) return step;
    return SingleAccess(first);
}

}  // namespace

int32_t VM_MatchArgumentPush(const uint8_t* bytes, int32_t length, int32_t at) {
    Decoded d = DecodeAt(bytes, length, at);
    int32_t id = 0;
    return IsArgumentPush(d, &id) && IsArgumentId(id) ? id - g_BuiltinArgument0 : -1;
}

void VM_TranslateSteps(const uint8_t* bytes, int32_t length, VMStep* steps) {
    // Every word gets a step: a sequence is only entered at its first
    // instruction, and a word that is not an instruction start is never
    // dispatched, so no walk over the instruction boundaries is needed.
    for (int32_t at = 0; at + 4 <= length; at += 4) {
        steps[at / 4] = Match(bytes, length, at);
    }
    steps[length / 4] = VMStep{};
    VM_PairPushes(bytes, length, steps);
    VM_MarkArgumentMoves(bytes, length, steps);
    // A loop's step whose jump back lands on its test takes the test along.
    for (int32_t at = 0; at + 4 <= length; at += 4) {
        VMStep& step = steps[at / 4];
        int kind = step.kind - STEP_LOCAL_CONST_ADD_STORE_BRANCH;
        if (kind < 0 || kind >= 9 || step.jump < 0 || step.jump + 4 > length || step.jump % 4 != 0) continue;
        int test = steps[step.jump / 4].kind - STEP_LOCAL_COMPARE_BRANCH;
        if (test >= 0 && test < 3) step.kind = KindOf(STEP_LOCAL_CONST_ADD_STORE_TEST + kind);
    }
}

bool VM_BytecodeLocalCells(const uint8_t* bytes, int32_t length, int32_t* from, int32_t* to) {
    // Every word is looked at as if an instruction started there: an operand
    // word read as one can only add a false alarm or widen the range.
    bool touches = false;
    int64_t low = INT32_MAX, high = 0;
    auto name = [&](uint32_t op) {
        int64_t cell = static_cast<int64_t>(op & VAR_ID_MASK) - 100000;
        if (cell < 0) return;
        if (cell < low) low = cell;
        if (cell + 1 > high) high = cell + 1;
    };
    for (int32_t at = 0; at + 4 <= length; at += 4) {
        uint32_t word = VM_Read<uint32_t>(bytes + at);
        uint32_t opcode = VM_OPCODE(word);
        const VMInstructionInfo* info = VM_InstructionInfo(static_cast<uint8_t>(opcode));
        bool pushLocal = opcode == 0xC1;  // push.l
        if (!pushLocal) {
            if (!info || !VM_HAS_OPERAND(word)) continue;
            bool variable =
                info->operand == OPERAND_VARIABLE || (info->operand == OPERAND_TYPED && VM_TYPE1(word) == VM_VARIABLE);
            if (!variable || info->slot == SLOT_PUSH_GLOBAL || info->slot == SLOT_PUSH_BUILTIN) continue;
        }
        if (at + 8 > length) {
            // An operand cut short names no cell: any may be reached.
            *from = 0;
            *to = INT32_MAX;
            return true;
        }
        uint32_t op = VM_Read<uint32_t>(bytes + at + 4);
        if (!pushLocal && (op & VAR_INSTANCE_IMMEDIATE) && !(op & VAR_INSTANCE_ID)) {
            // Self, other, all, noone, global, builtin and objects live
            // outside the locals; every other scope may reach them.
            if (VM_IMMEDIATE16(word) >= INSTANCE_BUILTIN) continue;
        } else if (!pushLocal && (op & VAR_INSTANCE_IMMEDIATE)) {
            continue;
        }
        // A scope taken from the stack may be the locals too.
        touches = true;
        name(op);
    }
    *from = low < high ? static_cast<int32_t>(low) : 0;
    *to = low < high ? static_cast<int32_t>(high) : 0;
    return touches;
}

namespace {
// Whether the access at is a read of a value (a member or element of it)
// that pops the object just pushed: no index, its target the top entry.
bool ReadsMemberOfTop(const uint8_t* bytes, int32_t length, int32_t at) {
    if (at + 4 > length) return false;
    uint32_t word = VM_Read<uint32_t>(bytes + at);
    int32_t instance = VM_IMMEDIATE16(word);
    if (VM_TYPE1(word) != VM_VARIABLE || (instance != INSTANCE_MEMBER && instance != INSTANCE_ELEMENT)) return false;
    if (VM_OPCODE(word) == 0x80) return !VM_HAS_OPERAND(word);  // pushv
    if (VM_OPCODE(word) != 0xC0 || !VM_HAS_OPERAND(word) || at + 8 > length) return false;
    uint32_t op = VM_Read<uint32_t>(bytes + at + 4);
    return (op & VAR_NO_INDEX) && (op & VAR_INSTANCE_IMMEDIATE) && !(op & VAR_INSTANCE_ID);
}
}  // namespace

void VM_BytecodeCallObjectUse(const uint8_t* bytes, int32_t length, bool* letsOut, bool* needs) {
    // Every word is looked at as if an instruction started there, as above:
    // a false alarm only keeps an object that could have gone.
    *letsOut = *needs = false;
    for (int32_t at = 0; at + 4 <= length; at += 4) {
        uint32_t word = VM_Read<uint32_t>(bytes + at);
        uint32_t opcode = VM_OPCODE(word);
        const VMInstructionInfo* info = VM_InstructionInfo(static_cast<uint8_t>(opcode));
        if (!info || !VM_HAS_OPERAND(word)) continue;
        if (at + 8 > length) {
            *letsOut = *needs = true;
            return;
        }
        uint32_t op = VM_Read<uint32_t>(bytes + at + 4);
        if (info->operand == OPERAND_FUNCTION) {
            // A closure made here keeps this run's locals as its scope, and
            // its code reaches this call's arguments through them.
            int32_t id = static_cast<int32_t>(op);
            const BuiltinFunction* f = id >= 0 && id < FUNCTION_ID_SCRIPT_BASE ? Function_Get(id) : nullptr;
            if (f && std::strcmp(f->name, "@@script_ref@@") == 0) *needs = true;
            continue;
        }
        bool pushLocal = opcode == 0xC1;  // push.l
        bool variable =
            info->operand == OPERAND_VARIABLE || (info->operand == OPERAND_TYPED && VM_TYPE1(word) == VM_VARIABLE);
        if (!pushLocal && (!variable || info->slot == SLOT_PUSH_GLOBAL || info->slot == SLOT_PUSH_BUILTIN)) continue;
        bool fromStack = !pushLocal && !(op & VAR_INSTANCE_IMMEDIATE);
        int32_t instance = VM_IMMEDIATE16(word);
        if (!pushLocal && !fromStack) {
            if (op & VAR_INSTANCE_ID) continue;
            if (instance == INSTANCE_ARGUMENT_SCOPE) *needs = true;
            // Instances, globals, members, elements, the scope chain: never the locals.
            if (instance != INSTANCE_LOCAL && instance != INSTANCE_LOCAL_OR_SELF && instance != INSTANCE_OUTWARD) continue;
        }
        // A scope taken from the stack may be any, an argument's too.
        if (fromStack) *needs = true;
        if ((op & VAR_ID_MASK) != static_cast<uint32_t>(kVariableIdFirstNamed)) continue;
        *needs = true;
        // The object read whole and at once read from, and so let go of, is
        // held nowhere else; any other access (a store, a copy kept on the
        // stack, an array index) may put it anywhere.
        bool read = pushLocal || (opcode == 0xC0 && !fromStack && (op & VAR_NO_INDEX));
        if (!read || !ReadsMemberOfTop(bytes, length, at + 8)) *letsOut = true;
    }
}

void VM_TranslateCode(CCode* code) {
    VMBuffer* buffer = code ? code->bytecode : nullptr;
    if (!buffer || !buffer->data || buffer->size <= 0 || buffer->size % 4 != 0 || code->startOffset % 4 != 0) return;
    code->touchesLocals = VM_BytecodeLocalCells(buffer->data, buffer->size, &code->localCellsFrom, &code->localCellsTo);
    VM_BytecodeCallObjectUse(buffer->data, buffer->size, &code->letsCallObjectOut, &code->needsCallObject);
    // A step keeps its next offset scaled in 32 bits: longer code (no game
    // has any) runs word by word.
    if (buffer->translation || buffer->size > INT32_MAX / static_cast<int32_t>(sizeof(VMStep) / 4)) return;
    Translation*& entry = Registry()[buffer->data];
    if (!entry) {
        entry = new Translation;
        entry->view.data = buffer->data;
        entry->view.length = buffer->size;
        Decode(entry);
    } else if (entry->view.length != buffer->size) {
        // Codes that share a block agree on its length; one that does not
        // runs word by word.
        return;
    }
    ++entry->holders;
    buffer->translation = &entry->view;
}

void VM_RefreshTranslation(VMTranslation* view) {
    auto found = Registry().find(view->data);
    if (found != Registry().end()) Decode(found->second);
}

void VM_InvalidateTranslations() { ++g_VMTranslationGeneration; }

void VM_ReleaseTranslation(VMBuffer* buffer) {
    if (!buffer || !buffer->translation) return;
    auto found = Registry().find(buffer->translation->data);
    buffer->translation = nullptr;
    if (found == Registry().end() || --found->second->holders > 0) return;
    delete found->second;
    Registry().erase(found);
}
