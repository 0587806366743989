// The search queue keeps first-in first-out order when it grows while its
// unread items wrap round the end of the ring.
#include <gtest/gtest.h>

#include <cstdint>

#include "Files/Motion/MotionQueue.h"

namespace {

TEST(MotionQueue, GrowingAWrappedRingKeepsTheOrder) {
    MotionQueue_Clear();
    // Move the read position most of the way round the first ring, so the
    // pushes below wrap before the ring fills and grows.
    for (int32_t k = 0; k < 3000; ++k) MotionQueue_Push(-1);
    int32_t cell = 0;
    for (int32_t k = 0; k < 3000; ++k) ASSERT_TRUE(MotionQueue_Pop(cell));
    const int32_t total = 10000;
    for (int32_t k = 0; k < total; ++k) MotionQueue_Push(k);
    for (int32_t k = 0; k < total; ++k) {
        ASSERT_TRUE(MotionQueue_Pop(cell));
        ASSERT_EQ(cell, k);
    }
    EXPECT_FALSE(MotionQueue_Pop(cell));
    // A cleared queue is empty though it held items.
    MotionQueue_Push(7);
    MotionQueue_Clear();
    EXPECT_FALSE(MotionQueue_Pop(cell));
    MotionQueue_Free();
}

}  // namespace
