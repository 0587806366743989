#include "Files/Code/VMTranslate.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"

namespace {

// Translations are checked against the bytes on every lookup; past this
// size the check would cost more than the steps save on a short run.
constexpr int32_t kMaxTranslatedBytes = 16 * 1024;

struct Translation {
    VMTranslation view{};
    std::vector<uint8_t> bytes;
    std::vector<VMStep> steps;
};

std::unordered_map<const uint8_t*, std::unique_ptr<Translation>>& Cache() {
    static std::unordered_map<const uint8_t*, std::unique_ptr<Translation>> cache;
    return cache;
}

// One decoded instruction of a candidate sequence.
struct Decoded {
    uint32_t word = 0;
    int32_t operand = 0;  // the 4-byte operand, when there is one
    int32_t size = 0;     // 0: past the end
};

Decoded DecodeAt(const uint8_t* bytes, int32_t length, int32_t at) {
    Decoded d;
    if (at < 0 || at + 4 > length) return d;
    d.word = VM_Read<uint32_t>(bytes + at);
    int32_t size = VM_InstructionSize(d.word);
    if (size > length - at) return d;
    if (size >= 8) d.operand = VM_Read<int32_t>(bytes + at + 4);
    d.size = size;
    return d;
}

constexpr uint32_t kPlainOperandFlags = VAR_NO_INDEX | VAR_INSTANCE_IMMEDIATE;

// push.l.v: the local cell index.
bool IsLocalPush(const Decoded& d, int32_t* cell) {
    if (d.size != 8 || (d.word >> 16 & 0xFF0F) != 0xC105) return false;
    *cell = static_cast<int32_t>(static_cast<uint32_t>(d.operand) & VAR_ID_MASK) - 100000;
    return true;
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

// An int constant pushed as a 4-byte entry: push.i with its operand, or a
// 16-bit immediate.
bool IsIntConstant(const Decoded& d, int32_t* value) {
    if (d.size == 0) return false;
    uint32_t opcode = VM_OPCODE(d.word), type = VM_TYPE1(d.word);
    if (opcode == 0xC0 && type == VM_INT) {
        *value = d.operand;
        return true;
    }
    if ((opcode == 0xC0 && type == VM_IMMEDIATE) || opcode == 0x84) {
        *value = VM_IMMEDIATE16(d.word);
        return true;
    }
    return false;
}

// add, sub or mul in typed mode with a variable on the left and the given
// type on the right: 0, 1 or 2 in that order.
bool IsArith(const Decoded& d, uint32_t right, int* op) {
    if (d.size == 0 || (d.word & 0xF00F00u) != 0x500000u || VM_TYPE1(d.word) != right) return false;
    switch (VM_OPCODE(d.word)) {
    case 0x0C: *op = 0; return true;
    case 0x0D: *op = 1; return true;
    case 0x08: *op = 2; return true;
    default: return false;
    }
}

VMStepKind KindOf(int kind) { return static_cast<VMStepKind>(kind); }

// set.i.v with a typed comparison kind: the outcomes that make it true.
bool IsIntCompare(const Decoded& d, uint8_t* outcomes) {
    if (d.size == 0 || (d.word >> 16) != 0x1552u) return false;
    switch ((d.word >> 8) & 0xF) {
    case CMP_LT: *outcomes = STEP_LESS; return true;
    case CMP_LE: *outcomes = STEP_LESS | STEP_EQUAL; return true;
    case CMP_EQ: *outcomes = STEP_EQUAL; return true;
    case CMP_NE: *outcomes = STEP_LESS | STEP_GREATER; return true;
    case CMP_GE: *outcomes = STEP_EQUAL | STEP_GREATER; return true;
    case CMP_GT: *outcomes = STEP_GREATER; return true;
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
    *cell = static_cast<int32_t>(op & VAR_ID_MASK) - 100000;
    return true;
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
    *cell = static_cast<int32_t>(op & VAR_ID_MASK) - 100000;
    return true;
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

VMStep Match(const uint8_t* bytes, int32_t length, int32_t at) {
    VMStep step{};
    Decoded first = DecodeAt(bytes, length, at);
    if (IsScriptCall(first)) {
        step.kind = STEP_CALL_SCRIPT;
        step.first = first.operand - FUNCTION_ID_SCRIPT_BASE;
        step.second = VM_IMMEDIATE16(first.word) & 0xFFFF;
        step.next = at + 8;
        return step;
    }
    int32_t source = 0;
    bool local = IsLocalPush(first, &source);
    if (!local && !IsArgumentPush(first, &source)) return step;
    int32_t at2 = at + first.size;
    Decoded second = DecodeAt(bytes, length, at2);
    int32_t at3 = at2 + second.size;
    Decoded third = DecodeAt(bytes, length, at3);
    int32_t at4 = at3 + third.size;
    Decoded fourth = third.size ? DecodeAt(bytes, length, at4) : Decoded{};
    int32_t end = at4 + fourth.size;
    step.first = source;

    int32_t constant = 0;
    if (second.size && IsIntConstant(second, &constant)) {
        step.second = constant;
        int shortForm = second.size == 4 ? 1 : 0;
        if (IsIntCompare(third, &step.outcomes) && IsConditionalBranch(fourth, &step.branchIfTrue)) {
            step.kind = KindOf((local ? STEP_LOCAL_COMPARE_BRANCH : STEP_ARG_COMPARE_BRANCH) + shortForm);
            step.target = at4 + 4 * VM_BRANCH_OFFSET(fourth.word);
            step.next = end;
            return step;
        }
        int op = 0;
        if (IsArith(third, VM_INT, &op)) {
            if (local && IsLocalStore(fourth, &step.target)) {
                step.kind = KindOf(STEP_LOCAL_CONST_ADD_STORE + 2 * op + shortForm);
                step.next = end;
                Decoded fifth = DecodeAt(bytes, length, end);
                if (fifth.size == 4 && VM_OPCODE(fifth.word) == 0xB6) {
                    step.kind = KindOf(STEP_LOCAL_CONST_ADD_STORE_BRANCH + 2 * op + shortForm);
                    step.jump = end + 4 * VM_BRANCH_OFFSET(fifth.word);
                    step.next = end + 4;
                }
                return step;
            }
            if (!local) {
                step.kind = KindOf(STEP_ARG_CONST_ADD + 2 * op + shortForm);
                step.next = at4;
                return step;
            }
        }
        return VMStep{};
    }
    if (local && IsConvertToInt(second) && IsIndexedAccess(third)) {
        step.kind = STEP_LOCAL_INDEX_ACCESS;
        step.next = at3;
        return step;
    }
    int32_t other = 0;
    if (local && IsLocalPush(second, &other) && IsConvertToInt(third) && IsIndexedAccess(fourth)) {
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
    if (local && IsLocalPush(second, &other) && IsArith(third, VM_VARIABLE, &op) &&
        IsLocalStore(fourth, &step.target)) {
        step.kind = KindOf(STEP_LOCALS_ADD_STORE + op);
        step.second = other;
        step.next = end;
        return step;
    }
    return VMStep{};
}

}  // namespace

void VM_TranslateSteps(const uint8_t* bytes, int32_t length, VMStep* steps) {
    // Every word gets a step: a sequence is only entered at its first
    // instruction, and a word that is not an instruction start is never
    // dispatched, so no walk over the instruction boundaries is needed.
    for (int32_t at = 0; at + 4 <= length; at += 4) {
        steps[at / 4] = Match(bytes, length, at);
        steps[at / 4].word = VM_Read<uint32_t>(bytes + at);
    }
    steps[length / 4] = VMStep{};
}

VMTranslation* VM_TranslationFor(const CCode* code) {
    const VMBuffer* buffer = code ? code->bytecode : nullptr;
    if (!buffer || !buffer->data || buffer->size <= 0 || buffer->size > kMaxTranslatedBytes || buffer->size % 4 != 0 ||
        code->startOffset % 4 != 0)
        return nullptr;
    std::unique_ptr<Translation>& entry = Cache()[buffer->data];
    size_t size = static_cast<size_t>(buffer->size);
    if (entry && entry->bytes.size() == size && memcmp(entry->bytes.data(), buffer->data, size) == 0) return &entry->view;
    if (!entry) entry = std::make_unique<Translation>();
    entry->bytes.assign(buffer->data, buffer->data + size);
    entry->steps.assign(size / 4 + 1, VMStep{});
    VM_TranslateSteps(entry->bytes.data(), buffer->size, entry->steps.data());
    entry->view = VMTranslation{buffer->data, buffer->size, entry->steps.data(), false};
    return &entry->view;
}

void VM_ClearTranslations() { Cache().clear(); }
