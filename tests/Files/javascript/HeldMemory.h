// Memory measures for the object runtime's games: what the memory manager
// holds at points a game marks, and what the runner executable peaks at.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Platform/MemoryManager.h"
#include "support/ChildProcess.h"
#include "support/FileContents.h"
#include "support/GameRunFixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define HELD_MEMORY_UNDER_SANITIZERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HELD_MEMORY_UNDER_SANITIZERS 1
#endif
#endif

namespace gamerun {

// t_held: a builtin a test game calls to note the memory manager's count of
// bytes in use at that point, so a test can compare what a game holds after
// ten thousand and after a million repetitions of the same work.
inline std::vector<int64_t>& Held() {
    static std::vector<int64_t> held;
    return held;
}

inline void T_Held(RValue&, CInstance*, CInstance*, int, RValue*) { Held().push_back(MemoryManager::BytesInUse()); }

// Played by the runner executable, headless, as a game ships.
class PeakMemoryTest : public RunnerExecutableTest {
protected:
    // The game of game(10,000) and that of game(1,000,000) each log log(n)
    // and peak at resident sizes within a few megabytes of each other: the
    // work's objects go as the work goes, not when the step ends. Measured
    // on the release build: the sanitizers' allocator keeps what is freed,
    // so its resident size says nothing of the runner's.
    void ExpectFlatPeak(const std::function<std::string(int)>& game, const std::function<std::string(int)>& log) {
#ifdef HELD_MEMORY_UNDER_SANITIZERS
        GTEST_SKIP() << "resident memory is measured on the release build";
#endif
        long peak[2] = {};
        const int counts[2] = {10000, 1000000};
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(counts[k]);
            ASSERT_TRUE(Write(game(counts[k]), "game.win"));
            unlink(Path("log.txt").c_str());
            ProgramOutcome r =
                RunRunnerApartMeasuringPeak({"-headless", "-game", "game.win", "-output", Path("log.txt")});
            EXPECT_EQ(r.exitCode, 0) << r.errors;
            EXPECT_EQ(ReadWholeFile(Path("log.txt")), log(counts[k]));
            ASSERT_GT(r.peakKilobytes, 0);
            peak[k] = r.peakKilobytes;
        }
        // Two million objects left until the step ends would be a gigabyte
        // or more; what the process holds besides them varies by a few
        // megabytes from run to run.
        EXPECT_LT(peak[1] - peak[0], 32L * 1024) << peak[0] << " KB, then " << peak[1] << " KB";
    }
};

}  // namespace gamerun
