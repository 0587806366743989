#include "Files/javascript/JSString.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <utf8proc.h>

#include "Files/Variable/VariableList.h"
#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSPrimitiveThis.h"
#include "Files/javascript/JSProperty.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSStringUnits.h"
#include "Files/javascript/JSThrow.h"
#include "Files/javascript/JSUTF16.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint32_t kEWC = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;

void SetText(RValue& result, const char* text) {
    RValue_Free(&result);
    RValue_InitString(&result, text);
}

void SetReal(RValue& result, double d) {
    RValue_Free(&result);
    RValue_InitReal(&result, d);
}

// A value converted to text, released when it goes out of scope.
struct Text {
    RValue value;
    Text() { RValue_InitUnset(&value); }
    ~Text() { RValue_Free(&value); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    // The conversion's status (JS_ToString).
    int32_t From(const RValue& v) { return JS_ToString(value, v); }
    const char* c_str() const {
        const char* t = value.Kind() == VALUE_STRING ? RValue_GetString(&value) : nullptr;
        return t ? t : "";
    }
};

// Whether a String object made for a call on a string (and so with no
// property of its own that the conversion to text looks for) converts to
// its text by String.prototype.toString: the library's own, found where
// the conversion finds it and run as it runs it.
// String.prototype's own "toString" is an entry of its list (a cell only
// where the game's instance variable 0 bears the name: then this answers
// false and the conversion takes its whole way), found by a hash taken
// once: the check runs at every method call on a string.
bool ConvertsByOwnToString() {
    static const int32_t hash = CVariableList::NameHash("toString");
    CVariableListNode* node = g_JSStringPrototype->properties->FindByName("toString", hash);
    const RValue* found = node ? &node->value : nullptr;
    return found && found->Kind() == VALUE_OBJECT && !JS_IsAccessorObject(*found) &&
           JS_NativeRoutineOf(found->val.obj) == JS_String_prototype_toString;
}

// S: this, passed as an object value, converted to text. A failure is
// TypeError NoMessage; false when the method must return at once.
bool ThisText(CInstance* self, Text& s) {
    // The text of a String object lent to this call, where the conversion
    // would give it: read without running the conversion.
    const RValue* lent = JS_LentPrimitive(JS_ThisOf(self));
    if (lent && lent->Kind() == VALUE_STRING && ConvertsByOwnToString()) {
        RValue_Copy(&s.value, lent);
        s.value.flags = 0;
        return true;
    }
    RValue thisValue;
    if (QBObjectBase* o = JS_ThisOf(self)) RValue_InitObject(&thisValue, o);
    else RValue_InitUndefined(&thisValue);
    int32_t status = s.From(thisValue);
    if (status == JS_STATUS_OK) return true;
    if (status != JS_STATUS_THROWN) JS_ThrowTypeError("NoMessage");
    return false;
}

// args[i] as text (a missing argument reads as undefined).
bool ArgumentText(int argc, RValue* args, int i, Text& out) {
    RValue undefined;
    RValue_InitUndefined(&undefined);
    int32_t status = out.From(i < argc ? args[i] : undefined);
    if (status == JS_STATUS_OK) return true;
    if (status != JS_STATUS_THROWN) JS_ThrowTypeError("NoMessage");
    return false;
}

// Positions are integers made 32-bit: values beyond that range, the
// infinities among them, count as negative.
int64_t Position(const RValue& v) {
    double d = JS_ToInteger(v);
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return INT32_MIN;
    return static_cast<int64_t>(d);
}

bool IsMissing(int argc, RValue* args, int i) { return i >= argc || args[i].Kind() == VALUE_UNDEFINED; }

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void AppendCodePoint(std::string& out, uint32_t c) {
    char bytes[4];
    out.append(bytes, static_cast<size_t>(JS_EncodeUTF8(c, bytes)));
}

bool IsTrimSpace(uint32_t c) {
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 160 || c == 0x2028 || c == 0x2029;
}

void MapCase(RValue& result, CInstance* self, utf8proc_int32_t (*map)(utf8proc_int32_t)) {
    Text s;
    if (!ThisText(self, s)) return;
    UTF8Cursor cursor;
    cursor.Init(s.c_str());
    std::string out;
    while (!cursor.AtEnd()) AppendCodePoint(out, static_cast<uint32_t>(map(static_cast<utf8proc_int32_t>(cursor.Next()))));
    SetText(result, out.c_str());
}

void StoreElement(QBObjectBase* array, int64_t index, const std::string& bytes) {
    char name[32];
    std::snprintf(name, sizeof name, "%lld", static_cast<long long>(index));
    RValue v;
    RValue_InitString(&v, bytes.c_str());
    JS_ArrayPutByName(array, v, name);
    RValue_Free(&v);
}

// The replacement text with its "$" patterns expanded.
std::string ExpandReplacement(const std::string& pattern, const std::string& s, size_t at, size_t matched) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '$' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        char next = pattern[++i];
        if (next == '$') out += '$';
        else if (next == '&') out.append(s, at, matched);
        else if (next == '\'') out.append(s, at + matched, std::string::npos);
        else if (next == '`') out.append(s, 0, at);
        else out.append({'$', next});
    }
    return out;
}

// The index a property name stands for on a String object, when it stands
// for one: the name read as a number, made a whole non-negative number,
// must write back as the name itself ("1", not "01" or "1.0"). Such a name
// beyond the text names no character; its value is undefined.
bool IndexName(const char* name, double* index) {
    if (!name || !*name) return false;
    // Such a name writes a whole number: it begins with a digit, or is
    // "Infinity". Method names ("charAt", "toString") are none.
    if ((name[0] < '0' || name[0] > '9') && std::strcmp(name, "Infinity") != 0) return false;
    // Plain decimal digits, the common case, without a conversion.
    if (name[0] >= '1' && name[0] <= '9') {
        double value = 0;
        const char* p = name;
        for (; *p >= '0' && *p <= '9' && p - name < 15; ++p) value = value * 10 + (*p - '0');
        if (!*p) {
            *index = value;
            return true;
        }
    } else if (name[0] == '0' && !name[1]) {
        *index = 0;
        return true;
    }
    RValue nameValue, number;
    RValue_InitString(&nameValue, name);
    RValue_InitReal(&number, 0);
    JS_ToNumber(number, nameValue);
    RValue_Free(&nameValue);
    double value = std::fabs(JS_ToInteger(number));
    char canonical[JS_NUMBER_TEXT_SIZE];
    JS_NumberToText(value, canonical);
    if (std::strcmp(canonical, name) != 0) return false;
    *index = value;
    return true;
}

// A String object made here holds its index properties without an entry
// each: a String object is made at every property read on a string, and an
// entry per character made each one cost its text's length (and, searched
// by name, the length squared). Such an object answers for the index
// properties as their entries would: each listed at its place (before
// "length" and whatever the game adds), stored as undefined with every
// attribute, its character read through the String routine. Its own
// [[Delete]] and [[DefineOwnProperty]] mark it; the first that touches an
// index property makes the entries, where they would have stood, and the
// object is an ordinary one from then on.
bool HoldsIndicesUnstored(const QBObjectBase* object) {
    RValue* routine = JS_InternalOwn(object, JS_DELETE);
    return routine && routine->Kind() == VALUE_PTR && routine->val.ptr == reinterpret_cast<void*>(JS_StringDelete);
}

int64_t TextLength(const QBObjectBase* object) {
    RValue* text = JS_InternalOwn(object, JS_PRIMITIVE_VALUE);
    if (!text) return 0;
    JSStringUnits units(*text);
    return units.Length();
}

void StoreIndexProperties(QBObjectBase* object) {
    int64_t length = TextLength(object);
    JS_SetInternalPointer(object, JS_DELETE, reinterpret_cast<void*>(JS_DefaultDelete));
    JS_SetInternalPointer(object, JS_DEFINE_OWN_PROPERTY, reinterpret_cast<void*>(JS_DefaultDefineOwnProperty));
    // The entries are older than "length" and whatever the game added: each
    // goes behind them in its bucket, the highest index first, as though
    // the object had been made with them. A walk going on meets those of the
    // buckets it has still to reach.
    char name[32];
    for (int64_t i = 0; i < length; ++i) {
        std::snprintf(name, sizeof name, "%lld", static_cast<long long>(i));
        CVariableListNode* node = CVariableList::AllocNodeByName(name);
        RValue_InitUndefined(&node->value);
        node->value.flags = kEWC;
        object->properties->LinkNodeAsOldest(node);
    }
}

const RValue kUnstoredIndex = {{0}, kEWC, VALUE_UNDEFINED};

}  // namespace

QBObjectBase* JS_NewStringObject(const RValue& text) {
    QBObjectBase* o = JS_NewPlainObjectRecord();
    JS_SetInternalString(o, JS_CLASS, "String");
    JS_SetInternalObject(o, JS_PROTOTYPE, g_JSStringPrototype);
    JS_SetInternalPointer(o, JS_GET_OWN_PROPERTY, reinterpret_cast<void*>(JS_StringGetOwnProperty));
    JS_SetInternalPointer(o, JS_DELETE, reinterpret_cast<void*>(JS_StringDelete));
    JS_SetInternalPointer(o, JS_DEFINE_OWN_PROPERTY, reinterpret_cast<void*>(JS_StringDefineOwnProperty));
    // The text is shared with the value it came from, not copied.
    RValue primitive;
    if (text.Kind() == VALUE_STRING && text.val.str) RValue_Copy(&primitive, &text);
    else RValue_InitString(&primitive, "");
    JS_SetInternal(o, JS_PRIMITIVE_VALUE, primitive);
    JSStringUnits units(primitive);
    RValue_Free(&primitive);
    o->AddPropertyReal("length", static_cast<double>(units.Length()), 0);
    return o;
}

void JS_StringGetOwnProperty(QBObjectBase* object, RValue& out, const char* name) {
    JS_DefaultGetOwnProperty(object, out, name);
    if ((out.Kind() != VALUE_UNDEFINED && out.Kind() != VALUE_UNSET) || JS_IsInternalName(name)) return;
    double index = 0;
    RValue_InitUnset(&out);
    if (!IndexName(name, &index)) return;
    RValue* text = JS_InternalOwn(object, JS_PRIMITIVE_VALUE);
    RValue_InitUndefined(&out);
    if (!text || text->Kind() != VALUE_STRING) return;
    JSStringUnits units(*text);
    if (index >= static_cast<double>(units.Length())) return;
    // Property reads lend their value: the one-unit strings live on.
    out.val.str = JS_UnitString(units.At(static_cast<int64_t>(index)));
    out.kind = VALUE_STRING;
    out.flags = VALUE_FLAG_ENUMERABLE;
}

bool JS_StringReadMember(const RValue& text, const char* name, RValue* out) {
    if (text.Kind() != VALUE_STRING || !name || JS_IsInternalName(name)) return false;
    // A fresh String object's own properties are "length" and the indices;
    // every other name is looked up from String.prototype on, whose
    // routines run a getter with the prototype as this.
    RValue found;
    double index = 0;
    if (std::strcmp(name, "length") == 0) {
        RValue_InitReal(out, static_cast<double>(JS_StringUnitCount(text)));
        return true;
    }
    if (IndexName(name, &index)) {
        JSStringUnits units(text);
        RValue_InitUndefined(&found);
        if (index < static_cast<double>(units.Length())) {
            found.val.str = JS_UnitString(units.At(static_cast<int64_t>(index)));
            found.kind = VALUE_STRING;
        }
    } else {
        JS_GetProperty(g_JSStringPrototype, found, name);
        // An accessor handed out as it is would run with the String object as this.
        if (JS_IsAccessorObject(found)) return false;
    }
    RValue_Copy(out, &found);
    out->flags = 0;
    return true;
}

void JS_StringDelete(QBObjectBase* object, RValue& out, const char* name, bool strict) {
    if (JS_StringUnstoredIndex(object, name)) StoreIndexProperties(object);
    JS_DefaultDelete(object, out, name, strict);
}

int32_t JS_StringDefineOwnProperty(QBObjectBase* object, const char* name, const RValue& descriptor, bool throwFlag) {
    if (JS_StringUnstoredIndex(object, name)) StoreIndexProperties(object);
    return JS_DefaultDefineOwnProperty(object, name, descriptor, throwFlag);
}

bool JS_StringHoldsUnstoredIndices(const QBObjectBase* object) { return object && HoldsIndicesUnstored(object); }

int64_t JS_StringUnstoredIndexCount(const QBObjectBase* object) {
    return object && HoldsIndicesUnstored(object) ? TextLength(object) : 0;
}

const RValue* JS_StringUnstoredIndex(const QBObjectBase* object, const char* name) {
    double index = 0;
    if (!object || !HoldsIndicesUnstored(object) || !IndexName(name, &index)) return nullptr;
    return index < static_cast<double>(TextLength(object)) ? &kUnstoredIndex : nullptr;
}

void JS_String_Call(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc == 0 || args[0].Kind() == VALUE_UNSET) {
        SetText(result, "");
        return;
    }
    Text s;
    int32_t status = s.From(args[0]);
    if (status == JS_STATUS_THROWN) return;
    if (status != JS_STATUS_OK) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    SetText(result, s.c_str());
}

void JS_String_Construct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Text s;
    RValue text;
    RValue_InitString(&text, "");
    if (argc > 0) {
        int32_t status = s.From(args[0]);
        if (status == JS_STATUS_OK) {
            RValue_Free(&text);
            RValue_Copy(&text, &s.value);
        } else {
            // The object is the result even when its text could not be made.
            if (status != JS_STATUS_THROWN) JS_ThrowTypeError("Could not convert argument to a string in new String");
        }
    }
    QBObjectBase* o = JS_NewStringObject(text);
    RValue_Free(&text);
    RValue_Free(&result);
    RValue_InitObject(&result, o);
}

// A number as a UTF-16 code unit: its whole part modulo 2^16, NaN and the
// infinities 0.
uint32_t ToUint16(double d) {
    if (!std::isfinite(d) || d == 0) return 0;
    double m = std::fmod(std::trunc(d), 65536.0);
    return static_cast<uint32_t>(m < 0 ? m + 65536.0 : m);
}

void JS_String_fromCharCode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // One number: the shared string of its unit, as a text of that one unit
    // would be written (a lone surrogate too), without a string made per call.
    if (argc == 1 && args[0].Kind() == VALUE_REAL) {
        RValue_Free(&result);
        RValue_InitUndefined(&result);
        result.val.str = RefString_AddRef(JS_UnitString(static_cast<uint16_t>(ToUint16(args[0].val.real))));
        result.kind = VALUE_STRING;
        return;
    }
    std::string out;
    uint32_t waiting = 0;  // a high surrogate waiting for its low half
    for (int i = 0; i < argc; ++i) {
        RValue number;
        RValue_InitReal(&number, 0);
        if (JS_ToNumber(number, args[i]) == JS_STATUS_THROWN) return;
        uint32_t unit = ToUint16(RValue_ToReal(&number));
        bool high = unit >= 0xD800 && unit <= 0xDBFF;
        bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (waiting && low) {
            AppendCodePoint(out, 0x10000 + (waiting - 0xD800) * 1024 + (unit - 0xDC00));
            waiting = 0;
            continue;
        }
        waiting = 0;  // a waiting high surrogate without its low half is dropped
        if (high && i + 1 < argc) waiting = unit;
        else AppendCodePoint(out, unit);
    }
    // A code point 0 ends the text.
    SetText(result, out.c_str());
}

void JS_String_prototype_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QBObjectBase* o = JS_ThisOf(self);
    RValue* v = o && JS_HasClass(o, "String") ? JS_InternalOwn(o, JS_PRIMITIVE_VALUE) : nullptr;
    if (!v) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    // The object's own text, shared.
    RValue text;
    RValue_Copy(&text, v);
    text.flags = 0;
    RValue_Free(&result);
    result = text;
}

void JS_String_prototype_charAt(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Text s;
    if (!ThisText(self, s)) return;
    int64_t pos = argc > 0 ? Position(args[0]) : 0;
    JSStringUnits units(s.value);
    RValue_Free(&result);
    RValue_InitUndefined(&result);
    result.val.str = RefString_AddRef(JS_UnitString(pos < 0 || pos >= units.Length() ? 0 : units.At(pos)));
    result.kind = VALUE_STRING;
}

void JS_String_prototype_charCodeAt(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Text s;
    if (!ThisText(self, s)) return;
    int64_t pos = argc > 0 ? Position(args[0]) : 0;
    JSStringUnits units(s.value);
    SetReal(result, pos < 0 || pos >= units.Length() ? 0 : units.At(pos));
}

void JS_String_prototype_concat(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Text s;
    if (!ThisText(self, s)) return;
    std::string out = s.c_str();
    for (int i = 0; i < argc; ++i) {
        Text more;
        if (!ArgumentText(argc, args, i, more)) return;
        out += more.c_str();
    }
    SetText(result, out.c_str());
}

void JS_String_prototype_indexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Text s, t;
    if (!ThisText(self, s) || !ArgumentText(argc, args, 0, t)) return;
    int64_t pos = argc >= 2 ? Position(args[1]) : 0;
    JSStringUnits text(s.value), needle(t.value);
    SetReal(result, static_cast<double>(text.IndexOf(needle, Clamp(pos, 0, text.Length()))));
}

void JS_String_prototype_lastIndexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Text s, t;
    if (!ThisText(self, s) || !ArgumentText(argc, args, 0, t)) return;
    bool withPosition = argc >= 2;
    int64_t p = withPosition ? Position(args[1]) : 0;
    JSStringUnits text(s.value), needle(t.value);
    SetReal(result, static_cast<double>(text.LastIndexOf(needle, withPosition ? p : text.Length())));
}

void JS_String_prototype_localeCompare(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Text s, that;
    if (!ThisText(self, s) || !ArgumentText(argc, args, 0, that)) return;
    int c = std::strcmp(s.c_str(), that.c_str());  // unsigned bytes, as strcmp compares them
    SetReal(result, c < 0 ? -1 : c > 0 ? 1 : 0);
}

void JS_String_prototype_slice(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Text s;
    if (!ThisText(self, s)) return;
    int64_t first = argc > 0 ? Position(args[0]) : 0;
    bool toEnd = IsMissing(argc, args, 1);
    int64_t last = toEnd ? 0 : Position(args[1]);
    JSStringUnits units(s.value);
    int64_t len = units.Length();
    auto place = [len](int64_t p) { return p < 0 ? (len + p > 0 ? len + p : 0) : (p < len ? p : len); };
    int64_t start = place(first);
    int64_t end = toEnd ? len : place(last);
    units.Slice(result, start, end > start ? end - start : 0);
}

void JS_String_prototype_substring(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Text s;
    if (!ThisText(self, s)) return;
    int64_t first = argc > 0 ? Position(args[0]) : 0;
    bool toEnd = IsMissing(argc, args, 1);
    int64_t last = toEnd ? 0 : Position(args[1]);
    JSStringUnits units(s.value);
    int64_t len = units.Length();
    int64_t start = Clamp(first, 0, len);
    int64_t end = toEnd ? len : Clamp(last, 0, len);
    if (start > end) std::swap(start, end);
    units.Slice(result, start, end - start);
}

void JS_String_prototype_toLowerCase(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    MapCase(result, self, utf8proc_tolower);
}

void JS_String_prototype_toUpperCase(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    MapCase(result, self, utf8proc_toupper);
}

void JS_String_prototype_trim(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    Text s;
    if (!ThisText(self, s)) return;
    UTF8Cursor cursor;
    cursor.Init(s.c_str());
    std::string out;
    size_t end = 0;
    bool started = false;
    while (!cursor.AtEnd()) {
        uint32_t c = cursor.Next();
        if (!started && IsTrimSpace(c)) continue;
        started = true;
        AppendCodePoint(out, c);
        if (!IsTrimSpace(c)) end = out.size();
    }
    out.resize(end);
    SetText(result, out.c_str());
}

void JS_String_prototype_split(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Text s, r;
    if (!ThisText(self, s)) return;
    RValue arrayValue;
    RValue_InitUndefined(&arrayValue);
    JS_ArrayCreate(arrayValue, 0, nullptr);
    QBObjectBase* array = arrayValue.val.obj;
    int64_t limit = -1;
    if (argc >= 2) {
        RValue n;
        RValue_InitReal(&n, 0);
        if (JS_ToUint32(n, args[1]) == JS_STATUS_THROWN) return RValue_Free(&arrayValue);
        limit = static_cast<int32_t>(static_cast<uint32_t>(RValue_ToReal(&n)));
    }
    if (!ArgumentText(argc, args, 0, r)) return RValue_Free(&arrayValue);
    RValue_Free(&result);
    result = arrayValue;
    const std::string text = s.c_str(), separator = r.c_str();
    if (limit == 0) return;
    if (argc == 0 || (text.empty() && !separator.empty())) {
        StoreElement(array, 0, text);
        return;
    }
    if (text.empty()) return;
    int64_t count = 0;
    size_t p = 0, q = 0;
    while (q != text.size()) {
        if (text.compare(q, separator.size(), separator) != 0 || q + separator.size() > text.size()) {
            ++q;
            continue;
        }
        size_t e = q + separator.size();
        if (e == p) {
            ++q;
            continue;
        }
        StoreElement(array, count++, text.substr(p, q - p));
        // More pieces than an array holds: the RangeError ends the split.
        if (count == limit || JS_ExceptionPending()) return;
        p = e;
        q = p;
    }
    StoreElement(array, count, text.substr(p));
}

void JS_String_prototype_replace(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Text s, t;
    if (!ThisText(self, s) || !ArgumentText(argc, args, 0, t)) return;
    const std::string text = s.c_str(), search = t.c_str();
    size_t at = text.find(search);
    if (at == std::string::npos) {
        SetText(result, text.c_str());
        return;
    }
    std::string replacement;
    if (argc >= 2 && JS_IsCallable(args[1])) {
        RValue callArgs[3];
        RValue_InitString(&callArgs[0], search.c_str());
        RValue_InitReal(&callArgs[1], static_cast<double>(at));
        RValue_InitString(&callArgs[2], text.c_str());
        RValue called;
        RValue_InitUndefined(&called);
        int32_t status = JS_CallValue(JS_ThisOf(self), called, args[1], 3, callArgs);
        for (RValue& a : callArgs) RValue_Free(&a);
        Text calledText;
        int32_t converted = status == JS_STATUS_OK ? calledText.From(called) : status;
        RValue_Free(&called);
        if (converted != JS_STATUS_OK) {
            if (converted != JS_STATUS_THROWN) JS_ThrowTypeError("NoMessage");
            return;
        }
        replacement = calledText.c_str();
    } else {
        Text pattern;
        if (!ArgumentText(argc, args, 1, pattern)) return;
        replacement = ExpandReplacement(pattern.c_str(), text, at, search.size());
    }
    std::string out = text.substr(0, at) + replacement + text.substr(at + search.size());
    SetText(result, out.c_str());
}

void JS_InitStringObject(QBObjectBase*) {
    QBObjectBase* p = g_JSStringPrototype;
    struct Member {
        const char* name;
        BuiltinHandler routine;
        int32_t length;
    };
    static const Member kMembers[] = {
        {"toString", JS_String_prototype_toString, 0}, {"valueOf", JS_String_prototype_toString, 0},
        {"charAt", JS_String_prototype_charAt, 1}, {"charCodeAt", JS_String_prototype_charCodeAt, 1},
        {"concat", JS_String_prototype_concat, 1}, {"indexOf", JS_String_prototype_indexOf, 1},
        {"lastIndexOf", JS_String_prototype_lastIndexOf, 1}, {"localeCompare", JS_String_prototype_localeCompare, 1},
        {"match", JS_Unimplemented, 1}, {"replace", JS_String_prototype_replace, 1},
        {"search", JS_Unimplemented, 1}, {"slice", JS_String_prototype_slice, 2},
        {"split", JS_String_prototype_split, 2}, {"substring", JS_String_prototype_substring, 2},
        {"toLowerCase", JS_String_prototype_toLowerCase, 0}, {"toLocaleLowerCase", JS_Unimplemented, 0},
        {"toUpperCase", JS_String_prototype_toUpperCase, 0}, {"toLocaleUpperCase", JS_Unimplemented, 0},
        {"trim", JS_String_prototype_trim, 0},
    };
    for (const Member& m : kMembers) JS_AddMethod(p, m.name, m.routine, m.length, JS_ATTR_WC);
    p->AddPropertyReal("length", 0, JS_ATTR_NONE);
    JS_SetInternalString(p, JS_PRIMITIVE_VALUE, "");
    QBObjectBase* string = JS_NewConstructor(JS_String_Call, JS_String_Construct, 1, p, JS_ATTR_NONE, JS_ATTR_NONE);
    JS_AddMethod(string, "fromCharCode", JS_String_fromCharCode, 1, JS_ATTR_NONE);
    JS_AddGlobal("String", string);
}
