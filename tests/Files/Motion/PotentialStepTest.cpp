// The potential stepper and planner of an instance walled in on every side:
// the stepper turns on the spot only when the settings say so, and the
// planner gives up once its path stops growing instead of walking forever.
#include <gtest/gtest.h>

#include "Files/Motion/MotionSteppers.h"
#include "Files/Object/InstanceMotion.h"
#include "Files/Path/Path.h"
#include "Files/Run/GameCommandsSearch.h"
#include "support/BlockRoom.h"

namespace {

class PotentialStepTest : public testing::Test {
protected:
    void SetUp() override {
        Object_InitTable();
        for (int k = 0; k < 2; ++k) Object_Add();
        ObjectTable_Find(0)->spriteIndex = 0;
        ObjectTable_Find(1)->spriteIndex = 0;
        ObjectTable_Find(1)->flags |= OBJECT_FLAG_SOLID;
        m_room = BlockRoom_Enter();
        // Solid 10 x 10 blocks touching the walker's block on all eight sides.
        for (int dy = -10; dy <= 10; dy += 10)
            for (int dx = -10; dx <= 10; dx += 10)
                if (dx != 0 || dy != 0) m_room->CreateInstance(float(dx), float(dy), 1);
        m_walker = m_room->CreateInstance(0, 0, 0);
    }
    void TearDown() override {
        BlockRoom_LeaveWithObjects(m_room);
        Motion_PotentialSettings(30, 10, 3, true);
    }

    CRoom* m_room = nullptr;
    CInstance* m_walker = nullptr;
};

TEST_F(PotentialStepTest, AWalledInInstanceTurnsOnTheSpotOnlyWhenAsked) {
    struct Case {
        bool onSpot;
        float direction;
    } cases[] = {{true, 45}, {false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onSpot);
        Motion_PotentialSettings(45, 10, 3, c.onSpot);
        Instance_SetDirection(m_walker, 0);
        EXPECT_FALSE(Motion_PotentialStep(m_walker, 100, 0, 4, INSTANCE_SPECIFIER_ALL, false));
        EXPECT_EQ(m_walker->i_x, 0);
        EXPECT_EQ(m_walker->i_y, 0);
        EXPECT_FLOAT_EQ(m_walker->i_direction, c.direction);
    }
}

TEST_F(PotentialStepTest, APlanThatStopsGrowingFailsAndPutsTheInstanceBack) {
    Motion_PotentialSettings(45, 10, 3, true);
    Instance_SetDirection(m_walker, 90);
    CPath path;
    // A factor so large that the length limit never ends the walk.
    EXPECT_FALSE(Motion_PotentialPath(m_walker, &path, 100, 0, 4, 1e6f, INSTANCE_SPECIFIER_ALL, false));
    EXPECT_EQ(m_walker->i_x, 0);
    EXPECT_EQ(m_walker->i_y, 0);
    EXPECT_FLOAT_EQ(m_walker->i_direction, 90);
    EXPECT_EQ(path.GetLength(), 0);
}

}  // namespace
