// The seven error constructors over their prototypes; called or
// constructed they make the same error object.
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSThrow.h"

void JS_InitErrorObjects(QBObjectBase*) {
    struct Kind {
        const char* name;
        BuiltinHandler construct;
        QBObjectBase* prototype;
    };
    const Kind kinds[] = {
        {"Error", JS_Error_Construct, g_JSErrorPrototype},
        {"EvalError", JS_EvalError_Construct, g_JSEvalErrorPrototype},
        {"RangeError", JS_RangeError_Construct, g_JSRangeErrorPrototype},
        {"ReferenceError", JS_ReferenceError_Construct, g_JSReferenceErrorPrototype},
        {"SyntaxError", JS_SyntaxError_Construct, g_JSSyntaxErrorPrototype},
        {"TypeError", JS_TypeError_Construct, g_JSTypeErrorPrototype},
        {"URIError", JS_URIError_Construct, g_JSURIErrorPrototype},
    };
    for (const Kind& k : kinds)
        JS_AddGlobal(k.name, JS_NewConstructor(k.construct, k.construct, 0, k.prototype, JS_ATTR_WC, JS_ATTR_NONE));
}
