// The interpreter: runs, the dispatch loop, script calls and returns, frames
// and the growth of the value stack.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/RValueInternal.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBinary.h"
#include "Files/Code/VMBreakpoints.h"
#include "Files/Code/VMCall.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Code/VMLocals.h"
#include "Files/Code/VMNumbers.h"
#include "Files/Code/VMStack.h"
#include "Files/Code/VMVerify.h"
#include "Files/Code/VMWith.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSNativeFunctions.h"
#include "Files/javascript/JSPrimitiveThis.h"
#include "Files/javascript/JSThrow.h"
#include "Platform/MemoryManager.h"
#include "Files/Debug/Profiler.h"

VMExecContext* g_VMCurrentContext = nullptr;
RValue* g_ScriptArguments = nullptr;
int32_t g_ScriptArgCount = 0;
uint32_t g_VMBranchCount = 0;
bool g_VMExecutionEnabled = true;
bool g_VMTrace = false;
bool g_ObjectRuntimeMode = false;
int32_t g_VMLocalsCellCount = 0;
bool g_VMLocalsInLists = false;
int64_t g_VMStackLimit = 256LL * 1024 * 1024;
// Deep enough for any recursion a game means; shallow enough that the
// heaviest frames, function values' calls, stay within a few hundred MB.
int32_t g_VMCallDepthLimit = 100000;

const int32_t g_VMStackEntrySizes[16] = {8, 4, 4, 8, 4, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 4};

namespace {

VMMessagePump s_messagePump = nullptr;
VMStringSource s_strings = {};
// The string table's texts as counted records, each made at its first push
// and shared by every push after it. The table keeps one reference of its
// own, so no holder ever finds itself the only one and nothing changes a
// shared text in place.
// Kept on the heap and never destroyed: records still listed at exit stay
// reachable rather than outliving their list.
std::vector<RefString*>& s_stringRecords = *new std::vector<RefString*>;
VMStringSource s_debugStrings = {};
VMVariableNamer s_namer = nullptr;
VMExtensionCaller s_extensionCaller = nullptr;
int32_t s_extensionCount = 0;

// A pointer into the old block's size bytes from block on, moved by delta
// with them (an address, never dereferenced here).
template <typename T>
void Relocate(T*& p, const uint8_t* block, uintptr_t size, ptrdiff_t delta) {
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (at - reinterpret_cast<uintptr_t>(block) < size) p = reinterpret_cast<T*>(at + delta);
}

uintptr_t Misalignment(const uint8_t* sp) { return reinterpret_cast<uintptr_t>(sp) & 7u; }

// Builtin arguments are read as values in place: they must be 8-aligned.
// Entries below them on the stack may be 4 bytes wide, so the arguments are
// moved down into free stack space when they are not.
uint8_t* AlignArguments(uint8_t* sp, int argc) {
    uintptr_t misalign = Misalignment(sp);
    if (misalign == 0) return sp;
    uint8_t* aligned = sp - misalign;
    memmove(aligned, sp, static_cast<size_t>(argc) * sizeof(RValue));
    return aligned;
}

void ReleaseValues(uint8_t* p, int count) {
    for (int i = 0; i < count; ++i) VM_FreeValueAt(p + i * 16);
}

// A call that passes a builtin fewer arguments than it was registered with:
// handlers read the registered arguments by position, so the call's own
// move down the stack and undefined values stand in for the rest, ending
// where the call's arguments ended. The new top, or null when the stack
// cannot grow (the run has ended).
[[gnu::cold, gnu::noinline]] uint8_t* PadBuiltinArguments(uint8_t* sp, int argc, int wanted,
                                                          VMExecContext* context) {
    const ptrdiff_t missing = static_cast<ptrdiff_t>(wanted - argc) * 16;
    uint8_t* grown = VM_EnsureStack(sp, static_cast<int32_t>(missing) + 16, context);
    if (!grown) return nullptr;
    uint8_t* top = grown - missing;
    memmove(top, grown, static_cast<size_t>(argc) * 16);
    RValue undefined;
    RValue_InitUndefined(&undefined);
    for (int i = argc; i < wanted; ++i) VM_Write(top + i * 16, undefined);
    return top;
}

// The returned entry as a whole value: a typed return still hands its
// caller a well-formed value.
void ReturnValue(RValue* out, int type, const uint8_t* entry) {
    if (type == VM_VARIABLE) {
        memcpy(&out->val.v64, entry, 8);
        memcpy(&out->flags, entry + 8, 4);
        memcpy(&out->kind, entry + 12, 4);
        return;
    }
    switch (type) {
    case VM_DOUBLE:
    case VM_FLOAT:
    case VM_INT:
    case VM_LONG:
    case VM_BOOL:
    case VM_VARIABLE:
    case VM_STRING:
        RValue_FromStackEntry(out, type, entry);
        return;
    default:
        RValue_InitUndefined(out);
        return;
    }
}

}  // namespace

const RValue* VM_BuiltinArguments(const VMExecContext* context, int32_t* count) {
    *count = 0;
    const int64_t n = context->builtinArgCount;
    // Where the call found them, from the block's end, then moved down as
    // AlignArguments moved them.
    const int64_t below = context->builtinArgumentsEndOffset + n * 16;
    if (n <= 0 || !context->stackBlock || context->builtinArgumentsEndOffset < 0 || below > context->stackSize)
        return nullptr;
    const uint8_t* sp = context->stackBlock + (context->stackSize - below);
    const uintptr_t misalign = Misalignment(sp);
    if (uintptr_t(sp - context->stackBlock) < misalign) return nullptr;
    *count = int32_t(n);
    return reinterpret_cast<const RValue*>(sp - misalign);
}

void VM_SetMessagePump(VMMessagePump pump) { s_messagePump = pump; }
VMMessagePump VM_GetMessagePump() { return s_messagePump; }

namespace {
volatile sig_atomic_t s_quitRequested = 0;
}  // namespace

void VM_RequestQuit(bool quit) { s_quitRequested = quit ? 1 : 0; }

void VM_Poll(VMExecContext* context) {
    if (s_messagePump) s_messagePump();
    if (s_quitRequested && context && !context->aborted) VM_AbortRun(context);
}
void VM_SetStringSource(const VMStringSource* source) {
    for (RefString* record : s_stringRecords)
        if (record) RefString_Release(record);
    s_stringRecords.clear();
    s_strings = source ? *source : VMStringSource{};
}
RefString* VM_StringRecord(int32_t index) {
    // Every push of a constant asks: a record made before (the records go
    // with their source) is handed out without asking the source again.
    if (index >= 0 && size_t(index) < s_stringRecords.size() && s_stringRecords[size_t(index)])
        return RefString_AddRef(s_stringRecords[size_t(index)]);
    if (index < 0 || index >= VM_StringCount()) return nullptr;
    if (size_t(index) >= s_stringRecords.size()) s_stringRecords.resize(size_t(VM_StringCount()), nullptr);
    const char* text = VM_StringText(index);
    if (!text) return nullptr;
    s_stringRecords[size_t(index)] = RefString_New(text);
    return RefString_AddRef(s_stringRecords[size_t(index)]);
}
int32_t VM_StringCount() { return s_strings.count ? s_strings.count() : 0; }
const char* VM_StringText(int32_t index) { return s_strings.text ? s_strings.text(index) : nullptr; }
void VM_SetDebugStringSource(const VMStringSource* source) { s_debugStrings = source ? *source : VMStringSource{}; }
const char* VM_DebugStringText(int32_t index) {
    const int32_t count = s_debugStrings.count ? s_debugStrings.count() : 0;
    return index >= 0 && index < count && s_debugStrings.text ? s_debugStrings.text(index) : nullptr;
}
void VM_SetVariableNamer(VMVariableNamer namer) { s_namer = namer; }
void VM_SetExtensionFunctions(VMExtensionCaller caller, int32_t count) {
    s_extensionCaller = caller;
    s_extensionCount = caller ? count : 0;
}
int32_t VM_ExtensionCount() { return s_extensionCount; }

const char* VM_VariableNameInCode(const char* codeName, int32_t instanceKind, int32_t id) {
    if (id >= 0 && id < 100000) return BuiltinVariable_GetName(id);
    const char* name = s_namer ? s_namer(codeName, instanceKind, id) : nullptr;
    return name ? name : "<unknown variable>";
}

const char* VM_VariableName(const VMExecContext* context, int32_t instanceKind, int32_t id) {
    return VM_VariableNameInCode(context && context->code ? context->code->name : nullptr, instanceKind, id);
}

RefString* VM_NewStringOfLength(int32_t length) { return RefString_NewOfLength(length); }

int32_t VM_StackEntrySize(int type) { return type >= 0 && type < 16 ? g_VMStackEntrySizes[type] : 0; }

const uint8_t* RValue_FromStackEntry(RValue* out, int type, const uint8_t* entry) {
    switch (type) {
    case VM_DOUBLE: RValue_InitReal(out, VM_Read<double>(entry)); return entry + 8;
    case VM_FLOAT: RValue_InitReal(out, VM_Read<float>(entry)); return entry + 4;
    case VM_INT: RValue_InitReal(out, VM_Read<int32_t>(entry)); return entry + 4;
    case VM_LONG: RValue_InitReal(out, static_cast<double>(VM_Read<int64_t>(entry))); return entry + 8;
    case VM_BOOL: RValue_InitBool(out, VM_Read<int32_t>(entry) != 0); return entry + 4;
    case VM_VARIABLE: *out = VM_Read<RValue>(entry); return entry + 16;
    case VM_STRING:
        out->val.v64 = 0;
        out->val.str = VM_Read<RefString*>(entry);
        out->flags = 0;
        out->kind = VALUE_STRING;
        return entry + 8;
    case VM_DECLARE: RValue_InitUndefined(out); return entry;
    default: return entry;
    }
}

uint8_t* VM_ReadOperands(uint32_t word, uint8_t* sp, RValue* left, RValue* right) {
    RValue_InitUndefined(right);
    RValue_InitUndefined(left);
    const uint8_t* p = RValue_FromStackEntry(right, static_cast<int>(VM_TYPE1(word)), sp);
    p = RValue_FromStackEntry(left, static_cast<int>(VM_TYPE2(word)), p);
    return const_cast<uint8_t*>(p);
}

void VM_AbortRun(VMExecContext* context) {
    if (!context) return;
    context->pc = context->codeLength;
    context->returned = false;
    context->aborted = true;
    VM_WithReleaseRun(context);
}

void VM_StackOverflow(VMExecContext* context, const CCode* code) {
    if (context) code = context->code;
    const char* name = code && code->name ? code->name : "<unknown code>";
    VM_Error(context, "Stack overflow... in %s at call depth %d", name, context ? VM_CallDepthOf(context) : 0);
    // Every run of the chain ends: a builtin between two of them (a sort,
    // an accessor, a constructor) would otherwise call into the recursion
    // again for each of its turns, once per level.
    for (VMExecContext* run = context; run; run = run->outer) VM_AbortRun(run);
}

uint8_t* VM_GrowStack(uint8_t* sp, VMExecContext* context) {
    if (sp >= context->stackLimit) return sp;
    uint8_t* grown = VM_EnsureStack(sp, VM_STACK_MARGIN, context);
    return grown ? grown : sp;  // refused: the run has ended
}

uint8_t* VM_EnsureStack(uint8_t* sp, int32_t bytes, VMExecContext* context) {
    while (sp - context->stackBlock < static_cast<int64_t>(bytes) + VM_STACK_MARGIN) {
        int32_t oldSize = context->stackSize;
        if (static_cast<int64_t>(oldSize) + VM_STACK_BLOCK > g_VMStackLimit) {
            // The run ends; the margin still left holds what this last
            // instruction pushes.
            VM_StackOverflow(context, nullptr);
            return nullptr;
        }
        // The block doubles (up to the limit): a deep recursion copies its
        // stack a logarithmic number of times, not once every 16 KB.
        int64_t newSize = std::min<int64_t>(2 * static_cast<int64_t>(oldSize), g_VMStackLimit);
        if (newSize < static_cast<int64_t>(oldSize) + VM_STACK_BLOCK) newSize = static_cast<int64_t>(oldSize) + VM_STACK_BLOCK;
        const int32_t added = static_cast<int32_t>(newSize - oldSize);
        uint8_t* oldBlock = context->stackBlock;
        uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(newSize)));
        memcpy(block + added, oldBlock, static_cast<size_t>(oldSize));
        ptrdiff_t delta = (block + added) - oldBlock;
        const uintptr_t bytes = static_cast<uintptr_t>(oldSize);
        Relocate(context->frame, oldBlock, bytes, delta);
        Relocate(g_ScriptArguments, oldBlock, bytes, delta);
        // Every frame of the run lies in the block, and so do the pointers
        // its frames keep into it.
        for (VMCallFrame* frame = context->frame; frame; frame = frame->callerFrame) {
            Relocate(frame->callerFrame, oldBlock, bytes, delta);
            Relocate(frame->callerArguments, oldBlock, bytes, delta);
            // An end, which may be the block's own.
            Relocate(frame->argumentsEnd, oldBlock, bytes + 1, delta);
        }
        sp += delta;
        context->stackBlock = block;
        context->stackLimit = block + VM_STACK_MARGIN;
        context->stackSize = static_cast<int32_t>(newSize);
        MEM_FREE(oldBlock);
    }
    return sp;
}

uint8_t* VM_CallScript(int32_t script, int argc, uint8_t* sp, VMExecContext* context, VMLocals* locals, void*) {
    CScript* record = Script_Data(script);
    if (!record) VM_Error(context, "call to non-existent script\n");
    return VM_CallCode(record ? record->GetCode() : nullptr, argc, sp, context, locals, record);
}

uint8_t* VM_CallCode(CCode* code, int argc, uint8_t* sp, VMExecContext* context, VMLocals* locals,
                     const CScript* script) {
    uint8_t* argumentsEnd = sp + static_cast<ptrdiff_t>(argc) * 16;
    bool runnable = code && code->bytecode && code->bytecode->size > 0;
    if (runnable && !code->verified && !VM_EnsureVerified(code)) runnable = false;
    uint8_t* grown = nullptr;
    if (runnable) {
        // The trace names the script as the game's code calls it, not its
        // code record.
        if (g_VMTrace) g_OutputConsole.Output("script call = %s\n", script ? script->Name() : "");
        if (context->callDepth >= context->depthRoom) VM_StackOverflow(context, nullptr);
        else grown = VM_FrameFits(context, sp) ? sp : VM_EnsureStack(sp, VM_CALL_ROOM, context);
    }
    if (!grown) {
        // Nothing runs: the arguments are replaced by the real 0.
        if (locals) VM_ReleaseActivation(locals, nullptr);
        ReleaseValues(sp, argc);
        RValue zero;
        RValue_InitReal(&zero, 0.0);
        VM_Write(argumentsEnd - 16, zero);
        return argumentsEnd - 16;
    }
    sp = grown;
    argumentsEnd = sp + static_cast<ptrdiff_t>(argc) * 16;
    uint8_t* arguments = AlignArguments(sp, argc);
    return reinterpret_cast<uint8_t*>(VM_EnterScript(context, code, arguments, argumentsEnd, argc, locals, context->pc, nullptr));
}

namespace {
// Releases the entries of the types given, from the top down.
void ReleaseEntries(const uint8_t* types, int32_t n, uint8_t* top) {
    for (int32_t i = 0; types && i < n; ++i) {
        if (types[i] == VM_WITH_ENTRY) {
            top = VM_WithDiscard(top);
            continue;
        }
        if (types[i] == VM_STRING) RefString_ReleaseOrNull(VM_Read<RefString*>(top));
        else if (types[i] == VM_VARIABLE) VM_FreeValueAt(top);
        top += g_VMStackEntrySizes[types[i] & 0xF];
    }
}
}  // namespace

void VM_ReleaseLeftovers(const VMExecContext* context, int32_t offset, uint8_t* top) {
    if (!context->code || !context->code->leftovers) return;
    int32_t n = 0;
    ReleaseEntries(VM_LeftoversAt(context->code, offset, &n), n, top);
}

void VM_TakeLeftoverResult(const VMExecContext* context, uint8_t* top, RValue* result) {
    int32_t n = 0;
    const uint8_t* types = context->code ? VM_LeftoversAt(context->code, context->codeLength, &n) : nullptr;
    if (!types || n == 0 || types[0] == VM_WITH_ENTRY) {
        ReleaseEntries(types, n, top);
        return;
    }
    RValue_Free(result);
    ReturnValue(result, types[0], top);
    ReleaseEntries(types + 1, n - 1, top + g_VMStackEntrySizes[types[0] & 0xF]);
}

void VM_FreeTryRecords(VMExecContext* context, int32_t depth) {
    while (context->tryRecords && context->tryRecords->depth > depth) {
        VMTryRecord* r = context->tryRecords;
        context->tryRecords = r->next;
        MEM_FREE(r);
    }
}

uint8_t* VM_PopFrame(uint8_t*, VMExecContext* context) {
    RValue zero;
    RValue_InitReal(&zero, 0.0);
    return VM_LeaveScript(context, zero);
}

// ---- handlers of this file's slots ----

namespace {
// Every 4096th branch lets the message pump in; the pump may end the run
// (a bounded run past its budget), and the branch then goes nowhere.
bool CountBranch(VMExecContext* context) {
    if ((g_VMBranchCount++ & 0xFFFu) == 0xFFFu) VM_Poll(context);
    return !context->aborted;
}
}  // namespace

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (!CountBranch(context)) return sp;
    context->pc = context->instructionOffset + 4 * VM_BRANCH_OFFSET(word);
    return sp;
}

uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (!CountBranch(context)) return sp;
    if (VM_Read<int32_t>(sp) != 0) context->pc = context->instructionOffset + 4 * VM_BRANCH_OFFSET(word);
    return sp + 4;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (!CountBranch(context)) return sp;
    if (VM_Read<int32_t>(sp) == 0) context->pc = context->instructionOffset + 4 * VM_BRANCH_OFFSET(word);
    return sp + 4;
}

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    int argc = VM_IMMEDIATE16(word) & 0xFFFF;
    if (VM_TYPE1(word) == VM_VARIABLE) return VM_CallValue(argc, sp, context);
    if (VM_TYPE1(word) != VM_INT || !VM_HAS_OPERAND(word)) {
        VM_Error(context, "DoCall :: Execution Engine type error");
        VM_AbortRun(context);
        return sp;
    }
    int32_t id = VM_Read<int32_t>(operand);
    uint8_t* argumentsEnd = sp + static_cast<ptrdiff_t>(argc) * 16;
    if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE) {
        const BuiltinFunction* entry = Function_Get(id);
        RValue result;
        RValue_InitReal(&result, 0.0);
        if (!entry || !entry->handler) {
            VM_Error(context, "DoCall :: Execution Engine type error");
            VM_AbortRun(context);
            return sp;
        }
        // The handler is told the call's own count; what it may read is
        // at least the registered count.
        int readable = argc;
        if (argc < entry->argumentCount) [[unlikely]] {
            uint8_t* padded = PadBuiltinArguments(sp, argc, entry->argumentCount, context);
            if (!padded) {
                // Nothing runs: the arguments are replaced by the real 0.
                ReleaseValues(sp, argc);
                VM_Write(argumentsEnd - 16, result);
                return argumentsEnd - 16;
            }
            sp = padded;
            readable = entry->argumentCount;
            argumentsEnd = sp + static_cast<ptrdiff_t>(readable) * 16;
        }
        g_CurrentFunctionName = entry->name;
        uint8_t* arguments = AlignArguments(sp, readable);
        context->builtinArgumentsEndOffset = (context->stackBlock + context->stackSize) - argumentsEnd;
        context->builtinArgCount = readable;
        {
            ProfileScope scope(PROFILE_BUILTIN, uint32_t(id));
            entry->handler(result, context->self, context->other, argc, reinterpret_cast<RValue*>(arguments));
        }
        context->builtinArgCount = 0;
        g_VMCurrentContext = context;
        if (JS_ExceptionPending()) {
            // The run resumes at a handler (or ends): the arguments are
            // still this call's to release.
            ReleaseValues(arguments, readable);
            RValue_Free(&result);
            return sp;
        }
        ReleaseValues(arguments, readable);
        VM_StoreValue(argumentsEnd - 16, result);
        return argumentsEnd - 16;
    }
    if (id == FUNCTION_ID_SCRIPT_EXECUTE_DIRECT) {
        RValue first = VM_Read<RValue>(sp);
        int32_t script = QBGetInt32(&first, 0);
        RValue_Free(&first);
        return VM_CallScript(script, argc - 1, sp + 16, context, nullptr, nullptr);
    }
    if (id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_EXTENSION_BASE) {
        return VM_CallScript(id - FUNCTION_ID_SCRIPT_BASE, argc, sp, context, nullptr, nullptr);
    }
    RValue result;
    RValue_InitReal(&result, 0.0);
    uint8_t* arguments = AlignArguments(sp, argc);
    if (s_extensionCaller) s_extensionCaller(id - FUNCTION_ID_EXTENSION_BASE, argc, reinterpret_cast<RValue*>(arguments), &result);
    g_VMCurrentContext = context;
    ReleaseValues(arguments, argc);
    VM_StoreValue(argumentsEnd - 16, result);
    return argumentsEnd - 16;
}

uint8_t* VM_CallValue(int argc, uint8_t* sp, VMExecContext* context) {
    RValue callee = VM_Read<RValue>(sp);
    if (callee.Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("Invalid callv target");
        return sp;
    }
    if (callee.Kind() != VALUE_OBJECT || !callee.val.obj) {
        JS_ThrowTypeError("Invalid callv target #2");
        return sp;
    }
    QBObjectBase* function = callee.val.obj;
    RValue thisValue = VM_Read<RValue>(sp + 16);
    uint8_t* arguments = sp + 32;
    uint8_t* argumentsEnd = arguments + static_cast<ptrdiff_t>(argc) * 16;
    // A function of the library answers from its kept record, any other
    // from its entries.
    const JSKeptNative* kept = JS_KeptNative(function);
    RValue* script = kept ? nullptr : JS_InternalOwn(function, JS_CALL_SCRIPT);
    if (script && script->Kind() != VALUE_PTR) script = nullptr;
    RValue* native = script || kept ? nullptr : JS_InternalOwn(function, JS_CALL_CPP);
    BuiltinHandler routine = kept ? kept->routine
                             : native && native->Kind() == VALUE_PTR ? reinterpret_cast<BuiltinHandler>(native->val.ptr)
                                                                     : nullptr;
    // A call without a this-value runs on the caller's self. A string,
    // number or boolean is made an object for the call; a routine that only
    // reads it is lent one that goes back when it returns.
    CInstance* self = context->self;
    std::optional<JSPrimitiveThis> primitiveThis;
    if (thisValue.Kind() == VALUE_OBJECT || thisValue.Kind() == VALUE_PTR) {
        self = static_cast<CInstance*>(thisValue.val.ptr);
    } else if (thisValue.Kind() != VALUE_UNDEFINED && thisValue.Kind() != VALUE_NULL && thisValue.Kind() != VALUE_UNSET) {
        primitiveThis.emplace(thisValue, routine);
        if (!primitiveThis->Object()) {
            VM_Error(context, "could not convert rvalue of kind=%d to object", static_cast<int>(thisValue.Kind()));
            VM_AbortRun(context);
            return sp;
        }
        self = JS_AsSelf(primitiveThis->Object());
    }
    RValue_Free(&thisValue);
    if (script) {
        RValue* codeValue = JS_InternalOwn(function, JS_CODE);
        CCode* code = codeValue && codeValue->Kind() == VALUE_PTR ? static_cast<CCode*>(codeValue->val.ptr) : nullptr;
        const CScript* record = static_cast<const CScript*>(script->val.ptr);
        // The activation is made for code that will run (verified first: it
        // says whether the call object is wanted); the call takes it over.
        VMLocals* activation = nullptr;
        if (code && code->bytecode && code->bytecode->size > 0 && (code->verified || VM_EnsureVerified(code)))
            activation = JS_NewActivationObject(function, code, argc, reinterpret_cast<RValue*>(arguments));
        int32_t depth = context->callDepth;
        uint8_t* top = VM_CallCode(code, argc, arguments, context, activation, record);
        if (context->callDepth > depth) {
            context->self = self;
            context->other = self;
        }
        return top;
    }
    if (!routine) {
        JS_ThrowTypeError("Invalid callv target #1");
        return sp;
    }
    RValue result;
    RValue_InitUndefined(&result);
    // A builtin of the table reached through its function object reads its
    // registered arguments as a direct call's handler does. The callee and
    // this entries above the arguments are spent: padding may reuse them.
    int readable = argc;
    if (const BuiltinFunction* entry = JS_BuiltinOf(function)) {
        g_CurrentFunctionName = entry->name;
        if (argc < entry->argumentCount) {
            uint8_t* padded = PadBuiltinArguments(arguments, argc, entry->argumentCount, context);
            if (!padded) {
                ReleaseValues(arguments, argc);
                VM_Write(argumentsEnd - 16, result);
                return argumentsEnd - 16;
            }
            // The block may have moved: nothing above the arguments is read again.
            sp = arguments = padded;
            readable = entry->argumentCount;
            argumentsEnd = arguments + static_cast<ptrdiff_t>(readable) * 16;
        }
    }
    uint8_t* aligned = AlignArguments(arguments, readable);
    context->builtinArgumentsEndOffset = (context->stackBlock + context->stackSize) - argumentsEnd;
    context->builtinArgCount = readable;
    routine(result, self, self, argc, reinterpret_cast<RValue*>(aligned));
    context->builtinArgCount = 0;
    g_VMCurrentContext = context;
    if (primitiveThis) primitiveThis->Returned(result);
    ReleaseValues(aligned, readable);
    if (JS_ExceptionPending()) {
        RValue_Free(&result);
        return sp;
    }
    VM_StoreValue(argumentsEnd - 16, result);
    return argumentsEnd - 16;
}

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    int type = static_cast<int>(VM_TYPE1(word));
    RValue value;
    ReturnValue(&value, type, sp);
    uint8_t* below = sp + (type == VM_IMMEDIATE ? 0 : VM_StackEntrySize(type));
    // Most codes leave nothing behind: no call on every return for them.
    if (context->code && context->code->leftovers) VM_ReleaseLeftovers(context, context->instructionOffset, below);
    if (context->callDepth == 0) {
        below -= 16;
        VM_StoreValue(below, value);
        context->returned = true;
        context->pc = context->codeLength;
        return below;
    }
    return VM_LeaveScript(context, value);
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    VM_ReleaseLeftovers(context, context->instructionOffset, sp);
    if (context->callDepth > 0) return VM_PopFrame(sp, context);
    context->exited = true;
    context->pc = context->codeLength;
    return sp;
}

uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    int32_t sub = VM_IMMEDIATE16(word);
    if (sub == -1) {
        int32_t index = VM_Read<int32_t>(sp);
        if (index < 0) VM_Error(context, "Array index must be +'ve");
        else if (index >= ARRAY_ROW_STRIDE) VM_Error(context, "Array index must be < %d", ARRAY_ROW_STRIDE);
    }
    // Sub-operation 0 is a breakpoint or the debugger's single step; every
    // other value does nothing.
    if (sub == 0) return VM_HandleBreakpoint(sp, context);
    return sp;
}

const VMHandler g_VMOpHandlers[32] = {
    Push, DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushI, Pop, DoDup, DoConv,
    DoMul, DoDiv, DoRem, DoMod, DoAdd, DoSub, DoAnd, DoOr,
    DoXor, DoNeg, DoNot, DoShl, DoShr, DoSet, DoBranch, DoBranchTrue,
    DoBranchFalse, DoCall, DoPushEnv, DoPopEnv, DoRet, DoExit, DoPopNull, DoPopNull,
};
