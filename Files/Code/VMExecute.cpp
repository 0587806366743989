// Runs of code records and the dispatch loop. The loop keeps pc and the
// stack pointer in registers and handles the hot instruction forms inline:
// constants, locals, branches and typed arithmetic and comparison of reals
// and ints. Everything else, and every form that can report an error, goes
// through the handler table.
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMLocals.h"
#include "Files/Code/VMNumbers.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMVerify.h"
#include "Files/javascript/JSThrow.h"
#include "Platform/MemoryManager.h"

namespace {

inline bool CompareReal(int kind, double d) {
    double e = g_MathEpsilon;
    switch (kind) {
    case CMP_LT: return d < -e;
    case CMP_LE: return d <= e;
    case CMP_EQ: return d >= -e && d <= e;
    case CMP_NE: return d < -e || d > e;
    case CMP_GE: return d >= -e;
    default: return d > e;
    }
}

// A local cell addressed by a plain variable operand (no index popped, the
// instance in the immediate, no flag bits), or null.
inline RValue* PlainLocal(const VMExecContext* context, uint32_t word, const uint8_t* operand) {
    if (static_cast<int16_t>(word & 0xFFFF) != INSTANCE_LOCAL) return nullptr;
    uint32_t op = VM_Read<uint32_t>(operand);
    if ((op & 0xF0000000u) != (VAR_NO_INDEX | VAR_INSTANCE_IMMEDIATE)) return nullptr;
    return VM_LocalCell(context->locals, static_cast<int32_t>(op & VAR_ID_MASK) - 100000);
}

// Fields of a value entry, read and written one at a time (see VM_Move16).
inline uint32_t KindAt(const uint8_t* entry) { return VM_Read<uint32_t>(entry + 12) & KIND_MASK; }
inline double RealAt(const uint8_t* entry) { return VM_Read<double>(entry); }
inline void WriteReal(uint8_t* entry, double d) {
    VM_Write(entry, d);
    VM_Write(entry + 8, static_cast<uint64_t>(VALUE_REAL) << 32);
}

void ReportUncaught(VMExecContext* context) {
    g_ErrorConsole.Output("Unhandled exception: %s\n", g_JSPendingThrow.message);
    VM_AbortRun(context);
}

}  // namespace

void VM_Run(VMExecContext* context, RValue* result) {
    uint8_t* sp = reinterpret_cast<uint8_t*>(context->frame);
    int32_t savedArgCount = g_ScriptArgCount;
    g_VMCurrentContext = context;
    ++g_VMRunCount;
    const uint8_t* code = context->codeBytes;
    int32_t length = context->codeLength;
    int32_t pc = context->pc;
    uint8_t* limit = context->stackBlock + VM_STACK_MARGIN;
    uint32_t word = 0;
    const uint8_t* operand = nullptr;

    // One indirect jump per instruction, from each handler's own end, so
    // that the branch predictor learns instruction pairs. Opcodes without a
    // label of their own go to the handler table.
    static void* dispatch[256];
    static bool dispatchReady = false;
    if (!dispatchReady) {
        for (void*& target : dispatch) target = &&op_slow;
        dispatch[0xC0] = &&op_push;
        dispatch[0x84] = &&op_push_i;
        dispatch[0xC1] = &&op_push_local;
        dispatch[0x45] = &&op_pop;
        dispatch[0x0C] = &&op_arith;
        dispatch[0x0D] = &&op_arith;
        dispatch[0x08] = &&op_arith;
        dispatch[0x15] = &&op_set;
        dispatch[0xB6] = &&op_branch;
        dispatch[0xB7] = &&op_branch;
        dispatch[0xB8] = &&op_branch;
        dispatchReady = true;
    }

#define VM_RELOAD()                                    \
    do {                                               \
        code = context->codeBytes;                     \
        length = context->codeLength;                  \
        pc = context->pc;                              \
        limit = context->stackBlock + VM_STACK_MARGIN; \
    } while (0)
#define VM_NEXT()                                      \
    do {                                               \
        if (pc >= length) goto end_of_code;            \
        word = VM_Read<uint32_t>(code + pc);           \
        operand = code + pc + 4;                       \
        goto* dispatch[word >> 24];                    \
    } while (0)
#define VM_PUSHED()                                    \
    do {                                               \
        if (sp < limit) goto grow;                     \
        VM_NEXT();                                     \
    } while (0)

    VM_NEXT();

op_push:
    switch ((word >> 16) & 0xF) {
    case VM_DOUBLE:
    case VM_LONG:
        sp -= 8;
        memcpy(sp, operand, 8);
        pc += 12;
        VM_PUSHED();
    case VM_INT:
    case VM_FLOAT:
    case VM_BOOL:
        sp -= 4;
        memcpy(sp, operand, 4);
        pc += 8;
        VM_PUSHED();
    case VM_IMMEDIATE:
        sp -= 4;
        VM_Write(sp, static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF)));
        pc += 4;
        VM_PUSHED();
    default: goto op_slow;
    }

op_push_i:
    sp -= 4;
    VM_Write(sp, static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF)));
    pc += 4;
    VM_PUSHED();

op_push_local: {
    const RValue* cell = VM_LocalCell(context->locals, static_cast<int32_t>(VM_Read<uint32_t>(operand) & VAR_ID_MASK) - 100000);
    if (!cell || cell->Kind() == VALUE_UNSET) goto op_slow;
    sp -= 16;
    VM_CopyValueTo(sp, cell);
    pc += 8;
    VM_PUSHED();
}

op_pop:  // pop.v.v into a plain local: the value moves into the cell
    if (((word >> 16) & 0xFF) == 0x55) {
        RValue* cell = PlainLocal(context, word, operand);
        if (!cell) goto op_slow;
        if (VM_KindIsCounted(cell->kind)) RValue_Free(cell);
        VM_Move16(cell, sp);
        sp += 16;
        pc += 8;
        VM_NEXT();
    }
    goto op_slow;

op_arith: {  // add, sub, mul of reals and ints in typed mode
    if (word & 0xF00u) goto op_slow;
    uint32_t op = word >> 24;
    switch ((word >> 16) & 0xFF) {
    case 0x00: {
        double b = VM_Read<double>(sp), a = VM_Read<double>(sp + 8);
        sp += 8;
        VM_Write(sp, op == 0x0C ? a + b : op == 0x0D ? a - b : a * b);
        break;
    }
    case 0x22: {
        uint32_t b = VM_Read<uint32_t>(sp), a = VM_Read<uint32_t>(sp + 4);
        sp += 4;
        VM_Write(sp, VM_Wrap32(op == 0x0C ? a + b : op == 0x0D ? a - b : a * b));
        break;
    }
    case 0x55: {
        if (KindAt(sp) != VALUE_REAL || KindAt(sp + 16) != VALUE_REAL) goto op_slow;
        double b = RealAt(sp), a = RealAt(sp + 16);
        sp += 16;
        WriteReal(sp, op == 0x0C ? a + b : op == 0x0D ? a - b : a * b);
        break;
    }
    case 0x52: {  // a real variable with an int
        if (KindAt(sp + 4) != VALUE_REAL) goto op_slow;
        double b = VM_Read<int32_t>(sp), a = RealAt(sp + 4);
        sp += 4;
        WriteReal(sp, op == 0x0C ? a + b : op == 0x0D ? a - b : a * b);
        break;
    }
    default: goto op_slow;
    }
    pc += 4;
    VM_NEXT();
}

op_set: {  // typed comparison kinds of reals and ints
    int kind = static_cast<int>((word >> 8) & 0xF);
    if (kind < CMP_LT || kind > CMP_GT) goto op_slow;
    double d;
    switch ((word >> 16) & 0xFF) {
    case 0x00: d = VM_Read<double>(sp + 8) - VM_Read<double>(sp); sp += 16; break;
    case 0x22:
        d = VM_Wrap32(VM_Read<uint32_t>(sp + 4) - VM_Read<uint32_t>(sp));
        sp += 8;
        break;
    case 0x52:
        if (KindAt(sp + 4) != VALUE_REAL) goto op_slow;
        d = RealAt(sp + 4) - VM_Read<int32_t>(sp);
        sp += 20;
        break;
    case 0x55:
        if (KindAt(sp) != VALUE_REAL || KindAt(sp + 16) != VALUE_REAL) goto op_slow;
        d = RealAt(sp + 16) - RealAt(sp);
        sp += 32;
        break;
    default: goto op_slow;
    }
    sp -= 4;
    VM_Write(sp, static_cast<int32_t>(CompareReal(kind, d)));
    pc += 4;
    VM_NEXT();
}

op_branch: {  // b, bt, bf
    if ((g_VMBranchCount++ & 0xFFFu) == 0xFFFu) {
        if (VMMessagePump pump = VM_GetMessagePump()) {
            context->pc = pc;
            context->instructionOffset = pc;
            pump();
            if (context->aborted) {
                pc = context->pc;
                VM_NEXT();
            }
        }
    }
    uint32_t op = word >> 24;
    bool take = true;
    if (op != 0xB6) {
        int32_t flag = VM_Read<int32_t>(sp);
        sp += 4;
        take = (op == 0xB7) == (flag != 0);
    }
    pc = take ? pc + 4 * VM_BRANCH_OFFSET(word) : pc + 4;
    VM_NEXT();
}

op_slow:
    context->instructionOffset = pc;
    pc += 4 + ((word & 0x40000000u) ? g_VMTypeSizes[(word >> 16) & 0xF] : 0);
    context->pc = pc;
    sp = g_VMOpHandlers[(word >> 24) & 0x1F](word, sp, operand, context);
    VM_RELOAD();
    if (g_JSPendingThrow.pending && g_JSPendingThrow.target == context && !context->aborted) {
        ReportUncaught(context);
        pc = context->pc;
    }
    VM_PUSHED();

grow:
    sp = VM_GrowStack(sp, context);
    limit = context->stackBlock + VM_STACK_MARGIN;
    VM_NEXT();

end_of_code:
    context->pc = pc;
    if (context->aborted) {
        // Entries of aborted frames stay unreleased: where the run stopped
        // inside an instruction, their types are not known.
        while (context->callDepth > 0) sp = VM_PopFrame(sp, context);
    } else if (!context->returned && !context->exited) {
        VM_ReleaseLeftovers(context, context->codeLength, sp);
        if (context->callDepth > 0) {
            sp = VM_PopFrame(sp, context);
            VM_RELOAD();
            VM_NEXT();
        }
    }
#undef VM_NEXT
#undef VM_PUSHED
#undef VM_RELOAD

    g_ScriptArgCount = savedArgCount;
    if (context->returned && result) {
        RValue_Free(result);
        *result = VM_Read<RValue>(sp);
    } else if (context->returned) {
        VM_FreeValueAt(sp);
    }
}

void VM_ExecuteCode(CCode* code, CInstance* self, CInstance* other, RValue* result, VMLocals* locals, int argc,
                    RValue* args, int flags, void* callObject) {
    (void)flags;
    (void)callObject;
    if (!VM_EnsureVerified(code)) return;
    if (g_VMTrace) g_OutputConsole.Output("script = %s\n", code->name ? code->name : "");
    if (argc < 0 || !args) argc = 0;
    int32_t needed = VM_STACK_BLOCK;
    int64_t argumentBytes = static_cast<int64_t>(argc) * 16;
    while (needed < argumentBytes + 16 + static_cast<int64_t>(sizeof(VMCallFrame)) + 2 * VM_STACK_MARGIN) needed += VM_STACK_BLOCK;

    VMExecContext context;
    context.stackBlock = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(needed)));
    context.stackSize = needed;
    RValue* savedArguments = g_ScriptArguments;
    int32_t savedArgCount = g_ScriptArgCount;
    uint8_t* arguments = context.stackBlock + needed - 16 - argumentBytes;
    for (int i = 0; i < argc; ++i) {
        RValue copy;
        RValue_Copy(&copy, &args[i]);
        VM_Write(arguments + 16 * i, copy);
    }
    // Without arguments of its own a run sees the arguments its caller set
    // up (Script_Perform hands a script its arguments this way).
    if (args) {
        g_ScriptArguments = reinterpret_cast<RValue*>(arguments);
        g_ScriptArgCount = argc;
    }
    VMCallFrame* entry = reinterpret_cast<VMCallFrame*>(arguments - sizeof(VMCallFrame));
    memset(entry, 0, sizeof *entry);
    entry->callerFrameOffset = -1;
    entry->callerArgumentsOffset = -1;
    context.frame = entry;
    context.code = code;
    context.bytecode = code->bytecode;
    context.codeBytes = code->bytecode->data;
    context.codeLength = code->bytecode->size;
    context.name = code->name;
    context.lineTable = code->lineTable;
    context.source = code->source;
    context.pc = code->startOffset;
    context.self = self;
    context.other = other;
    VMExecContext* outer = g_VMCurrentContext;
    if (outer) outer->inner = &context;
    context.outer = outer;
    g_VMCurrentContext = &context;
    if (locals) {
        context.locals = locals;
        context.localsRetained = 1;
    } else {
        int32_t cells = g_VMLocalsCellCount > code->localsCount ? g_VMLocalsCellCount : code->localsCount;
        if (code->bytecode->locals > cells) cells = code->bytecode->locals;
        context.locals = VM_NewLocalsObject(cells);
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
    if (!context.localsRetained) VM_FreeLocalsObject(context.locals);
    MEM_FREE(context.stackBlock);
    if (g_JSPendingThrow.pending && g_JSPendingThrow.target == &context) g_JSPendingThrow.target = outer;
}

bool Code_Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, int flags) {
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
    if (code->bytecode && code->bytecode->size > 0)
        VM_ExecuteCode(code, self, other, result, nullptr, 0, nullptr, flags, nullptr);
    return true;
}

bool Code_ExecuteEvent(CCode* code, CInstance* self, CInstance* other, RValue* result, int flags) {
    return Code_Execute(code, self, other, result, flags);
}

bool Code_ExecuteScript(CCode* code, CInstance* self, CInstance* other, RValue* result, int flags) {
    return Code_Execute(code, self, other, result, flags);
}

void VM_Init() { g_VMBranchCount = 0; }
void VM_Shutdown() {}
