// Number: the constructor over Number.prototype (its constants and methods
// come with the Number library).
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSThrow.h"

namespace {

double NumberOfArguments(int argc, RValue* args) {
    RValue n;
    RValue_InitReal(&n, 0.0);
    if (argc > 0) JS_ToNumber(n, args[0]);
    return n.Kind() == VALUE_REAL ? n.val.real : 0.0;
}

void NumberCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double d = NumberOfArguments(argc, args);
    RValue_Free(&result);
    RValue_InitReal(&result, d);
}

void NumberConstruct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double d = NumberOfArguments(argc, args);
    if (JS_ExceptionPending()) return;
    RValue_Free(&result);
    RValue_InitObject(&result, JS_NewNumberObject(d));
}

}  // namespace

void JS_InitNumberObject(QBObjectBase*) {
    QBObjectBase* number =
        JS_NewConstructor(NumberCall, NumberConstruct, 0, g_JSNumberPrototype, JS_ATTR_WC, JS_ATTR_NONE);
    JS_AddGlobal("Number", number);
}
