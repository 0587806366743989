// The object runtime's equality and ordering: strict and abstract equality
// and the relational comparison, objects taking part through their
// primitive values.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// out 1.0 when x == y by abstract equality, else 0.0; a failed conversion
// has thrown and its status is returned.
int32_t JS_AbstractEquals(double& out, const RValue& x, const RValue& y);
bool JS_StrictEquals(const RValue& x, const RValue& y);
// result: undefined when NaN is involved, else a real 1.0 (x < y) or 0.0.
int32_t JS_AbstractRelationalCompare(RValue& result, const RValue& x, const RValue& y, bool leftFirst);
