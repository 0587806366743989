/*
 * Assembles native functions, prototypes and constructors from the object runtime's primitives and
 * attaches them to their owners. A constructor and its prototype end up pointing at each other:
 * cell 0 of the function holds the prototype, whose "constructor" property holds the function.
 */
#include "Files/javascript/JSLibrarySetup.h"

#include "Files/Variable/VariableAccess.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSThrow.h"

void JS_AddMethod(QBObjectBase* on, const char* name, BuiltinHandler routine, int32_t length, uint32_t flags) {
    on->AddPropertyObject(name, JS_NewNativeFunction(routine, length, false), flags);
}

QBObjectBase* JS_StandardPrototype(QBObjectBase*& prototype, const char* className, QBObjectBase* parent) {
    if (!prototype) prototype = JS_NewPlainObjectRecord();
    JS_SetInternalString(prototype, JS_CLASS, className);
    JS_SetInternalObject(prototype, JS_PROTOTYPE, parent);
    return prototype;
}

QBObjectBase* JS_MakeConstructor(BuiltinHandler call, int32_t length, BuiltinHandler construct,
                                 QBObjectBase* prototype, uint32_t cellFlags, uint32_t constructorFlags) {
    QBObjectBase* f = JS_NewNativeFunction(call, length, false);
    // The function was made with withConstruct false, so it carries no default construct routine
    // and this entry supplies it.
    JS_SetInternalPointer(f, JS_CONSTRUCT, reinterpret_cast<void*>(construct));
    RValue* cell = f->Cell(0);
    // The cell's old value is released before the prototype overwrites it.
    RValue_Free(cell);
    RValue_InitObject(cell, prototype);
    cell->flags = cellFlags;
    prototype->AddPropertyObject("constructor", f, constructorFlags);
    return f;
}

void JS_AddGlobal(const char* name, QBObjectBase* object) {
    // Without a global object nothing is added and nothing is thrown.
    if (g_GlobalObject) g_GlobalObject->AddPropertyObject(name, object, JS_ATTR_NONE);
}

void JS_Unimplemented(RValue&, CInstance*, CInstance*, int, RValue*) { JS_ThrowReferenceError("unimplemented function"); }
