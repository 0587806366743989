// What the object runtime's objects cost a game that keeps many of them:
// 300,000 objects of one shape held in an array, played by the runner
// executable, its peak resident size set against a game that holds as many
// numbers. An empty object or array costs at most 256 bytes, each property
// or element about 64 more at most.
#include "Files/javascript/HeldMemory.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <string>

namespace gamerun {
namespace {

using namespace jsasm;

constexpr int kKept = 300000;

class ObjectMemoryGame : public PeakMemoryTest {
protected:
    // a[i] = make (for i below kKept); logs the array's length. The peak
    // in kilobytes.
    long Peak(const std::string& make) {
        Expr x;
        const std::string main = x.Let("a", x.Array({})) + kStartI +
                                 Repeat("keep", kKept, x.SetElement(x.Local("a"), "    push.v local.i\n", make)) +
                                 x.Member(x.Local("a"), "length") + Call("show_debug_message", 1) + "    popz.v\n";
        EXPECT_TRUE(Write(Game("", x.Locals() + "    .locals i\n" + main), "game.win"));
        unlink(Path("log.txt").c_str());
        ProgramOutcome r = RunRunnerApartMeasuringPeak({"-headless", "-game", "game.win", "-output", Path("log.txt")});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(ReadWholeFile(Path("log.txt")), std::to_string(kKept) + "\n");
        return r.peakKilobytes;
    }
};

TEST_F(ObjectMemoryGame, AnObjectCostsWhatItHolds) {
#ifdef HELD_MEMORY_UNDER_SANITIZERS
    GTEST_SKIP() << "resident memory is measured on the release build";
#endif
    const std::string i = "    push.v local.i\n";
    Expr x;
    const long numbers = Peak(i);
    // Bytes an object of the shape adds over a number.
    auto each = [&](const std::string& make) { return double(Peak(make) - numbers) * 1024.0 / kKept; };
    const double empty = each(x.Object({}));
    const double one = each(x.Object({{"a", i}}));
    const double four = each(x.Object({{"a", i}, {"b", i}, {"c", i}, {"d", i}}));
    const double emptyArray = each(x.Array({}));
    const double tenElements = each(x.Array({i, i, i, i, i, i, i, i, i, i}));
    EXPECT_LE(empty, 256) << "{}";
    EXPECT_LE(emptyArray, 256) << "[]";
    EXPECT_LE(one - empty, 64) << "{a: i}";
    EXPECT_LE((four - empty) / 4, 64) << "{a, b, c, d}";
    EXPECT_LE((tenElements - emptyArray) / 10, 64) << "ten elements";
    RecordProperty("bytes", std::to_string(int(empty)) + " {}, " + std::to_string(int(one)) + " {a}, " +
                                std::to_string(int(four)) + " {a,b,c,d}, " + std::to_string(int(emptyArray)) + " [], " +
                                std::to_string(int(tenElements)) + " [10 elements]");
}

}  // namespace
}  // namespace gamerun
