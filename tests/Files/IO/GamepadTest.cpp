// A gamepad slot's answers: the button and axis numbers games use, the
// threshold, the dead zone and axes read as buttons.
#include <gtest/gtest.h>

#include "Files/IO/Gamepad_Class.h"
#include "Platform/MemoryManager.h"

namespace {

// Feeds made-up button and axis readings to a gamepad object and checks what its queries answer. A
// test sets values in the arrays of Pad, calls Update to hand them over, then asks the pad,
// usually with a slot number from Gamepad_MapButton or Gamepad_MapAxis. Presses and releases are
// changes between two successive updates, so the order and number of Update calls matter.
constexpr int32_t kFace1 = 32769, kShoulderLB = 32775, kPadRight = 32784;
constexpr int32_t kAxisLH = 32785, kAxisLV = 32786, kAxisRV = 32788;

struct Pad {
    // The 16 and 4 must match the lengths of the arrays below.
    CGamepad pad{0, 16, 4};
    float buttons[16] = {};
    float axes[4] = {};
    void Update() { pad.UpdateValues(buttons, axes); }
};

TEST(Gamepad, ButtonNumbersMapToTheirSlots) {
    EXPECT_EQ(Gamepad_MapButton(0, kFace1), 12);
    EXPECT_EQ(Gamepad_MapButton(0, kShoulderLB), 10);
    EXPECT_EQ(Gamepad_MapButton(0, kPadRight), 3);
    EXPECT_EQ(Gamepad_MapButton(0, 40000), 0) << "an unknown constant is slot 0";
    EXPECT_EQ(Gamepad_MapButton(0, 7), 7) << "plain numbers stay";
}

TEST(Gamepad, TheTriggerCountsAsHeldFromTheThresholdOn) {
    Pad p;
    p.buttons[10] = 127.0f / 256;
    p.Update();
    EXPECT_FALSE(p.pad.ButtonDown(Gamepad_MapButton(0, kShoulderLB)));
    p.buttons[10] = 128.0f / 256;
    p.Update();
    int32_t lb = Gamepad_MapButton(0, kShoulderLB);
    EXPECT_TRUE(p.pad.ButtonDown(lb));
    EXPECT_TRUE(p.pad.ButtonPressed(lb));
    EXPECT_FLOAT_EQ(p.pad.ButtonValue(lb), 0.5f);
    // The same reading again: the button is still held, but no longer newly pressed.
    p.Update();
    EXPECT_FALSE(p.pad.ButtonPressed(lb)) << "pressed once";
    p.buttons[10] = 0;
    p.Update();
    EXPECT_TRUE(p.pad.ButtonReleased(lb));
    EXPECT_FALSE(p.pad.ButtonDown(99)) << "past the button count";
    EXPECT_FALSE(p.pad.ButtonDown(-1));
}

TEST(Gamepad, TheDeadZoneRescalesTheStick) {
    struct Case {
        float stick;
        // With a dead zone of 0.25, 0.625 reads as (0.625 - 0.25) / (1 - 0.25) = 0.5.
        float read;
    } cases[] = {{0.2f, 0.0f}, {0.625f, 0.5f}, {-0.625f, -0.5f}, {1.0f, 1.0f}};
    Pad p;
    p.pad.SetDeadZone(0.25f);
    for (const Case& c : cases) {
        p.axes[0] = c.stick;
        p.Update();
        EXPECT_FLOAT_EQ(p.pad.AxisValue(Gamepad_MapAxis(0, kAxisLH)), c.read) << c.stick;
    }
}

TEST(Gamepad, VerticalAxesReadDownAsPositive) {
    Pad p;
    p.axes[1] = -0.5f;  // the left stick pushed down: the pad's own sense is up positive
    p.axes[3] = 0.25f;
    p.Update();
    EXPECT_FLOAT_EQ(p.pad.AxisValue(Gamepad_MapAxis(0, kAxisLV)), 0.5f);
    EXPECT_FLOAT_EQ(p.pad.AxisValue(Gamepad_MapAxis(0, kAxisRV)), -0.25f);
    EXPECT_FLOAT_EQ(p.pad.AxisValue(4096 | 12), 0.0f) << "a button slot read as an axis";
    EXPECT_FLOAT_EQ(p.pad.AxisValue(9), 0.0f);
}

TEST(Gamepad, AnAxisHalfActsAsAButton) {
    Pad p;
    p.pad.SetDeadZone(0.1f);
    p.axes[0] = -0.7f;
    p.Update();
    // 4096 marks an axis, 8192 picks its negative half, and the low bits are the axis index.
    int32_t left = 4096 | 8192 | 0, right = 4096 | 0;
    EXPECT_TRUE(p.pad.ButtonDown(left));
    EXPECT_TRUE(p.pad.ButtonPressed(left));
    // The dead zone does not rescale this value: that would give 0.6 / 0.9, about 0.67.
    EXPECT_FLOAT_EQ(p.pad.ButtonValue(left), 0.7f);
    EXPECT_FALSE(p.pad.ButtonDown(right));
    EXPECT_FALSE(p.pad.ButtonDown(4096 | 7)) << "past the axis count";
    // Inside the 0.1 dead zone, so the half held before counts as released.
    p.axes[0] = 0.05f;
    p.Update();
    EXPECT_TRUE(p.pad.ButtonReleased(left));
}

TEST(Gamepad, VibrationIsClamped) {
    Pad p;
    p.pad.SetVibration(-1, 3);
    EXPECT_EQ(p.pad.LeftMotor(), 0.0f);
    EXPECT_EQ(p.pad.RightMotor(), 1.0f);
}

}  // namespace
