// The achievement post cache: its file in the save area byte for byte,
// files cut short, the resend state machine against a recording service,
// and the achievement builtins' argument checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/IAP/AchievementCache.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/IO/SaveArea.h"
#include "support/BuiltinCall.h"

namespace {

std::vector<std::string>& Sent() {
    static std::vector<std::string> sent;
    return sent;
}
bool RecordAchievement(uint32_t type, const char* name, uint32_t value) {
    Sent().push_back(std::to_string(type) + " " + name + " " + std::to_string(value));
    return true;
}
bool RecordScore(uint32_t type, const char* name, float value) {
    Sent().push_back(std::to_string(type) + " " + name + " " + std::to_string(value));
    return true;
}
const AchievementService kRecordingService = {RecordAchievement, RecordScore};

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// One post as the file holds it.
std::string Entry(uint32_t type, const std::string& name, uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += char(type >> (8 * i));
    out += name;
    out += '\0';
    for (int i = 0; i < 4; ++i) out += char(value >> (8 * i));
    return out;
}

class AchievementCacheTest : public BuiltinCallTest {
protected:
    std::string m_root, m_file;

    // Other suites leave their builtins registered; dropping them here, out
    // of any test, lets the argument test empty the table it filled.
    static void SetUpTestSuite() { Function_FreeAll(); }
    void SetUp() override {
        BuiltinCallTest::SetUp();
        char dir[] = "/tmp/runner-achievements-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_root = dir;
        SaveArea_SetDirectories((m_root + "/").c_str(), (m_root + "/save/").c_str(), (m_root + "/").c_str());
        m_file = m_root + "/save/playerachievementcache.dat";
        AchievementCache_Clear();
        Sent().clear();
    }
    void TearDown() override {
        AchievementCache_Clear();
        Achievement_SetService(nullptr);
        g_AchievementsAvailable = false;
        SaveArea_Reset();
        std::string cmd = "rm -rf '" + m_root + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << m_root;
        BuiltinCallTest::TearDown();
    }

    void WriteCache(const std::string& bytes) {
        std::string cmd = "mkdir -p '" + m_root + "/save'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ofstream(m_file, std::ios::binary) << bytes;
    }
    std::string ReadCache() {
        std::ifstream in(m_file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The posts' names in list order, as the file (saved on every change) holds them.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        const std::string bytes = ReadCache();
        for (size_t at = 0; at + 4 < bytes.size();) {
            const size_t zero = bytes.find('\0', at + 4);
            if (zero == std::string::npos) break;
            names.push_back(bytes.substr(at + 4, zero - at - 4));
            at = zero + 5;
        }
        return names;
    }
    static void Ticks(int n) {
        for (int i = 0; i < n; ++i) Achievement_Tick();
    }
};

TEST_F(AchievementCacheTest, TheFileLoadsInOrderAndIsRewrittenOnEveryChange) {
    const std::string two = Entry(1, "first_win", 50) + Entry(2, "board", FloatBits(10.5f));
    // A last entry cut short in its value, then one without its name's zero.
    for (const std::string& tail : {std::string(""), Entry(1, "cut", 7).substr(0, 10), std::string("\1\0\0\0abc", 7)}) {
        SCOPED_TRACE(tail.size());
        AchievementCache_Clear();
        WriteCache(two + tail);
        AchievementCache_Load();
        // The adds saved what they read, in order, and only that.
        EXPECT_EQ(ReadCache(), two);
    }
    // A second load while posts wait adds nothing.
    AchievementCache_Load();
    ASSERT_TRUE(AchievementCache_Add(3, "other", 9));
    EXPECT_EQ(ReadCache(), two + Entry(3, "other", 9));
}

TEST_F(AchievementCacheTest, AFullListRefusesNewPosts) {
    for (int i = 0; i <= kAchievementCacheMax; ++i) ASSERT_TRUE(AchievementCache_Add(1, "a", uint32_t(i)));
    EXPECT_FALSE(AchievementCache_Add(1, "b", 0));
    EXPECT_EQ(Names().size(), size_t(kAchievementCacheMax + 1));
}

TEST_F(AchievementCacheTest, PostsAreResentHeadFirstAndRetriedAfterTheOthers) {
    AchievementCache_Add(1, "win", 100);
    AchievementCache_Add(2, "board", FloatBits(10.5f));
    AchievementCache_Add(9, "odd", 0);
    // Without a service nothing is sent.
    Ticks(5);
    EXPECT_TRUE(Sent().empty());
    g_AchievementsAvailable = true;
    Achievement_SetService(&kRecordingService);
    Achievement_Tick();
    EXPECT_EQ(Sent(), std::vector<std::string>{"1 win 100"});
    Ticks(3);  // waits for the answer
    EXPECT_EQ(Sent().size(), 1u);
    // A failure moves the post behind the others and waits 601 steps.
    Achievement_OnPostResult(false);
    Achievement_Tick();
    EXPECT_EQ(Names(), (std::vector<std::string>{"board", "odd", "win"}));
    Ticks(601);
    EXPECT_EQ(Sent().size(), 1u);
    Achievement_Tick();
    EXPECT_EQ(Sent().back(), "2 board 10.500000");
    // A success removes it; a post of no known type is dropped when reached.
    Achievement_OnPostResult(true);
    Achievement_Tick();
    EXPECT_EQ(Names(), (std::vector<std::string>{"odd", "win"}));
    Achievement_Tick();
    EXPECT_EQ(Names(), (std::vector<std::string>{"win"}));
    Ticks(601);
    Achievement_Tick();
    EXPECT_EQ(Sent().back(), "1 win 100");
    Achievement_OnPostResult(true);
    Achievement_Tick();
    EXPECT_TRUE(Names().empty());
    // The last post's leaving empties the file, so it is not sent again.
    EXPECT_EQ(ReadCache(), "");
}

TEST_F(AchievementCacheTest, BuiltinsCheckTheirArguments) {
    RegisterAchievementFunctions();
    struct Case {
        const char* name;
        std::vector<V> args;
        const char* message;  // "" for none
    } cases[] = {
        {"achievement_post", {"ach", 50}, ""},
        {"achievement_post", {50, "ach"}, "Illegal argument type"},
        {"achievement_post", {"ach", 50, 1}, "Illegal argument count"},
        {"Quib_PostScore", {"board", 10}, ""},
        {"achievement_increment", {"ach"}, "Illegal argument count"},
        {"achievement_login", {1}, "Illegal argument count"},
        {"achievement_available", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Call(c.name, c.args).Real(), 0);
        std::string error = TakeLastError();
        EXPECT_EQ(error.find(c.message) != std::string::npos, true) << error;
        if (!*c.message) {
            EXPECT_EQ(error, "");
        }
    }
    // Nothing reaches the cache while achievements are unavailable.
    EXPECT_TRUE(Names().empty());
    Function_FreeAll();
}

}  // namespace

namespace {

bool RefuseAchievement(uint32_t, const char*, uint32_t) { return false; }
bool RefuseScore(uint32_t, const char*, float) { return false; }

TEST_F(AchievementCacheTest, APostThatDoesNotGoOutIsRetriedAfterTheOthers) {
    const AchievementService refusing = {RefuseAchievement, RefuseScore};
    AchievementCache_Add(1, "win", 100);
    AchievementCache_Add(2, "board", FloatBits(1.0f));
    g_AchievementsAvailable = true;
    Achievement_SetService(&refusing);
    // Sent and failed at once: no answer is awaited.
    Ticks(2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"board", "win"}));
    // 601 steps of waiting, then the next post is sent and fails in turn.
    Ticks(602);
    EXPECT_EQ(Names(), (std::vector<std::string>{"board", "win"}));
    Achievement_Tick();
    EXPECT_EQ(Names(), (std::vector<std::string>{"win", "board"}));
}

}  // namespace
