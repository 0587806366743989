/*
 * Calls the numeric builtins by name through the harness and compares their answers with values
 * worked out by hand, with the C++ library, or with the generator's raw words. The random tests
 * share one process-wide generator, so they seed it before they draw and depend on the order of
 * calls after that. Tests about reports take the last error text after the call, and the final
 * test reads the registration table instead of calling anything.
 */
#include <cmath>
#include <algorithm>
#include <set>

#include "BuiltinHarness.h"
#include "Files/Base/Common.h"

using MathBuiltins = BuiltinTest;

TEST_F(MathBuiltins, RandomSequencesRepeatForASeed) {
    // Mixes five builtins in each turn, so the second run matches only if each of them takes the
    // same words from the generator as before.
    auto draw = [] {
        std::vector<double> out;
        for (int i = 0; i < 20; ++i) {
            out.push_back(Call("random", {10}).Real());
            out.push_back(Call("irandom", {100}).Real());
            out.push_back(Call("choose", {1, 2, 3, 4}).Real());
            out.push_back(Call("random_range", {-5, 5}).Real());
            out.push_back(Call("irandom_range", {7, -7}).Real());
        }
        return out;
    };
    Call("random_set_seed", {1234});
    EXPECT_EQ(Call("random_get_seed").Real(), 1234);
    std::vector<double> first = draw();
    Call("random_set_seed", {1234});
    EXPECT_EQ(draw(), first);
    Call("random_set_seed", {-1});
    EXPECT_EQ(Call("random_get_seed").Real(), 4294967295.0) << "read back unsigned";

    // irandom draws 63 bits: the first word low, the second (top bit
    // cleared) high, modulo x + 1.
    Random_SetSeed(99);
    // The declarators are initialised left to right, so low gets the first word. Both are 64 bits
    // wide, or shifting high by 32 would lose it.
    uint64_t low = Random_Next(), high = Random_Next() & 0x7FFFFFFFu;
    // Seeding again puts the generator back, so irandom takes the same two words just read by
    // hand.
    Call("random_set_seed", {99});
    EXPECT_EQ(Call("irandom", {1000000}).Real(), double((high << 32 | low) % 1000001u));
}

TEST_F(MathBuiltins, RandomRangesIncludeBothEnds) {
    Call("random_set_seed", {7});
    std::set<double> negative, range, zero;
    // With four equally likely values, 400 draws practically cannot miss one, and the fixed seed
    // makes the outcome repeatable.
    for (int i = 0; i < 400; ++i) {
        negative.insert(Call("irandom", {-3}).Real());
        range.insert(Call("irandom_range", {5, 2}).Real());
        zero.insert(Call("irandom", {0}).Real());
        double r = Call("random", {2}).Real();
        // Unlike the integer builtins, random leaves its upper end out.
        ASSERT_TRUE(r >= 0 && r < 2);
    }
    EXPECT_EQ(negative, (std::set<double>{-3, -2, -1, 0}));
    EXPECT_EQ(range, (std::set<double>{2, 3, 4, 5}));
    EXPECT_EQ(zero, (std::set<double>{0}));
    EXPECT_EQ(Call("random_range", {3, 3}).Real(), 3);
    // The extremes of the 64-bit range neither overflow nor trap.
    double big = Call("irandom_range", {V::Int64(INT64_MIN), V::Int64(INT64_MAX)}).Real();
    // The span from INT64_MIN to INT64_MAX does not fit a signed 64-bit integer, so only a finite
    // answer is asked for here and only the sign below.
    EXPECT_TRUE(std::isfinite(big));
    EXPECT_GE(Call("irandom", {V::Int64(INT64_MAX)}).Real(), 0);
    EXPECT_LE(Call("irandom", {V::Int64(INT64_MIN)}).Real(), 0);

    // Goes through int32_t because converting a negative double straight to an unsigned type is
    // undefined; the seed getter already answers unsigned.
    uint32_t seed = uint32_t(int32_t(Call("randomize").Real()));
    EXPECT_EQ(uint32_t(Call("random_get_seed").Real()), seed);
}

TEST_F(MathBuiltins, RoundingAndElementaryFunctions) {
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    // Ties round to the even neighbour (0.5 to 0, 1.5 to 2), and values beyond 32 bits give
    // -2147483648 whatever their sign. An even count takes the upper middle as median: 1, 2, 3, 4
    // gives 3. A clamp with its limits reversed (10, 0) still answers 0 for 5.
    const Case cases[] = {
        {"round", {0.5}, 0},      {"round", {1.5}, 2},        {"round", {2.5}, 2},
        {"round", {-2.5}, -2},    {"round", {-0.5}, 0},       {"round", {3.5}, 4},
        {"round", {3e9}, -2147483648.0},                      {"round", {-1e12}, -2147483648.0},
        {"floor", {-1.5}, -2},    {"ceil", {-1.5}, -1},       {"abs", {-3}, 3},
        {"sign", {-0.1}, -1},     {"sign", {0}, 0},           {"sign", {5}, 1},
        {"frac", {-3.25}, -0.25}, {"frac", {3.75}, 0.75},     {"sqr", {-3}, 9},
        {"sqrt", {16}, 4},        {"exp", {0}, 1},            {"ln", {1}, 0},
        {"log2", {8}, 3},         {"log10", {1000}, 3},       {"power", {2, 10}, 1024},
        {"logn", {3, 81}, 4},     {"mean", {1, 2, 6}, 3},     {"mean", {}, 0},
        {"median", {3, 1, 2, 4}, 3}, {"median", {5, 1, 3}, 3}, {"median", {}, 0},
        {"clamp", {5, 10, 0}, 0}, {"clamp", {5, 0, 10}, 5},   {"clamp", {-1, 0, 10}, 0},
        {"lerp", {10, 20, 0.25}, 12.5},
        {"degtorad", {180}, 3.1415927410125732},              {"radtodeg", {3.1415927410125732}, 180},
    };
    for (const Case& c : cases) {
        std::vector<V> args(c.args.begin(), c.args.end());
        // mean and median are also called with no arguments, so the label must not read args[0]
        // unchecked.
        EXPECT_NEAR(Call(c.name, args).Real(), c.expected, 1e-12) << c.name << "(" << (c.args.empty() ? 0 : c.args[0]) << ")";
    }
    EXPECT_TRUE(TakeLastError().empty());
}

TEST_F(MathBuiltins, TrigonometrySnapsTinyResultsToZero) {
    // Cut to 15 digits, this differs from pi by about 3e-15, so a plain sine would give a tiny
    // non-zero value where exactly 0 is expected.
    const double pi = 3.14159265358979;
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    const Case exact[] = {
        {"sin", {pi}, 0},        {"cos", {pi / 2}, 0},     {"dsin", {180}, 0},       {"dcos", {90}, 0},
        {"dsin", {360}, 0},      {"darctan2", {1, 0}, 90}, {"darctan2", {0, -1}, 180}, {"dtan", {180}, 0},
        {"arctan2", {0, 1}, 0},  {"darcsin", {1}, 90},     {"darccos", {1}, 0},      {"darctan", {1}, 45},
    };
    for (const Case& c : exact) {
        std::vector<V> args(c.args.begin(), c.args.end());
        EXPECT_EQ(Call(c.name, args).Real(), c.expected) << c.name;
    }
    // Results are single-precision values widened to double.
    double s = Call("sin", {1}).Real();
    EXPECT_EQ(s, double(float(std::sin(1.0))));
    // The degrees become radians in float arithmetic; the sine is then taken in double and
    // narrowed to float.
    EXPECT_EQ(Call("dsin", {30}).Real(), double(float(s * 0 + std::sin(double(30.0f * 3.1415927f / 180.0f)))));
}

TEST_F(MathBuiltins, DomainErrorsAreReportedAndGiveZero) {
    const std::pair<const char*, const char*> cases[] = {
        {"sqrt", "Cannot apply sqrt to negative number."},
        {"arcsin", "Error in function arcsin()."},
        {"arccos", "Error in function arccos()."},
        {"darcsin", "Error in function arcsin()."},
        {"darccos", "Error in function arccos()."},
    };
    // -2 lies outside the domain of all five. The degree versions report under the radian names,
    // so darcsin is expected to name arcsin().
    for (const auto& [name, message] : cases) {
        EXPECT_EQ(Call(name, {-2}).Real(), 0) << name;
        std::string report = TakeLastError();
        EXPECT_NE(report.find(message), std::string::npos) << report;
        EXPECT_EQ(report.find("FATAL"), std::string::npos) << "non-fatal";
    }
    EXPECT_TRUE(s_exitCodes.empty());
}

TEST_F(MathBuiltins, EpsilonAcceptsOnlyZeroUpToOne) {
    // The tolerance is a global that outlives the test, so it is put back at the end for later
    // ones.
    double saved = g_MathEpsilon;
    Call("math_set_epsilon", {0.25});
    EXPECT_EQ(Call("math_get_epsilon").Real(), 0.25);
    // Both 1 and -0.1 are refused and leave 0.25 in force; the accepted range is 0 up to but not
    // including 1.
    Call("math_set_epsilon", {1});
    Call("math_set_epsilon", {-0.1});
    EXPECT_EQ(Call("math_get_epsilon").Real(), 0.25);
    Call("math_set_epsilon", {0});
    EXPECT_EQ(Call("math_get_epsilon").Real(), 0);
    g_MathEpsilon = saved;
}

TEST_F(MathBuiltins, RegistrationListsTheFamilyOnceInOrder) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < Function_Count(); ++i) names.push_back(Function_Get(i)->name);
    // Answers the index of the first match, or names.size() for an unknown name, which is what the
    // assertion below rules out.
    auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    auto first = at("is_bool");
    ASSERT_LT(size_t(first), names.size());
    EXPECT_EQ(names[size_t(first) + 107], "angle_difference") << "108 builtins in a row";
    EXPECT_EQ(Function_Get(int32_t(at("min3")))->handler, Function_Get(int32_t(at("min")))->handler);
    EXPECT_EQ(Function_Get(int32_t(at("angle_difference")))->argumentCount, 1);
    // A count of -1 marks a builtin that takes any number of arguments.
    EXPECT_EQ(Function_Get(int32_t(at("choose")))->argumentCount, -1);
    EXPECT_EQ(at("string_format") - at("ptr"), 1);
}
