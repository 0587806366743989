/*
 * Implements the Math functions as native handlers and builds the object that carries them. A
 * handler converts its arguments through NumberArgument, computes on plain doubles and stores the
 * answer with SetReal; the one-argument functions share Unary, and max and min share Extreme. When
 * a conversion fails, an exception is pending and result keeps what it held, so handlers simply
 * return. JS_Pow settles the special cases itself before it hands ordinary operands to the C
 * library.
 */
#include "Files/javascript/JSMath.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSNumber.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSThrow.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Frees the old value first, so a result that held a string or other counted value does not leak.
// The number comes in by value and is computed before the free.
void SetReal(RValue& result, double d) {
    RValue_Free(&result);
    RValue_InitReal(&result, d);
}

// args[i] as a number; false when the conversion threw (the exception
// propagates) or failed (a TypeError is thrown).
bool NumberArgument(RValue* args, int i, double* out) {
    RValue number;
    RValue_InitUnset(&number);
    int32_t status = JS_ToNumber(number, args[i]);
    // The conversion has already raised its own exception here; throwing the TypeError as well
    // would put a second one on top of it.
    if (status == JS_STATUS_THROWN) return false;
    if (status != JS_STATUS_OK || number.Kind() != VALUE_REAL) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    *out = number.val.real;
    return true;
}

void Unary(RValue& result, int argc, RValue* args, double (*f)(double)) {
    // A call without arguments gives NaN directly; args[0] must not be read then.
    if (argc < 1) {
        SetReal(result, kNaN);
        return;
    }
    double x;
    if (NumberArgument(args, 0, &x)) SetReal(result, f(x));
}

// The 32-bit integer the value converts to; out-of-range values and NaN
// all give the one bit pattern a C conversion gives them.
int32_t ToInt32Bits(double d) {
    // The test is negated so that NaN, which fails both comparisons, also takes this branch.
    // Casting NaN or an out-of-range double to int32_t is undefined in C++, so the cast below must
    // stay behind it.
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// The truncation test rejects fractions before the low bit is looked at: 2.5 is not odd, 3 is, and
// so is -3, whose low bit is set in two's complement.
bool IsOddInteger(double y) { return y == std::trunc(y) && (ToInt32Bits(y) & 1) != 0; }

// Running maximum (or minimum) over every argument; NaN sticks.
void Extreme(RValue& result, int argc, RValue* args, bool maximum) {
    // The start value loses to any other number, and it is the answer when there are no arguments:
    // max() gives -Infinity and min() gives Infinity.
    double running = maximum ? -kInfinity : kInfinity;
    for (int i = 0; i < argc; ++i) {
        double x;
        // The first argument that fails to convert ends the call, and later ones are not
        // converted.
        if (!NumberArgument(args, i, &x)) return;
        // Once running is NaN both comparisons are false, so nothing replaces it: max(1, NaN, 5)
        // goes 1, NaN, NaN.
        if (std::isnan(x) || (maximum ? x > running : x < running)) running = x;
    }
    SetReal(result, running);
}

}  // namespace

double JS_Pow(double x, double y) {
    // The order of these three tests matters: a NaN exponent wins over everything, then a zero
    // exponent gives 1 even for a NaN base, and only then does a NaN base give NaN.
    if (std::isnan(y)) return kNaN;
    if (y == 0) return 1;
    if (std::isnan(x)) return kNaN;
    if (std::isinf(y)) {
        double a = std::fabs(x);
        // The C library's pow returns 1 for a base of 1 or -1 with an infinite exponent; the
        // language wants NaN.
        if (a == 1) return kNaN;
        // Infinity when the magnitude grows: 2 with Infinity (true == true) or 0.5 with -Infinity
        // (false == false). The mixed cases, such as 2 with -Infinity, shrink to 0.
        return (a > 1) == (y > 0) ? kInfinity : 0.0;
    }
    if (x == kInfinity) return y > 0 ? kInfinity : 0.0;
    // An odd exponent keeps the base's sign: -Infinity to the 3 is -Infinity, to the 2 Infinity,
    // and to the -3 it is -0.
    if (x == -kInfinity) {
        if (y > 0) return IsOddInteger(y) ? -kInfinity : kInfinity;
        return IsOddInteger(y) ? -0.0 : 0.0;
    }
    // Both zeros compare equal to 0, so the sign bit has to tell them apart: 0 to the -1 is
    // Infinity, -0 to the -1 is -Infinity.
    if (x == 0) {
        if (JS_SignBitClear(x)) return y > 0 ? 0.0 : kInfinity;
        if (y > 0) return IsOddInteger(y) ? -0.0 : 0.0;
        return IsOddInteger(y) ? -kInfinity : kInfinity;
    }
    // A negative base has no real power for a fractional exponent, for example -8 to the 0.5.
    if (x < 0 && y != std::trunc(y)) return kNaN;
    return std::pow(x, y);
}

void JS_Math_abs(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Unary(result, argc, args, [](double x) { return std::fabs(x); });
}
void JS_Math_acos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Unary(result, argc, args, [](double x) { return std::acos(x); });
}
void JS_Math_asin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Unary(result, argc, args, [](double x) { return std::asin(x); });
}
void JS_Math_atan(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Unary(result, argc, args, [](double x) { return std::atan(x); });
}
void JS_Math_ceil(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Unary(result, argc, args, [](double x) { return std::ceil(x); });
}
void JS_Math_cos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Unary(result, argc, args, [](double x) { return std::cos(x); });
}
void JS_Math_exp(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Unary(result, argc, args, [](double x) { return std::exp(x); });
}
void JS_Math_floor(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Unary(result, argc, args, [](double x) { return std::floor(x); });
}
void JS_Math_log(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Unary(result, argc, args, [](double x) { return std::log(x); });
}
void JS_Math_sin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Unary(result, argc, args, [](double x) { return std::sin(x); });
}
void JS_Math_sqrt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Unary(result, argc, args, [](double x) { return std::sqrt(x); });
}
void JS_Math_tan(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Unary(result, argc, args, [](double x) { return std::tan(x); });
}

// Ties go to the even neighbour, and the result passes through a 32-bit
// integer: that is the runtime's rounding, not the language's.
void JS_Math_round(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. Going through an integer also
    // turns -0 into 0, and NaN or 3e9 into -2147483648.
    Unary(result, argc, args, [](double x) { return static_cast<double>(ToInt32Bits(std::nearbyint(x))); });
}

void JS_Math_atan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2) {
        SetReal(result, kNaN);
        return;
    }
    double y, x;
    // The first argument is y and the second x, as in the C function.
    if (NumberArgument(args, 0, &y) && NumberArgument(args, 1, &x)) SetReal(result, std::atan2(y, x));
}

void JS_Math_pow(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2) {
        SetReal(result, kNaN);
        return;
    }
    double x, y;
    // The exponent is converted before the base, and the base not at all if that fails, so the
    // exponent's exception is the one a script sees.
    if (NumberArgument(args, 1, &y) && NumberArgument(args, 0, &x)) SetReal(result, JS_Pow(x, y));
}

void JS_Math_max(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Extreme(result, argc, args, true); }
void JS_Math_min(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Extreme(result, argc, args, false); }

// Fifteen random bits over 32768, so the result stays below 1.0 as the
// language asks.
void JS_Math_random(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // The mask leaves 0 to 32767, so the largest result is 32767/32768 and results lie 1/32768
    // apart. The sequence is that of the C library's shared rand state.
    SetReal(result, static_cast<double>(std::rand() & 0x7FFF) / 32768.0);
}

void JS_InitMathObject(QBObjectBase*) {
    QBObjectBase* math = JS_NewPrototypeObject("Math");
    static const struct {
        const char* name;
        double value;
    } kConstants[] = {
        {"E", 2.718281828459045},        {"LN10", 2.302585092994046},  {"LN2", 0.6931471805599453},
        {"LOG2E", 1.4426950408889634},   {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
        {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
    };
    for (const auto& c : kConstants) math->AddPropertyReal(c.name, c.value, JS_ATTR_NONE);
    static const struct {
        const char* name;
        BuiltinHandler routine;
    } kFunctions[] = {
        {"abs", JS_Math_abs},     {"acos", JS_Math_acos}, {"asin", JS_Math_asin}, {"atan", JS_Math_atan},
        {"atan2", JS_Math_atan2}, {"ceil", JS_Math_ceil}, {"cos", JS_Math_cos},   {"exp", JS_Math_exp},
        {"floor", JS_Math_floor}, {"log", JS_Math_log},   {"max", JS_Math_max},   {"min", JS_Math_min},
        {"pow", JS_Math_pow},     {"random", JS_Math_random}, {"round", JS_Math_round}, {"sin", JS_Math_sin},
        {"sqrt", JS_Math_sqrt},   {"tan", JS_Math_tan},
    };
    // Each function reports length 0, whatever it takes; the handlers check argc themselves.
    for (const auto& f : kFunctions) JS_AddMethod(math, f.name, f.routine, 0, JS_ATTR_NONE);
    JS_AddGlobal("Math", math);
}
