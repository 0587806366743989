// Exceptions of the object runtime: script values thrown through the
// runtime's own unwinding (never native exceptions), try records on the
// interpreter's frames, and the seven error kinds.
//
// A throw records the value and looks for the nearest try record, from the
// innermost run outwards, popping script frames that have none. The run
// that holds the handler resumes at it with the value on its stack; every
// run in between ends, and native callers between them see the pending
// exception (status 2) and return at once. With no handler anywhere the
// exception is reported as a runtime error.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

struct VMExecContext;
class QBObjectBase;

struct JSExceptionState {
    bool inFlight = false;            // from a throw until its catch block starts
    bool pending = false;             // from the unwinding until a run resumes at the handler
    VMExecContext* target = nullptr;  // the run that resumes; null: every run ends
    int64_t resumeOffset = 0;         // the stack height it resumes at, from its block's end
    bool resumeBare = false;          // the handler is entered without the thrown value pushed
};
extern JSExceptionState g_JSException;
extern RValue g_JSThrownValue;

inline bool JS_ExceptionPending() { return g_JSException.pending; }

void JS_Throw(const RValue& value);
void JS_ThrowTypeError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_UnwindToHandler();
// Forgets the exception state and the thrown value (game end, tests).
void JS_ClearException();

// The interpreter's side: when the pending exception is aimed at this run,
// the thrown value is put at the handler's stack height and that height
// returned; the pending mark is cleared.
uint8_t* JS_ResumeAtHandler(VMExecContext* context);
// The outermost run ended: an exception that ended every run is over.
void JS_RunsEnded();

// Builds an error object into result: the message is argument 0 as text,
// empty without arguments.
void JS_NewErrorObject(const char* name, QBObjectBase* prototype, RValue& result, int argc, RValue* args);

// Builtins of the try statement, throw and the test-failure reports.
void F_JS_try_hook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_try_unhook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_throw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_finish_catch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_finish_finally(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_Error(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The seven error constructors, called or constructed.
void JS_Error_Construct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_EvalError_Construct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_RangeError_Construct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_ReferenceError_Construct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_SyntaxError_Construct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_TypeError_Construct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_URIError_Construct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
