// Test entry: every test runs headless and must leave the memory manager's
// block count where it found it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Files/Code/VM.h"
#include "Platform/MemoryManager.h"

namespace {

class BlockCountListener : public testing::EmptyTestEventListener {
    int64_t m_start = 0;
    // The interpreter keeps value stacks and locals objects between runs;
    // they are not the test's.
    static int64_t Blocks() {
        VM_ReleasePools();
        return MemoryManager::BlocksInUse();
    }
    void OnTestStart(const testing::TestInfo&) override { m_start = Blocks(); }
    void OnTestEnd(const testing::TestInfo& info) override {
        if (info.result()->Failed()) return;
        int64_t now = Blocks();
        EXPECT_EQ(now, m_start) << "memory manager blocks leaked by " << info.test_suite_name() << "." << info.name();
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Headless: a real GL context with no display, sound mixed into nothing.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("RUNNER_SOURCE_DIR", RUNNER_SOURCE_DIR, 0);
    setenv("RUNNER_BINARY_DIR", RUNNER_BINARY_DIR, 0);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new BlockCountListener);
    return RUN_ALL_TESTS();
}
