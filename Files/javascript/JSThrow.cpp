/*
 * Carries a thrown script value to its handler by editing interpreter state and then returning
 * normally. F_JS_try_hook links a record to the running frame, JS_Throw stores the value, and
 * JS_UnwindToHandler picks a record and sets that run's pc, which JS_ResumeAtHandler later
 * completes with the stack height. F_JS_finish_catch and F_JS_finish_finally use the inFlight mark
 * to tell a caught value from one that must travel on. The two globals hold a single exception, so
 * a new throw replaces the one before.
 */
#include "Files/javascript/JSThrow.h"

#include <cstdio>

#include "Files/Code/Code.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMStack.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSObject.h"
#include "Platform/MemoryManager.h"

JSExceptionState g_JSException;
RValue g_JSThrownValue = {{0}, 0, VALUE_UNDEFINED};

namespace {

// Stack heights are kept as distances back from this end, because the stack grows downwards.
uint8_t* BlockEnd(VMExecContext* context) { return context->stackBlock + context->stackSize; }

// Records are linked newest first, so testing the head is enough. With a record of depth 2 and
// callDepth 3 the answer is null, which makes the unwinding pop frame 3 and then find the record.
VMTryRecord* RecordOfCurrentFrame(VMExecContext* context) {
    VMTryRecord* r = context->tryRecords;
    return r && r->depth == context->callDepth ? r : nullptr;
}

void Unhook(VMExecContext* context) {
    VMTryRecord* r = RecordOfCurrentFrame(context);
    if (!r) return;
    context->tryRecords = r->next;
    MEM_FREE(r);
}

// Only offsets the verifier followed as handlers of this code are entered;
// bare tells whether the handler is entered without the thrown value.
bool IsHandlerEntry(const VMExecContext* context, int32_t pc, bool* bare) {
    // bare is written only when the offset is found, so callers set it beforehand.
    const CCode* code = context->code;
    if (!code || pc < 0 || pc >= context->codeLength) return false;
    for (int32_t i = 0; i < code->handlerCount; ++i)
        if ((code->handlerEntries[i] & ~VM_HANDLER_BARE) == pc) {
            *bare = (code->handlerEntries[i] & VM_HANDLER_BARE) != 0;
            return true;
        }
    return false;
}

// JS_Throw takes its own copy, so both locals are freed here even though the exception is still
// pending.
void ThrowError(const char* name, QBObjectBase* prototype, const char* message) {
    RValue text, error;
    RValue_InitString(&text, message ? message : "");
    RValue_InitUndefined(&error);
    JS_NewErrorObject(name, prototype, error, 1, &text);
    JS_Throw(error);
    RValue_Free(&error);
    RValue_Free(&text);
}

void ReportUncaught() {
    RValue text;
    RValue_InitUnset(&text);
    // The text of an object runs its toString, which must not see the
    // exception as pending.
    const char* shown = "";
    if (JS_ToString(text, g_JSThrownValue) == JS_STATUS_OK) shown = RValue_GetString(&text);
    if (JS_ExceptionPending()) shown = "";  // its toString threw in turn
    // The mark is lowered before the report, whether or not the toString above raised it again.
    g_JSException.pending = false;
    Builtin_Error("Unable to find a handler for exception %s", shown ? shown : "");
    RValue_Free(&text);
    // A report that does not end the game lets the code go on after the
    // throw; otherwise every run of this moment ends.
    if (!g_ErrorsNonFatal) {
        // Pending without a target matches no run, so none resumes; JS_RunsEnded lifts the mark
        // afterwards.
        g_JSException.pending = true;
        g_JSException.target = nullptr;
    }
}

}  // namespace

// The copy comes before the free because value may be g_JSThrownValue itself. Control returns to
// the caller, so native code has to check JS_ExceptionPending before it goes on.
void JS_Throw(const RValue& value) {
    RValue copy;
    RValue_Copy(&copy, &value);
    RValue_Free(&g_JSThrownValue);
    g_JSThrownValue = copy;
    g_JSException.inFlight = true;
    JS_UnwindToHandler();
}

void JS_UnwindToHandler() {
    for (VMExecContext* context = g_VMCurrentContext; context; context = context->outer) {
        if (context->aborted) continue;
        while (context->callDepth >= 1 && !RecordOfCurrentFrame(context)) VM_PopFrame(nullptr, context);
        VMTryRecord* r = RecordOfCurrentFrame(context);
        if (!r) continue;
        // An offset of -1 means the statement has no such block. Take a record with catch 40 and
        // finally 90: the first throw enters 40 and leaves -1 and 90, so a throw inside the catch
        // block enters 90 and removes the record.
        int32_t pc = r->catchOffset != -1 ? r->catchOffset : r->finallyOffset;
        bool bare = false;
        if (!IsHandlerEntry(context, pc, &bare)) {
            Unhook(context);
            continue;
        }
        g_JSException.pending = true;
        g_JSException.target = context;
        g_JSException.resumeOffset = r->stackOffset;
        g_JSException.resumeBare = bare;
        context->pc = pc;
        // A throw from the catch block goes on to this statement's finally
        // block, and from there (or from a catch without one) outwards.
        if (r->catchOffset != -1 && r->finallyOffset != -1) {
            r->catchOffset = -1;
            r->entered = true;
        } else {
            // The record goes before its last block runs; otherwise a throw inside that block
            // would enter the same block again.
            Unhook(context);
        }
        return;
    }
    ReportUncaught();
}

uint8_t* JS_ResumeAtHandler(VMExecContext* context) {
    uint8_t* sp = BlockEnd(context) - g_JSException.resumeOffset;
    g_JSException.pending = false;
    g_JSException.target = nullptr;
    // A finally block that the protected block also runs into finds the
    // stack as that path leaves it; "@@finish_finally@@" hands the value on.
    if (g_JSException.resumeBare) return sp;
    // One value slot is 16 bytes. With resumeOffset 64 the handler's height is 64 bytes below the
    // block's end, and the pushed value starts at 80. The stack gets a copy because
    // F_JS_finish_finally may still need the global one.
    sp -= 16;
    RValue copy;
    RValue_Copy(&copy, &g_JSThrownValue);
    VM_StoreValue(sp, copy);
    return sp;
}

// An exception that has a target is left alone, since its run has yet to resume.
void JS_RunsEnded() {
    if (g_JSException.pending && !g_JSException.target) g_JSException.pending = false;
}

void JS_ClearException() {
    g_JSException = JSExceptionState{};
    RValue_Free(&g_JSThrownValue);
}

void JS_ThrowTypeError(const char* message) { ThrowError("TypeError", g_JSTypeErrorPrototype, message); }
void JS_ThrowSyntaxError(const char* message) { ThrowError("SyntaxError", g_JSSyntaxErrorPrototype, message); }
void JS_ThrowRangeError(const char* message) { ThrowError("RangeError", g_JSRangeErrorPrototype, message); }
void JS_ThrowReferenceError(const char* message) {
    ThrowError("ReferenceError", g_JSReferenceErrorPrototype, message);
}

// The internal class is "Error" for every kind; scripts tell the kinds apart by the prototype and
// the name property. A null prototype falls back to the plain object prototype.
void JS_NewErrorObject(const char* name, QBObjectBase* prototype, RValue& result, int argc, RValue* args) {
    const char* message = argc > 0 ? QBGetString(args, 0) : "";
    RValue text;
    RValue_InitString(&text, message ? message : "");
    JS_NewPlainObject(result, nullptr, nullptr, 0, nullptr);
    QBObjectBase* o = result.val.obj;
    JS_SetInternalObject(o, JS_PROTOTYPE, prototype ? prototype : g_JSObjectPrototype);
    JS_SetInternalString(o, JS_CLASS, "Error");
    JS_SetInternalReal(o, JS_EXTENSIBLE, 1.0);
    o->AddPropertyValue("message", &text, 0);
    o->AddPropertyString("name", name, 0);
    JS_GivePrototypeCell(o);
    RValue_Free(&text);
}

// A missing argument counts as -1, no such block. The new record becomes the head of the list, so
// the innermost try statement is met first, and the cleared allocation leaves entered false.
void F_JS_try_hook(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    VMExecContext* context = g_VMCurrentContext;
    if (!context) return;
    VMTryRecord* r = static_cast<VMTryRecord*>(MEM_ALLOC_CLEAR(sizeof(VMTryRecord)));
    r->catchOffset = argc > 0 ? QBGetInt32(args, 0) : -1;
    r->finallyOffset = argc > 1 ? QBGetInt32(args, 1) : -1;
    r->depth = context->callDepth;
    r->stackOffset = context->builtinArgumentsEndOffset;
    r->next = context->tryRecords;
    context->tryRecords = r;
}

// Removes the current frame's newest record and does nothing when that frame has none, so a
// caller's record stays hooked.
void F_JS_try_unhook(RValue&, CInstance*, CInstance*, int, RValue*) {
    if (g_VMCurrentContext) Unhook(g_VMCurrentContext);
}

void F_JS_throw(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    RValue undefined;
    RValue_InitUndefined(&undefined);
    JS_Throw(argc > 0 ? args[0] : undefined);
}

void F_JS_finish_catch(RValue&, CInstance*, CInstance*, int, RValue*) {
    // If this mark stayed up, the finally block after the catch would throw the caught value again
    // when it ends.
    g_JSException.inFlight = false;
    g_JSException.target = nullptr;
}

void F_JS_finish_finally(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VMExecContext* context = g_VMCurrentContext;
    // The statement whose catch ran is over once its finally block ends.
    if (context && RecordOfCurrentFrame(context) && RecordOfCurrentFrame(context)->entered) Unhook(context);
    if (!g_JSException.inFlight) return;
    RValue thrown;
    // Copied before unwinding, because reporting an uncaught value can run a script toString that
    // throws and replaces the global.
    RValue_Copy(&thrown, &g_JSThrownValue);
    // inFlight is still set, so each finally block on the way out comes back here until a catch
    // block takes the value.
    JS_UnwindToHandler();
    RValue_Free(&result);
    result = thrown;
}

// Goes straight to the runtime's error report without JS_Throw, so no try record is looked up.
void F_JS_Error(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = argc > 0 ? QBGetString(args, 0) : "";
    Builtin_Error("%s", text ? text : "");
}

// The spelling of kind becomes the object's name property, which scripts can read.
#define JS_ERROR_CONSTRUCTOR(kind, prototype)                                                  \
    void JS_##kind##_Construct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { \
        JS_NewErrorObject(#kind, prototype, result, argc, args);                               \
    }
JS_ERROR_CONSTRUCTOR(Error, g_JSErrorPrototype)
JS_ERROR_CONSTRUCTOR(EvalError, g_JSEvalErrorPrototype)
JS_ERROR_CONSTRUCTOR(RangeError, g_JSRangeErrorPrototype)
JS_ERROR_CONSTRUCTOR(ReferenceError, g_JSReferenceErrorPrototype)
JS_ERROR_CONSTRUCTOR(SyntaxError, g_JSSyntaxErrorPrototype)
JS_ERROR_CONSTRUCTOR(TypeError, g_JSTypeErrorPrototype)
JS_ERROR_CONSTRUCTOR(URIError, g_JSURIErrorPrototype)
#undef JS_ERROR_CONSTRUCTOR
