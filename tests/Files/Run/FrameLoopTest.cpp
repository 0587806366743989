// The frame limiter's arithmetic and the room speed it reads.
#include <gtest/gtest.h>

#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/FrameLoop.h"
#include "Files/Run/Relaunch.h"
#include "Files/Run/RunState.h"
#include "Platform/MemoryManager.h"

namespace {

TEST(FrameSleep, WhatRemainsOfTheFrameBoundedByZeroAndOneSecond) {
    struct Case {
        int32_t speed;
        int64_t elapsed;
        int64_t sleep;
    };
    const Case cases[] = {
        {30, 10000, 23333},     // 33333.33 less the step, truncated
        {30, 40000, 0},         // a late frame does not sleep
        {60, 0, 16666},
        {0, 0, 1000000},        // speed 0 counts as 1
        {-5, 250000, 750000},
        {1, -2000000, 1000000}, // never more than a second
    };
    for (const Case& c : cases) EXPECT_EQ(Run_FrameSleep(c.speed, c.elapsed), c.sleep) << c.speed << " " << c.elapsed;
}

TEST(FrameSleep, RoomSpeedOfZeroIsSetToOneInTheRoom) {
    CRoom* room = MEM_NEW(CRoom);
    room->speed = 0;
    Room_SetCurrent(room);
    Run_InitEventDefaults();
    g_FrameLimiter = false;
    g_RunningFlag = 1;
    Run_EnterMainLoop();
    Run_Frame();
    EXPECT_EQ(room->speed, 1);
    EXPECT_EQ(g_FrameCounter, 1);
    g_RunningFlag = 0;
    g_FrameLimiter = true;
    Room_SetCurrent(nullptr);
    room->Clear();
    MEM_DELETE(room);
}

}  // namespace
