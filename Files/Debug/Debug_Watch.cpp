#include "Files/Debug/Debug_Watch.h"

#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBreakpoints.h"
#include "Files/Code/VMHandlers.h"
#include "Files/Code/VMLocals.h"
#include "Files/Code/VMVerify.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Object/Instance.h"
#include "Files/javascript/JSThrow.h"
#include "Files/Variable/VariableNames.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kUnable = "Unable to evaluate";
constexpr uint32_t kStringPushWord = 0xC0070000u;

CInstance* s_scratch = nullptr;
const std::vector<std::string>* s_watchStrings = nullptr;
bool s_evaluating = false;

// A watch is the debugger's own code run inside the stopped game: one that
// never ends would hold the game and the link with it. The interpreter
// calls its message pump every 4096 branches; past this many calls the
// watch is stopped and fails.
constexpr int32_t kWatchPumpLimit = 256;
int32_t s_watchPumps = 0;
VMMessagePump s_gamePump = nullptr;

void WatchPump() {
    if (s_gamePump) s_gamePump();
    if (++s_watchPumps < kWatchPumpLimit) return;
    // Nested runs (a builtin that runs code) end one by one, innermost first.
    g_ErrorOccurred = true;
    VM_AbortRun(g_VMCurrentContext);
}

int32_t WatchStringCount() { return s_watchStrings ? int32_t(s_watchStrings->size()) : 0; }
const char* WatchStringText(int32_t index) {
    return s_watchStrings && index >= 0 && index < WatchStringCount() ? (*s_watchStrings)[size_t(index)].c_str()
                                                                        : nullptr;
}

uint32_t WordAt(const std::vector<uint8_t>& b, size_t at) {
    uint32_t w;
    std::memcpy(&w, b.data() + at, 4);
    return w;
}
void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t w) { std::memcpy(b.data() + at, &w, 4); }

// Every patched word lies whole inside the bytecode; false otherwise.
bool Patch(DebugWatch& w) {
    std::vector<uint8_t>& b = w.bytecode;
    // Locals are named by the stopped code's own table.
    const char* codeName = g_VMCurrentContext && g_VMCurrentContext->code ? g_VMCurrentContext->code->name : nullptr;
    for (const DebugWatch::Reference& ref : w.variables) {
        for (uint32_t offset : ref.offsets) {
            if (uint64_t(offset) + 8 > b.size()) return false;
            // The id the game's own code has for the name in the scope the
            // instruction names. A name the game never used names no value
            // the watch could read; adding it would let every watch grow
            // the run's name table.
            const int32_t scope = int16_t(WordAt(b, offset) & 0xFFFFu);
            const int32_t id = Variable_FindIdInScope(codeName, scope, ref.name.c_str());
            if (id < 0) return false;
            PutWord(b, offset + 4, (WordAt(b, offset + 4) & 0xF0000000u) | (uint32_t(id) & 0x0FFFFFFFu));
        }
    }
    for (const DebugWatch::Reference& ref : w.functions) {
        int32_t id = -1;
        if (!Code_Function_Find(ref.name.c_str(), &id)) return false;
        for (uint32_t offset : ref.offsets) {
            if (uint64_t(offset) + 8 > b.size()) return false;
            PutWord(b, offset + 4, uint32_t(id));
        }
    }
    for (uint32_t offset : w.stringOffsets) {
        if (offset < 4 || uint64_t(offset) > b.size()) return false;
        PutWord(b, offset - 4, kStringPushWord);
    }
    return true;
}

void Unable(RValue* out) {
    RValue_Free(out);
    RValue_InitString(out, kUnable);
}

}  // namespace

void Debug_EvaluateWatch(DebugWatch& watch, RValue* out) {
    RValue_InitUndefined(out);
    // A watch runs game code: only on the main thread, never while a modal
    // dialog holds it.
    if (Debug_OnServiceThread() || watch.bytecode.empty() || watch.bytecode.size() % 4 != 0 || !Patch(watch)) {
        Unable(out);
        return;
    }
    VMExecContext* current = g_VMCurrentContext;
    CInstance* self = current && current->self ? current->self : nullptr;
    CInstance* other = current && current->other ? current->other : self;
    if (!self) {
        if (!s_scratch) s_scratch = MEM_NEW(CInstance, 0.0f, 0.0f, 0, 0, false);
        self = other = s_scratch;
    }
    VMLocals* locals = current ? current->locals : nullptr;

    CCode* code = MEM_NEW(CCode, -1, false);
    code->name = "watch";
    code->bytecode = MEM_NEW(VMBuffer);
    code->bytecode->size = int32_t(watch.bytecode.size());
    code->bytecode->data = static_cast<uint8_t*>(MEM_ALLOC(watch.bytecode.size()));
    code->bytecode->ownsData = true;
    std::memcpy(code->bytecode->data, watch.bytecode.data(), watch.bytecode.size());
    if (locals) code->localsCount = locals->count;

    static const VMStringSource watchStrings{WatchStringCount, WatchStringText};
    s_watchStrings = &watch.strings;
    VM_SetDebugStringSource(&watchStrings);
    const bool nonFatal = g_ErrorsNonFatal;
    g_ErrorsNonFatal = true;
    g_ErrorOccurred = false;
    // Breakpoints and a step the debugger asked for belong to the game, not
    // to the watch: a stop inside it would wait on the link that is busy
    // serving this very request.
    // An exception the watch throws is the watch's own: the game's state of
    // throwing (and the value it threw) is put back as it was.
    const JSExceptionState gameException = g_JSException;
    RValue gameThrown;
    RValue_Copy(&gameThrown, &g_JSThrownValue);
    const int32_t stepMode = g_VMStep.mode;
    g_VMStep.mode = -1;
    s_evaluating = true;
    s_watchPumps = 0;
    s_gamePump = VM_GetMessagePump();
    VM_SetMessagePump(WatchPump);
    const bool sound = VM_EnsureVerified(code);
    // The watch runs as an outermost run: a throw it does not catch ends it
    // there, and never unwinds the stopped game's own frames to a handler.
    g_VMCurrentContext = nullptr;
    if (sound) VM_ExecuteCode(code, self, other, out, locals, 0, nullptr, 0, nullptr);
    // What the watch read of the stopped code's locals (a call's arguments
    // object, the locals themselves as a closure's scope) it may have stored
    // anywhere: the call no longer releases them when it returns, and the
    // collector decides.
    if (current && locals && g_ObjectRuntimeMode) current->localsRetained = VM_LOCALS_RETAINED;
    const bool failed = !sound || g_ErrorOccurred;
    VM_SetMessagePump(s_gamePump);
    s_evaluating = false;
    VM_SetStepMode(stepMode);
    g_ErrorOccurred = false;
    g_ErrorsNonFatal = nonFatal;
    VM_SetDebugStringSource(nullptr);
    s_watchStrings = nullptr;
    g_VMCurrentContext = current;
    JS_ClearException();
    g_JSException = gameException;
    RValue_Copy(&g_JSThrownValue, &gameThrown);
    RValue_Free(&gameThrown);
    MEM_DELETE(code);
    if (failed) Unable(out);
}

bool Debug_EvaluatingWatch() { return s_evaluating; }

void Debug_FreeWatchScratch() {
    MEM_DELETE(s_scratch);
    s_scratch = nullptr;
}
