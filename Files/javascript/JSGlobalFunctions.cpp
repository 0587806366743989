// The global parseInt and parseFloat.
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSThrow.h"

namespace {

// Finds the number at the start of a script value's text: the argument becomes a string, leading
// blanks are passed over, and as much as reads as a number decides the answer. Text after the
// number is ignored, and text with no number at its start gives NaN. A missing argument gives NaN
// too, while one that has no string form leaves an exception pending and result untouched.
bool IsSpace(char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Above the highest radix, 36, so the text's terminating zero ends a digit loop like any other
    // non-digit.
    return 99;
}

void SetReal(RValue& result, double d) {
    RValue_Free(&result);
    RValue_InitReal(&result, d);
}

// The first argument as text; false (with the TypeError thrown) when it has none.
bool TextArgument(RValue* args, RValue& text, const char* message) {
    // Set before the conversion so that the failure path can free it; on success the caller owns
    // the text and must free it.
    RValue_InitUnset(&text);
    int32_t status = JS_ToString(text, args[0]);
    if (status == JS_STATUS_OK) return true;
    RValue_Free(&text);
    // A conversion that threw already has its own exception pending, which must not be replaced.
    if (status == JS_STATUS_FAILED) JS_ThrowTypeError(message);
    return false;
}

}  // namespace

void JS_Global_parseInt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (argc < 1) return SetReal(result, nan);
    RValue text;
    if (!TextArgument(args, text, "parseInt expects a string as the first argument")) return;
    const char* p = RValue_GetString(&text) ? RValue_GetString(&text) : "";
    while (IsSpace(*p)) ++p;
    bool negative = false;
    // One sign at most is taken, ahead of the hex prefix: "-0x1F" gives -31, "--5" gives NaN.
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    RValue radixValue;
    RValue_InitReal(&radixValue, 0.0);
    if (argc > 1) JS_ToInt32(radixValue, args[1]);
    int32_t radix = static_cast<int32_t>(radixValue.val.real);
    bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    double answer = nan;
    if (radix == 0) {
        radix = hexPrefix ? 16 : 10;
        if (hexPrefix) p += 2;
    } else if (radix == 16 && hexPrefix) {
        p += 2;
    }
    // "12px" in radix 10 stops at p and gives 12; radix 1 or 37 leaves NaN.
    if (radix >= 2 && radix <= 36 && DigitValue(*p) < radix) {
        // 32-bit arithmetic that wraps, as the runtime always counted.
        uint32_t value = 0;
        for (; DigitValue(*p) < radix; ++p) value = value * static_cast<uint32_t>(radix) + DigitValue(*p);
        int32_t signedValue = static_cast<int32_t>(value);
        answer = negative ? -static_cast<double>(signedValue) : static_cast<double>(signedValue);
    }
    RValue_Free(&text);
    SetReal(result, answer);
}

void JS_Global_parseFloat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (argc < 1) return SetReal(result, nan);
    RValue text;
    if (!TextArgument(args, text, "parseFloat expects a string as the first argument")) return;
    const char* p = RValue_GetString(&text) ? RValue_GetString(&text) : "";
    while (IsSpace(*p)) ++p;
    // Numbers read the same whatever locale the process runs in.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char* end = nullptr;
    // Cleared first because strtod_l sets errno on a range error but never resets it.
    errno = 0;
    double d = strtod_l(p, &end, cLocale);
    double answer = d;
    if (end == p) answer = nan;
    else if (errno == ERANGE && std::isinf(d)) answer = nan;
    RValue_Free(&text);
    SetReal(result, answer);
}
