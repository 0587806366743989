#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

namespace {

TEST(MemoryManager, ZeroSizeAndNullChangeNothing) {
    int64_t bytes = MemoryManager::BytesInUse(), blocks = MemoryManager::BlocksInUse();
    EXPECT_EQ(MEM_ALLOC(0), nullptr);
    MEM_FREE(nullptr);
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(MemoryManager, GrowKeepsContentAndZeroFills) {
    int64_t bytes = MemoryManager::BytesInUse(), blocks = MemoryManager::BlocksInUse();
    auto* p = static_cast<unsigned char*>(MEM_ALLOC(10));
    std::memset(p, 0xAB, 10);
    auto* q = static_cast<unsigned char*>(MEM_REALLOC(p, 20));
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes + 20);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks + 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(q[i], 0xAB);
    for (int i = 10; i < 20; ++i) EXPECT_EQ(q[i], 0);
    // Blocks never shrink, and a later grow up to the kept size is free.
    EXPECT_EQ(MEM_REALLOC(q, 0), q);
    EXPECT_EQ(MEM_REALLOC(q, 5), q);
    EXPECT_EQ(MEM_REALLOC(q, 20), q);
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes + 20);
    MEM_FREE(q);
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
}

TEST(MemoryManager, ForeignRangesAreNeverOwnedEvenWithForgedHeaders) {
    // A package could carry bytes that look like a block header; ownership
    // is decided by the registered range, not by those bytes.
    alignas(16) unsigned char package[64] = {};
    MemoryBlockHeader forged{8, MemoryManager::kMarker1, MemoryManager::kMarker2, 0};
    std::memcpy(package + 16, &forged, sizeof forged);
    void* inside = package + 32;
    MemoryManager::RegisterForeignRange(package, sizeof package);
    EXPECT_FALSE(MemoryManager::IsAllocated(inside));
    int64_t blocks = MemoryManager::BlocksInUse();
    MEM_FREE(inside);  // left alone
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
    MemoryManager::UnregisterForeignRange(package);

    void* mine = MEM_ALLOC(8);
    EXPECT_TRUE(MemoryManager::IsAllocated(mine));
    EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
    MEM_FREE(mine);
}

// Each thread keeps its own counts; the figures read are their sum, and a
// thread that ends leaves what it counted behind. Blocks made on one thread
// and released on another, and ranges registered while other threads
// release, all come out exact.
TEST(MemoryManager, CountsStayExactAcrossThreads) {
    const int64_t bytes = MemoryManager::BytesInUse(), blocks = MemoryManager::BlocksInUse();
    constexpr int kThreads = 4, kBlocks = 1000;
    std::vector<std::vector<void*>> made(kThreads);
    std::vector<std::thread> workers;
    alignas(16) static unsigned char package[256];
    MemoryManager::RegisterForeignRange(package, sizeof package);
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&made, t] {
            for (int i = 0; i < kBlocks; ++i) {
                void* p = MEM_ALLOC(size_t(8 + i % 5));
                if (i % 2) MEM_FREE(p);
                else made[size_t(t)].push_back(p);
                MEM_FREE(package + 32);  // never ours, whatever else registers meanwhile
            }
        });
    }
    // A second entry for the same range comes and goes, moving the first
    // one about in the table while the workers ask.
    for (int i = 0; i < 2000; ++i) {
        MemoryManager::RegisterForeignRange(package, sizeof package);
        MemoryManager::UnregisterForeignRange(package);
    }
    for (auto& w : workers) w.join();
    MemoryManager::UnregisterForeignRange(package);
    int64_t expectBytes = 0;
    for (int i = 0; i < kBlocks; i += 2) expectBytes += 8 + i % 5;
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks + kThreads * kBlocks / 2);
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes + kThreads * expectBytes);
    for (auto& list : made)
        for (void* p : list) MEM_FREE(p);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
}

// The growable containers grow through ReAllocPtr: it must
// store the grown block back through the pointer it was given.
TEST(MemoryManager, ReAllocPtrStoresTheResultBack) {
    int64_t blocks = MemoryManager::BlocksInUse();
    void* p = nullptr;
    void* r = MemoryManager::ReAllocPtr(&p, 0, __FILE__, __LINE__);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(p, nullptr);
    r = MemoryManager::ReAllocPtr(&p, 8, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(r, p);
    static_cast<unsigned char*>(p)[7] = 0x5A;
    void* before = p;
    EXPECT_EQ(MemoryManager::ReAllocPtr(&p, 4, __FILE__, __LINE__), before);  // never shrinks
    EXPECT_EQ(p, before);
    r = MemoryManager::ReAllocPtr(&p, 64, __FILE__, __LINE__);
    EXPECT_EQ(r, p);
    EXPECT_EQ(static_cast<unsigned char*>(p)[7], 0x5A);
    EXPECT_EQ(static_cast<unsigned char*>(p)[63], 0);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks + 1);
    MEM_FREE(p);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(MemoryManagerDeathTest, ReallocOfForeignPointerStops) {
    alignas(16) unsigned char package[32] = {};
    MemoryManager::RegisterForeignRange(package, sizeof package);
    EXPECT_DEATH(MEM_REALLOC(package + 16, 64), "did not allocate");
    MemoryManager::UnregisterForeignRange(package);
}

TEST(MemoryManager, DumpMemoryPrintsDecimalAndHex) {
    std::string path = testing::TempDir() + "dump_memory.log";
    std::remove(path.c_str());
    Console_SetLogFile(1, path.c_str());
    void* p = MEM_ALLOC(4096);
    int64_t bytes = MemoryManager::BytesInUse();
    MemoryManager::DumpMemory();
    MEM_FREE(p);
    Console_SetLogFile(1, nullptr);
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    char expected[128];
    std::snprintf(expected, sizeof expected, "Total memory used = %lld(0x%08llx) bytes\n", (long long)bytes,
                  (unsigned long long)bytes);
    EXPECT_STREQ(line, expected);
}

}  // namespace
