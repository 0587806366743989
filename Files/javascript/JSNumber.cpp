/*
 * Implements the Number function, its constructor and the prototype methods that turn numbers into
 * text. A Number object carries its value in the "[[PrimitiveValue]]" entry; the methods fetch it
 * through NumberOfThis, which insists on the class, or PrimitiveOfThis, which accepts an object of
 * any class that has the entry and throws by itself. Text then comes from one of three places:
 * JS_NumberToText for the plain form, the radix digit routines, or C formatting through Printed.
 * Failures leave an exception pending and result untouched.
 */
#include "Files/javascript/JSNumber.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSThrow.h"

namespace {

constexpr const char* kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
// The integer part of the largest double takes 1024 digits in radix 2, so it fits with room left
// for the sign, the point and some fraction digits.
constexpr size_t kRadixTextSize = 1280;

void SetReal(RValue& result, double d) {
    RValue_Free(&result);
    RValue_InitReal(&result, d);
}

void SetText(RValue& result, const char* text) {
    RValue_Free(&result);
    RValue_InitString(&result, text);
}

void SetNumberText(RValue& result, double d) {
    char text[JS_NUMBER_TEXT_SIZE];
    JS_NumberToText(d, text);
    SetText(result, text);
}

// The "[[PrimitiveValue]]" of a Number object; false when this is none.
bool NumberOfThis(CInstance* self, double* out) {
    // Throws nothing itself: the callers raise the TypeError, each with its own message.
    QBObjectBase* o = JS_ThisOf(self);
    if (!o || !JS_HasClass(o, "Number")) return false;
    RValue* v = JS_InternalOwn(o, JS_PRIMITIVE_VALUE);
    if (!v) return false;
    *out = RValue_ToReal(v);
    return true;
}

// The value the formatting methods print: the "[[PrimitiveValue]]" of
// whatever this is; a this without one is a TypeError.
bool PrimitiveOfThis(CInstance* self, double* out) {
    QBObjectBase* o = JS_ThisOf(self);
    RValue* v = o ? JS_InternalOwn(o, JS_PRIMITIVE_VALUE) : nullptr;
    if (!v) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    *out = RValue_ToReal(v);
    return true;
}

// x through a C format with one precision ("%.*f" and the like), every
// digit of it: a "%f" of 1e308 alone is 309 digits before the point.
std::string Printed(const char* format, int precision, double x) {
    // The first call only measures, since a null buffer of size 0 makes snprintf return the length
    // it would need.
    int length = std::snprintf(nullptr, 0, format, precision, x);
    if (length < 0) return std::string();
    // One char more than the length, because snprintf also writes a terminator; the resize below
    // drops it again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, precision, x);
    text.resize(static_cast<size_t>(length));
    return text;
}

// JS_ToInteger as a C int; values beyond the int range keep their side.
int IntegerArgument(const RValue& v) {
    double d = JS_ToInteger(v);
    // Clamped before the cast, which is undefined for a double outside the int range. 1e12 becomes
    // 1000000000, still far outside every range the callers accept, so it ends in their
    // RangeError.
    if (d > 1e9) return 1000000000;
    if (d < -1e9) return -1000000000;
    return static_cast<int>(d);
}

}  // namespace

void JS_RadixIntegerDigits(double x, int radix, char* out, size_t capacity) {
    if (capacity == 0) return;
    // Least significant first, then reversed.
    size_t n = 0;
    // The body runs at least once, so 0 gives "0". For 26 in radix 16 it stores 'a' (remainder
    // 10), then '1', and the swap loop turns "a1" into "1a".
    do {
        // Keeps the last byte for the terminator.
        if (n + 1 >= capacity) break;
        out[n++] = kDigits[static_cast<int>(std::fmod(x, radix))];
        x = std::floor(x / radix);
    } while (x > 0);
    out[n] = '\0';
    for (size_t i = 0; i < n / 2; ++i) std::swap(out[i], out[n - 1 - i]);
}

void JS_RadixFractionDigits(double x, int radix, char* out, size_t capacity) {
    if (capacity == 0) return;
    size_t n = 0;
    // A fraction that never ends in this radix stops where the text does.
    while (x > 0 && n + 1 < capacity) {
        double integer = 0;
        // Multiplying by the radix moves the next digit in front of the point, and modf splits it
        // off. For 0.625 in radix 2: 1.25 gives 1, 0.5 gives 0, 1.0 gives 1, so the text is "101".
        x = std::modf(radix * x, &integer);
        out[n++] = kDigits[static_cast<int>(integer)];
    }
    out[n] = '\0';
}

// A comparison with 0 cannot do this, as -0 == 0 holds.
bool JS_SignBitClear(double x) { return !std::signbit(x); }

void JS_Number_Call(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // No argument gives 0, unlike an undefined one, which goes through the conversion.
    if (argc == 0) {
        SetReal(result, 0);
        return;
    }
    RValue number;
    RValue_InitUnset(&number);
    int32_t status = JS_ToNumber(number, args[0]);
    // The conversion's own exception is pending already, so no TypeError is added.
    if (status == JS_STATUS_THROWN) return;
    if (status != JS_STATUS_OK || number.Kind() != VALUE_REAL) {
        JS_ThrowTypeError("Could not convert to a number");
        return;
    }
    SetReal(result, number.val.real);
}

void JS_Number_Construct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double value = 0;
    if (argc > 0) {
        RValue number;
        // Starts as a real NaN, so there is a number to read below even if a conversion that fails
        // without throwing stores nothing.
        RValue_InitReal(&number, std::numeric_limits<double>::quiet_NaN());
        if (JS_ToNumber(number, args[0]) == JS_STATUS_THROWN) return;
        value = RValue_ToReal(&number);
    }
    QBObjectBase* o = JS_NewPlainObjectRecord();
    // The new record starts as a plain object, with Object's prototype and class, so both are
    // replaced before the value is added.
    JS_SetInternalObject(o, JS_PROTOTYPE, g_JSNumberPrototype);
    JS_SetInternalString(o, JS_CLASS, "Number");
    JS_SetInternalReal(o, JS_PRIMITIVE_VALUE, value);
    RValue_Free(&result);
    RValue_InitObject(&result, o);
}

void JS_Number_prototype_toString(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    double x;
    if (!NumberOfThis(self, &x)) {
        JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
        return;
    }
    int radix = 10;
    if (argc == 1 && args[0].Kind() != VALUE_UNDEFINED) radix = IntegerArgument(args[0]);
    if (radix == 10) {
        SetNumberText(result, x);
        return;
    }
    // Checked before NaN and the infinities are handled, so a bad radix is a RangeError for those
    // too.
    if (radix < 2 || radix > 36) {
        JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
        return;
    }
    // The digit loop cannot take these: fmod of NaN or an infinity is NaN, which is no index into
    // kDigits.
    if (std::isnan(x) || std::isinf(x)) {
        SetNumberText(result, x);
        return;
    }
    char text[kRadixTextSize] = {};
    size_t n = 0;
    // The sign is written apart and the digits are made from the magnitude. -5.5 in radix 2
    // becomes "-", "101", ".", "1", so "-101.1"; -0 gets no sign because it is not below 0.
    if (x < 0) text[n++] = '-';
    double integer = 0;
    double fraction = std::modf(std::fabs(x), &integer);
    JS_RadixIntegerDigits(integer, radix, text + n, sizeof text - n);
    // Measured again from the start of text, so n counts the sign as well as the integer digits.
    n = std::strlen(text);
    // Needs room for the point, at least one digit and the terminator.
    if (fraction != 0 && n + 2 < sizeof text) {
        text[n++] = '.';
        JS_RadixFractionDigits(fraction, radix, text + n, sizeof text - n);
    }
    SetText(result, text);
}

void JS_Number_prototype_toLocaleString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    double x;
    if (!NumberOfThis(self, &x)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    // The same text as toString in radix 10; no locale plays a part.
    SetNumberText(result, x);
}

void JS_Number_prototype_valueOf(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    double x;
    if (!NumberOfThis(self, &x)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    SetReal(result, x);
}

void JS_Number_prototype_toFixed(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    int digits = argc > 0 ? IntegerArgument(args[0]) : 0;
    // The digit count is checked before this is looked at, so a bad count gives the RangeError
    // even where this has no primitive value.
    if (digits < 0 || digits > 20) {
        JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
        return;
    }
    double x;
    if (!PrimitiveOfThis(self, &x)) return;
    // Large magnitudes of either sign print as numbers do: -1e100 reads as
    // its positive twin does, with its sign, not as 101 digits of "%f".
    if (std::isnan(x) || std::fabs(x) >= 1e21) {
        SetNumberText(result, x);
        return;
    }
    SetText(result, Printed("%.*f", digits, x).c_str());
}

void JS_Number_prototype_toExponential(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    int digits = 5;
    if (argc > 0 && args[0].Kind() != VALUE_UNDEFINED) {
        digits = IntegerArgument(args[0]);
        if (digits < 0 || digits > 20) {
            JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
            return;
        }
    }
    double x;
    if (!PrimitiveOfThis(self, &x)) return;
    // C formatting would write "nan" and "inf".
    if (!std::isfinite(x)) {
        SetNumberText(result, x);
        return;
    }
    SetText(result, Printed("%.*e", digits, x).c_str());
}

void JS_Number_prototype_toPrecision(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    double x;
    // Without a precision the number prints in its plain form, and no range check applies.
    if (argc == 0 || args[0].Kind() == VALUE_UNDEFINED) {
        if (PrimitiveOfThis(self, &x)) SetNumberText(result, x);
        return;
    }
    int precision = IntegerArgument(args[0]);
    if (precision < 1 || precision > 20) {
        JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
        return;
    }
    if (!PrimitiveOfThis(self, &x)) return;
    if (!std::isfinite(x)) {
        SetNumberText(result, x);
        return;
    }
    // "%g" drops trailing zeros; the precision asks for them back. The
    // sign is no digit.
    std::string text = Printed("%.*g", precision, x);
    // For 5 with precision 3, "%g" prints "5", length 1, so it is printed again with 3 - 1 = 2
    // decimals as "5.00". For -5 the sign is left out of the length, which gives "-5.00".
    int length = static_cast<int>(text.size()) - (text[0] == '-' ? 1 : 0);
    if (precision > length && text.find('.') == std::string::npos) text = Printed("%.*f", precision - length, x);
    SetText(result, text.c_str());
}

void JS_InitNumberObject(QBObjectBase*) {
    // The prototype must already exist when this runs, as it is filled in here and not created.
    QBObjectBase* p = g_JSNumberPrototype;
    // Gives the prototype a value of its own, so toFixed and the other formatting methods called
    // directly on it print 0.
    JS_SetInternalReal(p, JS_PRIMITIVE_VALUE, 0);
    JS_AddMethod(p, "toString", JS_Number_prototype_toString, 0, JS_ATTR_WC);
    JS_AddMethod(p, "toLocaleString", JS_Number_prototype_toLocaleString, 0, JS_ATTR_WC);
    JS_AddMethod(p, "valueOf", JS_Number_prototype_valueOf, 0, JS_ATTR_WC);
    JS_AddMethod(p, "toFixed", JS_Number_prototype_toFixed, 1, JS_ATTR_WC);
    JS_AddMethod(p, "toExponential", JS_Number_prototype_toExponential, 1, JS_ATTR_WC);
    JS_AddMethod(p, "toPrecision", JS_Number_prototype_toPrecision, 1, JS_ATTR_WC);
    QBObjectBase* number = JS_NewConstructor(JS_Number_Call, JS_Number_Construct, 1, p, JS_ATTR_WC, JS_ATTR_NONE);
    // The runtime links the Number constructor to Object.prototype, not Function.prototype.
    JS_SetInternalObject(number, JS_PROTOTYPE, g_JSObjectPrototype);
    number->AddPropertyReal("MAX_VALUE", std::numeric_limits<double>::max(), JS_ATTR_NONE);
    // denorm_min is the smallest positive double; numeric_limits::min would be the smallest normal
    // one, which is larger.
    number->AddPropertyReal("MIN_VALUE", std::numeric_limits<double>::denorm_min(), JS_ATTR_NONE);
    number->AddPropertyReal("NaN", std::numeric_limits<double>::quiet_NaN(), JS_ATTR_NONE);
    number->AddPropertyReal("NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity(), JS_ATTR_NONE);
    number->AddPropertyReal("POSITIVE_INFINITY", std::numeric_limits<double>::infinity(), JS_ATTR_NONE);
    // Published last, once the constructor and its prototype are complete.
    JS_AddGlobal("Number", number);
}
