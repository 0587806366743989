/*
 * Checks the random generator's seeding, its step and the integer and real draws built on it. The
 * state is 16 words, an index and a mask, all global: SetSeed fills the words and resets the
 * index, and each draw moves it on. Tests therefore reseed before a sequence they want to compare,
 * and the fixture returns to seed 0 and the current mask. Expected numbers come from a reference
 * header that a script can print again.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/Base/Common.h"
#include "RandomReferenceValues.h"
#include "support/FileContents.h"

namespace {

// Every test leaves the generator as a fresh start has it.
class Random : public testing::Test {
protected:
    void TearDown() override {
        Random_UseOldVersion(false);
        Random_SetSeed(0);
    }
};

// Computes one seeding word from the previous one, keeping bits 16 to 30. From 0 it gives 2531011
// >> 16 = 38. The 15-bit result, not the full product, is what feeds the next word.
uint32_t Lcg15(uint32_t v) { return ((v * 214013u + 2531011u) >> 16) & 0x7FFFu; }

TEST_F(Random, StartsSeededWithZero) {
    // No test before this one may have drawn: run in a fresh process
    // (first in its program) or only through this fixture, which reseeds.
    RandomState s = Random_GetState();
    EXPECT_EQ(s.seed, 0);
    EXPECT_EQ(s.index, 0);
    EXPECT_EQ(s.mask, 0xDA442D24u);
    uint32_t v = 0;
    for (int k = 0; k < 16; ++k) {
        v = Lcg15(v);
        EXPECT_EQ(s.words[k], v) << k;
    }
}

TEST_F(Random, SetSeedFillsTheWordsFromThePreviousWord) {
    EXPECT_EQ(Random_SetSeed(12345), 12345);
    EXPECT_EQ(Random_GetSeed(), 12345);
    RandomState s = Random_GetState();
    uint32_t v = 12345;
    for (int k = 0; k < 16; ++k) {
        v = Lcg15(v);
        EXPECT_EQ(s.words[k], v);
        EXPECT_LE(s.words[k], 0x7FFFu);
    }
    EXPECT_EQ(s.index, 0);
}

TEST_F(Random, FirstStepReadsWords0_13_9AndReturnsWord15) {
    Random_SetSeed(0);
    RandomState before = Random_GetState();
    uint32_t r = Random_Next();
    RandomState after = Random_GetState();
    // The index walks backwards and wraps, so the first step goes from 0 to 15 and returns the
    // word it has just stored there.
    EXPECT_EQ(after.index, 15);
    EXPECT_EQ(after.words[15], r);
    // A step writes only the word at the old index and the one at the new index; the other
    // fourteen stay as they were.
    for (int k = 1; k < 15; ++k) EXPECT_EQ(after.words[k], before.words[k]) << k;
    // Word 0 is b ^ c2 of the first three steps.
    uint32_t a = before.words[0], c = before.words[13];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    uint32_t c2 = before.words[9] ^ (before.words[9] >> 11);
    EXPECT_EQ(after.words[0], b ^ c2);
}

TEST_F(Random, MatchesTheIndependentReference) {
    for (const RandomReference& ref : kRandomReference) {
        Random_SetSeed(ref.seed);
        RandomState s = Random_GetState();
        // The words are compared before any draw, so wrong seeding shows up apart from a wrong
        // step.
        for (int k = 0; k < 16; ++k) EXPECT_EQ(s.words[k], ref.state[k]) << "seed " << ref.seed << " word " << k;
        for (int i = 0; i < 20; ++i) EXPECT_EQ(Random_Next(), ref.draws[i]) << "seed " << ref.seed << " draw " << i;
    }
}

// The committed values are what the reference script prints today.
TEST(RandomReferenceScript, PrintsTheCommittedValues) {
    // Without the source directory or python3 the comparison cannot be made, so the test is
    // skipped rather than failed.
    const char* source = std::getenv("RUNNER_SOURCE_DIR");
    if (source == nullptr) GTEST_SKIP() << "RUNNER_SOURCE_DIR not set (ctest sets it)";
    if (std::system("python3 -c 'pass' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    std::string out = testing::TempDir() + "random_reference_" + std::to_string(getpid()) + ".h";
    std::string cmd = std::string("python3 '") + source + "/tools/reference/random_reference.py' > '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The whole file is compared, comments and layout included, so the header has to be exactly
    // what the script prints.
    EXPECT_EQ(ReadWholeFile(out), ReadWholeFile(std::string(source) + "/tests/Files/Base/RandomReferenceValues.h"));
    std::remove(out.c_str());
}

TEST_F(Random, OldModeChangesOnlyTheMask) {
    Random_UseOldVersion(true);
    EXPECT_EQ(Random_GetState().mask, 0xDA442D20u);
    for (const RandomReference& ref : kRandomReference) {
        Random_SetSeed(ref.seed);
        for (int i = 0; i < 20; ++i) EXPECT_EQ(Random_Next(), ref.oldDraws[i]) << "seed " << ref.seed;
    }
    // The masks differ only in bit 2, which (n << 5) never has: both
    // modes draw the same numbers.
    Random_UseOldVersion(false);
    EXPECT_EQ(Random_GetState().mask, 0xDA442D24u);
}

TEST_F(Random, SameSeedSameSequence) {
    Random_SetSeed(77);
    uint32_t first[50];
    for (uint32_t& v : first) v = Random_Next();
    Random_SetSeed(77);
    for (uint32_t v : first) EXPECT_EQ(Random_Next(), v);
}

TEST_F(Random, IntDrawsModuloTheMagnitude) {
    Random_SetSeed(42);
    for (uint32_t expected : kRandomInt6Seed42) EXPECT_EQ(Random_Int(6), expected);
    Random_SetSeed(42);
    // -6 gives the same values as 6: only the magnitude counts and the result is never negative.
    for (uint32_t expected : kRandomInt6Seed42) EXPECT_EQ(Random_Int(-6), expected);
}

TEST_F(Random, IntOfZeroIsZero) {
    Random_SetSeed(5);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Random_Int(0), 0u);
    // It still makes its draw, so the sequence goes on as with any other n.
    Random_SetSeed(5);
    Random_Int(0);
    uint32_t afterZero = Random_Next();
    // With draws r1, r2 from seed 5, Int(0) used up r1 above, so both paths must now give r2.
    Random_SetSeed(5);
    Random_Next();
    EXPECT_EQ(Random_Next(), afterZero);
}

TEST_F(Random, IntOfTheSmallestInt32UsesTwoToThe31) {
    Random_SetSeed(3);
    uint32_t draw = Random_Next();
    Random_SetSeed(3);
    // The magnitude 2,147,483,648 does not fit an int32_t, so it has to be taken as unsigned. The
    // remainder is then the low 31 bits of the draw.
    EXPECT_EQ(Random_Int(INT32_MIN), draw % 0x80000000u);
}

TEST_F(Random, RealScalesTheDrawBy2ToTheMinus32) {
    Random_SetSeed(9);
    uint32_t draw = Random_Next();
    Random_SetSeed(9);
    // Exact comparison works here: a 32-bit draw fits a double, and dividing by a power of two
    // loses nothing. The largest draw, 4294967295, still gives less than 1.
    EXPECT_EQ(Random_Real(1.0), draw / 4294967296.0);
    Random_SetSeed(9);
    EXPECT_EQ(Random_Real(10.0), 10.0 * (draw / 4294967296.0));
    for (int i = 0; i < 1000; ++i) {
        double r = Random_Real(3.0);
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 3.0);
    }
}

}  // namespace
