// JSON: the object with stringify (the JSON bridge); parse comes with the
// JSON library.
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"

void JS_InitJsonObject(QBObjectBase*) {
    QBObjectBase* json = JS_NewPrototypeObject("Object");
    JS_AddMethod(json, "parse", JS_Unimplemented, 0, JS_ATTR_WC);
    JS_AddMethod(json, "stringify", JS_JsonStringify, 0, JS_ATTR_WC);
    JS_AddGlobal("JSON", json);
}
