// Boolean: the constructor over Boolean.prototype.
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"

void JS_InitBooleanObject(QBObjectBase*) {
    QBObjectBase* boolean =
        JS_NewConstructor(JS_Boolean_Call, JS_BooleanConstruct, 0, g_JSBooleanPrototype, JS_ATTR_WC, JS_ATTR_NONE);
    JS_AddGlobal("Boolean", boolean);
}
