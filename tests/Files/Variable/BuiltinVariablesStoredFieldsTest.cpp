// The instance variables that a game stores and reads back as they are, in
// single precision, and the global values that the instance family reads.
#include <gmock/gmock.h>

#include "Files/IO/AsyncRequest.h"
#include "Files/Object/Instance.h"
#include "Files/Run/RunState.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "tests/Files/Variable/BuiltinVariablesFixture.h"

namespace worldtest {
namespace {

class StoredFields : public BuiltinVariablesTest {
protected:
    void SetUp() override {
        BuiltinVariablesTest::SetUp();
        ASSERT_TRUE(LoadGame("[object obj]\n"));
    }

    // Writes the number through the table; the number read back, or NaN when
    // the write or the read failed.
    static double WriteThenRead(const char* name, CInstance* instance, double value) {
        RValue out;
        RValue_InitUnset(&out);
        if (!Write(name, instance, value)) return std::nan("");
        if (!BuiltinVariable_Read(BuiltinVariable_Find(name), instance, ARRAY_INDEX_NONE, &out) || out.Kind() != VALUE_REAL)
            return std::nan("");
        return out.val.real;
    }
};

TEST_F(StoredFields, AssignmentsAreStoredInSinglePrecisionAndReadBack) {
    const char* const stored[] = {
        "xprevious",     "yprevious",  "xstart",           "ystart",          "friction",
        "gravity",       "gravity_direction", "image_xscale", "image_yscale",   "image_angle",
        "image_alpha",   "image_speed", "path_speed",       "path_scale",      "path_orientation",
        "timeline_position", "timeline_speed",
    };
    CInstance* i = Spawn("obj");
    for (const char* name : stored) {
        EXPECT_EQ(WriteThenRead(name, i, 0.3), double(0.3f)) << name;
        EXPECT_EQ(WriteThenRead(name, i, -1e6), -1e6) << name;
    }
    // Integer fields: through single precision, then rounded half to even.
    EXPECT_EQ(WriteThenRead("sprite_index", i, 2.5), 2.0);
    EXPECT_EQ(WriteThenRead("mask_index", i, 3.5), 4.0);
    EXPECT_EQ(WriteThenRead("mask_index", i, 16777217.0), 16777216.0);
    EXPECT_EQ(WriteThenRead("persistent", i, 0.6), 1.0);
    EXPECT_EQ(WriteThenRead("persistent", i, -0.4), 0.0);
    // Neither the instance's box nor its motion follow the plain fields.
    EXPECT_EQ(i->i_hspeed, 0.0f);
    EXPECT_EQ(i->i_x, 0.0f);
}

TEST_F(StoredFields, IdentityReadsAndTheFamilysGlobalValues) {
    CInstance* i = Spawn("obj");
    EXPECT_EQ(Value("id", i), std::to_string(i->i_id));
    EXPECT_EQ(Value("object_index", i), std::to_string(Object_Find("obj")));
    EXPECT_EQ(Value("id", nullptr), "failed");
    EXPECT_EQ(Value("xstart", nullptr), "failed");
    EXPECT_TRUE(std::isnan(WriteThenRead("xstart", nullptr, 1)));

    int32_t map = g_AsyncLoadMap;
    double iap = g_IapData;
    int32_t aa = g_DisplayAALevels;
    int64_t delta = g_DeltaTime;
    g_AsyncLoadMap = 4;
    g_IapData = 2.5;
    g_DisplayAALevels = 6;
    g_DeltaTime = 16667;
    EXPECT_EQ(Value("async_load", nullptr), "4");
    EXPECT_EQ(Value("iap_data", i), "2.5");
    EXPECT_EQ(Value("display_aa", nullptr), "6");
    EXPECT_EQ(Value("delta_time", nullptr), "16667");
    EXPECT_EQ(Value("webgl_enabled", nullptr), "1");
    g_AsyncLoadMap = map;
    g_IapData = iap;
    g_DisplayAALevels = aa;
    g_DeltaTime = delta;
}

}  // namespace
}  // namespace worldtest
