/*
 * Checks what assigning one builtin variable of an instance does to the others that show the same
 * state. A table of assignments is turned into one small script routine per row, loaded as a
 * single game before each test. The main test runs routine k on a fresh instance and compares the
 * result with row k, so both must walk the table in the same order. The remaining tests run
 * handwritten routines or ask the variable table directly, for depth changes, refused writes,
 * missing sprites and the order of entries.
 */
#include <gmock/gmock.h>

#include <vector>

#include "Files/Object/Instance.h"
#include "Files/Object/InstanceMotion.h"
#include "tests/Files/Variable/BuiltinVariablesFixture.h"

using testing::HasSubstr;

namespace worldtest {
namespace {

// Assign a value, read a variable back: the side effects of one setter on
// the instance's other views of the same state.
struct InstanceCase {
    const char* var;
    // -1 means a plain variable; from 0 up, the number is pushed as an array index.
    int index;
    // Pasted as it stands after push.d, so it must be a number the assembler can read.
    const char* value;
    const char* readVar;  // read back after the assignment
    int readIndex;
    // Compared with the text that Run gives for the returned value, hence 53.1301 and not the full
    // fraction.
    const char* expected;
};

const std::vector<InstanceCase>& Cases() {
    // The motion rows start from hspeed 0 and vspeed -4, which is upwards, or direction 90.
    // Setting hspeed to 3 gives speed sqrt(9 + 16) = 5 and direction atan2(4, 3) = 53.1301
    // degrees. Setting speed to 5 keeps direction 90, so vspeed becomes -5.
    static const std::vector<InstanceCase> cases = {
        {"direction", -1, "370", "direction", -1, "10"},
        {"direction", -1, "-90", "direction", -1, "270"},
        {"speed", -1, "5", "vspeed", -1, "-5"},   // direction 90 set by the fixture
        {"speed", -1, "5", "hspeed", -1, "0"},
        {"hspeed", -1, "3", "speed", -1, "5"},    // vspeed -4 set by the fixture
        {"hspeed", -1, "3", "direction", -1, "53.1301"},
        {"vspeed", -1, "0", "direction", -1, "0"},
        {"visible", -1, "-1", "visible", -1, "1"},      // rounds to non-zero
        {"visible", -1, "0.4", "visible", -1, "0"},
        {"solid", -1, "0.6", "solid", -1, "1"},
        {"timeline_running", -1, "-1", "timeline_running", -1, "0"},  // rounds to 1 or more
        {"timeline_loop", -1, "0.7", "timeline_loop", -1, "1"},
        {"path_position", -1, "1.5", "path_position", -1, "1"},
        {"path_position", -1, "-3", "path_position", -1, "0"},
        {"path_positionprevious", -1, "2", "path_positionprevious", -1, "1"},
        {"alarm", 15, "7", "alarm", 0, "7"},   // outside 0..11: alarm 0
        {"alarm", 11, "2.5", "alarm", 11, "2"},  // rounded, halves to even
        {"alarm", 3, "3.5", "alarm", 3, "4"},
        {"image_single", -1, "2", "image_speed", -1, "0"},
        {"image_single", -1, "2", "image_index", -1, "2"},
        {"image_single", -1, "-1", "image_speed", -1, "1"},
        {"image_blend", -1, "255.5", "image_blend", -1, "256"},
        {"timeline_index", -1, "4.5", "timeline_index", -1, "4"},
        {"path_endaction", -1, "1.5", "path_endaction", -1, "2"},
        {"x", -1, "12.25", "x", -1, "12.25"},
        {"image_index", -1, "6.5", "image_index", -1, "6.5"},  // no wrapping
    };
    return cases;
}

std::string CaseGame() {
    std::string g = "[object obj]\n[asm]\n";
    for (size_t k = 0; k < Cases().size(); ++k) {
        const InstanceCase& c = Cases()[k];
        // The index goes on the stack after the value, just before the pop that uses it, and only
        // together with the [] suffix below. For alarm 11 = 2.5 the routine pushes 2.5, then 11,
        // and pops into self.alarm[].
        std::string idx = c.index >= 0 ? "    push.i " + std::to_string(c.index) + "\n" : "";
        std::string ridx = c.readIndex >= 0 ? "    push.i " + std::to_string(c.readIndex) + "\n" : "";
        g += ".code case" + std::to_string(k) + "\n    push.d " + c.value + "\n    conv.d.v\n" + idx + "    pop.v.v self." +
             c.var + (c.index >= 0 ? "[]" : "") + "\n" + ridx + "    push.v self." + c.readVar +
             (c.readIndex >= 0 ? "[]" : "") + "\n    ret.v\n";
    }
    g += R"(.code depth_same
    push.d 0
    conv.d.v
    pop.v.v self.depth
.code depth_new
    push.d -7
    conv.d.v
    pop.v.v self.depth
    push.v self.depth
    ret.v
.code write_id
    push.d 5
    conv.d.v
    pop.v.v self.id
.code write_string
    push.s "fast"
    conv.s.v
    pop.v.v self.speed
.code read_bbox
    push.v self.bbox_left
    push.v self.bbox_bottom
    call.i t_log 2
    popz.v
.code read_sprite
    push.v self.sprite_width
    push.v self.image_number
    call.i t_log 2
    popz.v
.code image_single_read
    push.v self.image_single
    ret.v
)";
    return g;
}

class InstanceVariables : public BuiltinVariablesTest {
protected:
    void SetUp() override {
        BuiltinVariablesTest::SetUp();
        ASSERT_TRUE(LoadGame(CaseGame()));
    }
    void TearDown() override {
        // The list is global and holds this test's instances, so it is emptied before the base
        // fixture's teardown.
        g_DepthChangedInstances.Clear();
        BuiltinVariablesTest::TearDown();
    }
};

TEST_F(InstanceVariables, AssignmentsAndTheirEffectsOnTheOtherViews) {
    for (size_t k = 0; k < Cases().size(); ++k) {
        const InstanceCase& c = Cases()[k];
        CInstance* i = Spawn("obj");
        Instance_SetHSpeed(i, 0);
        Instance_SetVSpeed(i, -4);  // direction 90, speed 4
        // The row that writes alarm 15 reads alarm 0; starting from -1, the 7 can only come from
        // that write.
        i->SetAlarm(0, -1);
        EXPECT_EQ(Run(("case" + std::to_string(k)).c_str(), i), c.expected)
            << c.var << (c.index >= 0 ? "[" + std::to_string(c.index) + "]" : "") << " = " << c.value << ", read "
            << c.readVar;
        EXPECT_EQ(m_report, "") << c.var;
    }
}

TEST_F(InstanceVariables, ImageSingleReadsMinusOneWhileAnimating) {
    CInstance* i = Spawn("obj");
    // The image speed is still non-zero here, so -1 comes back; at speed 0 the same frame 3 is
    // reported.
    i->i_imageindex = 3;
    EXPECT_EQ(Run("image_single_read", i), "-1");
    i->i_imagespeed = 0;
    EXPECT_EQ(Run("image_single_read", i), "3");
}

TEST_F(InstanceVariables, DepthChangeListsTheInstanceOnceAndOnlyWhenItChanges) {
    CInstance* i = Spawn("obj");
    Run("depth_same", i);
    EXPECT_FALSE(g_DepthChangedInstances.Contains(i));
    EXPECT_EQ(Run("depth_new", i), "-7");
    // The second run assigns -7 over -7, which is no change, so the count stays at 1.
    Run("depth_new", i);
    EXPECT_EQ(g_DepthChangedInstances.Count(), 1);
    EXPECT_TRUE(g_DepthChangedInstances.Contains(i));
}

TEST_F(InstanceVariables, ReadOnlyAndNonNumericWritesFail) {
    CInstance* i = Spawn("obj");
    int32_t id = i->i_id;
    Run("write_id", i);
    EXPECT_THAT(m_report, HasSubstr("Variable set failed id - read only variable?"));
    EXPECT_EQ(i->i_id, id);
    // A known speed, so that a refused string that still altered the field would be noticed.
    i->i_speed = 2;
    Run("write_string", i);
    EXPECT_THAT(m_report, HasSubstr("Variable set failed speed"));
    EXPECT_EQ(i->i_speed, 2.0f);
}

TEST_F(InstanceVariables, WithoutSpritesExtentsAndFramesReadZeroAndTheBoxIsThePosition) {
    // Different coordinates tell bbox_left (10) from bbox_bottom (20).
    CInstance* i = Spawn("obj", 10, 20);
    Run("read_sprite", i);
    Run("read_bbox", i);
    // t_log's first argument is the one pushed last: image_number, bbox_bottom.
    EXPECT_EQ(Log(), "0,0;20,10;");
}

TEST_F(InstanceVariables, FamilyOrderPutsInstanceVariablesFirst) {
    EXPECT_EQ(BuiltinVariable_Find("x"), 0);
    EXPECT_EQ(BuiltinVariable_Find("X"), -1);
    EXPECT_LT(BuiltinVariable_Find("webgl_enabled"), BuiltinVariable_Find("argument_relative"));
    // webgl_enabled closes the instance family and argument_relative follows it, so their indexes
    // are neighbours.
    EXPECT_EQ(BuiltinVariable_Find("webgl_enabled") + 1, BuiltinVariable_Find("argument_relative"));
    EXPECT_EQ(Value("webgl_enabled", nullptr), "1");
    EXPECT_EQ(Value("x", nullptr), "failed");  // an instance variable needs its instance
}

}  // namespace
}  // namespace worldtest
