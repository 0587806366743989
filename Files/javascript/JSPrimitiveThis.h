// The object a string, number or boolean becomes as the this of a method
// called on it (s.charAt(i), (5).toString()), and member reads on numbers
// and booleans.
//
// The library's own methods of strings, numbers and booleans, and the
// Object.prototype methods they inherit, do nothing with their this but
// read it. The object made for a call of one of them is reached by that
// call alone: it is lent unregistered and given back when the call
// returns, kept whole for the next such call, which sets only its value.
// Whatever comes to reach it (a script function run with it as this, a
// method that returns it) registers it first, and the collector takes
// over. Every other callee, a script function added to String.prototype
// among them, is given a registered object, as it always was: it may keep
// its this anywhere.
#pragma once

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class QBObjectBase;

// Whether routine reads its this and does nothing else with it (it may
// call a function with it as this: JS_Call registers it for any other).
bool JS_ReadsThisOnly(BuiltinHandler routine);

// The this of one call on a primitive value.
class JSPrimitiveThis {
public:
    // value: a string, number or boolean (any other value gets what
    // F_JS_ToObject makes of it). routine: the native routine about to run,
    // null for a script function.
    JSPrimitiveThis(const RValue& value, BuiltinHandler routine);
    // A lent object nothing else reached goes back.
    ~JSPrimitiveThis();
    JSPrimitiveThis(const JSPrimitiveThis&) = delete;
    JSPrimitiveThis& operator=(const JSPrimitiveThis&) = delete;

    // Null when the value has no object form.
    QBObjectBase* Object() const { return m_object; }
    // The call's result: a lent object it is stays, registered.
    void Returned(const RValue& result);

private:
    QBObjectBase* m_object = nullptr;
    int m_kind = 0;
    bool m_lent = false;
};

// Whether object is lent to a call now (and so reached by it alone).
bool JS_IsLentThis(const QBObjectBase* object);
// A lent object's "[[PrimitiveValue]]"; null for any other object.
const RValue* JS_LentPrimitive(const QBObjectBase* object);
// A lent object about to be reached by more than the call it was lent to:
// registered, with the object it keeps in its "prototype" cell, and left to
// the collector. Any other object is left as it is.
void JS_KeepLentThis(QBObjectBase* object);

// A member read on a number or boolean: out becomes what reading name of an
// object made of the value gives (a copy, flags 0), without making one;
// false when the read needs the object. Strings: JS_StringReadMember.
bool JS_PrimitiveReadMember(const RValue& value, const char* name, RValue* out);

// Frees the objects waiting to be lent (the library goes, or whoever counts
// blocks between runs).
void JS_FreeSpareThisObjects();
