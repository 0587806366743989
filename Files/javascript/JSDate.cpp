// Date: the constructor over Date.prototype (construction, arithmetic and
// the members come with the Date library).
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"

void JS_InitDateObject(QBObjectBase*) {
    QBObjectBase* date =
        JS_NewConstructor(JS_Unimplemented, JS_Unimplemented, 7, g_JSDatePrototype, JS_ATTR_WC, JS_ATTR_NONE);
    JS_AddGlobal("Date", date);
}
