// The add of two strings, for the typed and the object-runtime operators.
// s += t is push s, push t, add, pop s: copying s at every add makes a text
// built a piece at a time cost its length squared. So where nothing but
// the add itself could tell, the left string's own record takes the right
// text at its end instead (its text block grows by doubling, so building a
// text costs its length): when the add's operand is the only holder of the
// record (a string the expression itself made), or when the one other
// holder is the variable that the very next instruction stores the sum
// into. Every other holder (a copy in another variable, an array, a map,
// an instance, a constant, a reader of the text) keeps its count on the
// record, and the add then makes a new string as before. While the debugger
// steps, it could look between the add and the store, and every add makes
// a new string.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

struct VMExecContext;

// The joined string, counted for the caller: a new record, or a grown with
// one more reference. next is the address of the instruction after the add.
// Null (nothing changed) when the join would pass the longest string.
RefString* VM_JoinStrings(RefString* a, const RefString* b, const VMExecContext* context, const uint8_t* next);
