// Conversions between values and text, characters, and the string_
// builtins. Script strings are UTF-8 in the 16-bit model; positions and
// lengths count code points from 1 unless they say bytes. Argument strings
// are never changed: every result is a new string value.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <string>
#include <wctype.h>

#include "Files/Code/ScriptError.h"
#include "Files/Function/MathBuiltins.h"
#include "Files/Support/StringRoutines.h"
#include "Files/Support/TextMeasure.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

namespace {

// Bounds that keep string_format's output a sensible size whatever the
// script asks for.
constexpr int32_t kFormatMaxWidth = 10000;
constexpr int32_t kFormatMaxDecimals = 1000;
// The largest text a string value can hold (one memory-manager block).
constexpr int64_t kMaxStringBytes = int64_t(INT32_MAX) - 64;

void SetText(RValue& result, const char* bytes, size_t n) {
    std::string text(bytes, n);
    RValue_SetString(&result, text.c_str());
}

void SetText(RValue& result, const std::string& text) { RValue_SetString(&result, text.c_str()); }

// A string argument read by character; any other kind is reported as the
// string getter reports it and reads as no text.
ScriptText ArgText(RValue* args, int i) {
    QBGetString(args, i);
    return ScriptText(&args[i]);
}

// The code point at 0-based position p, or -1 when p is at or beyond the end.
int32_t CodePointAt(const ScriptText& text, int32_t p) {
    const char* at = text.At(p);
    if (*at == '\0') return -1;
    return UTF8_DecodeChar(&at);
}

std::string EncodeOne(uint32_t c) {
    char bytes[3];
    char* cursor = bytes;
    UTF8_EncodeChar(&cursor, c);
    return std::string(bytes, size_t(cursor - bytes));
}

// The user's default locale as a locale object, made at the first case
// mapping and kept (making one reads the system's locale data: most of a
// millisecond, which every call paid).
locale_t UserLocale() {
    static const locale_t user = [] {
        locale_t made = newlocale(LC_ALL_MASK, "", locale_t(0));
        return made != locale_t(0) ? made : newlocale(LC_ALL_MASK, "C", locale_t(0));
    }();
    return user;
}

// Case mapping in the user's default locale, through a locale object of
// its own (the process locale is never switched).
template <bool kToLower>
void MapCase(RValue& result, const char* text) {
    if (text == nullptr) {
        SetText(result, "");
        return;
    }
    const locale_t user = UserLocale();
    std::string out;
    for (const char* p = text; *p;) {
        uint16_t c = UTF8_DecodeChar(&p);
        wint_t w = wint_t(c);
        if (user != locale_t(0)) {
            if (kToLower && iswupper_l(w, user)) w = towlower_l(w, user);
            if (!kToLower && iswlower_l(w, user)) w = towupper_l(w, user);
        }
        out += EncodeOne(uint32_t(w));
    }
    SetText(result, out);
}

template <bool kLetters, bool kDigits>
void KeepAscii(RValue& result, const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p;) {
        uint16_t c = UTF8_DecodeChar(&p);
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        if ((kLetters && letter) || (kDigits && digit)) out += char(c);
    }
    SetText(result, out);
}

}  // namespace

// ---- conversions ----

void F_Real(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, RValue_ToReal(&args[0]));
}

void F_String(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Made before the old result goes: the argument may be the result.
    RefString* text = RValue_TextRecord(&args[0]);
    RValue_Free(&result);
    result.val.str = text;
    result.kind = VALUE_STRING;
}

void F_Int64(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitInt64(&result, RValue_ToInt64(&args[0]));
}

void F_Ptr(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (args[0].Kind() == VALUE_PTR) {
        RValue_InitPtr(&result, args[0].val.ptr);
        return;
    }
    // Addresses reach scripts only as pointer values: a number or text made
    // into one would let a script forge an address, so only 0 (the null
    // pointer) is taken.
    void* address = reinterpret_cast<void*>(RValue_ToPtr(&args[0]));
    if (address != nullptr) {
        ReportScriptError("ptr : value is not a pointer handed out by the runner", false);
        address = nullptr;
    }
    RValue_InitPtr(&result, address);
}

void F_StringFormat(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (args[0].kind == VALUE_STRING) {
        RValue_SetString(&result, RValue_GetString(&args[0]));
        return;
    }
    double value = QBGetReal(args, 0);
    int64_t total = QBGetInt32(args, 1);
    int64_t decimals = QBGetInt32(args, 2);
    // The width counts the decimals but not the point. Both are bounded and
    // the output is measured first, so no request can overflow a buffer.
    if (decimals < 0) decimals = 0;
    if (decimals > kFormatMaxDecimals) decimals = kFormatMaxDecimals;
    int64_t width = total + decimals;
    if (width > kFormatMaxWidth) width = kFormatMaxWidth;
    if (width < -kFormatMaxWidth) width = -kFormatMaxWidth;
    char format[64];
    std::snprintf(format, sizeof format, "%%%d.%df", int(width), int(decimals));
    int n = std::snprintf(nullptr, 0, format, value);
    if (n < 0) {
        RValue_SetString(&result, "");
        return;
    }
    std::string text(size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.resize(size_t(n));
    SetText(result, text);
}

// ---- characters ----

void F_Chr(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    int32_t code = QBGetInt32(args, 0);
    std::string out;
    if (code > 2047) {
        out = {char(0xE0 + (code >> 12 & 0x0F)), char(0x80 + (code >> 6 & 0x3F)), char(0x80 + (code & 0x3F))};
    } else if (code >= 128) {
        out = {char(0xC0 + (code >> 6 & 0x1F)), char(0x80 + (code & 0x3F))};
    } else if ((code & 0x7F) != 0) {
        out = char(code & 0x7F);
    }
    SetText(result, out);
}

void F_AnsiChar(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    char byte = char(QBGetInt32(args, 0) & 0xFF);
    SetText(result, &byte, byte ? 1 : 0);
}

void F_Ord(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* text = QBGetString(args, 0);
    if (text == nullptr || *text == '\0') return;
    RValue_InitReal(&result, UTF8_DecodeChar(&text));
}

// ---- lengths and positions ----

// Positions and lengths come from the text's measure (TextMeasure.h): a
// long text is measured once, so that a walk over it costs the same per
// character at every length.

void F_StringLength(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, ArgText(args, 0).Length());
}

void F_StringByteLength(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, ArgText(args, 0).Bytes());
}

void F_StringPos(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* needle = QBGetString(args, 0);
    RValue_InitReal(&result, String_PosInText(needle, ArgText(args, 1)) + 1);
}

void F_StringCopy(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ScriptText text = ArgText(args, 0);
    int32_t index = QBGetInt32(args, 1);
    int32_t count = QBGetInt32(args, 2);
    String_SubstringUTF8(&result, text, int64_t(index < 1 ? 1 : index) - 1, count);
}

void F_StringCharAt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ScriptText text = ArgText(args, 0);
    // The lowest position reads the first character, without overflowing.
    int32_t p = std::max(QBGetInt32(args, 1), 1) - 1;
    int32_t c = text.Text() ? CodePointAt(text, p) : -1;
    SetText(result, c < 0 ? std::string() : EncodeOne(uint32_t(c)));
}

void F_StringOrdAt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ScriptText text = ArgText(args, 0);
    int32_t p = std::max(QBGetInt32(args, 1), 1) - 1;
    RValue_InitReal(&result, text.Text() ? CodePointAt(text, p) : -1);
}

void F_StringByteAt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    ScriptText text = ArgText(args, 0);
    int64_t p = int64_t(QBGetInt32(args, 1)) - 1;
    int64_t length = text.Bytes();
    if (length == 0) return;  // nothing to read: 0
    if (p < 0) p = 0;
    if (p >= length) p = length - 1;
    RValue_InitReal(&result, double(int8_t(text.Text()[p])));
}

void F_StringSetByteAt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* text = QBGetString(args, 0);
    int64_t p = int64_t(QBGetInt32(args, 1)) - 1;
    int32_t byte = QBGetInt32(args, 2);
    std::string copy = text ? text : "";
    if (p >= 0 && p < int64_t(copy.size())) {
        copy[size_t(p)] = char(byte & 0xFF);
    } else {
        ReportScriptError("string_set_byte_at : index beyond end of string", false);
    }
    // A zero byte written into the text ends it there.
    SetText(result, copy.c_str(), std::strlen(copy.c_str()));
}

// ---- editing ----

void F_StringDelete(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* text = QBGetString(args, 0);
    int32_t index = QBGetInt32(args, 1);
    int32_t count = QBGetInt32(args, 2);
    std::string copy = text ? text : "";
    String_DeleteWorker(copy.data(), index == INT32_MIN ? -1 : index - 1, count);
    SetText(result, copy.c_str());
}

void F_StringInsert(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* needle = QBGetString(args, 0);
    const char* text = QBGetString(args, 1);
    int64_t position = int64_t(QBGetInt32(args, 2)) - 1;
    if (text == nullptr) text = "";
    int32_t length = UTF8_Length(text);
    if (position < 0) position = 0;
    if (position > length) position = length;
    std::string out;
    const char* p = text;
    for (int64_t i = 0; i < position; ++i) out += EncodeOne(UTF8_DecodeChar(&p));
    if (needle) out += needle;
    while (*p) out += EncodeOne(UTF8_DecodeChar(&p));
    SetText(result, out);
}

void F_StringLower(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    MapCase<true>(result, QBGetString(args, 0));
}

void F_StringUpper(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    MapCase<false>(result, QBGetString(args, 0));
}

void F_StringRepeat(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* text = QBGetString(args, 0);
    int32_t count = QBGetInt32(args, 1);
    size_t length = text ? std::strlen(text) : 0;
    if (count <= 0 || length == 0) {
        SetText(result, "");
        return;
    }
    if (int64_t(length) * count > kMaxStringBytes) {
        ReportScriptError("string_repeat : resulting string is too long", false);
        SetText(result, "");
        return;
    }
    std::string out;
    out.reserve(length * size_t(count));
    for (int32_t i = 0; i < count; ++i) out.append(text, length);
    SetText(result, out);
}

void F_StringLetters(RValue& r, CInstance*, CInstance*, int, RValue* a) { KeepAscii<true, false>(r, QBGetString(a, 0)); }
void F_StringDigits(RValue& r, CInstance*, CInstance*, int, RValue* a) { KeepAscii<false, true>(r, QBGetString(a, 0)); }
void F_StringLettersDigits(RValue& r, CInstance*, CInstance*, int, RValue* a) {
    KeepAscii<true, true>(r, QBGetString(a, 0));
}

// ---- searching ----

namespace {

void Replace(RValue& result, RValue* args, bool all) {
    const char* text = QBGetString(args, 0);
    const char* needle = QBGetString(args, 1);
    const char* replacement = QBGetString(args, 2);
    char* out = nullptr;
    String_ReplaceWorker(&out, text, needle, replacement, all);
    RValue_SetString(&result, out);
    MEM_FREE(out);
}

}  // namespace

void F_StringReplace(RValue& result, CInstance*, CInstance*, int, RValue* args) { Replace(result, args, false); }
void F_StringReplaceAll(RValue& result, CInstance*, CInstance*, int, RValue* args) { Replace(result, args, true); }

void F_StringCount(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* needle = QBGetString(args, 0);
    ScriptText text = ArgText(args, 1);
    if (needle == nullptr || text.Text() == nullptr) return;
    RValue_InitReal(&result, String_CountInText(needle, text));
}
