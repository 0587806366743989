/*
 * Splits calling one function many times into a single preparation and a cheap step per call.
 * JS_PrepareCallback looks up the script marker, the code and the scope on the function object;
 * JS_CallCallback then reads only the filled struct and either runs the code directly or goes
 * through JS_Call. A callback therefore has to be prepared before its first call.
 */
#include "Files/javascript/JSCallback.h"

#include <vector>

#include "Files/Code/Code.h"
#include "Files/javascript/JSCallObjects.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSThrow.h"

void JS_PrepareCallback(QBObjectBase* function, JSCallback& callback) {
    callback = JSCallback{};
    callback.function = function;
    RValue* script = function ? JS_InternalOwn(function, JS_CALL_SCRIPT) : nullptr;
    // A null function ends here too, with script still false, so its calls take the JS_Call path.
    if (!script || script->Kind() != VALUE_PTR) return;
    callback.script = true;
    RValue* code = JS_InternalOwn(function, JS_CODE);
    CCode* c = code && code->Kind() == VALUE_PTR ? static_cast<CCode*>(code->val.ptr) : nullptr;
    // Without bytecode code stays null, and a call then runs nothing.
    if (c && c->bytecode && c->bytecode->size > 0) callback.code = c;
    callback.scope = JS_ScopeOf(function);
}

int32_t JS_CallCallback(const JSCallback& callback, QBObjectBase* thisObject, RValue& result, int argc,
                        const RValue* values) {
    if (argc < 0) argc = 0;
    if (!callback.script) {
        // Up to four arguments are copied on the stack; only a fifth makes the vector allocate.
        RValue few[4];
        std::vector<RValue> many(argc > 4 ? static_cast<size_t>(argc) : 0);
        RValue* copies = argc > 4 ? many.data() : few;
        for (int i = 0; i < argc; ++i) RValue_Copy(&copies[i], &values[i]);
        int32_t status = JS_Call(thisObject, result, callback.function, argc, copies);
        for (int i = 0; i < argc; ++i) RValue_Free(&copies[i]);
        return status;
    }
    // Read only: the activation's arguments object and the run's stack
    // take copies.
    RValue* args = const_cast<RValue*>(values);
    JS_ExposeThis(thisObject);
    if (callback.code)
        JS_RunScriptCode(thisObject, result, callback.function, callback.code, callback.scope, argc, args);
    return JS_ExceptionPending() ? 2 : 0;
}
