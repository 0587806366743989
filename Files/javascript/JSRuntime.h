// The object runtime's front door for the rest of the runner: start-up and
// game end, and the builtins through which compiled code reaches it.
#pragma once

#include "Files/Code/Function.h"

class QBObjectBase;

// The 21 entry builtins ("$ERROR" ... "@@ForInIteratorDelete@@"), in their
// fixed order; registered for every game at the end of the "Quib.." group.
void JS_RegisterVMBuiltins();

// Entry builtins of object literals, accessors, this, scopes, new,
// instanceof and array literals.
void F_JS_NewObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_NewProperty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_This(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_GlobalScope(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_new(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_instanceof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_NewArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Adds the accessor properties of an instance's builtin variables (every
// builtin variable that is not global), enumerable; JS_Forget... drops the
// shared accessors at game end.
void JS_AddBuiltinVariableAccessors(QBObjectBase* instance);
void JS_ForgetBuiltinVariableAccessors();
// The global "resource" object: every resource's index under its name.
void JS_BuildResourceObject();
