// Shape containment builtins of the game family: a point in a rectangle,
// triangle or circle, and how a rectangle lies against another rectangle,
// a triangle or a circle. Pure geometry in single precision.
#pragma once

#include "Files/Code/Function.h"

#define SHAPE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
SHAPE_BUILTIN(F_PointInRectangle);
SHAPE_BUILTIN(F_PointInTriangle);
SHAPE_BUILTIN(F_PointInCircle);
SHAPE_BUILTIN(F_RectangleInRectangle);
SHAPE_BUILTIN(F_RectangleInTriangle);
SHAPE_BUILTIN(F_RectangleInCircle);
#undef SHAPE_BUILTIN

// Results of the rectangle tests.
constexpr double SHAPE_APART = 0;
constexpr double SHAPE_INSIDE = 1;
constexpr double SHAPE_OVERLAPPING = 2;

// Registers the six, in this order, at the end of the game family.
void RegisterShapeFunctions();
