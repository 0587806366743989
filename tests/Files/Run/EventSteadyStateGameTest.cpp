// Event runs once the game is warm: a step event with locals and a script
// call, run by many instances frame after frame, takes no further blocks
// from the allocator (value stacks, call frames and locals objects are
// reused), and an event that never touches a local takes no locals object.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Code/VMLocals.h"
#include "Files/Room/Room.h"
#include "Platform/MemoryManagerStats.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableNames.h"
#include "support/GameRunFixture.h"

namespace {

using gamerun::GameRunTest;

// obj_busy: hp = hp + 1, wrapped past 600, a local and a script call with
// a local of its own; obj_plain: hp = hp + 1 and nothing else. Both start
// at hp 590.
std::string Game(const std::string& object, int instances) {
    std::string game = R"([header]
version = 15
[asm]
.script twice
.locals k
    push.v builtin.argument0
    push.e 2
    mul.i.v
    pop.v.v local.k
    push.v local.k
    ret.v
.code busy_step
.locals n
    push.v self.hp
    push.e 1
    add.i.v
    pop.v.v self.hp
    push.v self.hp
    push.i 600
    set.i.v gt
    bf kept
    push.e 0
    conv.i.v
    pop.v.v self.hp
kept:
    push.v self.hp
    pop.v.v local.n
    push.v local.n
    call.i twice 1
    pop.v.v self.doubled
    exit.i
.code start
    push.e 590
    conv.i.v
    pop.v.v self.hp
    exit.i
.code plain_step
    push.v self.hp
    push.e 1
    add.i.v
    pop.v.v self.hp
    exit.i
[object obj_busy]
event create 0 = start
event step 0 = busy_step
[object obj_plain]
event create 0 = start
event step 0 = plain_step
[room room_one]
)";
    for (int k = 0; k < instances; ++k) game += "instance = " + object + " " + std::to_string(k) + " 0\n";
    return game;
}

class EventSteadyState : public GameRunTest {
protected:
    // A real instance variable's value; NaN when it holds no real.
    static double Variable(CInstance* i, const char* name) {
        RValue v;
        RValue_InitUnset(&v);
        bool read = InstanceVariable_Get(i, 100000 + Variable_FindInstanceName(name), ARRAY_INDEX_NONE, &v);
        double real = read && v.Kind() == VALUE_REAL ? v.val.real : std::nan("");
        RValue_Free(&v);
        return real;
    }
};

TEST_F(EventSteadyState, WarmEventRunsTakeNoBlocks) {
    ASSERT_TRUE(Start(Game("obj_busy", 40)));
    Frames(5);
    int64_t blocks = MemoryManager::BlocksInUse();
    int64_t handedOut = MemoryManager::BlocksHandedOut();
    Frames(200);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
    // Not one block taken and given back either.
    EXPECT_EQ(MemoryManager::BlocksHandedOut(), handedOut);
    // The events ran all along: the first instance wrapped once in 205 steps.
    CInstance* first = g_CurrentRoom ? g_CurrentRoom->active.head : nullptr;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Variable(first, "hp"), 194.0);
    EXPECT_EQ(Variable(first, "doubled"), 388.0);
    // The event's code keeps the locals object it takes back each run.
    EXPECT_GT(g_VMLocalsKeepers, 0);
}

TEST_F(EventSteadyState, AnEventWithoutLocalsTakesNoLocalsObject) {
    ASSERT_TRUE(Start(Game("obj_plain", 3)));
    Frames(10);
    EXPECT_EQ(g_VMLocalsPoolCount, 0);
    EXPECT_EQ(g_VMLocalsKeepers, 0);
    CInstance* first = g_CurrentRoom ? g_CurrentRoom->active.head : nullptr;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Variable(first, "hp"), 600.0);
}

}  // namespace
