// The String, Number, Boolean, Math, Date and JSON members as one table of
// calls. Where the runtime follows the standard language each row's answer
// is also checked against node; rows marked as the runtime's own keep their
// answer (written from the runtime's rules) without that check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSBoolean.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSDate.h"
#include "Files/javascript/JSError.h"
#include "Files/javascript/JSJson.h"
#include "Files/javascript/JSMath.h"
#include "Files/javascript/JSNumber.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSProperty.h"
#include "Files/javascript/JSString.h"
#include "Files/javascript/JSThrow.h"
#include "Files/javascript/JSUTF16.h"
#include "support/ChildProcess.h"
#include "support/JSLibraryFixture.h"

namespace {

// Runs every row of one table through the runtime's native routines and compares the text of the
// answer with the expected text; rows that are not the runtime's own are compared with node as
// well. On the runtime's side the literals of a row become values, the routine is called directly,
// and Show turns the result or exception into text. On the other side NodeAnswers pastes the same
// literals into a script that prints one line per checked row. The two sides are matched by
// position alone, so both must pass over the same rows in the same order.
struct Row {
    const char* receiver;  // 'text', a number, true/false, new Date(t), or a constructor's name
    const char* method;    // "" calls the receiver itself
    BuiltinHandler routine;
    const char* args;      // JS literals, comma-separated
    const char* expected;  // the runtime's answer as Show writes it
    bool own = false;      // the runtime's own rule: not checked against node
};

// Rows that leave the last field out get false and are therefore checked against node.
constexpr bool kOwn = true;

// S(charAt) becomes JS_String_prototype_charAt, so a row names the member twice: as text for
// node's call and as the function for the direct one. Functions that do not fit a pattern, such as
// JS_Date_UTC, are spelled out.
#define S(name) JS_String_prototype_##name
#define N(name) JS_Number_prototype_##name
#define M(name) JS_Math_##name

// Receiver and arguments serve two readers, node and the small parser below, so a new row may use
// only literals that both understand. A string answer carries its own quotes, and a throwing row
// gives kind and message. The row for Date.UTC with 31, 25, 61, 61, 1001 shows the carrying: hour
// 25 of 31 January is 01:00 on 1 February, 61 minutes make it 02:01, 61 seconds 02:02:01, and 1001
// ms 02:02:02.001, which is 1454292122001.
const Row kRows[] = {
    // String: characters and positions count UTF-16 units.
    {"'abc'", "charAt", S(charAt), "1", "\"b\""},
    {"'abc'", "charAt", S(charAt), "5", "\"\""},
    {"'abc'", "charAt", S(charAt), "-1", "\"\""},
    {"'a\xF0\x9F\x98\x80'", "charCodeAt", S(charCodeAt), "2", "56832"},
    {"'abc'", "charCodeAt", S(charCodeAt), "7", "0", kOwn},  // the language gives NaN
    {"'abc'", "concat", S(concat), "'d', 1, true", "\"abcd1true\""},
    {"'abcabc'", "indexOf", S(indexOf), "'c', 3", "5"},
    {"'abcabc'", "indexOf", S(indexOf), "'x'", "-1"},
    {"'abc'", "indexOf", S(indexOf), "'', 9", "3"},
    {"'a\xF0\x9F\x98\x80z'", "indexOf", S(indexOf), "'z'", "3"},
    {"'xabab'", "lastIndexOf", S(lastIndexOf), "'ab'", "3"},
    {"'xabab'", "lastIndexOf", S(lastIndexOf), "'ab', 2", "1"},
    {"'xabab'", "lastIndexOf", S(lastIndexOf), "'ab', -1", "-1"},
    {"'abab'", "lastIndexOf", S(lastIndexOf), "'ab', -5", "-1", kOwn},  // the language clamps to 0
    {"'abc'", "lastIndexOf", S(lastIndexOf), "''", "3"},
    {"'abc'", "localeCompare", S(localeCompare), "'abd'", "-1"},
    {"'abc'", "localeCompare", S(localeCompare), "'abc'", "0"},
    {"'abc'", "localeCompare", S(localeCompare), "'ab'", "1"},
    {"'a'", "localeCompare", S(localeCompare), "'B'", "1", kOwn},  // bytes: 'a' > 'B'
    {"'hello'", "slice", S(slice), "1, 3", "\"el\""},
    {"'hello'", "slice", S(slice), "-3", "\"llo\""},
    {"'hello'", "slice", S(slice), "2, -1", "\"ll\""},
    {"'hello'", "slice", S(slice), "3, 1", "\"\""},
    {"'hello'", "slice", S(slice), "0, undefined", "\"hello\""},
    {"'hello'", "slice", S(slice), "0, Infinity", "\"\"", kOwn},  // positions beyond 32 bits count as negative
    {"'hello'", "substring", S(substring), "3, 1", "\"el\""},
    {"'hello'", "substring", S(substring), "1, 3", "\"el\""},
    {"'hello'", "substring", S(substring), "-2, 2", "\"he\""},
    {"'hello'", "substring", S(substring), "2", "\"llo\""},
    {"'Straße ÄÖ'", "toUpperCase", S(toUpperCase), "", "\"STRAẞE ÄÖ\"", kOwn},  // utf8proc's simple mapping
    {"'ÀBÇ Σ'", "toLowerCase", S(toLowerCase), "", "\"àbç σ\""},
    {"' \\t\\n a b \\u00a0\\u2028'", "trim", S(trim), "", "\"a b\""},
    {"'   '", "trim", S(trim), "", "\"\""},
    {"'a,b,,c'", "split", S(split), "','", "[\"a\",\"b\",\"\",\"c\"]"},
    {"'a,b,,c'", "split", S(split), "',', 2", "[\"a\",\"b\"]"},
    {"'abc'", "split", S(split), "''", "[\"a\",\"b\",\"c\"]"},
    {"''", "split", S(split), "''", "[]"},
    {"''", "split", S(split), "','", "[\"\"]"},
    {"'a--b--'", "split", S(split), "'--'", "[\"a\",\"b\",\"\"]"},
    {"'abc'", "split", S(split), "", "[\"abc\"]"},
    {"'a,b'", "split", S(split), "',', undefined", "[]", kOwn},  // an explicit undefined limit is 0
    {"'abc'", "replace", S(replace), "'b', '[$&]'", "\"a[b]c\""},
    {"'abc'", "replace", S(replace), "'b', '$$'", "\"a$c\""},
    {"'abc'", "replace", S(replace), "'b', \"$'$`\"", "\"acac\""},
    {"'abc'", "replace", S(replace), "'b', '$1$'", "\"a$1$c\""},
    {"'abcb'", "replace", S(replace), "'b', 'x'", "\"axcb\""},
    {"'abc'", "replace", S(replace), "'z', 'x'", "\"abc\""},
    {"String", "fromCharCode", JS_String_fromCharCode, "0xD83D, 0xDE00", "\"\xF0\x9F\x98\x80\""},
    {"String", "fromCharCode", JS_String_fromCharCode, "72, 105, 65601", "\"HiA\""},
    {"String", "fromCharCode", JS_String_fromCharCode, "0xD83D, 0x41", "\"A\"", kOwn},  // the waiting half is dropped
    {"String", "fromCharCode", JS_String_fromCharCode, "-1", "\"\xEF\xBF\xBF\""},
    {"String", "", JS_String_Call, "12.5", "\"12.5\""},
    {"String", "", JS_String_Call, "", "\"\""},
    // Number.
    {"255", "toString", N(toString), "16", "\"ff\""},
    {"5.5", "toString", N(toString), "2", "\"101.1\""},
    {"-5.5", "toString", N(toString), "2", "\"-101.1\""},
    {"0.1", "toString", N(toString), "2", "\"0.0001100110011001100110011001100110011001100110011001101\""},
    {"0", "toString", N(toString), "36", "\"0\""},
    {"1e21", "toString", N(toString), "36", "\"5v1j4f4ds7c4ks\"", kOwn},  // every digit of the double
    {"123.5", "toString", N(toString), "10", "\"123.5\""},
    {"5", "toString", N(toString), "1", "throws RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
    {"12.345", "toFixed", N(toFixed), "2", "\"12.35\""},
    {"1.005", "toFixed", N(toFixed), "2", "\"1.00\""},
    {"-1.5e300", "toFixed", N(toFixed), "2", "\"-1.5e+300\""},
    {"2.5", "toFixed", N(toFixed), "", "\"2\"", kOwn},  // the C library's tie goes to even
    {"1", "toFixed", N(toFixed), "21", "throws RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20", kOwn},
    {"12345", "toExponential", N(toExponential), "", "\"1.23450e+04\"", kOwn},  // C layout of the exponent
    {"12345", "toExponential", N(toExponential), "-1", "throws RangeError: Number.prototype.toExponential fraction digits should be >= 1 and <= 20"},
    {"5", "toPrecision", N(toPrecision), "3", "\"5.00\""},
    {"-5", "toPrecision", N(toPrecision), "3", "\"-5.00\""},
    {"123.456", "toPrecision", N(toPrecision), "4", "\"123.5\""},
    {"0.5", "toPrecision", N(toPrecision), "", "\"0.5\""},
    {"5", "toPrecision", N(toPrecision), "0", "throws RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
    {"Infinity", "toExponential", N(toExponential), "2", "\"Infinity\""},
    {"Number", "", JS_Number_Call, "' 42 '", "42"},
    {"Number", "", JS_Number_Call, "", "0"},
    // Boolean.
    {"true", "toString", JS_Boolean_prototype_toString, "", "\"true\""},
    {"false", "valueOf", JS_Boolean_prototype_valueOf, "", "false"},
    {"true", "valueOf", JS_Boolean_prototype_valueOf, "", "true"},
    // Math.
    {"Math", "round", M(round), "2.5", "2", kOwn},  // ties to even
    {"Math", "round", M(round), "3.5", "4"},
    {"Math", "round", M(round), "-2.5", "-2"},
    {"Math", "round", M(round), "2.4", "2"},
    {"Math", "round", M(round), "3e9", "-2147483648", kOwn},
    {"Math", "max", M(max), "", "-Infinity"},
    {"Math", "max", M(max), "1, NaN, 3", "NaN"},
    {"Math", "max", M(max), "1, '7', 3", "7"},
    {"Math", "min", M(min), "", "Infinity"},
    {"Math", "min", M(min), "4, -2, 9", "-2"},
    {"Math", "pow", M(pow), "NaN, 0", "1"},
    {"Math", "pow", M(pow), "-8, 0.3333333333333333", "NaN"},
    {"Math", "pow", M(pow), "-Infinity, 3", "-Infinity"},
    {"Math", "pow", M(pow), "-Infinity, -3", "-0"},
    {"Math", "pow", M(pow), "-0, -3", "-Infinity"},
    {"Math", "pow", M(pow), "1, Infinity", "NaN"},
    {"Math", "pow", M(pow), "0.5, -Infinity", "Infinity"},
    {"Math", "pow", M(pow), "2, 10", "1024"},
    {"Math", "atan2", M(atan2), "1", "NaN"},
    {"Math", "atan2", M(atan2), "1, 1", "0.7853981633974483"},
    {"Math", "abs", M(abs), "-3", "3"},
    {"Math", "floor", M(floor), "-1.5", "-2"},
    {"Math", "ceil", M(ceil), "1.2", "2"},
    {"Math", "sqrt", M(sqrt), "'16'", "4"},
    {"Math", "sqrt", M(sqrt), "", "NaN"},
    // Date.
    {"Date", "UTC", JS_Date_UTC, "2016, 2, 1", "1456790400000"},
    {"Date", "UTC", JS_Date_UTC, "2016, 10, 1", "1477958400000"},
    {"Date", "UTC", JS_Date_UTC, "2016, 12, 1", "1483228800000"},
    {"Date", "UTC", JS_Date_UTC, "99, 0", "915148800000"},
    {"Date", "UTC", JS_Date_UTC, "2016, 0, 31, 25, 61, 61, 1001", "1454292122001"},
    {"Date", "UTC", JS_Date_UTC, "1969, 11, 31, 23, 59, 59, 999", "-1"},
    {"Date", "UTC", JS_Date_UTC, "275761, 0", "NaN"},
    {"Date", "UTC", JS_Date_UTC, "2016, NaN", "NaN"},
    {"Date", "parse", JS_Date_parse, "'2016-05-17T10:20:30.250+02:00'", "1463473230250"},
    {"Date", "parse", JS_Date_parse, "'2016-05-17T10:20:30.250-01:30'", "1463485830250"},
    {"Date", "parse", JS_Date_parse, "'2016-05-17'", "1463443200000"},
    {"Date", "parse", JS_Date_parse, "'2016-05-17T10:20:30.250Z'", "1463480430250"},
    {"Date", "parse", JS_Date_parse, "''", "0", kOwn},      // the language gives NaN
    {"Date", "parse", JS_Date_parse, "'May 17'", "0", kOwn},
    {"new Date(0)", "toISOString", JS_Date_prototype_toISOString, "", "\"1970-01-01T00:00:00.000Z\""},
    {"new Date(1e12)", "toISOString", JS_Date_prototype_toISOString, "", "\"2001-09-09T01:46:40.000Z\""},
    {"new Date(-1)", "toISOString", JS_Date_prototype_toISOString, "", "\"1969-12-31T23:59:59.999Z\""},
    {"new Date(951782400000)", "toISOString", JS_Date_prototype_toISOString, "", "\"2000-02-29T00:00:00.000Z\""},
    {"new Date(2016, 0, 1, 0, 0, 0, 0)", "toISOString", JS_Date_prototype_toISOString, "", "\"2016-01-01T00:00:00.000Z\""},
    {"new Date(98, 11, 31)", "toISOString", JS_Date_prototype_toISOString, "", "\"1998-12-31T00:00:00.000Z\""},
    {"new Date('2016-05-17T10:20:30.250+02:00')", "toISOString", JS_Date_prototype_toISOString, "",
     "\"2016-05-17T08:20:30.250Z\""},
    {"new Date(NaN)", "toISOString", JS_Date_prototype_toISOString, "", "throws RangeError: NoMessage"},
    {"new Date(1e20)", "toISOString", JS_Date_prototype_toISOString, "", "throws RangeError: NoMessage"},
    // JSON.parse.
    {"JSON", "parse", JS_JSON_parse, "'{\"a\":[1,2],\"b\":{\"c\":\"x\",\"d\":null},\"e\":-1.5}'",
     // null members are left out; the members come in the 64 buckets' order
     // (CRC-32 of the name & 63: "b" 6, "e" 37, "a" 60).
     "{\"b\":{\"c\":\"x\"},\"e\":-1.5,\"a\":[1,2]}", kOwn},
    {"JSON", "parse", JS_JSON_parse, "'[1,\"two\",[3],{}]'", "[1,\"two\",[3],{}]"},
    {"JSON", "parse", JS_JSON_parse, "' 5 '", "5"},
    {"JSON", "parse", JS_JSON_parse, "5", "5"},
    {"JSON", "parse", JS_JSON_parse, "'\"caf\\u00e9\"'", "\"café\""},
    {"JSON", "parse", JS_JSON_parse, "'null'", "null"},
    {"JSON", "parse", JS_JSON_parse, "'true'", "1", kOwn},  // booleans are the reals 1 and 0
    {"JSON", "parse", JS_JSON_parse, "'1 2'", "throws SyntaxError: JSON.parse - unexpected non-whitespace character at pos 2 of input"},
    {"JSON", "parse", JS_JSON_parse, "'{\"a\":1'", "throws SyntaxError: JSON.parse - error parsing input data"},
    {"JSON", "parse", JS_JSON_parse, "''", "throws SyntaxError: JSON.parse - error parsing input data"},
    {"JSON", "parse", JS_JSON_parse, "'{\"[[Prototype]]\":1,\"[[Class]]\":\"Array\",\"k\":2}'", "{\"k\":2}", kOwn},
};

#undef S
#undef N
#undef M

// ---- the runtime's side ----

// The literals of a row's argument list, split at top-level commas.
std::vector<std::string> SplitArguments(const std::string& text) {
    // The text "'d', 1, true" gives three pieces: 'd' with its quotes, 1 and true. The quotes stay
    // because Literal tells strings by them. Only quotes shield a comma; brackets do not, so an
    // array literal would be cut apart.
    std::vector<std::string> out;
    std::string current;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            current += c;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            if (c == '\\' && i + 1 < text.size()) current += text[++i];
            else if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
            current += c;
        } else if (c == ',') {
            out.push_back(current);
            // An empty piece also makes the test below drop the space that follows a comma; spaces
            // later in a piece are kept.
            current.clear();
        } else if (c != ' ' || !current.empty()) {
            current += c;
        }
    }
    // An empty list yields no piece at all, so a row with "" calls its routine with zero arguments
    // and not with one empty argument.
    if (!current.empty()) out.push_back(current);
    return out;
}

// A JS string literal's text: the escapes the table uses.
std::string Unquote(const std::string& literal) {
    std::string out;
    // Starts after the opening quote and stops before the closing one.
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        char c = literal[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        char e = literal[++i];
        if (e == 'n') out += '\n';
        else if (e == 't') out += '\t';
        else if (e == 'u') {
            uint32_t code = static_cast<uint32_t>(std::strtoul(literal.substr(i + 1, 4).c_str(), nullptr, 16));
            char bytes[4];
            out.append(bytes, static_cast<size_t>(JS_EncodeUTF8(code, bytes)));
            // Moves to the last digit; the loop's own step then goes past it.
            i += 4;
        } else out += e;
    }
    return out;
}

// Words are tested before numbers because strtod takes whatever is left. It reads 0xD83D, NaN and
// Infinity too and keeps the sign of -0, which the Math.pow rows need. Text it cannot read becomes
// 0 without any complaint, so a mistyped word in a row would pass as a number.
RValue Literal(const std::string& js) {
    RValue v;
    if (js[0] == '\'' || js[0] == '"') RValue_InitString(&v, Unquote(js).c_str());
    else if (js == "undefined") RValue_InitUndefined(&v);
    else if (js == "null") v.val.v64 = 0, v.flags = 0, v.kind = VALUE_NULL;
    else if (js == "true" || js == "false") RValue_InitBool(&v, js == "true");
    else RValue_InitReal(&v, std::strtod(js.c_str(), nullptr));
    return v;
}

// The values may hold strings, so the caller has to hand the vector to FreeAll once the call that
// uses them is over.
std::vector<RValue> Literals(const std::string& text) {
    std::vector<RValue> values;
    for (const std::string& js : SplitArguments(text)) values.push_back(Literal(js));
    return values;
}

// Goes by reference, so the stored values themselves are released and not copies. The vector keeps
// its size, and its values must not be read afterwards.
void FreeAll(std::vector<RValue>& values) {
    for (RValue& v : values) RValue_Free(&v);
}

// The this object of a row (null for constructors' own functions).
QBObjectBase* Receiver(const std::string& receiver) {
    // The form of the text decides: a quote makes a String object, true or false a Boolean object,
    // "new Date(" a Date, and a digit, a minus sign or Infinity a Number object. Anything else,
    // such as Math or JSON, falls through to null.
    RValue v;
    if (receiver[0] == '\'') {
        RValue_InitString(&v, Unquote(receiver).c_str());
        QBObjectBase* o = JS_NewStringObject(v);
        RValue_Free(&v);
        return o;
    }
    if (receiver == "true" || receiver == "false") return JS_NewBooleanObject(receiver == "true");
    if (receiver.rfind("new Date(", 0) == 0) {
        // The prefix is 9 characters long and the closing bracket is one more. For "new Date(0)",
        // 11 characters in all, this takes 1 character from position 9, the 0.
        std::vector<RValue> args = Literals(receiver.substr(9, receiver.size() - 10));
        RValue_InitUndefined(&v);
        JS_Date_Construct(v, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        FreeAll(args);
        return v.val.obj;
    }
    // The first character is enough here, since no constructor name begins with a digit or a minus
    // sign; -Infinity gets in by its sign.
    if (receiver[0] == '-' || (receiver[0] >= '0' && receiver[0] <= '9') || receiver == "Infinity")
        return JS_NewNumberObject(std::strtod(receiver.c_str(), nullptr));
    return nullptr;
}

}  // namespace

// Declared ahead because ShowObject calls Show for elements and members, and Show calls ShowObject
// for objects. It stands outside the unnamed namespace so that this declaration and the definition
// below name the same function.
std::string Show(const RValue& v);

namespace {

std::string Quote(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        // Unsigned, because the bytes of a UTF-8 sequence are 0x80 and above; as negative chars
        // they would pass the test for control characters below.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c == '\n') out += "\\n";
        else if (c < 0x20) {
            char e[8];
            std::snprintf(e, sizeof e, "\\u%04x", c);
            out += e;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

// Arrays are read by index up to their length, other objects through the property iterator. Nested
// values go back through Show, so the depth follows the data, and an object that contained itself
// would not come to an end.
std::string ShowObject(QBObjectBase* o) {
    std::string out;
    if (JS_HasClass(o, "Array")) {
        RValue length;
        JS_Get(o, length, "length");
        int64_t n = static_cast<int64_t>(RValue_ToReal(&length));
        for (int64_t i = 0; i < n; ++i) {
            RValue element;
            // Elements are properties with decimal names, so the index is turned into text for the
            // lookup.
            JS_Get(o, element, std::to_string(i).c_str());
            out += (i ? "," : "") + Show(element);
        }
        return "[" + out + "]";
    }
    // Only enumerable members are asked for, like Object.keys on the node side. They appear in the
    // iterator's order, so the expected text of an object with several members depends on that
    // order.
    JSPropertyIterator* it = JS_PropertyIterator_New(o, VALUE_FLAG_ENUMERABLE, false);
    std::string name;
    while (JS_PropertyIterator_Next(it, &name)) {
        RValue value;
        JS_Get(o, value, name.c_str());
        out += (out.empty() ? "" : ",") + Quote(name.c_str()) + ":" + Show(value);
    }
    // The iterator was made for this call, so it is released here once the last name has been
    // read.
    OwnedPayload_Delete(it);
    return "{" + out + "}";
}

}  // namespace

// A value as the node side prints it: texts quoted, -0 kept, arrays and
// objects spelled out.
std::string Show(const RValue& v) {
    // The text must agree character for character with the script's show function in NodeAnswers;
    // a change to one needs the same change in the other.
    switch (v.Kind()) {
    case VALUE_STRING: return Quote(RValue_GetString(&v) ? RValue_GetString(&v) : "");
    case VALUE_REAL: {
        // Both zeros compare equal to 0, so the sign bit has to tell them apart.
        // Math.pow(-Infinity, -3) is the row that needs "-0".
        if (v.val.real == 0 && std::signbit(v.val.real)) return "-0";
        char text[JS_NUMBER_TEXT_SIZE];
        JS_NumberToText(v.val.real, text);
        return text;
    }
    case VALUE_BOOL: return v.val.real != 0 ? "true" : "false";
    case VALUE_NULL: return "null";
    case VALUE_OBJECT: return v.val.obj ? ShowObject(v.val.obj) : "null";
    default: return "undefined";
    }
}

namespace {

class StandardMethodTable : public jslibrary::LibraryTest {
protected:
    // Builds everything afresh for each row, so no row sees values left by the one before. The
    // arguments are released before the result is turned into text, which means a result has to
    // stand without them.
    std::string Run(const Row& row) {
        std::vector<RValue> args = Literals(row.args);
        RValue result;
        RValue_InitUndefined(&result);
        // Null for rows on Math, JSON or a constructor; JS_AsSelf is then called with that null.
        QBObjectBase* self = Receiver(row.receiver);
        row.routine(result, JS_AsSelf(self), nullptr, static_cast<int>(args.size()), args.data());
        FreeAll(args);
        // An exception comes first: when one is raised, the result slot is not looked at and the
        // thrown error becomes the row's answer.
        std::string shown = JS_ExceptionPending() || g_JSException.inFlight ? Thrown() : Show(result);
        RValue_Free(&result);
        return shown;
    }
};

// node's answers for the rows that follow the language, in order.
std::vector<std::string> NodeAnswers() {
    // The time zone is set at the top, before any date is made, because new Date(98, 11, 31) is
    // read as local time and the table expects midnight UTC. Texts go through JSON.stringify,
    // which also escapes line breaks, so an answer stays on one line and the lines can be counted
    // off against the rows.
    std::string script =
        "process.env.TZ = 'UTC';\n"
        "function show(v) {\n"
        "  if (typeof v === 'string') return JSON.stringify(v);\n"
        "  if (typeof v === 'number') return Object.is(v, -0) ? '-0' : String(v);\n"
        "  if (Array.isArray(v)) return '[' + v.map(show).join(',') + ']';\n"
        "  if (v === null) return 'null';\n"
        "  if (typeof v === 'object') return '{' + Object.keys(v).map(k => JSON.stringify(k) + ':' + show(v[k])).join(',') + '}';\n"
        "  return String(v);\n"
        "}\n"
        "const out = [];\n";
    for (const Row& r : kRows) {
        // Skipped without leaving a blank line; the test must therefore not count these rows
        // either.
        if (r.own) continue;
        std::string receiver = r.receiver;
        // The brackets round the receiver matter for numbers: 5.toString is no valid script, and
        // in -5.5.toString(2) the minus would apply to the returned text and not to the number. An
        // empty method name leaves a plain call such as String(12.5).
        std::string call = std::string(r.method).empty()
                               ? receiver + "(" + r.args + ")"
                               : "(" + receiver + ")." + r.method + "(" + r.args + ")";
        // Each call has its own try, so a throwing row still adds exactly one line and the rows
        // after it keep their places. Only the error's name is written.
        script += "try { out.push(show(" + call + ")); } catch (e) { out.push('throws ' + e.name); }\n";
    }
    script += "console.log(out.join('\\n'));\n";
    // The stream is a temporary that closes at the end of this statement, so the script is fully
    // written before node reads it.
    std::ofstream("standard_methods.js") << script;
    ProgramOutcome outcome = RunProgram({"/usr/bin/node", "standard_methods.js"});
    std::remove("standard_methods.js");
    // A failed run gives an empty list, which the test takes to mean that there is nothing to
    // compare with.
    if (outcome.exitCode != 0) return {};
    return OutputLines(outcome.output);
}

TEST_F(StandardMethodTable, EveryMemberGivesTheTableAnswer) {
    std::vector<std::string> node = NodeAnswers();
    // Position in node's answers. It counts only the rows that NodeAnswers wrote out, not the
    // place in the table.
    size_t n = 0;
    for (const Row& row : kRows) {
        std::string label = std::string(row.receiver) + "." + row.method + "(" + row.args + ")";
        std::string got = Run(row);
        // Checked for every row with the full text, messages included, whether node is there or
        // not.
        EXPECT_EQ(got, row.expected) << label;
        if (row.own) continue;
        // Guards the index when node gave no answers or too few. For the comparison a thrown
        // answer is cut at its first colon: "throws RangeError: NoMessage" becomes "throws
        // RangeError", the form the script prints.
        if (n < node.size()) {
            // node names the error kind; the messages are the runtime's own.
            std::string answer = got.rfind("throws ", 0) == 0 ? got.substr(0, got.find(':')) : got;
            EXPECT_EQ(answer, node[n]) << label << " (node)";
        }
        // Moves on even when no comparison was made, so that the next checked row meets its own
        // line.
        ++n;
    }
    // Comes after the loop, so without node the runtime's answers have still been checked against
    // the table.
    if (node.empty()) GTEST_SKIP() << "node is not there to check the standard rows";
}

}  // namespace
