/*
 * Calls the geometry, min and max, choose, type test and array builtins by name through the
 * harness's Call and checks their answers. Most checks compare exactly, so the rounding of results
 * counts as part of the behaviour, and so does the kind of a returned value. The array test is one
 * long sequence on a single array: later lines depend on the earlier writes. Errors show up in two
 * ways, as a reported message or as the flag in the global g_ArrayIndexError, which the array test
 * clears itself.
 */
#include <cmath>
#include <set>

#include "BuiltinHarness.h"

using GeometryBuiltins = BuiltinTest;

TEST_F(GeometryBuiltins, DirectionsDistancesAndSnapping) {
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    // Y grows downwards, so a target at (0, 10) lies at 270 degrees and one at (0, -10) at 90.
    // angle_difference brings the difference into -180 up to but not including 180: 720 - 45 is
    // 675, less two turns -45, and exactly 180 comes out as -180.
    const Case cases[] = {
        {"point_direction", {0, 0, 0, 10}, 270},
        {"point_direction", {0, 0, 0, -10}, 90},
        {"point_direction", {5, 5, 5, 5}, 0},
        {"point_direction", {0, 0, -1, 0}, 180},
        {"point_direction", {0, 0, 1, -1}, 45},
        {"point_direction", {0, 0, 1, 0}, 0},
        {"point_direction", {0, 0, 1, 1}, 315},
        {"point_distance", {1, 1, 4, 5}, 5},
        {"point_distance_3d", {0, 0, 0, 2, 3, 6}, 7},
        {"lengthdir_x", {10, 90}, 0},
        {"lengthdir_y", {10, 0}, 0},
        {"lengthdir_y", {10, 90}, -10},
        {"lengthdir_x", {10, 180}, -10},
        {"lengthdir_x", {10, 0}, 10},
        {"lengthdir_y", {10, 270}, 10},
        {"dot_product", {1, 2, 3, 4}, 11},
        {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
        {"dot_product_normalised", {1, 0, 0, 1}, 0},
        {"dot_product_normalised", {1, 0, 2, 0}, 1},
        {"dot_product_3d_normalised", {0, 0, 3, 0, 0, -1}, -1},
        {"angle_difference", {10, 350}, 20},
        {"angle_difference", {350, 10}, -20},
        {"angle_difference", {180, 0}, -180},
        {"angle_difference", {720, 45}, -45},
    };
    for (const Case& c : cases) {
        std::vector<V> args(c.args.begin(), c.args.end());
        // The comparison is exact on purpose. The cosine of 90 degrees is not quite 0 in floating
        // point, so lengthdir_x(10, 90) gives a plain 0 only because the builtin snaps it.
        EXPECT_EQ(Call(c.name, args).Real(), c.expected) << c.name << "(" << c.args[0] << ", " << c.args[1] << ")";
    }
    // A component near, but not within 0.0001 of, a whole number stays.
    double y = Call("lengthdir_x", {3, 0.2}).Real();
    EXPECT_NE(y, 3.0);
    EXPECT_NEAR(y, 3.0, 1e-4);
    // A zero-length vector divides by zero without an error.
    EXPECT_TRUE(std::isnan(Call("dot_product_normalised", {0, 0, 1, 0}).Real()));
    EXPECT_TRUE(TakeLastError().empty());
}

// A call with only the one registered argument:
// the missing second one is reported, never read.
TEST_F(GeometryBuiltins, AngleDifferenceWithOneArgumentReportsTheMissingOne) {
    EXPECT_EQ(Call("angle_difference", {10}).Real(), 0);
    EXPECT_TRUE(Reported("angle_difference expects 2 arguments, got 1"));
}

TEST_F(GeometryBuiltins, MinMaxReturnTheWinningArgumentWithItsKind) {
    EXPECT_EQ(Call("min", {3, 1, 2}).Real(), 1);
    EXPECT_EQ(Call("max", {3, 1, 2}).Real(), 3);
    // Without arguments there is no winner, and both builtins answer 0.
    EXPECT_EQ(Call("min").Real(), 0);
    EXPECT_EQ(Call("max").Real(), 0);
    EXPECT_EQ(Call("min3", {4, 5, -6}).Real(), -6);

    // Both arguments are worth 2, so only the kind of the result shows which one was chosen.
    V tie = Call("min", {V::Int32(2), 2.0});
    EXPECT_EQ(tie.Kind(), uint32_t(VALUE_INT32)) << "ties keep the earlier argument";
    // The winner comes back as it was passed: turning it into a real would lose the int64 kind
    // checked next.
    V wide = Call("max", {1, V::Int64(1LL << 40), 3});
    EXPECT_EQ(wide.Kind(), uint32_t(VALUE_INT64));
    EXPECT_EQ(wide.v.val.v64, 1LL << 40);
    // The string wins as 9 against 3 but is still returned as a string.
    EXPECT_EQ(Call("max", {"9", 3}).Str(), "9") << "strings compete by their number";
}

TEST_F(GeometryBuiltins, ChooseReturnsAnArgument) {
    EXPECT_EQ(Call("choose").Real(), 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Call("choose", {"only"}).Str(), "only");
    std::set<std::string> seen;
    // The choice is random, so the test draws often enough to see all three: with even odds, the
    // chance that a given letter is missing after 200 draws is (2/3)^200, practically nothing.
    for (int i = 0; i < 200; ++i) seen.insert(Call("choose", {"a", "b", "c"}).Str());
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
}

using TypeAndArrayBuiltins = BuiltinTest;

TEST_F(TypeAndArrayBuiltins, KindTests) {
    // The tests look at the exact kind, not at whether a value could serve as a number: an int32
    // and a bool are both refused by is_real below.
    EXPECT_EQ(Call("is_real", {1.5}).Real(), 1);
    EXPECT_EQ(Call("is_real", {V::Int32(1)}).Real(), 0);
    EXPECT_EQ(Call("is_int32", {V::Int32(1)}).Real(), 1);
    EXPECT_EQ(Call("is_bool", {V::Bool(true)}).Real(), 1);
    EXPECT_EQ(Call("is_real", {V::Bool(true)}).Real(), 0);
    EXPECT_EQ(Call("is_string", {"x"}).Real(), 1);
    EXPECT_EQ(Call("is_int64", {V::Int64(1)}).Real(), 1);
    EXPECT_EQ(Call("is_undefined", {V::Undefined()}).Real(), 1);
    EXPECT_EQ(Call("is_ptr", {V::Ptr(nullptr)}).Real(), 1);
    EXPECT_EQ(Call("is_array", {V::Array({1})}).Real(), 1);
    V marked(1.0);
    marked.v.kind |= 0x01000000u;  // a kind word with upper bits set is not a plain real
    EXPECT_EQ(Call("is_real", {marked}).Real(), 0);
}

TEST_F(TypeAndArrayBuiltins, ReadsAndWritesShareTheCallersArray) {
    V a = V::Array({7, 8, 9});
    EXPECT_EQ(Call("array_length_1d", {a}).Real(), 3);
    EXPECT_EQ(Call("array_length_1d", {4}).Real(), 0);
    EXPECT_EQ(Call("array_get", {a, 1}).Real(), 8);
    EXPECT_EQ(Call("array_get", {4, 1}).Real(), 0);

    // Writing at index 10 grows the array from 3 slots to 11, and the slots skipped over are
    // filled with 0.
    Call("array_set", {a, 10, "x"});
    EXPECT_EQ(Call("array_length_1d", {a}).Real(), 11) << "the caller's variable sees the growth";
    EXPECT_EQ(Call("array_get", {a, 10}).Str(), "x");
    EXPECT_EQ(Call("array_get", {a, 5}).Real(), 0) << "new slots read as 0";

    // The post form answers the value that was there before, 7, and the pre form below answers the
    // one just written.
    EXPECT_EQ(Call("array_set_post", {a, 0, 5}).Real(), 7);
    EXPECT_EQ(Call("array_get", {a, 0}).Real(), 5);
    EXPECT_EQ(Call("array_set_pre", {a, 0, 6}).Real(), 6);

    // Cleared first, so that a set flag can only come from the read that follows. Index 99 is past
    // the 11 slots.
    g_ArrayIndexError.flag = false;
    EXPECT_EQ(Call("array_get", {a, 99}).Real(), 0);
    EXPECT_TRUE(g_ArrayIndexError.flag) << "the failed index is recorded";

    // Two-dimensional forms address row * 32000 + column.
    Call("array_set_2D", {a, 1, 2, 42});
    EXPECT_EQ(Call("array_get_2D", {a, 1, 2}).Real(), 42);
    // Row 1, column 2 is 1 * 32000 + 2 = 32002, so the one-dimensional read finds the same slot.
    EXPECT_EQ(Call("array_get", {a, 32002}).Real(), 42);
    EXPECT_EQ(Call("array_height_2d", {a}).Real(), 2);
    // The write at column 2 made row 1 three columns long. With a height of 2, rows -1 and 2 lie
    // outside and have length 0.
    EXPECT_EQ(Call("array_length_2d", {a, 1}).Real(), 3);
    EXPECT_EQ(Call("array_length_2d", {a, -1}).Real(), 0);
    EXPECT_EQ(Call("array_length_2d", {a, 2}).Real(), 0);
    EXPECT_EQ(Call("array_set_2D_post", {a, 1, 2, 43}).Real(), 42);
    EXPECT_EQ(Call("array_set_2D_pre", {a, 1, 2, 44}).Real(), 44);

    // Calls short of the arguments a form needs do nothing.
    EXPECT_EQ(Call("array_set", {a, 0}).Real(), 0);
    EXPECT_EQ(Call("array_get_2D", {a, 1}).Real(), 0);
    EXPECT_EQ(Call("array_height_2d", {a, 1}).Real(), 0);
    // Writes through a value that is not an array never happen.
    V number(3.0);
    EXPECT_EQ(Call("array_set_post", {number, 0, 1}).Real(), 0);
    // The failed write must not turn the caller's number into an array.
    EXPECT_EQ(number.Kind(), uint32_t(VALUE_REAL));
    // A packed index past the int32 range is refused, not wrapped.
    EXPECT_EQ(Call("array_get_2D", {a, 2147483647, 5}).Real(), 0);
    // The flag is global and outlives this test, so it is left cleared for the tests that run
    // after it.
    g_ArrayIndexError.flag = false;
}
