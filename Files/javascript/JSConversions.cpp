// The conversions of the object runtime. Objects convert through their
// default value (valueOf / toString, which may run script code).
#include "Files/javascript/JSConversions.h"

#include <double-conversion/double-to-string.h>
#include <double-conversion/string-to-double.h>
#include <utf8proc.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Files/Code/ScriptError.h"
#include "Files/Support/Utf8.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ---- number to text ----

// value = 0.d1...dk x 10^n; the layout rules of the runtime.
void LayoutDigits(bool negative, const char* digits, int32_t k, int32_t n, char* out) {
    char* p = out;
    if (negative) *p++ = '-';
    // Very small and very large values take the exponent form. 1e-7 has n = -6 and becomes "1e-7",
    // while 0.000001 has n = -5 and is written out; 1e21 has k = 1 and n = 22 and becomes "1e+21".
    if (n < -5 || n > k + 20) {
        *p++ = digits[0];
        if (k > 1) {
            *p++ = '.';
            memcpy(p, digits + 1, static_cast<size_t>(k - 1));
            p += k - 1;
        }
        // One digit stands before the point here, where the 0.d1...dk form has none, so the
        // exponent is one less than n.
        int32_t exponent = n - 1;
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        char number[16];
        int32_t length = 0;
        uint32_t magnitude = static_cast<uint32_t>(exponent < 0 ? -exponent : exponent);
        // The digits come out lowest first and are then written back to front. The do loop makes
        // an exponent of 0 still produce one digit.
        do {
            number[length++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (length > 0) *p++ = number[--length];
    } else if (n > 0) {
        // The point falls inside the digits: "1234" with n = 2 gives "12.34".
        if (n < k) {
            memcpy(p, digits, static_cast<size_t>(n));
            p += n;
            *p++ = '.';
            memcpy(p, digits + n, static_cast<size_t>(k - n));
            p += k - n;
        } else {
            memcpy(p, digits, static_cast<size_t>(k));
            p += k;
            // Digits alone do not reach the point, so zeros fill up: "12" with n = 4 gives "1200".
            for (int32_t i = k; i < n; ++i) *p++ = '0';
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        // Zeros between the point and the first digit: 0.00012 has the digits "12" and n = -3,
        // which gives "0.000" and then "12".
        for (int32_t i = 0; i < -n; ++i) *p++ = '0';
        memcpy(p, digits, static_cast<size_t>(k));
        p += k;
    }
    *p = '\0';
}

// An integer's own digits, so that 64-bit values beyond 2^53 print exactly.
void IntegerToText(int64_t value, char* out) {
    if (value == 0) {
        strcpy(out, "0");
        return;
    }
    bool negative = value < 0;
    // Negated as unsigned, because the lowest 64-bit value has no positive signed counterpart and
    // negating it would overflow.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char reversed[24];
    int32_t n = 0;
    while (magnitude != 0) {
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    char digits[24];
    for (int32_t i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
    // Trailing zeros leave k but still count in n, as LayoutDigits expects: 1200 is passed as "12"
    // with k = 2 and n = 4, and the layout puts the zeros back.
    int32_t k = n;
    while (k > 1 && digits[k - 1] == '0') --k;
    LayoutDigits(negative, digits, k, n, out);
}

// ---- text to number ----

const char* SkipWhiteSpace(const char* text) {
    while (*text != '\0') {
        // Only next moves while decoding; text follows once the character proves to be white
        // space, so the returned pointer stands on the first character that is not.
        const char* next = text;
        uint16_t c = UTF8_DecodeChar(&next);
        if (!JS_IsWhiteSpace(c)) break;
        text = next;
    }
    return text;
}

// Returns -1 for anything else, the terminator included, which is what ends the caller's digit
// loop.
int32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StartsWith(const char* text, const char* word) { return strncmp(text, word, strlen(word)) == 0; }

// White space around the number is skipped, and an empty or blank text is 0. Anything left after
// the number spoils it: " 12 " gives 12, "12px" gives NaN.
double TextToNumber(const char* text) {
    if (text == nullptr) return 0.0;
    const char* p = SkipWhiteSpace(text);
    if (*p == '\0') return 0.0;
    double number = kNaN;
    bool read = false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        // "0x" with no digit after it is not a number.
        if (HexDigit(*p) < 0) return kNaN;
        // Hexadecimal accumulates in 32 bits and reads back signed.
        uint32_t accumulated = 0;
        for (int32_t digit; (digit = HexDigit(*p)) >= 0; ++p) accumulated = accumulated * 16 + static_cast<uint32_t>(digit);
        // "0xFFFFFFFF" therefore gives -1, and with more than eight digits only the last eight
        // count.
        number = static_cast<int32_t>(accumulated);
        read = true;
    } else if (StartsWith(p, "Infinity") || StartsWith(p, "+Infinity")) {
        number = kInfinity;
        p += *p == '+' ? 9 : 8;
        read = true;
    } else if (StartsWith(p, "-Infinity")) {
        number = -kInfinity;
        p += 9;
        read = true;
    } else if (*p == '-' || *p == '+' || *p == '.' || (*p >= '0' && *p <= '9')) {
        // Sign, digits, fraction and exponent only: no hexadecimal floats,
        // infinities or NaN the way the C library would read them.
        static const double_conversion::StringToDoubleConverter converter(
            double_conversion::StringToDoubleConverter::ALLOW_TRAILING_JUNK, 0.0, kNaN, nullptr, nullptr);
        int processed = 0;
        // The cap keeps the length within an int.
        int length = static_cast<int>(strnlen(p, 1 << 30));
        // Trailing junk is allowed so that the converter stops after the number and reports how
        // far it got; the check at the end then accepts white space there and nothing else. A lone
        // sign consumes no characters and ends as NaN.
        number = converter.StringToDouble(p, length, &processed);
        if (processed > 0) {
            p += processed;
            read = true;
        }
    }
    if (!read) return kNaN;
    p = SkipWhiteSpace(p);
    return *p == '\0' ? number : kNaN;
}

// ToUint32 of an already converted number.
uint32_t NumberToUint32(double n) {
    if (std::isnan(n) || std::isinf(n) || n == 0.0) return 0;
    double truncated = std::trunc(n);
    // A magnitude of 2^63 or more has no 64-bit truncation: 0.
    if (!(truncated > -9223372036854775808.0 && truncated < 9223372036854775808.0)) return 0;
    // Going through the signed 64-bit value wraps modulo 2^32: -1 becomes 4294967295 and
    // 4294967297 becomes 1.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(truncated)));
}

// Releases what out held, so any value sharing its storage must have been read before this call.
void SetReal(RValue& out, double d) {
    RValue_Free(&out);
    RValue_InitReal(&out, d);
}

}  // namespace

bool JS_IsWhiteSpace(uint32_t c) {
    switch (c) {
    case 0x20:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case 0x0B:
    case 0xA0:
    case 0x0C:
    case 0x2028:
        return true;
    default:
        break;
    }
    // Settles the low codes not listed above. Without it the category test would accept other
    // control characters, such as 0x01, and the terminating 0 too.
    if (c <= 0xA0) return false;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    // Format characters count as well, among them the byte order mark U+FEFF.
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
        return true;
    default:
        return false;
    }
}

void JS_NumberToText(double d, char* buffer) {
    if (std::isnan(d)) {
        strcpy(buffer, "NaN");
        return;
    }
    if (std::isinf(d)) {
        strcpy(buffer, d > 0 ? "Infinity" : "-Infinity");
        return;
    }
    if (d == 0.0) {
        strcpy(buffer, "0");
        return;
    }
    char digits[32];
    bool negative = false;
    int length = 0;
    int point = 0;
    // The digit generator takes finite values only, hence the earlier returns. Its point is the n
    // of LayoutDigits: 12.5 gives the digits "125", length 3 and point 2.
    double_conversion::DoubleToStringConverter::DoubleToAscii(
        d, double_conversion::DoubleToStringConverter::SHORTEST, 0, digits, sizeof digits, &negative, &length, &point);
    LayoutDigits(negative, digits, length, point, buffer);
}

int32_t JS_ToNumber(RValue& out, const RValue& value) {
    double number;
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        number = value.val.real;
        break;
    case VALUE_INT32:
        number = value.val.v32;
        break;
    case VALUE_INT64:
        number = static_cast<double>(value.val.v64);
        break;
    case VALUE_NULL:
        number = 0.0;
        break;
    case VALUE_UNDEFINED:
        number = kNaN;
        break;
    case VALUE_STRING:
        number = TextToNumber(RValue_GetString(&value));
        break;
    case VALUE_OBJECT: {
        RValue primitive;
        RValue_InitUnset(&primitive);
        // An object is first reduced to a primitive with the number hint, and that primitive goes
        // through this function again. When a step fails, out is not written and the status passes
        // to the caller.
        int32_t status = F_JS_ToPrimitive(primitive, value, VALUE_REAL);
        if (status == JS_STATUS_OK) status = JS_ToNumber(out, primitive);
        RValue_Free(&primitive);
        return status;
    }
    default:
        return JS_STATUS_OK;
    }
    SetReal(out, number);
    return JS_STATUS_OK;
}

int32_t JS_ToString(RValue& out, const RValue& value) {
    RValue result;
    RValue_InitUnset(&result);
    char text[JS_NUMBER_TEXT_SIZE];
    switch (value.Kind()) {
    case VALUE_REAL:
        JS_NumberToText(value.val.real, text);
        RValue_InitString(&result, text);
        break;
    case VALUE_INT32:
        IntegerToText(value.val.v32, text);
        RValue_InitString(&result, text);
        break;
    case VALUE_INT64:
        IntegerToText(value.val.v64, text);
        RValue_InitString(&result, text);
        break;
    case VALUE_STRING:
        RValue_Copy(&result, &value);
        // The copy does not carry over the flags of the value it came from.
        result.flags = 0;
        break;
    case VALUE_UNDEFINED:
        RValue_InitString(&result, "undefined");
        break;
    case VALUE_NULL:
        RValue_InitString(&result, "null");
        break;
    case VALUE_BOOL:
        RValue_InitString(&result, value.val.real != 0.0 ? "true" : "false");
        break;
    case VALUE_OBJECT: {
        RValue primitive;
        RValue_InitUnset(&primitive);
        int32_t status = F_JS_ToPrimitive(primitive, value, VALUE_STRING);
        if (status == JS_STATUS_OK) status = JS_ToString(result, primitive);
        RValue_Free(&primitive);
        // Leaves before out is released, so out keeps its old value when the conversion fails.
        if (status != JS_STATUS_OK) return status;
        break;
    }
    default:
        RValue_InitString(&result, "[[unknown]]");
        break;
    }
    // Built apart so that out may be the value itself.
    RValue_Free(&out);
    // The string passes to out with this assignment, so result must not be freed afterwards.
    out = result;
    return JS_STATUS_OK;
}

bool JS_ToBoolean(const RValue& value) {
    switch (value.Kind()) {
    case VALUE_REAL:
        return !(value.val.real == 0.0 || std::isnan(value.val.real));
    case VALUE_INT32:
        return value.val.v32 != 0;
    case VALUE_INT64:
        return value.val.v64 != 0;
    case VALUE_STRING: {
        const char* text = RValue_GetString(&value);
        return text != nullptr && text[0] != '\0';
    }
    // No conversion takes place: even an object wrapping false counts as true.
    case VALUE_OBJECT:
        return true;
    case VALUE_BOOL:
        return value.val.real != 0.0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return false;
    default:
        Builtin_Error("unhandled type (%d) for JS_ToBoolean", static_cast<int>(value.Kind()));
        return false;
    }
}

int32_t JS_ToUint32(RValue& out, const RValue& value) {
    RValue number;
    // Kinds that JS_ToNumber passes over keep this 0.0 and come out as 0. number stays a real
    // throughout and has nothing to free.
    RValue_InitReal(&number, 0.0);
    int32_t status = JS_ToNumber(number, value);
    if (status != JS_STATUS_OK) return status;
    SetReal(out, NumberToUint32(number.val.real));
    return JS_STATUS_OK;
}

int32_t JS_ToInt32(RValue& out, const RValue& value) {
    RValue number;
    RValue_InitReal(&number, 0.0);
    int32_t status = JS_ToNumber(number, value);
    if (status != JS_STATUS_OK) return status;
    // The same 32 bits read as signed: 2147483648 becomes -2147483648 and 4294967295 becomes -1.
    SetReal(out, static_cast<int32_t>(NumberToUint32(number.val.real)));
    return JS_STATUS_OK;
}
