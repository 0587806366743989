// The call object of a call of a script function value: its arguments
// object, which the activation keeps in cell 0. Where the called code can do
// no more with it than read a member at once, nothing but the call reaches
// it: it is made unregistered, freed when the call returns, and kept whole
// (its internal entries, "length", "callee" and element storage) for the
// next such call, which then sets only what differs. Anything that reaches
// it later (a closure capturing the activation, a getter run with it as
// this, the debugger) registers it first (VM_ExposeObject), and the
// collector takes over.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

class QBObjectBase;

// The arguments object for a call of the script function function, whose
// code declares declared arguments, with argc arguments. shared: the code
// may let it out, or the debugger may show it: a registered object as the
// library makes any. Otherwise one only the call reaches.
QBObjectBase* JS_NewCallObject(QBObjectBase* function, int32_t declared, int argc, RValue* args, bool shared);
// An unregistered call object whose call returned: its elements are
// released and it waits for reuse, or is freed past a bound.
void JS_RecycleCallObject(QBObjectBase* call);
// A getter, setter or function about to run with object as this: an
// arguments object only its call reached so far is now reached by it too,
// and so is the object lent as this to a method called on a primitive,
// unless routine (the native routine about to run; null for anything else)
// only reads its this (JSPrimitiveThis.h).
void JS_ExposeThis(QBObjectBase* object, BuiltinHandler routine = nullptr);
// Frees the spare call objects (the game's library goes, or whoever counts
// blocks between runs).
void JS_FreeSpareCallObjects();
