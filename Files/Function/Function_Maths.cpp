// Random and maths builtins. Trigonometry runs in single precision with
// pi as 3.1415927 and snaps tiny results to 0, so that games see the same
// numbers on every machine; the rest is double precision.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/MathBuiltins.h"
#include "Files/Function/MathSnap.h"


namespace {

// A draw of 63 random bits: the first word low, the second (top bit
// cleared) high.
uint64_t Random_Draw63() {
    // The low word has to be drawn first: swapping the two calls would change every number that a
    // given seed produces.
    uint64_t low = Random_Next();
    // Clearing the top bit keeps the joined value below 2^63, so callers can cast it to int64_t
    // without it turning negative.
    uint64_t high = Random_Next() & 0x7FFFFFFFu;
    return high << 32 | low;
}

// A draw in [0, magnitude) for magnitude > 0; the whole 63-bit draw when
// the magnitude wrapped to 0 (a range of 2^64 values).
uint64_t Random_Below(uint64_t magnitude) {
    // The draw comes before the test, so each call uses up two words of the generator whatever the
    // range. A draw of 23 with magnitude 10 gives 3.
    uint64_t r = Random_Draw63();
    return magnitude == 0 ? r : r % magnitude;
}

// Snapping happens on the float, before widening; the stored double therefore holds exactly a
// single-precision value.
void SetTrigResult(RValue& result, float r) { RValue_InitReal(&result, double(Math_Snap(r))); }

// Trigonometric family: argument and result in single precision.
template <double (*Function)(double)>
void Trig(RValue& result, RValue* args) {
    // The argument is rounded to float first, the function itself runs in double, and its result
    // is rounded to float again. Dropping either rounding would change the digits a game sees.
    float x = QBGetFloat(args, 0);
    SetTrigResult(result, float(Function(double(x))));
}

// Like Trig, but the degrees are turned into radians in single precision before the function is
// applied, so the rounding of that conversion is part of the result.
template <double (*Function)(double)>
void TrigDegreesIn(RValue& result, RValue* args) {
    float radians = Math_DegreesToRadiansF(QBGetFloat(args, 0));
    SetTrigResult(result, float(Function(double(radians))));
}

// arcsin/arccos: the domain is checked on the single-precision argument.
bool InverseDomain(float x, const char* message) {
    // NaN fails both comparisons and is reported too. An argument such as 1.00000001 has already
    // become 1.0f here and passes. On false the callers leave the result untouched.
    if (x >= -1.0f && x <= 1.0f) return true;
    ReportScriptError(message, false);
    return false;
}

// Wrappers with a single signature, because std::sin and its siblings are overloaded and these
// names are used as template arguments.
double MathFn_Sin(double x) { return std::sin(x); }
double MathFn_Cos(double x) { return std::cos(x); }
double MathFn_Tan(double x) { return std::tan(x); }

}  // namespace

// ---- random ----

void F_Random(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    double x = QBGetReal(args, 0);
    // The draw is always made on the unit range and scaled afterwards, so x may be zero or
    // negative and still costs the same draw.
    RValue_InitReal(&result, Random_Real(1.0) * x);
}

void F_RandomRange(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    double a = QBGetReal(args, 0);
    double b = QBGetReal(args, 1);
    double r = Random_Real(1.0);
    // The bounds may come in either order: for 5 and 2, lo is 2 and hi is 5, and a draw of 0.5
    // gives 3.5.
    double lo = std::min(a, b), hi = std::max(a, b);
    RValue_InitReal(&result, r * (hi - lo) + lo);
}

void F_IRandom(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    int64_t x = QBGetInt64(args, 0);
    // x + 1 (or x - 1 below zero) as a magnitude, computed without overflow.
    uint64_t magnitude = x >= 0 ? uint64_t(x) + 1u : (0u - uint64_t(x)) + 1u;
    // Both ends are included. For x = 5 the magnitude is 6 and r runs from 0 to 5; for x = -5 it
    // is also 6, and the negation below gives 0 down to -5. Since r stays below 2^63, neither the
    // cast nor the negation can overflow.
    uint64_t r = Random_Below(magnitude);
    int64_t value = x >= 0 ? int64_t(r) : -int64_t(r);
    RValue_InitReal(&result, double(value));
}

void F_IRandomRange(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    int64_t a = QBGetInt64(args, 0);
    int64_t b = QBGetInt64(args, 1);
    int64_t lo = std::min(a, b), hi = std::max(a, b);
    // Unsigned arithmetic avoids signed overflow on wide ranges. For -3 and 4 the magnitude is 8;
    // for the full 64-bit range it wraps to 0, which Random_Below handles on its own.
    uint64_t magnitude = uint64_t(hi) - uint64_t(lo) + 1u;
    // Adding in unsigned wraps back to the right signed value: lo = -3 with a draw of 5 gives 2.
    RValue_InitReal(&result, double(int64_t(uint64_t(lo) + Random_Below(magnitude))));
}

void F_RandomUseOldVersion(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Only values above 0 switch the old version on; zero and negative numbers switch it off.
    Random_UseOldVersion(QBGetInt32(args, 0) > 0);
}

void F_RandomSetSeed(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Random_SetSeed(QBGetInt32(args, 0));
}

void F_RandomGetSeed(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Reported as unsigned: a 32-bit seed of -1 comes out as 4294967295.
    RValue_InitReal(&result, double(uint32_t(Random_GetSeed())));
}

void F_Randomize(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // The raw monotonic clock in microseconds stands for the timer's start
    // count plus the time since it started.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t t = uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
    uint32_t low = uint32_t(t), high = uint32_t(t >> 32);
    // Folds the 64-bit count into 32 bits. The shift by 16 carries the fast-changing low bits into
    // the upper half, so calls close in time still get seeds far apart. With high = 1 and low = 3
    // this is 4 ^ 0 ^ 0x30000, or 0x30004.
    uint32_t seed = (high + low) ^ uint32_t((t >> 16) & 0xFFFFu) ^ (low << 16);
    Random_SetSeed(int32_t(seed));
    // The seed is returned as signed here, while F_RandomGetSeed reports it unsigned.
    RValue_InitReal(&result, double(int32_t(seed)));
}

// ---- rounding, powers, logarithms ----

void F_Abs(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, std::fabs(QBGetReal(args, 0)));
}

void F_Round(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Round half to even into a 32-bit integer; outside its range the
    // integer-indefinite value.
    double r = std::nearbyint(QBGetReal(args, 0));
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range test must precede the
    // cast, which is undefined for values that don't fit; 3000000000 and NaN both end as
    // -2147483648.
    int32_t v = (r >= -2147483648.0 && r <= 2147483647.0) ? int32_t(r) : INT32_MIN;
    RValue_InitReal(&result, double(v));
}

void F_Floor(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Stays in double, so unlike F_Round it is not limited to the 32-bit range.
    RValue_InitReal(&result, std::floor(QBGetReal(args, 0)));
}

void F_Ceil(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, std::ceil(QBGetReal(args, 0)));
}

void F_Sign(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    double x = QBGetReal(args, 0);
    RValue_InitReal(&result, x > 0 ? 1.0 : (x == 0 ? 0.0 : -1.0));
}

void F_Frac(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    double x = QBGetReal(args, 0);
    // Truncation goes towards zero, so the sign is kept: -1.25 gives -0.25, not 0.75.
    RValue_InitReal(&result, x - std::trunc(x));
}

void F_Sqrt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    double x = QBGetReal(args, 0);
    // A negative argument is reported and leaves the result as it was.
    if (x < 0) {
        ReportScriptError("Cannot apply sqrt to negative number.", false);
        return;
    }
    RValue_InitReal(&result, std::sqrt(x));
}

void F_Sqr(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    double x = QBGetReal(args, 0);
    RValue_InitReal(&result, x * x);
}

void F_Exp(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, std::exp(QBGetReal(args, 0)));
}

void F_Ln(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // No domain check here, unlike F_Sqrt: zero gives minus infinity and a negative number NaN.
    RValue_InitReal(&result, std::log(QBGetReal(args, 0)));
}

void F_Log2(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // A quotient of natural logarithms, whose last digits can differ from those of std::log2.
    RValue_InitReal(&result, std::log(QBGetReal(args, 0)) / std::log(2.0));
}

void F_Log10(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, std::log10(QBGetReal(args, 0)));
}

void F_Power(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    double x = QBGetReal(args, 0);
    double n = QBGetReal(args, 1);
    RValue_InitReal(&result, std::pow(x, n));
}

void F_LogN(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The base comes first: arguments 2 and 8 give ln 8 / ln 2, about 3.
    double n = QBGetReal(args, 0);
    double x = QBGetReal(args, 1);
    RValue_InitReal(&result, std::log(x) / std::log(n));
}

// ---- trigonometry ----

void F_Sin(RValue& result, CInstance*, CInstance*, int, RValue* args) { Trig<MathFn_Sin>(result, args); }
void F_Cos(RValue& result, CInstance*, CInstance*, int, RValue* args) { Trig<MathFn_Cos>(result, args); }
void F_Tan(RValue& result, CInstance*, CInstance*, int, RValue* args) { Trig<MathFn_Tan>(result, args); }
void F_DSin(RValue& result, CInstance*, CInstance*, int, RValue* args) { TrigDegreesIn<MathFn_Sin>(result, args); }
void F_DCos(RValue& result, CInstance*, CInstance*, int, RValue* args) { TrigDegreesIn<MathFn_Cos>(result, args); }
void F_DTan(RValue& result, CInstance*, CInstance*, int, RValue* args) { TrigDegreesIn<MathFn_Tan>(result, args); }

void F_ArcSin(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    float x = QBGetFloat(args, 0);
    if (InverseDomain(x, "Error in function arcsin().")) SetTrigResult(result, float(std::asin(double(x))));
}

void F_ArcCos(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    float x = QBGetFloat(args, 0);
    if (InverseDomain(x, "Error in function arccos().")) SetTrigResult(result, float(std::acos(double(x))));
}

// The arcsine is narrowed to float before the conversion to degrees, so both steps round in single
// precision.
void F_DArcSin(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    float x = QBGetFloat(args, 0);
    if (InverseDomain(x, "Error in function arcsin()."))
        SetTrigResult(result, Math_RadiansToDegreesF(float(std::asin(double(x)))));
}

void F_DArcCos(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    float x = QBGetFloat(args, 0);
    if (InverseDomain(x, "Error in function arccos()."))
        SetTrigResult(result, Math_RadiansToDegreesF(float(std::acos(double(x)))));
}

void F_ArcTan(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetTrigResult(result, float(std::atan(double(QBGetFloat(args, 0)))));
}

void F_DArcTan(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetTrigResult(result, Math_RadiansToDegreesF(float(std::atan(double(QBGetFloat(args, 0))))));
}

void F_ArcTan2(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // y is the first argument. Passing both signs to atan2 keeps the quadrant, which a quotient y
    // / x would lose.
    float y = QBGetFloat(args, 0);
    float x = QBGetFloat(args, 1);
    SetTrigResult(result, float(std::atan2(double(y), double(x))));
}

void F_DArcTan2(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    float y = QBGetFloat(args, 0);
    float x = QBGetFloat(args, 1);
    SetTrigResult(result, Math_RadiansToDegreesF(float(std::atan2(double(y), double(x)))));
}

void F_DegToRad(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Computed in double and never snapped, but with the single-precision pi widened, so that it
    // uses the same pi as the trigonometry.
    RValue_InitReal(&result, QBGetReal(args, 0) * double(kMathPiF) / 180.0);
}

void F_RadToDeg(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, QBGetReal(args, 0) * 180.0 / double(kMathPiF));
}

// ---- averages, clamping, interpolation, tolerance ----

void F_Mean(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Without arguments the result is left alone, which also keeps the division below from
    // dividing by zero.
    if (argc <= 0) return;
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += QBGetReal(args, i);
    RValue_InitReal(&result, sum / argc);
}

void F_Median(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc <= 0) return;
    // The values are copied so that sorting does not reorder the caller's arguments.
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) values[size_t(i)] = QBGetReal(args, i);
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper of the two middle values, not their average: 1, 2,
    // 3, 4 gives index 2, which is 3.
    RValue_InitReal(&result, values[size_t(argc / 2)]);
}

void F_Clamp(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    double v = QBGetReal(args, 0);
    double lo = QBGetReal(args, 1);
    double hi = QBGetReal(args, 2);
    // The upper bound is applied last and wins when the bounds are crossed: v = 5, lo = 8, hi = 3
    // gives 3.
    RValue_InitReal(&result, std::min(std::max(v, lo), hi));
}

void F_Lerp(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    double a = QBGetReal(args, 0);
    double b = QBGetReal(args, 1);
    double t = QBGetReal(args, 2);
    // t is not held to 0..1, so values outside it extrapolate: 10 and 20 with t = 1.5 give 25.
    RValue_InitReal(&result, a + t * (b - a));
}

void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int, RValue* args) {
    double e = QBGetReal(args, 0);
    // Values outside [0, 1), NaN included, are ignored without a report and the previous tolerance
    // stays in force.
    if (e >= 0 && e < 1) g_MathEpsilon = e;
}

void F_MathGetEpsilon(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, g_MathEpsilon);
}
