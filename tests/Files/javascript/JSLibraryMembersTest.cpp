// String objects, the error text, the members' own guards and the date
// arithmetic beside an independent calendar.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "Files/Variable/VariableAccess.h"
#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSProperty.h"
#include "support/JSLibraryFixture.h"

namespace {

class LibraryMembers : public jslibrary::LibraryTest {
protected:
    static RValue Text(const char* t) {
        RValue v;
        RValue_InitString(&v, t);
        return v;
    }
    static std::string TextOf(const RValue& v) {
        const char* t = v.Kind() == VALUE_STRING ? RValue_GetString(&v) : nullptr;
        return t ? t : "<not a text>";
    }
    // A call of a member with this and arguments: the result's text, or
    // "throws ..." when it threw.
    std::string Call(BuiltinHandler member, QBObjectBase* self, std::vector<RValue> args = {}) {
        RValue result;
        RValue_InitUndefined(&result);
        member(result, JS_AsSelf(self), nullptr, static_cast<int>(args.size()), args.data());
        for (RValue& a : args) RValue_Free(&a);
        std::string shown;
        if (JS_ExceptionPending() || g_JSException.inFlight) {
            shown = Thrown();
        } else {
            RValue text;
            RValue_InitUnset(&text);
            JS_ToString(text, result);
            shown = TextOf(text);
            RValue_Free(&text);
        }
        RValue_Free(&result);
        return shown;
    }
};

TEST_F(LibraryMembers, StringObjectsReadTheirIndicesAsCharacters) {
    RValue abc = Text("abc");
    QBObjectBase* s = JS_NewStringObject(abc);
    RValue_Free(&abc);
    // Characters read through the object are the object's to keep (callers
    // borrow what a property read gives them).
    RValue out;
    JS_Get(s, out, "1");
    EXPECT_EQ(TextOf(out), "b");
    JS_Get(s, out, "length");
    EXPECT_EQ(RValue_ToReal(&out), 3);
    JS_GetOwnProperty(s, out, "5");
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
    JS_GetOwnProperty(s, out, "01");  // not the canonical name of an index
    EXPECT_EQ(out.Kind(), VALUE_UNSET);
    JS_GetOwnProperty(s, out, "[[PrimitiveValue]]");
    EXPECT_EQ(out.Kind(), VALUE_UNSET);
    // The indices are the enumerable properties; "length" is not. They come
    // in the order of their buckets (CRC-32 of the name & 63: "1" 8, "0" 30,
    // "2" 50).
    JSPropertyIterator* it = JS_PropertyIterator_New(s, VALUE_FLAG_ENUMERABLE, false);
    std::string name, names;
    while (JS_PropertyIterator_Next(it, &name)) names += name + ";";
    OwnedPayload_Delete(it);
    EXPECT_EQ(names, "1;0;2;");
    // A character outside the basic plane is two units.
    RValue face = Text("x\xF0\x9F\x98\x80");
    QBObjectBase* f = JS_NewStringObject(face);
    RValue_Free(&face);
    JS_Get(f, out, "length");
    EXPECT_EQ(RValue_ToReal(&out), 3);
    JS_Get(f, out, "2");
    EXPECT_EQ(TextOf(out), "\xED\xB8\x80");  // the low surrogate alone, in its three-byte form
}

// An object whose toString throws the text "no text", as if a handler
// further out were waiting for it (the unit tests run no script).
QBObjectBase* UnprintableObject() {
    QBObjectBase* o = JS_NewPlainObjectRecord();
    o->AddPropertyObject(
        "toString",
        JS_NewNativeFunction([](RValue&, CInstance*, CInstance*, int, RValue*) {
            RValue t;
            RValue_InitString(&t, "no text");
            JS_Throw(t);
            RValue_Free(&t);
            g_JSException.pending = true;
        }, 0, false),
        7);
    return o;
}

TEST_F(LibraryMembers, ConversionsThatThrowEndTheMember) {
    RValue bad;
    RValue_InitObject(&bad, UnprintableObject());
    // new String keeps its half-built object as the result.
    RValue result;
    RValue_InitUndefined(&result);
    JS_String_Construct(result, nullptr, nullptr, 1, &bad);
    EXPECT_EQ(Thrown(), "throws no text");
    ASSERT_EQ(result.Kind(), VALUE_OBJECT);
    EXPECT_TRUE(JS_HasClass(result.val.obj, "String"));
    RValue_Free(&result);
    RValue_Free(&bad);
    RValue abc = Text("abc");
    QBObjectBase* s = JS_NewStringObject(abc);
    RValue_Free(&abc);
    RValue badArg;
    RValue_InitObject(&badArg, UnprintableObject());
    EXPECT_EQ(Call(JS_String_prototype_indexOf, s, {badArg}), "throws no text");
    RValue_InitObject(&badArg, UnprintableObject());
    EXPECT_EQ(Call(JS_Math_max, nullptr, {Text("1"), badArg}), "throws no text");
    RValue_InitObject(&badArg, UnprintableObject());
    EXPECT_EQ(Call(JS_JSON_parse, nullptr, {badArg}), "throws no text");
}

struct ReplaceCall {
    QBObjectBase* self = nullptr;
    std::vector<std::string> args;
};
ReplaceCall g_replaceCall;

TEST_F(LibraryMembers, ReplaceCallsAFunctionWithTheMatchItsOffsetAndTheText) {
    RValue text = Text("one two two");
    QBObjectBase* s = JS_NewStringObject(text);
    RValue_Free(&text);
    g_replaceCall = {};
    RValue replacer;
    RValue_InitObject(&replacer, JS_NewNativeFunction([](RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
        g_replaceCall.self = JS_ThisOf(self);
        for (int i = 0; i < argc; ++i) {
            RValue t;
            RValue_InitUnset(&t);
            JS_ToString(t, args[i]);
            g_replaceCall.args.push_back(RValue_GetString(&t));
            RValue_Free(&t);
        }
        RValue_Free(&result);
        RValue_InitReal(&result, 2);  // not a text: used as its text
    }, 2, false));
    EXPECT_EQ(Call(JS_String_prototype_replace, s, {Text("two"), replacer}), "one 2 two");
    EXPECT_EQ(g_replaceCall.self, s);
    EXPECT_EQ(g_replaceCall.args, (std::vector<std::string>{"two", "4", "one two two"}));
    // A replacer that throws ends replace with its exception.
    RValue thrower;
    RValue_InitObject(&thrower, UnprintableObject()->properties->FindByName("toString")->value.val.obj);
    EXPECT_EQ(Call(JS_String_prototype_replace, s, {Text("one"), thrower}), "throws no text");
}

// An error object of the kind whose prototype is given, with its own
// properties as given (null: none).
QBObjectBase* ErrorWith(QBObjectBase* prototype, const char* name, const char* message) {
    QBObjectBase* o = JS_NewPlainObjectRecord();
    JS_SetInternalString(o, JS_CLASS, "Error");
    JS_SetInternalObject(o, JS_PROTOTYPE, prototype);
    if (name) o->AddPropertyString("name", name, 7);
    if (message) o->AddPropertyString("message", message, 7);
    return o;
}

TEST_F(LibraryMembers, ErrorTextJoinsNameAndMessage) {
    RValue error, message = Text("x");
    RValue_InitUndefined(&error);
    JS_TypeError_Construct(error, nullptr, nullptr, 1, &message);
    RValue_Free(&message);
    EXPECT_EQ(Call(JS_Error_prototype_toString, error.val.obj), "TypeError: x");
    RValue_Free(&error);
    EXPECT_EQ(Call(JS_Error_prototype_toString, ErrorWith(g_JSTypeErrorPrototype, nullptr, "")), "TypeError");
    EXPECT_EQ(Call(JS_Error_prototype_toString, ErrorWith(g_JSTypeErrorPrototype, "", "only the message")),
              "only the message");
    EXPECT_EQ(Call(JS_Error_prototype_toString, g_JSTypeErrorPrototype), "TypeError");
    EXPECT_EQ(Call(JS_Error_prototype_toString, g_JSRangeErrorPrototype), "RangeError");
    EXPECT_EQ(Call(JS_Error_prototype_toString, JS_NewPlainObjectRecord()), "throws TypeError: NoMessage");
}

TEST_F(LibraryMembers, MembersRefuseAThisOfAnotherKind) {
    QBObjectBase* plain = JS_NewPlainObjectRecord();
    EXPECT_EQ(Call(JS_Boolean_prototype_toString, plain), "throws TypeError: Boolean.toString : object is not a Boolean");
    EXPECT_EQ(Call(JS_Boolean_prototype_valueOf, plain), "throws TypeError: Boolean.valueOf : object is not a Boolean");
    EXPECT_EQ(Call(JS_Number_prototype_toString, plain),
              "throws TypeError: Cannot use Number.prototype.toString on an object which is not of type Number.");
    EXPECT_EQ(Call(JS_Number_prototype_valueOf, plain), "throws TypeError: NoMessage");
    EXPECT_EQ(Call(JS_Number_prototype_toFixed, plain), "throws TypeError: NoMessage");
    EXPECT_EQ(Call(JS_String_prototype_toString, plain), "throws TypeError: NoMessage");
    // String.prototype's class is "[[String]]": its own toString refuses it.
    EXPECT_EQ(Call(JS_String_prototype_toString, g_JSStringPrototype), "throws TypeError: NoMessage");
    EXPECT_EQ(Call(JS_Date_prototype_toISOString, g_JSDatePrototype), "throws RangeError: NoMessage");
    // The Date members the runtime names but does not offer.
    RValue getTime;
    JS_Get(g_JSDatePrototype, getTime, "getTime");
    ASSERT_EQ(getTime.Kind(), VALUE_OBJECT);
    RValue result;
    RValue_InitUndefined(&result);
    JS_Call(g_JSDatePrototype, result, getTime.val.obj, 0, nullptr);
    EXPECT_EQ(Thrown(), "throws ReferenceError: unimplemented function");
    // Date called as a function prints its new Date object, whose toString
    // is one of those.
    EXPECT_EQ(Call(JS_Date_Call, nullptr), "throws ReferenceError: unimplemented function");
}

TEST_F(LibraryMembers, MathConstantsAndFunctionsAreFixedAndRandomStaysBelowOne) {
    // The library's own Math object: built by its routine on a global of the test.
    QBObjectBase* global = JS_NewPlainObjectRecord();
    QBObjectBase* saved = g_GlobalObject;
    g_GlobalObject = global;
    JS_InitMathObject(global);
    g_GlobalObject = saved;
    RValue m;
    JS_GetOwnProperty(global, m, "Math");
    ASSERT_EQ(m.Kind(), VALUE_OBJECT);
    QBObjectBase* math = m.val.obj;
    RValue pi, round, length;
    JS_GetOwnProperty(math, pi, "PI");
    EXPECT_EQ(pi.val.real, M_PI);
    EXPECT_EQ(pi.flags, 0u);
    JS_GetOwnProperty(math, round, "round");
    EXPECT_EQ(round.flags, 0u);
    JS_Get(round.val.obj, length, "length");
    EXPECT_EQ(RValue_ToReal(&length), 0);
    for (int i = 0; i < 100000; ++i) {
        RValue r;
        RValue_InitUndefined(&r);
        JS_Math_random(r, nullptr, nullptr, 0, nullptr);
        ASSERT_GE(r.val.real, 0.0);
        ASSERT_LT(r.val.real, 1.0);
    }
}

TEST_F(LibraryMembers, DateArithmeticAgreesWithTheCivilCalendar) {
    EXPECT_EQ(JS_DaysInYear(1900), 365);
    EXPECT_EQ(JS_DaysInYear(2000), 366);
    EXPECT_EQ(JS_DaysInYear(2016), 366);
    EXPECT_EQ(JS_YearFromTime(-1), 1969);
    EXPECT_EQ(JS_YearFromTime(0), 1970);
    // Every 37th day over ±2000 years, against the standard library's calendar.
    using namespace std::chrono;
    for (int64_t day = -730000; day <= 730000; day += 37) {
        year_month_day civil{sys_days{days{day}}};
        double t = static_cast<double>(day) * JS_MS_PER_DAY + 12345;
        ASSERT_EQ(JS_YearFromTime(t), static_cast<int>(civil.year())) << day;
        ASSERT_EQ(JS_MonthFromTime(t), static_cast<unsigned>(civil.month()) - 1) << day;
        ASSERT_EQ(JS_DateFromTime(t), static_cast<unsigned>(civil.day())) << day;
        ASSERT_EQ(JS_MakeDay(static_cast<int>(civil.year()), static_cast<unsigned>(civil.month()) - 1,
                             static_cast<unsigned>(civil.day())),
                  static_cast<double>(day));
    }
    // Far times give their year at once rather than stepping to it.
    EXPECT_NEAR(JS_YearFromTime(1e20), 1e20 / 3.15569520e10 + 1970, 2);
    EXPECT_TRUE(std::isnan(JS_YearFromTime(NAN)));
    EXPECT_TRUE(std::isnan(JS_TimeClip(8.64e15 + 1)));
    EXPECT_EQ(JS_TimeClip(-8.64e15), -8.64e15);
}

TEST_F(LibraryMembers, DateNowAndConstructionKeepTheirTimes) {
    double before = static_cast<double>(std::time(nullptr)) * 1000;
    std::string now = Call(JS_Date_now, nullptr);
    double got = std::stod(now);
    EXPECT_EQ(std::fmod(got, 1000), 0);
    EXPECT_GE(got, before);
    EXPECT_LE(got, before + 2000);
    // new Date(1e20) keeps its unclipped time value.
    RValue date, big;
    RValue_InitUndefined(&date);
    RValue_InitReal(&big, 1e20);
    JS_Date_Construct(date, nullptr, nullptr, 1, &big);
    EXPECT_EQ(JS_InternalOwn(date.val.obj, JS_PRIMITIVE_VALUE)->val.real, 1e20);
    EXPECT_EQ(JS_PrototypeOf(date.val.obj), g_JSDatePrototype);
    RValue_Free(&date);
}

TEST_F(LibraryMembers, JsonNestingIsCapped) {
    std::string deep(200, '[');
    deep += std::string(200, ']');
    EXPECT_EQ(Call(JS_JSON_parse, nullptr, {Text(deep.c_str())}), "throws SyntaxError: JSON.parse - error parsing input data");
    std::string ok(20, '[');
    ok += "7" + std::string(20, ']');
    EXPECT_EQ(Call(JS_JSON_parse, nullptr, {Text(ok.c_str())}).rfind("throws", 0), std::string::npos);
}

}  // namespace
