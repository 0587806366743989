// Geometry, min/max and choose. Directions are degrees counter-clockwise on
// a screen whose y axis points down; arguments are read in single precision
// (the plain dot products excepted) so results match on every machine.
#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/MathBuiltins.h"
#include "Files/Function/MathSnap.h"

namespace {

// A length-and-direction component whose fraction is below 0.0001 in
// magnitude is cut to its integer part, so lengthdir_x(10, 90) is exactly 0.
float SnapToWhole(float r) {
    // Truncation goes towards zero, so only a value just beyond a whole number is cut: 5.00005
    // becomes 5, while 4.99995 has a fraction of 0.99995 and stays as it is.
    float whole = std::trunc(r);
    return std::fabs(r - whole) < 0.0001f ? whole : r;
}

// The squares are summed in single precision and only the root is taken in double, then narrowed
// again; (3, 4) gives 25 and then 5.
float LengthF(float a, float b) {
    float sum = a * a + b * b;
    return float(std::sqrt(double(sum)));
}

float LengthF(float a, float b, float c) {
    float ab = a * a + b * b;
    float sum = ab + c * c;
    return float(std::sqrt(double(sum)));
}

// min and max: the argument whose reading wins, copied with its kind; ties
// keep the earlier argument.
template <bool kWantSmaller>
void SelectExtreme(RValue& result, int argc, RValue* args) {
    if (argc <= 0) return;
    int best = 0;
    double bestReading = QBGetReal(args, 0);
    for (int i = 1; i < argc; ++i) {
        double reading = QBGetReal(args, i);
        // The strict comparison is what lets the earlier argument win a tie: min(3, 1, 1) copies
        // the argument at index 1, not 2.
        if (kWantSmaller ? reading < bestReading : reading > bestReading) {
            best = i;
            bestReading = reading;
        }
    }
    RValue_Copy(&result, &args[best]);
}

}  // namespace

void F_PointDistance(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    float x1 = QBGetFloat(args, 0), y1 = QBGetFloat(args, 1), x2 = QBGetFloat(args, 2), y2 = QBGetFloat(args, 3);
    RValue_InitReal(&result, double(LengthF(x2 - x1, y2 - y1)));
}

void F_PointDistance3D(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    float x1 = QBGetFloat(args, 0), y1 = QBGetFloat(args, 1), z1 = QBGetFloat(args, 2);
    float x2 = QBGetFloat(args, 3), y2 = QBGetFloat(args, 4), z2 = QBGetFloat(args, 5);
    RValue_InitReal(&result, double(LengthF(x2 - x1, y2 - y1, z2 - z1)));
}

void F_PointDirection(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    float x1 = QBGetFloat(args, 0), y1 = QBGetFloat(args, 1), x2 = QBGetFloat(args, 2), y2 = QBGetFloat(args, 3);
    float dx = x2 - x1, dy = y2 - y1;
    float direction;
    // A vertical line is answered without atan2, which gives exact right angles; dy above 0 points
    // down the screen, hence 270. Two equal points give 0.
    if (dx == 0) {
        direction = dy > 0 ? 270.0f : (dy < 0 ? 90.0f : 0.0f);
    } else {
        float d = Math_RadiansToDegreesF(float(std::atan2(double(dy), double(dx))));
        // With y pointing down atan2 turns clockwise, so the sign is flipped and positive angles
        // are taken from 360: a step of (1, 1) gives 45 and becomes 315, (1, -1) gives -45 and
        // becomes 45.
        direction = d <= 0 ? -d : 360.0f - d;
    }
    RValue_InitReal(&result, double(direction));
}

void F_LengthDirX(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    float length = QBGetFloat(args, 0);
    // The cosine of 90 degrees comes out tiny but not zero, because the angle in radians is
    // rounded; SnapToWhole removes what is left of it after the multiplication.
    float c = float(std::cos(double(Math_DegreesToRadiansF(QBGetFloat(args, 1)))));
    RValue_InitReal(&result, double(SnapToWhole(c * length)));
}

void F_LengthDirY(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    float length = QBGetFloat(args, 0);
    float s = float(std::sin(double(Math_DegreesToRadiansF(QBGetFloat(args, 1)))));
    // The sine is negated since up is towards smaller y: length 10 at 90 degrees gives -10.
    RValue_InitReal(&result, double(SnapToWhole(-(s * length))));
}

void F_DotProduct(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    double x1 = QBGetReal(args, 0), y1 = QBGetReal(args, 1), x2 = QBGetReal(args, 2), y2 = QBGetReal(args, 3);
    RValue_InitReal(&result, x1 * x2 + y1 * y2);
}

void F_DotProduct3D(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    double x1 = QBGetReal(args, 0), y1 = QBGetReal(args, 1), z1 = QBGetReal(args, 2);
    double x2 = QBGetReal(args, 3), y2 = QBGetReal(args, 4), z2 = QBGetReal(args, 5);
    RValue_InitReal(&result, x1 * x2 + y1 * y2 + z1 * z2);
}

void F_DotProductNormalised(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    float x1 = QBGetFloat(args, 0), y1 = QBGetFloat(args, 1), x2 = QBGetFloat(args, 2), y2 = QBGetFloat(args, 3);
    float dot = x2 * x1 + y2 * y1;
    float lengths = LengthF(x1, y1) * LengthF(x2, y2);
    // Dividing by both lengths leaves the cosine of the angle between the vectors: (3, 4) and (4,
    // 3) give 24 / 25, or 0.96.
    RValue_InitReal(&result, double(dot / lengths));
}

void F_DotProduct3DNormalised(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    float x1 = QBGetFloat(args, 0), y1 = QBGetFloat(args, 1), z1 = QBGetFloat(args, 2);
    float x2 = QBGetFloat(args, 3), y2 = QBGetFloat(args, 4), z2 = QBGetFloat(args, 5);
    float xy = x2 * x1 + y2 * y1;
    float dot = xy + z2 * z1;
    float lengths = LengthF(x1, y1, z1) * LengthF(x2, y2, z2);
    RValue_InitReal(&result, double(dot / lengths));
}

void F_AngleDifference(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Registered with one argument, which is all a verified call passes: the
    // second is read only when the caller gave one.
    if (argc < 2) {
        Builtin_Error("%s expects 2 arguments, got %d", g_CurrentFunctionName, argc);
        return;
    }
    float a = QBGetFloat(args, 0);
    float b = QBGetFloat(args, 1);
    // The inner fmod lies between -360 and 360, so adding 540 makes it positive and the outer fmod
    // can wrap it into 0 to 360; taking off 180 yields -180 up to but not including 180. For a =
    // 10 and b = 350 the steps are -340, 200, 200 and 20.
    float folded = std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f;
    RValue_InitReal(&result, double(folded));
}

void F_Min(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SelectExtreme<true>(result, argc, args); }
void F_Max(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SelectExtreme<false>(result, argc, args); }

void F_Choose(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc <= 0) return;
    int k = int(std::floor(float(Random_Int(argc))));
    // Keeps the index on the last argument should the number drawn, or its rounding as a float,
    // reach argc.
    if (k > argc - 1) k = argc - 1;
    RValue_Copy(&result, &args[k]);
}
