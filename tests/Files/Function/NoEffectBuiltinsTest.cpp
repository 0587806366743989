// Builtins of services that exist only on other platforms: each answers its
// fixed value, and the few that check their arguments report or log in
// their own words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/IO/AsyncRequest.h"
#include "support/BuiltinCall.h"

namespace {

std::string& ConsoleText() {
    static std::string text;
    return text;
}

class NoEffectBuiltins : public BuiltinCallTest {
protected:
    // Other suites leave their builtins registered; dropping them here, out
    // of any test, keeps each test's block count its own.
    static void SetUpTestSuite() { Function_FreeAll(); }
    void SetUp() override {
        BuiltinCallTest::SetUp();
        RegisterNoEffectFunctions();
        InitWin8Functions();
        ConsoleText().clear();
        Console_SetDebugSink([](const char* text) { ConsoleText() += text; });
        Console_SetDebuggerLinkActive(true);
    }
    void TearDown() override {
        Console_SetDebuggerLinkActive(false);
        Console_SetDebugSink(nullptr);
        Function_FreeAll();
        BuiltinCallTest::TearDown();
    }
    // A result as text: a string as it stands, a real as an integer.
    static std::string Text(const V& v) {
        if (v.Kind() == VALUE_STRING) return v.Str();
        return std::to_string(int64_t(v.Real()));
    }
    static std::string TakeConsole() {
        std::string out = ConsoleText();
        ConsoleText().clear();
        return out;
    }
};

TEST_F(NoEffectBuiltins, EachAnswersItsValueAndChecksWhatItChecks) {
    std::vector<V> ten(10, V("a.png"));
    struct Case {
        const char* name;
        std::vector<V> args;
        std::string result;   // the answer as text
        const char* report;   // "" for none
        std::string logged;   // the console text
    } cases[] = {
        {"ads_disable", {5}, "0", "Illegal advertising slot number", ""},
        {"ads_disable", {4}, "0", "", ""},
        {"ads_move", {0, 0, -1}, "0", "Illegal advertising slot number", ""},
        {"ads_get_display_width", {2}, "0", "", ""},
        {"Quib_EnableAds", {1, 2, 3, 4}, "0", "Illegal argument count", ""},
        {"Quib_EnableAds", {1, 2, "x", 4, 5}, "0", "Illegal argument type", ""},
        {"facebook_status", {}, "IDLE", "", ""},
        {"facebook_user_id", {}, "", "", ""},
        {"openfeint_accept_challenge", {}, "", "", ""},
        {"Quib_OF_IsOnline", {}, "0", "", ""},
        {"device_ios_get_image", {}, "-1", "", ""},
        {"xboxlive_get_user_count", {}, "-1", "", ""},
        {"psn_default_user", {}, "-1", "", ""},
        {"gravemakerLoad", {"slot"}, "", "", ""},
        {"winphone_tile_count", {"x"}, "0", "", "incorrect arguments to winphone_tile_count( count )\n"},
        {"winphone_tile_count", {3}, "0", "", "Windows Phone functionality not supported on this platform\n"},
        {"winphone_tile_background_colour", {"red"}, "0", "",
         "incorrect arguments to winphone_tile_background_color( color )\n"},
        {"winphone_tile_title", {"hello"}, "0", "", "Windows Phone functionality not supported on this platform\n"},
        {"winphone_tile_cycle_images", ten, "0", "Illegal argument count",
         "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n"},
        {"winphone_tile_cycle_images", {"a.png", "b.png"}, "0", "",
         "Windows Phone functionality not supported on this platform\n"},
        {"win8_search_enable", {1}, "0", "", "Windows8 functionality not supported\n"},
        {"cloud_string_save", {1}, "0", "Illegal argument count", ""},
        {"cloud_string_save", {1, 2}, "0", "Illegal argument type", ""},
        {"cloud_file_save", {"nowhere.txt", "d"}, "0", "", "ERROR!!! :: Failed to open file: nowhere.txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(Call(c.name, c.args)), c.result);
        std::string report = TakeLastError();
        if (*c.report) {
            EXPECT_NE(report.find(c.report), std::string::npos) << report;
        } else {
            EXPECT_EQ(report, "");
        }
        EXPECT_EQ(TakeConsole().find(c.logged) != std::string::npos, true);
    }
}

TEST_F(NoEffectBuiltins, CloudSavesAnswerTheNextRequestIdWithoutTakingIt) {
    double first = Call("cloud_string_save", {"data", "desc"}).Real();
    EXPECT_EQ(first, g_AsyncRequestId);
    EXPECT_EQ(Call("cloud_string_save", {"data", "desc"}).Real(), first);
    EXPECT_EQ(Call("cloud_synchronise").Real(), first);
}

// Every one of them runs with its registered number of arguments (or none,
// for any number) and answers without a report.
TEST_F(NoEffectBuiltins, EveryNameRunsQuietlyOnPlainArguments) {
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const BuiltinFunction* f = Function_Get(i);
        std::string name = f->name;
        if (name.rfind("ads_", 0) == 0 || name == "Quib_EnableAds" || name.rfind("cloud_", 0) == 0 ||
            name == "winphone_tile_cycle_images" || name == "Quib_DisableAds")
            continue;  // their checks are in the table above
        std::vector<V> args(size_t(f->argumentCount < 0 ? 0 : f->argumentCount), V(1));
        Call(f->name, args);
        EXPECT_EQ(TakeLastError(), "") << name;
    }
    EXPECT_GT(Function_Count(), 250);
}

}  // namespace
