#include "Files/Code/VMVerify.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBreakpoints.h"
#include "Files/Code/VMCall.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMTranslate.h"
#include "Files/Code/VMWith.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Platform/MemoryManager.h"

namespace {

// The verifier's own deepest stack, in entries.
constexpr size_t kMaxDepth = 4096;

using TypeStack = std::vector<uint8_t>;

enum Mark : uint8_t { UNSEEN = 0, START = 1, OPERAND = 2 };

// ".e" entries are ints and ".ds" entries strings once they are pushed.
int EntryType(int type) {
    if (type == VM_IMMEDIATE) return VM_INT;
    if (type == VM_DEBUG_STRING) return VM_STRING;
    return type;
}
// A with-record counts too: it holds a target list, so nothing may copy or
// drop it, and a code that ends inside the block lists it to be released.
bool Counted(int type) { return type == VM_VARIABLE || type == VM_STRING || type == VM_WITH_ENTRY; }

// Where paths meet with different number entries of one size (a comparison's
// bool on one path, an int constant on the other), the entry is just "a
// 4-byte number" or "an 8-byte number" from there on: any reader of that
// size may take it, as none of them holds a reference.
constexpr uint8_t SCALAR4 = 16;
constexpr uint8_t SCALAR8 = 17;

int32_t SizeOf(int type) {
    if (type == SCALAR4) return 4;
    if (type == SCALAR8) return 8;
    if (type == VM_WITH_ENTRY) return VM_WITH_RECORD_SIZE;
    return g_VMStackEntrySizes[type & 0xF];
}
bool Scalar(int type, int32_t size) {
    return type == (size == 4 ? SCALAR4 : SCALAR8) || (!Counted(type) && type < 16 && SizeOf(type) == size);
}
// Whether an entry of type found may be read as want.
bool Readable(int found, int want) {
    if (found == want) return true;
    if (found == SCALAR4 || found == SCALAR8) return !Counted(want) && SizeOf(want) == SizeOf(found);
    return false;
}
// The concrete type a leftover list records for an entry.
uint8_t Concrete(uint8_t type) {
    if (type == SCALAR4) return static_cast<uint8_t>(VM_INT);
    if (type == SCALAR8) return static_cast<uint8_t>(VM_DOUBLE);
    return type;
}

class Verifier {
public:
    Verifier(const CCode* code, const VMVerifyLimits& limits, char* error, size_t errorSize,
             const std::vector<int32_t>& bareHandlers)
        : m_bareHandlers(bareHandlers), m_code(code), m_limits(limits), m_error(error), m_errorSize(errorSize) {
        m_bytes = code->bytecode ? code->bytecode->data : nullptr;
        m_length = code->bytecode ? code->bytecode->size : 0;
        m_start = code->startOffset;
    }

    bool Run() {
        if (m_length < 0 || (m_length > 0 && !m_bytes)) return Fail(0, "the code has no bytes");
        if (m_length % 4 != 0) return Fail(0, "the code length %d is not a whole number of words", m_length);
        if (m_start < 0 || m_start > m_length || m_start % 4 != 0) return Fail(0, "start offset %d is outside the code", m_start);
        size_t words = static_cast<size_t>(m_length / 4);
        m_marks.assign(words, UNSEEN);
        m_states.assign(words, nullptr);
        if (!Reach(m_start, TypeStack{}, m_start)) return false;
        while (!m_work.empty()) {
            int32_t pc = m_work.back();
            m_work.pop_back();
            if (!Step(pc)) return false;
        }
        return true;
    }

    ~Verifier() {
        for (TypeStack* s : m_states) delete s;
    }

private:
    bool Fail(int32_t pc, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        char detail[200];
        va_list args;
        va_start(args, format);
        vsnprintf(detail, sizeof detail, format, args);
        va_end(args);
        char where[320];  // a source line is at most 254 characters
        snprintf(m_error, m_errorSize, "instruction at %s: %s", PlaceText(pc, 8, where, sizeof where), detail);
        return false;
    }

    // An offset for a report (hex, at least digits wide). Code whose debug
    // file maps offsets to lines (a package written from assembler text has
    // one) also gets its line, which a person can find.
    const char* PlaceText(int32_t pc, int digits, char* out, size_t size) const {
        const int32_t line = Code_LineAt(m_code, pc);
        if (line < 0) {
            snprintf(out, size, "0x%0*x", digits, pc);
            return out;
        }
        const char* source = Code_SourceLineAt(m_code, pc);
        while (*source == ' ' || *source == '\t') ++source;
        snprintf(out, size, "0x%0*x (line %d: %s)", digits, pc, line, source);
        return out;
    }

    // Where paths join, for a report: the line of the label that names it
    // (assembler text), else as any offset.
    const char* JoinText(int32_t target, char* out, size_t size) const {
        char label[64];
        const int32_t line = Code_LabelLineAt(m_code, target, label, sizeof label);
        if (line < 0) return PlaceText(target, 1, out, size);
        snprintf(out, size, "0x%x (line %d: %s)", target, line, label);
        return out;
    }

    // A path arrives at target with a stack; every path must bring the same.
    bool Reach(int32_t target, const TypeStack& stack, int32_t from) {
        if (target == m_length) {
            TypeStack merged = stack;
            if (m_endSeen && !Merge(m_endState, stack, &merged)) return Fail(from, "paths reach the end with different stacks");
            m_endSeen = true;
            m_endState = merged;
            return true;
        }
        if (target < 0 || target > m_length || target % 4 != 0) return Fail(from, "branch target 0x%x is outside the code", target);
        size_t w = static_cast<size_t>(target / 4);
        if (m_marks[w] == OPERAND) return Fail(from, "branch target 0x%x is inside an instruction", target);
        if (m_states[w]) {
            TypeStack merged;
            if (!Merge(*m_states[w], stack, &merged)) {
                if (m_states[w]->size() + 1 == stack.size() || stack.size() + 1 == m_states[w]->size())
                    m_mismatch = target;
                char where[320];
                return Fail(from, "paths reach %s with different stacks", JoinText(target, where, sizeof where));
            }
            if (merged != *m_states[w]) {
                *m_states[w] = merged;
                m_work.push_back(target);  // a wider state: follow the path again
            }
            return true;
        }
        m_marks[w] = START;
        m_states[w] = new TypeStack(stack);
        m_work.push_back(target);
        return true;
    }

    static bool Merge(const TypeStack& a, const TypeStack& b, TypeStack* out) {
        if (a.size() != b.size()) return false;
        out->resize(a.size());
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i]) {
                (*out)[i] = a[i];
            } else if (Scalar(a[i], 4) && Scalar(b[i], 4)) {
                (*out)[i] = SCALAR4;
            } else if (Scalar(a[i], 8) && Scalar(b[i], 8)) {
                (*out)[i] = SCALAR8;
            } else {
                return false;
            }
        }
        return true;
    }

    static const char* Suffix(int type) {
        if (type == VM_WITH_ENTRY) return "a with-record";
        return type == SCALAR4 ? ".4-byte number" : type == SCALAR8 ? ".8-byte number" : VM_TypeSuffix(type);
    }

    bool Pop(TypeStack& s, int type, int32_t pc) {
        int want = EntryType(type);
        if (s.empty()) return Fail(pc, "pops below its frame");
        if (!Readable(s.back(), want)) return Fail(pc, "expects %s on the stack, finds %s", VM_TypeSuffix(want), Suffix(s.back()));
        s.pop_back();
        return true;
    }
    bool Push(TypeStack& s, int type, int32_t pc) {
        if (s.size() >= kMaxDepth) return Fail(pc, "the stack grows beyond %zu entries", kMaxDepth);
        s.push_back(static_cast<uint8_t>(EntryType(type)));
        m_mostEntries = std::max(m_mostEntries, s.size());
        if (type == VM_WITH_ENTRY) m_holdsWithRecords = true;
        return true;
    }
    static bool ValueType(int type) { return type >= VM_DOUBLE && type <= VM_STRING; }

    bool CheckVariableId(int32_t pc, int32_t instance, int32_t id, bool fromImmediate) {
        if (id < 0) return Fail(pc, "variable id %d is negative", id);
        // An enclosing call's argument is named by its level and cell, not
        // by a variable id; the access finds both or reports the miss.
        if (fromImmediate && instance == INSTANCE_ARGUMENT_SCOPE) return true;
        if (id < 100000) {
            if (id >= m_limits.builtinVariableCount) return Fail(pc, "builtin variable %d is outside the table", id);
            return true;
        }
        if (fromImmediate && instance == INSTANCE_LOCAL && !m_limits.localsInLists && id - 100000 >= m_limits.localsCount)
            return Fail(pc, "local variable %d is outside the %d local cells", id, m_limits.localsCount);
        return true;
    }

    // The operands a variable access pops: an index, an instance, then the
    // object runtime's target (and key).
    bool VariableOperands(TypeStack& s, uint32_t word, bool hasOperand, uint32_t op, int32_t pc) {
        int32_t instance = VM_IMMEDIATE16(word);
        bool fromImmediate = true;
        if (hasOperand) {
            if (!(op & VAR_NO_INDEX) && !Pop(s, VM_INT, pc)) return false;
            if (!(op & VAR_INSTANCE_IMMEDIATE)) {
                if (!Pop(s, VM_INT, pc)) return false;
                fromImmediate = false;
            }
            if (!CheckVariableId(pc, instance, static_cast<int32_t>(op & VAR_ID_MASK), fromImmediate)) return false;
        }
        if (fromImmediate && !(hasOperand && (op & VAR_INSTANCE_ID))) {
            if (instance == INSTANCE_MEMBER && !Pop(s, VM_VARIABLE, pc)) return false;
            if (instance == INSTANCE_ELEMENT && (!Pop(s, VM_VARIABLE, pc) || !Pop(s, VM_VARIABLE, pc))) return false;
        }
        return true;
    }

    // The size of the top entries that add up to exactly bytes, or -1.
    static int EntriesCovering(const TypeStack& s, int32_t bytes) {
        int32_t sum = 0;
        int count = 0;
        for (size_t i = s.size(); i > 0 && sum < bytes; --i, ++count) sum += SizeOf(s[i - 1]);
        return sum == bytes ? count : -1;
    }

    bool Step(int32_t pc) {
        TypeStack s = *m_states[static_cast<size_t>(pc / 4)];
        if (pc + 4 > m_length) return Fail(pc, "the instruction word runs past the code");
        uint32_t word = VM_Read<uint32_t>(m_bytes + pc);
        uint8_t opcode = static_cast<uint8_t>(word >> 24);
        const VMInstructionInfo* info = VM_InstructionRunAs(opcode);
        if (!info) return Fail(pc, "unknown opcode 0x%02x", opcode);
        int t1 = static_cast<int>(VM_TYPE1(word)), t2 = static_cast<int>(VM_TYPE2(word));
        bool branchForm = VM_IS_BRANCH_FORM(opcode);
        if (!branchForm && !(info->firstTypes & (1u << t1))) return Fail(pc, "%s does not take the type %d", info->mnemonic, t1);
        int32_t size = VM_InstructionSize(word);
        if (size > m_length - pc) return Fail(pc, "the operand runs past the code");
        for (int32_t o = 4; o < size; o += 4) {
            size_t w = static_cast<size_t>((pc + o) / 4);
            if (m_marks[w] == START) return Fail(pc, "its operand overlaps an instruction");
            m_marks[w] = OPERAND;
        }
        const uint8_t* operand = m_bytes + pc + 4;
        bool hasOperand = VM_HAS_OPERAND(word);
        uint32_t op = hasOperand && size >= 8 ? VM_Read<uint32_t>(operand) : 0;
        int32_t next = pc + size;
        int32_t target = pc + 4 * VM_BRANCH_OFFSET(word);
        int32_t imm = VM_IMMEDIATE16(word);

        switch (info->slot) {
        case SLOT_PUSH:
            if (t1 == VM_VARIABLE) {
                if (!VariableOperands(s, word, hasOperand, op, pc) || !Push(s, VM_VARIABLE, pc)) return false;
            } else {
                if (t1 == VM_STRING && (static_cast<int32_t>(op) < 0 || static_cast<int32_t>(op) >= m_limits.stringCount))
                    return Fail(pc, "string %d is outside the string table", static_cast<int32_t>(op));
                if (!Push(s, t1, pc)) return false;
            }
            break;
        case SLOT_PUSH_LOCAL:
            if (static_cast<int32_t>(op & VAR_ID_MASK) - 100000 >= m_limits.localsCount ||
                static_cast<int32_t>(op & VAR_ID_MASK) < 100000)
                return Fail(pc, "local variable %d is outside the %d local cells", static_cast<int32_t>(op & VAR_ID_MASK),
                            m_limits.localsCount);
            if (!Push(s, VM_VARIABLE, pc)) return false;
            break;
        case SLOT_PUSH_GLOBAL:
            if ((op & VAR_ID_MASK) < 100000) return Fail(pc, "global variable id %u is too small", op & VAR_ID_MASK);
            if (!Push(s, VM_VARIABLE, pc)) return false;
            break;
        case SLOT_PUSH_BUILTIN:
            if (static_cast<int32_t>(op & VAR_ID_MASK) >= m_limits.builtinVariableCount)
                return Fail(pc, "builtin variable %u is outside the table", op & VAR_ID_MASK);
            if (!Push(s, VM_VARIABLE, pc)) return false;
            break;
        case SLOT_PUSH_IMMEDIATE:
            if (!Push(s, VM_INT, pc)) return false;
            break;
        case SLOT_POP:
            if (t1 == VM_IMMEDIATE) {
                if (!Swap(s, word, t2, pc)) return false;
                break;
            }
            if (t2 == VM_DELETE || t2 == VM_DECLARE) {
                // Operands only; a delete leaves its answer.
                if (!VariableOperands(s, word, hasOperand, op, pc)) return false;
                if (t2 == VM_DELETE && !Push(s, VM_VARIABLE, pc)) return false;
                break;
            }
            if (!ValueType(t2) || t2 == VM_FLOAT) return Fail(pc, "pop cannot store the type %d", t2);
            if (t1 == VM_INT) {
                if (!Pop(s, t2, pc) || !VariableOperands(s, word, hasOperand, op, pc)) return false;
            } else {
                if (!VariableOperands(s, word, hasOperand, op, pc) || !Pop(s, t2, pc)) return false;
            }
            break;
        case SLOT_DUP:
            if (!Dup(s, word, t1, pc)) return false;
            break;
        case SLOT_CONV:
            if (!(word & 0x300u) && (!ValueType(t1) || !ValueType(t2))) return Fail(pc, "conv between types %d and %d", t1, t2);
            if (!ValueType(t1)) return Fail(pc, "conv of the type %d", t1);
            if (!Pop(s, t1, pc) || !Push(s, VM_ResultEntryType(word), pc)) return false;
            break;
        case SLOT_NEG:
        case SLOT_NOT:
            if (!ValueType(t1)) return Fail(pc, "%s of the type %d", info->mnemonic, t1);
            if (!Pop(s, t1, pc) || !Push(s, VM_ResultEntryType(word), pc)) return false;
            break;
        case SLOT_MUL: case SLOT_DIV: case SLOT_REM: case SLOT_MOD: case SLOT_ADD: case SLOT_SUB:
        case SLOT_AND: case SLOT_OR: case SLOT_XOR: case SLOT_SHL: case SLOT_SHR: case SLOT_SET:
            if (!ValueType(t1) || !ValueType(t2)) return Fail(pc, "%s of the types %d and %d", info->mnemonic, t2, t1);
            if (!Pop(s, t1, pc) || !Pop(s, t2, pc) || !Push(s, VM_ResultEntryType(word), pc)) return false;
            break;
        case SLOT_BRANCH:
            return Reach(target, s, pc);
        case SLOT_BRANCH_TRUE:
        case SLOT_BRANCH_FALSE:
            if (s.empty() || (s.back() != VM_BOOL && !Readable(s.back(), VM_INT))) return Fail(pc, "a conditional branch needs a bool on the stack");
            s.pop_back();
            return Reach(target, s, pc) && Reach(next, s, pc);
        case SLOT_CALL:
            if (t1 == VM_VARIABLE) {
                // The callee and the this-value, then the arguments.
                for (int i = 0; i < (imm & 0xFFFF) + 2; ++i)
                    if (!Pop(s, VM_VARIABLE, pc)) return false;
                if (!Push(s, VM_VARIABLE, pc)) return false;
                break;
            }
            if (!CheckFunction(static_cast<int32_t>(op), imm & 0xFFFF, pc)) return false;
            for (int i = 0; i < (imm & 0xFFFF); ++i)
                if (!Pop(s, VM_VARIABLE, pc)) return false;
            if (IsTryHook(static_cast<int32_t>(op)) && !TryHandlers(s, pc)) return false;
            if (!Push(s, VM_VARIABLE, pc)) return false;
            break;
        case SLOT_PUSHENV:
            // The specifier (or the object value) becomes the record; with
            // no target the block is skipped for its popenv.
            if (!Pop(s, (word & VM_WITH_OBJECT_FORM) ? VM_VARIABLE : VM_INT, pc)) return false;
            if (!Push(s, VM_WITH_ENTRY, pc)) return false;
            return Reach(target, s, pc) && Reach(next, s, pc);
        case SLOT_POPENV:
            // The block must leave the stack as it found it: the record on top.
            if (s.empty() || s.back() != VM_WITH_ENTRY) return Fail(pc, "popenv finds no with-record on top of the stack");
            if (!VM_WithIsExitForm(word) && !Reach(target, s, pc)) return false;
            s.pop_back();
            break;
        case SLOT_RET:
            if (t1 != VM_IMMEDIATE) {
                if (!ValueType(t1)) return Fail(pc, "ret of the type %d", t1);
                if (!Pop(s, t1, pc)) return false;
            }
            Leave(pc, s);
            return true;
        case SLOT_EXIT:
            Leave(pc, s);
            return true;
        case SLOT_POPZ:
            if (ValueType(t1) && !Pop(s, t1, pc)) return false;
            break;
        case SLOT_BREAK:
            if (imm == -1 && (s.empty() || !Readable(s.back(), VM_INT))) return Fail(pc, "the index check needs an int on the stack");
            break;
        }
        return Reach(next, s, pc);
    }

    static bool IsTryHook(int32_t id) {
        const BuiltinFunction* f = id >= 0 && id < FUNCTION_ID_SCRIPT_BASE ? Function_Get(id) : nullptr;
        return f && strcmp(f->name, "@@try_hook@@") == 0;
    }

    // The int constant that "push.i K; conv.i.v" ending at end pushes.
    bool PushedConstant(int32_t end, int32_t* value) const {
        if (end < 12) return false;
        int32_t push = end - 12, conv = end - 4;
        if (m_marks[static_cast<size_t>(push / 4)] != START || m_marks[static_cast<size_t>(conv / 4)] != START) return false;
        uint32_t pushWord = VM_Read<uint32_t>(m_bytes + push), convWord = VM_Read<uint32_t>(m_bytes + conv);
        if ((pushWord >> 24) != 0xC0 || VM_TYPE1(pushWord) != VM_INT || !VM_HAS_OPERAND(pushWord)) return false;
        if ((convWord >> 24) != 0x07 || VM_TYPE1(convWord) != VM_INT || VM_TYPE2(convWord) != VM_VARIABLE) return false;
        *value = VM_Read<int32_t>(m_bytes + push + 4);
        return true;
    }

    // A try statement's handlers are entered with the thrown value on the
    // stack the statement started with: they are paths of the code like
    // branch targets. Offsets pushed as constants right before the hook are
    // followed and recorded; a throw resumes nowhere else.
    // A handler that the code's normal path also enters (a finally block
    // that the protected block runs into) is entered bare: the thrown value
    // stays in flight without a stack entry, and the handler's code runs
    // on the stack the normal path brings.
    bool TryHandlers(const TypeStack& s, int32_t pc) {
        int32_t catchOffset = -1, finallyOffset = -1;
        if (!PushedConstant(pc, &catchOffset) || !PushedConstant(pc - 12, &finallyOffset)) return true;
        for (int32_t target : {catchOffset, finallyOffset}) {
            if (target == -1) continue;
            if (target < 0 || target >= m_length || target % 4 != 0)
                return Fail(pc, "a try handler at 0x%x is outside the code", static_cast<unsigned>(target));
            bool bare = IsBare(target);
            TypeStack entry = s;
            if (!bare && !Push(entry, VM_VARIABLE, pc)) return false;
            m_handlers.push_back(bare ? target | VM_HANDLER_BARE : target);
            if (!Reach(target, entry, pc)) return false;
        }
        return true;
    }

    bool IsBare(int32_t target) const {
        for (int32_t t : m_bareHandlers)
            if (t == target) return true;
        return false;
    }

public:
    std::vector<int32_t> m_handlers;
    // Where two paths met with stacks one entry apart, or -1.
    int32_t m_mismatch = -1;
    // Whether offset is a handler of the code (entered with or without the value).
    bool IsHandler(int32_t offset) const {
        for (int32_t h : m_handlers)
            if ((h & ~VM_HANDLER_BARE) == offset) return true;
        return false;
    }

private:
    bool CheckFunction(int32_t id, int32_t argc, int32_t pc) {
        if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE) {
            // Any count is sound: a call with fewer arguments than its
            // builtin was registered with has the rest filled with undefined
            // values (DoCall), and one with more is read by the count.
            if (id >= m_limits.builtinCount) return Fail(pc, "builtin function %d is outside the table", id);
            return true;
        }
        if (id == FUNCTION_ID_SCRIPT_EXECUTE_DIRECT) {
            if (argc < 1) return Fail(pc, "script_execute without the script argument");
            return true;
        }
        if (id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_EXTENSION_BASE) {
            if (id - FUNCTION_ID_SCRIPT_BASE >= m_limits.scriptCount) return Fail(pc, "script %d does not exist", id - FUNCTION_ID_SCRIPT_BASE);
            return true;
        }
        if (id >= FUNCTION_ID_EXTENSION_BASE && id - FUNCTION_ID_EXTENSION_BASE < m_limits.extensionCount) return true;
        return Fail(pc, "function id %d names no function", id);
    }

    bool Dup(TypeStack& s, uint32_t word, int t1, int32_t pc) {
        uint32_t imm = word & 0xFFFF;
        if (imm & 0x7F00u) {
            if (t1 != VM_VARIABLE) return true;  // reported at run time; the stack stays as it is
            size_t e = (imm & 0xFF) >> 4, f = imm & 0x0F;
            if (s.size() < e + f) return Fail(pc, "dup swaps more values than the stack holds");
            for (size_t i = 0; i < e + f; ++i)
                if (s[s.size() - 1 - i] != VM_VARIABLE) return Fail(pc, "dup swaps entries that are not values");
            return true;  // values swapped with values leave the types as they are
        }
        int32_t size = VM_StackEntrySize(t1);
        if (size == 0) return true;
        int want = EntryType(t1);
        if (imm & 0x8000u) {
            int32_t below = static_cast<int32_t>(imm & 0x7FFF) * size;
            int n = EntriesCovering(s, below);
            if (n < 0 || static_cast<size_t>(n) >= s.size()) return Fail(pc, "dup reaches below its frame");
            uint8_t found = s[s.size() - 1 - static_cast<size_t>(n)];
            if (found != want && (Counted(found) || Counted(want) || SizeOf(found) != size))
                return Fail(pc, "dup copies a %s entry as %s", Suffix(found), VM_TypeSuffix(want));
            return Push(s, found, pc);
        }
        int32_t bytes = static_cast<int32_t>((imm & 0x7FFF) + 1) * size;
        int n = EntriesCovering(s, bytes);
        if (n < 0) return Fail(pc, "dup covers part of an entry or reaches below its frame");
        size_t first = s.size() - static_cast<size_t>(n);
        for (size_t i = first; i < s.size(); ++i)
            if (s[i] != want && (Counted(s[i]) || Counted(want))) return Fail(pc, "dup copies a %s entry as %s", Suffix(s[i]), VM_TypeSuffix(want));
        for (size_t i = first, end = s.size(); i < end; ++i)
            if (!Push(s, s[i], pc)) return false;
        return true;
    }

    bool Swap(TypeStack& s, uint32_t word, int t2, int32_t pc) {
        int32_t k = 4 * static_cast<int8_t>(word & 0xFF);
        int32_t shift = 4 * static_cast<int8_t>((word >> 8) & 0xFF);
        if (k < 0 || shift < 0) return Fail(pc, "the swap form moves the stack pointer backwards");
        if (VM_StackEntrySize(t2) == 0 || VM_StackEntrySize(t2) > 16) return Fail(pc, "the swap form of the type %d", t2);
        if (s.empty() || !Readable(s.back(), EntryType(t2))) return Fail(pc, "the swap form expects %s on top", VM_TypeSuffix(t2));
        uint8_t top = s.back();
        s.pop_back();
        int n = EntriesCovering(s, k);
        if (n < 0) return Fail(pc, "the swap form moves part of an entry or reaches below its frame");
        s.insert(s.end() - n, top);
        int dropped = EntriesCovering(s, shift);
        if (dropped < 0) return Fail(pc, "the swap form drops part of an entry or reaches below its frame");
        for (int i = 0; i < dropped; ++i) {
            if (Counted(s.back())) return Fail(pc, "the swap form drops a counted entry");
            s.pop_back();
        }
        return true;
    }

public:
    // The most bytes a run can hold on its stack: every entry at the size
    // of the largest kind the code pushes, and room for a call's arguments
    // moved down to align them.
    int32_t StackReach() const {
        int32_t widest = m_holdsWithRecords ? std::max<int32_t>(VM_WITH_RECORD_SIZE, 16) : 16;
        return static_cast<int32_t>(m_mostEntries) * widest + 16;
    }
    // The leftover records of the code, as one manager block (null: none).
    VMLeftovers* TakeLeftovers() {
        // What code leaves where it runs off its end is kept whatever its
        // types: the run hands the top entry to its caller as its result.
        if (m_endSeen && !m_endState.empty()) m_leftovers.emplace_back(m_length, m_endState);
        if (m_leftovers.empty()) return nullptr;
        std::vector<uint8_t> bytes(4, 0);
        int32_t count = 0;
        for (const auto& entry : m_leftovers) {
            int32_t header[2] = {entry.first, static_cast<int32_t>(entry.second.size())};
            const uint8_t* h = reinterpret_cast<const uint8_t*>(header);
            bytes.insert(bytes.end(), h, h + 8);
            // From the top of the stack down.
            for (auto t = entry.second.rbegin(); t != entry.second.rend(); ++t) bytes.push_back(Concrete(*t));
            while (bytes.size() % 4) bytes.push_back(0);
            ++count;
        }
        memcpy(bytes.data(), &count, 4);
        VMLeftovers* block = static_cast<VMLeftovers*>(MEM_ALLOC(bytes.size()));
        memcpy(block, bytes.data(), bytes.size());
        return block;
    }

private:
    void Leave(int32_t offset, const TypeStack& s) {
        bool counted = false;
        for (uint8_t t : s) counted = counted || Counted(t);
        if (counted) m_leftovers.emplace_back(offset, s);
    }

    std::vector<int32_t> m_bareHandlers;
    const CCode* m_code;
    bool m_endSeen = false;
    // The deepest stack any path reaches, and whether a with-record (the
    // largest entry) is ever among it: a bound on the stack's bytes.
    size_t m_mostEntries = 0;
    bool m_holdsWithRecords = false;
    TypeStack m_endState;
    std::vector<std::pair<int32_t, TypeStack>> m_leftovers;
    VMVerifyLimits m_limits;
    char* m_error;
    size_t m_errorSize;
    const uint8_t* m_bytes = nullptr;
    int32_t m_length = 0;
    int32_t m_start = 0;
    std::vector<uint8_t> m_marks;
    std::vector<TypeStack*> m_states;
    std::vector<int32_t> m_work;
};

}  // namespace

VMVerifyLimits VM_CurrentVerifyLimits(const CCode* code) {
    VMVerifyLimits limits;
    limits.builtinCount = Function_Count();
    limits.scriptCount = Script_Count();
    limits.extensionCount = VM_ExtensionCount();
    limits.stringCount = VM_StringCount();
    limits.builtinVariableCount = BuiltinVariable_Count();
    int32_t locals = g_VMLocalsCellCount;
    if (code) {
        if (code->localsCount > locals) locals = code->localsCount;
        if (code->bytecode && code->bytecode->locals > locals) locals = code->bytecode->locals;
    }
    limits.localsCount = locals;
    limits.localsInLists = g_VMLocalsInLists;
    return limits;
}

bool VM_VerifyCode(const CCode* code, const VMVerifyLimits& limits, char* error, size_t errorSize, CCode* record) {
    if (errorSize > 0) error[0] = '\0';
    if (!code) {
        snprintf(error, errorSize, "no code record");
        return false;
    }
    // A try handler that the normal path also enters shows as paths that
    // meet one entry apart; the code is read again with that handler bare.
    std::vector<int32_t> bare;
    std::unique_ptr<Verifier> verifier;
    for (;;) {
        verifier = std::make_unique<Verifier>(code, limits, error, errorSize, bare);
        if (verifier->Run()) break;
        int32_t at = verifier->m_mismatch;
        if (at < 0 || !verifier->IsHandler(at) || std::find(bare.begin(), bare.end(), at) != bare.end()) return false;
        bare.push_back(at);
    }
    if (record) {
        record->stackReach = verifier->StackReach();
        MEM_FREE(record->leftovers);
        record->leftovers = verifier->TakeLeftovers();
        MEM_FREE(record->handlerEntries);
        record->handlerEntries = nullptr;
        record->handlerCount = static_cast<int32_t>(verifier->m_handlers.size());
        if (record->handlerCount > 0) {
            size_t bytes = sizeof(int32_t) * verifier->m_handlers.size();
            record->handlerEntries = static_cast<int32_t*>(MEM_ALLOC(bytes));
            memcpy(record->handlerEntries, verifier->m_handlers.data(), bytes);
        }
    }
    return true;
}

const uint8_t* VM_LeftoversAt(const CCode* code, int32_t offset, int32_t* n) {
    if (!code || !code->leftovers) return nullptr;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(code->leftovers) + 4;
    for (int32_t i = 0; i < code->leftovers->count; ++i) {
        int32_t header[2];
        memcpy(header, p, 8);
        if (header[0] == offset) {
            *n = header[1];
            return p + 8;
        }
        p += 8 + ((header[1] + 3) & ~3);
    }
    return nullptr;
}

bool VM_EnsureVerified(CCode* code) {
    if (!code || code->verifyFailed) return false;
    if (code->verified) return true;
    char error[512];
    // Armed breakpoints hide the instructions they stand on: the verifier
    // reads the code as it is without them.
    bool armed = VM_BreakpointsArmed();
    VM_DisarmBreakpoints();
    bool sound = VM_VerifyCode(code, VM_CurrentVerifyLimits(code), error, sizeof error, code);
    // Sound code is translated once, from its words as they are without
    // breakpoints.
    if (sound) VM_TranslateCode(code);
    if (armed) VM_ArmBreakpoints();
    if (sound) {
        // Every call of it takes this many cells: counted once, here.
        code->localsCells = VM_LocalsCountOf(code);
        code->localsCellsFor = g_VMLocalsCellCount;
        code->verified = true;
        return true;
    }
    code->verifyFailed = true;
    VM_Error(g_VMCurrentContext, "Code %s failed verification: %s", code->name ? code->name : "<unknown code>", error);
    return false;
}
