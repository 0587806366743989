// Single-precision helpers shared by the trigonometric and geometric
// builtins: pi is the float 3.1415927 and tiny results snap to 0.
#pragma once

#include <cmath>

constexpr float kMathPiF = 3.1415927f;
constexpr float kMathSnapLimit = 0.00001f;

// A result whose magnitude is below 0.00001 becomes exactly 0.
inline float Math_Snap(float r) { return std::fabs(r) < kMathSnapLimit ? 0.0f : r; }

// Each step rounded to single precision.
inline float Math_DegreesToRadiansF(float degrees) {
    float scaled = degrees * kMathPiF;
    return scaled / 180.0f;
}
inline float Math_RadiansToDegreesF(float radians) {
    float scaled = radians * 180.0f;
    return scaled / kMathPiF;
}
