// The constant table: builtin rows, lookups with and without case, hiding by
// later definitions, resource finders, and the game's constant definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "Files/Code/Constants.h"
#include "Files/Code/ConstantsBuiltin.h"
#include "Files/Option/Option.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Runner/PrepareGame.h"
#include "Files/Script/Script_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Exercises the global constant table through its two lookups: Code_Constant_Find, which ignores
// case and sees constants alone, and Code_Constant_Resolve, which matches case and asks the
// resource finders first. SetUp registers the builtins for each test, so a test starts from a
// known table and adds definitions or finders on top. The table, the finders and g_NoExternalCalls
// are global, which is why TearDown resets them all. The preparation test also swaps g_GameOptions
// and puts it back itself.
class ConstantsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Headless = true;  // invalid names log instead of showing a box
        g_NoExternalCalls = false;
        Code_Constant_RegisterBuiltins();
    }
    void TearDown() override {
        Code_Constant_Free();
        g_NoExternalCalls = false;
        // A finder left installed would answer lookups in the next test, so each kind is set back
        // to null.
        for (int k = 0; k < int(ConstantResource::Count); ++k) Code_Constant_SetFinder(ConstantResource(k), nullptr);
    }
    // A missing name is reported here and then returned as NAN, which equals nothing, so the
    // caller's comparison fails too instead of reading through null.
    static double Found(const char* name) {
        RValue* v = Code_Constant_Find(name);
        EXPECT_NE(v, nullptr) << name;
        if (v == nullptr) return NAN;
        EXPECT_EQ(v->Kind(), uint32_t(VALUE_REAL)) << name;
        return v->val.real;
    }
    // Gives the outcome and the number separately. After a miss the number reads -1, so a test can
    // tell a failed lookup from a constant whose value is 0.
    static bool Resolved(const char* name, double* value) {
        RValue out;
        RValue_InitUndefined(&out);
        bool ok = Code_Constant_Resolve(name, out);
        *value = RValue_ToReal(&out);
        RValue_Free(&out);
        return ok;
    }
};

TEST_F(ConstantsTest, BuiltinsHoldTheirValues) {
    // All but the two calling conventions, which come with the external
    // calls once the package header is read.
    EXPECT_EQ(g_Constants.count, 412 + 92);
    EXPECT_STREQ(g_Constants.names[0], "self");
    EXPECT_STREQ(g_Constants.names[412], "os_unknown");
    EXPECT_EQ(Code_Constant_Find("dll_cdecl"), nullptr);
    Code_Constant_RegisterExternalCallConstants();
    EXPECT_EQ(Found("dll_cdecl"), 0);
    struct Case {
        const char* name;
        double value;
    };
    // Colours keep red in the low byte: c_red is 0x0000FF, c_blue is 0xFF0000, and c_orange
    // 0x40A0FF has red FF, green A0 and blue 40.
    const Case cases[] = {
        {"self", -1}, {"local", -7}, {"true", 1}, {"false", 0}, {"pi", double(3.14159265358979f)},
        {"c_red", 255}, {"c_blue", 0xFF0000}, {"c_orange", 0x40A0FF}, {"c_silver", 12632256},
        {"bm_inv_dest_colour", 10}, {"vk_return", 13}, {"vk_ralt", 165}, {"gp_face1", 0x8001},
        {"gp_axisrv", 0x8014}, {"ev_gui", 64}, {"ev_close_button", 30}, {"cr_size_all", -22},
        {"ugc_match_ControllerBindings", 11}, {"timezone_utc", 1}, {"dll_stdcall", 1}, {"os_windows", 0},
        {"os_amazon", 19}, {"os_llvm_linux", 65542}, {"device_emulator", 256}, {"browser_ie_mobile", 10},
        {"achievement_challenge_launched", 1011}, {"asset_timeline", 8}, {"ds_type_priority", 6},
        {"fb_login_forcing_safari", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(Found(c.name), c.value) << c.name;
    // The value passes through float precision before it is widened, so it differs from the double
    // pi after the seventh decimal or so.
    EXPECT_EQ(Found("pi"), 3.1415927410125732);
    EXPECT_EQ(Code_Constant_Find("bm_inv_dest_color"), nullptr);
    EXPECT_EQ(Code_Constant_Find("cr_size_we") ? Found("cr_size_we") : 0, -9);

    // Every builtin name is a valid, distinct name; no cursor constant is -5.
    std::set<std::string> seen;
    // One set serves both tables, so a name that appears in each of them fails just like a
    // duplicate within one.
    for (auto table : {Code_Constant_BuiltinTable, Platform_OSConstantTable}) {
        int32_t n = 0;
        const BuiltinConstant* rows = table(&n);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_TRUE(Code_Constant_IsValidName(rows[i].name)) << rows[i].name;
            EXPECT_TRUE(seen.insert(rows[i].name).second) << rows[i].name;
            if (std::strncmp(rows[i].name, "cr_", 3) == 0) {
                EXPECT_NE(rows[i].value, -5);
            }
            // Colour values must fit in three bytes, so anything from 0x1000000 up is rejected.
            if (std::strncmp(rows[i].name, "c_", 2) == 0) {
                EXPECT_LT(rows[i].value, 1 << 24);
            }
        }
    }
}

TEST_F(ConstantsTest, FindIgnoresCaseResolveDoesNot) {
    double v = 0;
    EXPECT_EQ(Found("C_RED"), 255);
    EXPECT_EQ(Found("Vk_LeFt"), 37);
    // Neither a prefix nor a longer name may match c_red; the whole name has to agree.
    EXPECT_EQ(Code_Constant_Find("c_re"), nullptr);
    EXPECT_EQ(Code_Constant_Find("c_redd"), nullptr);
    EXPECT_EQ(Code_Constant_Find(""), nullptr);
    EXPECT_FALSE(Resolved("C_RED", &v));
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(Resolved("c_red", &v));
    EXPECT_EQ(v, 255);
    EXPECT_FALSE(Resolved("no_such_name", &v));
    EXPECT_EQ(Code_Constant_Find(nullptr), nullptr);
    EXPECT_FALSE(Resolved(nullptr, &v));
}

TEST_F(ConstantsTest, LaterDefinitionsHideEarlierOnes) {
    // The definition adds a row rather than changing the builtin one, and both lookups then return
    // the newer row. Its value is 0, not 12.
    EXPECT_TRUE(Code_Constant_Define("c_red", "12"));  // the value text is not used
    double v = 1;
    EXPECT_EQ(Found("c_red"), 0);
    EXPECT_TRUE(Resolved("c_red", &v));
    EXPECT_EQ(v, 0);

    // A string constant resolves to a copy with its own reference.
    RValue s;
    RValue_InitString(&s, "text");
    Code_Constant_Add("greeting", s);
    // The local reference goes before the lookup, so the text must be kept alive by the table's
    // own reference.
    RValue_Free(&s);
    RValue out;
    RValue_InitReal(&out, 5);
    ASSERT_TRUE(Code_Constant_Resolve("greeting", out));
    EXPECT_STREQ(RValue_GetString(&out), "text");
    RValue_Free(&out);
}

TEST_F(ConstantsTest, ResourcesComeFirstInTheirOrder) {
    // A finder returns a resource index, or -1 to pass the name on. This one claims c_red alone,
    // ahead of the constant with value 255.
    Code_Constant_SetFinder(ConstantResource::Sprite,
                            [](const char* n) { return std::strcmp(n, "c_red") == 0 ? 3 : -1; });
    Code_Constant_SetFinder(ConstantResource::Shader, [](const char*) { return 9; });
    double v = 0;
    EXPECT_TRUE(Resolved("c_red", &v));
    EXPECT_EQ(v, 3);
    EXPECT_TRUE(Resolved("anything", &v));  // the last finder, before the constants
    EXPECT_EQ(v, 9);
    // Index 0 is a valid hit, not a miss. It also shows objects being asked before sprites, since
    // the sprite finder would have answered 3.
    Code_Constant_SetFinder(ConstantResource::Object, [](const char*) { return 0; });
    EXPECT_TRUE(Resolved("c_red", &v));
    EXPECT_EQ(v, 0);
    // Scripts resolve from the start, after objects and sprites.
    Code_Constant_SetFinder(ConstantResource::Object, nullptr);
    // This finder claims any name, so it has to go or SCR_MOVE below would resolve to 9 instead of
    // failing.
    Code_Constant_SetFinder(ConstantResource::Shader, nullptr);
    int32_t script = Script_Add("scr_move", nullptr);
    EXPECT_TRUE(Resolved("scr_move", &v));
    EXPECT_EQ(v, script);
    EXPECT_FALSE(Resolved("SCR_MOVE", &v));
    Script_FreeAll();
    // Out-of-range kinds are ignored.
    Code_Constant_SetFinder(ConstantResource(-1), [](const char*) { return 1; });
    Code_Constant_SetFinder(ConstantResource::Count, [](const char*) { return 1; });
    // The sprite finder is still installed and would give 3 for c_red, so 255 proves that this
    // lookup reads the constants directly.
    EXPECT_EQ(Found("c_red"), 255);  // the case-blind lookup never asks the finders
}

// Characters that cannot belong to a name are stripped from both ends, then the rest must be a
// valid name. The accented bytes around t are dropped this way, but the dash inside a-b stays and
// makes it invalid. A leading digit is refused rather than stripped, and a name of blanks becomes
// empty and fails.
TEST_F(ConstantsTest, DefinedNamesAreTrimmedAndChecked) {
    struct Case {
        const char* name;
        bool ok;
        const char* stored;
    };
    const Case cases[] = {
        {" spaced ", true, "spaced"}, {"\t_under_1\n", true, "_under_1"}, {"\xC3\xA9t\xC3\xA9", true, "t"},
        {"9lives", false, nullptr},   {"a-b", false, nullptr},             {"", false, nullptr},
        {"two words", false, nullptr}, {"   ", false, nullptr},
    };
    for (const Case& c : cases) {
        int32_t before = g_Constants.count;
        EXPECT_EQ(Code_Constant_Define(c.name, "1"), c.ok) << c.name;
        // A refused name must leave the table as it was; an accepted one lands in the row at the
        // old count.
        EXPECT_EQ(g_Constants.count, before + (c.ok ? 1 : 0)) << c.name;
        if (c.ok) {
            EXPECT_STREQ(g_Constants.names[before], c.stored);
        }
    }
    EXPECT_FALSE(Code_Constant_Define(nullptr, nullptr));
}

TEST_F(ConstantsTest, PrepareStopsAtTheFirstBadName) {
    char a[] = "alpha", b[] = "be ta", c[] = "gamma";
    char v[] = "1";
    char* names[] = {a, b, c};
    char* values[] = {v, v, v};
    // The options will point at arrays on this stack, so the whole struct is saved and restored
    // before they go out of scope.
    GameOptions saved = g_GameOptions;
    g_GameOptions.constantCount = 3;
    g_GameOptions.constantNames = names;
    g_GameOptions.constantValues = values;
    int32_t before = g_Constants.count;
    EXPECT_FALSE(Code_Constant_Prepare());
    // Names are defined in order: alpha is added, the space in the second name stops the loop, and
    // gamma is never reached. What was added before the failure stays.
    EXPECT_EQ(g_Constants.count, before + 1);
    EXPECT_NE(Code_Constant_Find("alpha"), nullptr);
    EXPECT_EQ(Code_Constant_Find("gamma"), nullptr);
    // The same failure stops the game's preparation.
    EXPECT_FALSE(PrepareGame());
    // With no constants to define, preparation succeeds and the name arrays do not matter.
    g_GameOptions.constantCount = 0;
    EXPECT_TRUE(Code_Constant_Prepare());
    g_GameOptions = saved;
}

TEST_F(ConstantsTest, CallingConventionsNeedExternalCalls) {
    // SetUp has already filled the table, so it is emptied first to make the count below cover a
    // single registration.
    Code_Constant_Free();
    g_NoExternalCalls = true;
    Code_Constant_RegisterBuiltins();
    // The total matches the one with external calls allowed, because the calling conventions are
    // not part of this step.
    EXPECT_EQ(g_Constants.count, 412 + 92);
    double v = 0;
    EXPECT_EQ(Code_Constant_Find("dll_cdecl"), nullptr);
    EXPECT_FALSE(Resolved("dll_cdecl", &v));
    // TearDown frees once more after this, so freeing must also work on an empty table, as lookups
    // must.
    Code_Constant_Free();
    EXPECT_EQ(g_Constants.count, 0);
    EXPECT_EQ(Code_Constant_Find("self"), nullptr);
}

}  // namespace
