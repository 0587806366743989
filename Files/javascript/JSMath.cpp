// Math: the object itself (its constants and functions come with the Math library).
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"

void JS_InitMathObject(QBObjectBase*) { JS_AddGlobal("Math", JS_NewPrototypeObject("Math")); }
