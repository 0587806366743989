// The object runtime's comparisons in the least form the interpreter's set
// instruction needs: primitive values compared as the language defines it.
// Objects compare by identity until the object model supplies their
// primitive forms.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// out 1.0 when x == y by abstract equality, else 0.0; answers 0.
int32_t JS_AbstractEquals(double& out, const RValue& x, const RValue& y);
bool JS_StrictEquals(const RValue& x, const RValue& y);
// result: undefined when NaN is involved, else a real 1.0 (x < y) or 0.0.
int32_t JS_AbstractRelationalCompare(RValue& result, const RValue& x, const RValue& y, bool leftFirst);
