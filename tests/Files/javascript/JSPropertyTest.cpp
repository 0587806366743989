// Property definition and deletion rules, descriptors and the error kinds.
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/ScriptError.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSProperty.h"
#include "Files/javascript/JSThrow.h"
#include "support/JSCoreFixture.h"

namespace {

// Calls the property functions directly from C++: the tests build records, define or store
// properties on them, then read back what really stayed. The last argument of the define, put and
// delete calls picks how a refusal shows: false gives a quiet 0 or an ignored store, true gives a
// separate return code or an exception. A raised exception sits in global state, so a test that
// provokes one clears it before going on. The flags on a value serve as the attributes of the
// property it defines.
class Properties : public JSCoreTest {
protected:
    // The flags go in after RValue_InitReal, so the caller's bits are the ones the value ends
    // with: Data(1, 0) is the number 1 with no attribute granted.
    static RValue Data(double d, uint32_t flags) {
        RValue v;
        RValue_InitReal(&v, d);
        v.flags = flags;
        return v;
    }
};

TEST_F(Properties, DefinitionFollowsExtensibilityAndAttributes) {
    QBObjectBase* o = JS_NewPlainObjectRecord();
    EXPECT_EQ(JS_DefineOwnProperty(o, "fixed", Data(1, 0), false), 1);
    EXPECT_EQ(JS_DefineOwnProperty(o, "fixed", Data(1, 0), false), 1);   // the same again
    // The property holds 1 and may be neither written nor configured, so the value 2 is refused;
    // with true as the last argument the refusal has its own code.
    EXPECT_EQ(JS_DefineOwnProperty(o, "fixed", Data(2, 0), true), JS_DEFINE_REJECTED_THROW);
    // The value is the same here; asking for the writable attribute is enough to be refused.
    EXPECT_EQ(JS_DefineOwnProperty(o, "fixed", Data(1, VALUE_FLAG_WRITABLE), false), 0);
    // [[Put]] on it does nothing, or throws when asked to.
    JS_Put(o, Data(5, 0), "fixed", true);
    EXPECT_TRUE(JS_ExceptionPending() || g_JSException.inFlight);
    JS_ClearException();
    RValue out;
    JS_Get(o, out, "fixed");
    // Still 1: neither the redefinition with 2 nor the put of 5 left a trace.
    EXPECT_EQ(out.val.real, 1);
    // A new name on an object that takes none is refused.
    JS_SetInternalReal(o, JS_EXTENSIBLE, 0);
    EXPECT_EQ(JS_DefineOwnProperty(o, "late", Data(1, 7), false), 0);
    // Names of internal entries are no properties at all.
    JS_SetInternalReal(o, JS_EXTENSIBLE, 1);
    EXPECT_EQ(JS_DefineOwnProperty(o, "[[Prototype]]", Data(1, 7), false), 0);
    // The refusal has to hold on both sides: the property read finds nothing under this name, and
    // the object's real prototype link is unchanged.
    JS_GetProperty(o, out, "[[Prototype]]");
    EXPECT_EQ(out.Kind(), VALUE_UNSET);
    EXPECT_EQ(JS_PrototypeOf(o), g_JSObjectPrototype);
    // A configurable data property becomes an accessor by a proper definition.
    EXPECT_EQ(JS_DefineOwnProperty(o, "open", Data(1, 7), false), 1);
    RValue accessor;
    RValue_InitObject(&accessor, JS_NewAccessorRecord());
    accessor.flags = VALUE_FLAG_CONFIGURABLE;
    // The fresh accessor record has had no getter put in, so the read below must give undefined
    // and not the 1 stored before.
    EXPECT_EQ(JS_DefineOwnProperty(o, "open", accessor, false), 1);
    JS_Get(o, out, "open");
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);  // no getter
}

TEST_F(Properties, DescriptorsRoundTripAndDeletesHonourConfigurable) {
    QBObjectBase* o = JS_NewPlainObjectRecord();
    // Configurable is left out on purpose, as both deletes below depend on it.
    JS_DefineOwnProperty(o, "v", Data(4, VALUE_FLAG_WRITABLE | VALUE_FLAG_ENUMERABLE), false);
    RValue own, described, back;
    JS_GetOwnProperty(o, own, "v");
    RValue_InitUndefined(&described);
    JS_FromPropertyDescriptor(described, own);
    // An assertion, because the checks that follow read what this call puts into back.
    ASSERT_EQ(JS_ToPropertyDescriptor(back, described), 0);
    EXPECT_EQ(back.val.real, 4);
    EXPECT_EQ(back.flags, VALUE_FLAG_WRITABLE | VALUE_FLAG_ENUMERABLE);
    RValue answer;
    RValue_InitUndefined(&answer);
    JS_Delete(o, answer, "v", false);
    EXPECT_EQ(answer.val.real, 0.0);  // not configurable
    JS_Delete(o, answer, "v", true);
    EXPECT_TRUE(g_JSException.inFlight);
    JS_ClearException();
    // Arguments: deleting past the count is false, inside it true.
    RValue args[3], arguments;
    for (int i = 0; i < 3; ++i) RValue_InitReal(&args[i], i);
    RValue_InitUndefined(&arguments);
    JS_CreateArgumentsObject(arguments, nullptr, 3, args, false);
    JS_Delete(arguments.val.obj, answer, "5", false);
    EXPECT_EQ(answer.val.real, 0.0);
    JS_Delete(arguments.val.obj, answer, "1", false);
    EXPECT_EQ(answer.val.real, 1.0);
    RValue read;
    // Only element 1 was deleted, so element 0 still answers with args[0], which is 0.
    JS_GetProperty(arguments.val.obj, read, "");  // the empty name is element 0
    EXPECT_EQ(read.val.real, 0.0);
}

TEST_F(Properties, SevenErrorKindsInheritFromErrorAndKeepTheirMessage) {
    const struct {
        BuiltinHandler construct;
        const char* name;
    } kinds[] = {{JS_Error_Construct, "Error"},           {JS_EvalError_Construct, "EvalError"},
                 {JS_RangeError_Construct, "RangeError"}, {JS_ReferenceError_Construct, "ReferenceError"},
                 {JS_SyntaxError_Construct, "SyntaxError"}, {JS_TypeError_Construct, "TypeError"},
                 {JS_URIError_Construct, "URIError"}};
    for (const auto& k : kinds) {
        RValue error;
        RValue_InitUndefined(&error);
        // No arguments are passed, which is why the message is expected to be the empty string.
        k.construct(error, nullptr, nullptr, 0, nullptr);
        QBObjectBase* o = error.val.obj;
        RValue name, message;
        JS_Get(o, name, "name");
        JS_Get(o, message, "message");
        EXPECT_STREQ(RValue_GetString(&name), k.name);
        EXPECT_STREQ(RValue_GetString(&message), "");
        EXPECT_STREQ(JS_ClassOf(o), "Error");
        RValue errorPrototype;
        RValue_InitObject(&errorPrototype, g_JSErrorPrototype);
        QBObjectBase* p = JS_PrototypeOf(o);
        // Error objects sit directly on the Error prototype, while the other six kinds reach it
        // through a prototype of their own.
        EXPECT_TRUE(p == g_JSErrorPrototype || JS_PrototypeOf(p) == g_JSErrorPrototype) << k.name;
        // "message" is not writable.
        RValue text;
        RValue_InitString(&text, "changed");
        JS_Put(o, text, "message", false);
        RValue_Free(&text);
        JS_Get(o, message, "message");
        EXPECT_STREQ(RValue_GetString(&message), "") << k.name;
    }
}

// The call's internal entries are read by their constant names at every
// call: the same entries answer a name spelled in another buffer, and
// Object.prototype.toString names any class, long ones too.
TEST_F(Properties, InternalEntriesAnswerAnySpellingAndToStringNamesEveryClass) {
    QBObjectBase* f = JS_NewPlainObjectRecord();
    int marker = 0;
    JS_SetInternalPointer(f, JS_CALL_CPP, &marker);
    JS_SetInternalReal(f, JS_BUILTIN, 3);
    // Joined at run time, so the text lies in a different buffer from the constant's; a lookup
    // that compared only addresses would miss it.
    const std::string cpp = std::string("[[Call_") + "Cpp]]";
    const std::string builtin = std::string("[[Built") + "in]]";
    for (const char* name : {JS_CALL_CPP, cpp.c_str()}) {
        RValue* v = JS_InternalOwn(f, name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(v->val.ptr, &marker);
    }
    for (const char* name : {JS_BUILTIN, builtin.c_str()}) {
        RValue* v = JS_InternalOwn(f, name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(v->val.real, 3);
    }
    EXPECT_EQ(JS_InternalOwn(f, JS_CALL_SCRIPT), nullptr);
    EXPECT_EQ(JS_InternalOwn(f, std::string("[[Call_Script]]").c_str()), nullptr);

    // The empty class name must give "[object ]", and the long one must come out uncut.
    for (const std::string cls : {"Object", "Array", "Arguments", "A", "", "AVeryLongClassNameOfTheGame_0123456789"}) {
        QBObjectBase* o = JS_NewPlainObjectRecord();
        JS_SetInternalString(o, JS_CLASS, cls.c_str());
        RValue result;
        RValue_InitUndefined(&result);
        JS_Object_prototype_toString(result, JS_AsSelf(o), JS_AsSelf(o), 0, nullptr);
        ASSERT_EQ(result.Kind(), VALUE_STRING);
        EXPECT_EQ(std::string(RValue_GetString(&result)), "[object " + cls + "]");
        RValue_Free(&result);
    }
}

}  // namespace
