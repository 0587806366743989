// The builtin table and the typed argument getters with their messages.
#include <gmock/gmock.h>

#include <cmath>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "VMTestSupport.h"

namespace {

// Checks how the QBGet getters turn an argument of one kind into the type a builtin wants, and
// what they report when they cannot. Each getter takes the argument array and a zero-based index;
// a refused kind yields a fallback value and an error text, which LastMessage reads and clears.
// The later tests cover the function table: finding an id by name, scripts included, and adding or
// fetching an entry.
class Getters : public VMTest {
protected:
    RValue Real(double d) {
        RValue v;
        RValue_InitReal(&v, d);
        return v;
    }
    std::string LastMessage() {
        // The text is copied before ResetErrors clears the error state, so each check sees just
        // the message raised since the previous one. An empty string means no error.
        std::string r = g_LastError && g_LastError->text ? g_LastError->text : "";
        ResetErrors();
        return r;
    }
};

TEST_F(Getters, Int32TruncatesAndGivesDefinedResultsOutsideTheRange) {
    // Conversion drops the fraction towards zero. NaN and infinity give 0, while finite values out
    // of range give INT32_MIN whatever their sign, so 3e10 does not become INT32_MAX.
    struct {
        double in;
        int32_t out;
    } cases[] = {{2.9, 2}, {-2.9, -2}, {NAN, 0}, {INFINITY, 0}, {3e10, INT32_MIN}, {-3e10, INT32_MIN}, {2147483647.0, INT32_MAX}};
    for (auto& c : cases) {
        RValue v = Real(c.in);
        EXPECT_EQ(QBGetInt32(&v, 0), c.out) << c.in;
    }
    RValue big = Real(1e300);
    EXPECT_EQ(QBGetInt64(&big, 0), INT64_MIN);
    RValue nan = Real(NAN);
    EXPECT_EQ(QBGetInt64(&nan, 0), 0);
    EXPECT_EQ(QBGetUint32(&nan, 0), 0u);
    // Negative numbers wrap to the unsigned value with the same 32 bits, so -1 becomes 0xFFFFFFFF.
    RValue minusOne = Real(-1.0);
    EXPECT_EQ(QBGetUint32(&minusOne, 0), 0xFFFFFFFFu);
}

TEST_F(Getters, BoolAndRealFollowTheirKinds) {
    // The test for true is greater than one half, not nonzero: 0.5 is false, 0.51 is true and -1
    // is false.
    RValue v = Real(0.5);
    EXPECT_FALSE(QBGetBool(&v, 0));
    v = Real(0.51);
    EXPECT_TRUE(QBGetBool(&v, 0));
    RValue_InitInt32(&v, -1);
    EXPECT_FALSE(QBGetBool(&v, 0));
    // 1 << 40 has its low 32 bits clear, so the 32-bit getter gives 0 while the real getter keeps
    // the full value.
    RValue_InitInt64(&v, 1LL << 40);
    EXPECT_EQ(QBGetInt32(&v, 0), 0);
    EXPECT_DOUBLE_EQ(QBGetReal(&v, 0), 1099511627776.0);
    RValue s;
    RValue_InitString(&s, "12");
    EXPECT_DOUBLE_EQ(QBGetReal(&s, 0), 12.0);
    RValue_Free(&s);
    // Text that is not a number gives NaN here, where a refused kind would give 0.
    RValue_InitString(&s, "twelve");
    EXPECT_TRUE(std::isnan(QBGetReal(&s, 0)));
    RValue_Free(&s);
}

TEST_F(Getters, WrongKindsReportWithTheBuiltinsName) {
    // Messages start with this global name. They count arguments from 1, so index 1 is reported as
    // argument 2, and the number in brackets is the kind found.
    g_CurrentFunctionName = "draw_thing";
    RValue args[2];
    RValue_InitReal(&args[0], 1.0);
    RValue_InitUndefined(&args[1]);
    EXPECT_EQ(QBGetReal(args, 1), 0.0);
    EXPECT_THAT(LastMessage(), testing::HasSubstr("draw_thing argument 2 incorrect type (5) expecting a Number (QBGR)"));
    EXPECT_EQ(QBGetInt64(args, 1), 0);
    EXPECT_THAT(LastMessage(), testing::HasSubstr("draw_thing argument 2 incorrect type expecting a Number\n"));
    // The fallback is -1 here, unlike the 0 of the numeric getters.
    EXPECT_EQ(QBGetPtrOrInt(args, 1), -1);
    EXPECT_THAT(LastMessage(), testing::HasSubstr("draw_thing argument 2 incorrect type (5) expecting a Number or Pointer"));
    EXPECT_EQ(QBGetString(args, 0), nullptr);
    EXPECT_THAT(LastMessage(), testing::HasSubstr("draw_thing argument 1 incorrect type (0) expecting a String (QBGS)"));
    // A bool is refused by this getter, although QBGetFloat accepts one as a number.
    RValue_InitBool(&args[1], true);
    EXPECT_EQ(QBGetPtrOrInt(args, 1), -1);
    EXPECT_THAT(LastMessage(), testing::HasSubstr("expecting a Number or Pointer"));
    RValue object;
    // An object gives null without any message, unlike the real above, which gives null and an
    // error.
    RValue_InitObject(&object, nullptr);
    EXPECT_EQ(QBGetString(&object, 0), nullptr);
    EXPECT_EQ(LastMessage(), "");
}

TEST_F(Getters, EachGetterReadsTheOtherNumberKindsByItsRow) {
    g_CurrentFunctionName = "t";
    RValue i32, i64, wide, text, minusText, undefined, pointer, flag;
    RValue_InitInt32(&i32, -7);
    // The low 32 bits are 5, which is what the 32-bit getters return; the 64-bit getter keeps the
    // whole value.
    RValue_InitInt64(&i64, (1LL << 32) + 5);
    RValue_InitInt64(&wide, 1LL << 40);
    RValue_InitString(&text, "12.7");
    RValue_InitString(&minusText, "-1");
    RValue_InitUndefined(&undefined);
    RValue_InitPtr(&pointer, &flag);
    RValue_InitBool(&flag, true);

    EXPECT_EQ(QBGetFloat(&i32, 0), -7.0f);
    EXPECT_EQ(QBGetFloat(&wide, 0), 1099511627776.0f);
    EXPECT_EQ(QBGetFloat(&flag, 0), 1.0f);
    // Text is refused by the float and bool getters, but the integer getters parse it and drop the
    // fraction: 12.7 gives 12.
    EXPECT_EQ(QBGetFloat(&text, 0), 0.0f);
    EXPECT_THAT(LastMessage(), testing::HasSubstr("t argument 1 incorrect type (1) expecting a Number (QBGF)"));

    EXPECT_EQ(QBGetInt32(&text, 0), 12);
    EXPECT_EQ(QBGetInt32(&i32, 0), -7);
    EXPECT_EQ(QBGetInt32(&undefined, 0), 0);
    EXPECT_THAT(LastMessage(), testing::HasSubstr("(QBGI32)"));

    EXPECT_EQ(QBGetUint32(&minusText, 0), 0xFFFFFFFFu);
    // -7 keeps its bits as 0xFFFFFFF9, and the text -1 is parsed first and then wraps in the same
    // way.
    EXPECT_EQ(QBGetUint32(&i32, 0), 0xFFFFFFF9u);
    EXPECT_EQ(QBGetUint32(&i64, 0), 5u);
    EXPECT_EQ(QBGetUint32(&undefined, 0), 0u);
    EXPECT_THAT(LastMessage(), testing::HasSubstr("t argument 1 incorrect type (5) expecting a Number (QBGU32)"));

    EXPECT_EQ(QBGetInt64(&text, 0), 12);
    EXPECT_EQ(QBGetInt64(&i32, 0), -7);
    EXPECT_EQ(QBGetInt64(&i64, 0), (1LL << 32) + 5);

    EXPECT_TRUE(QBGetBool(&i64, 0));
    EXPECT_FALSE(QBGetBool(&text, 0));
    EXPECT_THAT(LastMessage(), testing::HasSubstr("t argument 1 incorrect type (1) expecting a Number (QBGB)"));

    RValue real;
    RValue_InitReal(&real, 3.9);
    EXPECT_EQ(QBGetPtrOrInt(&real, 0), 3);
    EXPECT_EQ(QBGetPtrOrInt(&i32, 0), -7);
    EXPECT_EQ(QBGetPtrOrInt(&i64, 0), 5);
    // A pointer comes back whole, whereas the 64-bit integer above was cut to its low half.
    EXPECT_EQ(QBGetPtrOrInt(&pointer, 0), reinterpret_cast<intptr_t>(&flag));
    EXPECT_EQ(LastMessage(), "");
    RValue_Free(&text);
    RValue_Free(&minusText);
}

TEST_F(Getters, NamesResolveScriptsFirst) {
    Load(".script t_sum\n    exit.i\n.script other\n    exit.i\n.code main\n    exit.i\n");
    int32_t id = 0;
    ASSERT_TRUE(Code_Function_Find("t_sum", &id));
    // Script ids are the base plus the script's position in the loaded code, and t_sum is the
    // first one.
    EXPECT_EQ(id, FUNCTION_ID_SCRIPT_BASE + 0);
    ASSERT_TRUE(Code_Function_Find("script_execute", &id));
    EXPECT_EQ(id, FUNCTION_ID_SCRIPT_EXECUTE_DIRECT);
    ASSERT_TRUE(Code_Function_Find("t_log", &id));
    EXPECT_EQ(Function_Get(id)->argumentCount, -1);
    EXPECT_FALSE(Code_Function_Find("", &id));
    // A failed search overwrites the id with -1, so a result from an earlier call cannot linger.
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(Code_Function_Find(nullptr, &id));
}

TEST(FunctionTable, LongNamesAreCutAndReplaceFindsTheFirst) {
    // The table may already hold entries, so the old count is taken as the index of the one about
    // to be added.
    int32_t before = Function_Count();
    std::string longName(80, 'n');
    Function_Add(longName.c_str(), nullptr, 0, true);
    const BuiltinFunction* entry = Function_Get(before);
    ASSERT_NE(entry, nullptr);
    // The name field keeps 63 characters and a terminator, so the 80 given are cut without
    // failing.
    EXPECT_EQ(std::string(entry->name), std::string(63, 'n'));
    EXPECT_EQ(entry->reserved, -1);
    EXPECT_EQ(entry->flag, 1);
    EXPECT_EQ(Function_Get(-1), nullptr);
    EXPECT_EQ(Function_Get(Function_Count()), nullptr);
}

}  // namespace
