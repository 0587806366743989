// Achievement posts from games played in process: while a service is
// available the builtins post through the cache, the per-step tick sends
// them head first, and what is still waiting at the end of a run is sent
// in the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/IAP/AchievementCache.h"
#include "WorldGameFixture.h"

namespace {

using namespace worldgame;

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

class AchievementGame : public WorldGameTest {
protected:
    void SetUp() override {
        WorldGameTest::SetUp();
        Sent().clear();
    }
    void TearDown() override {
        WorldGameTest::TearDown();
        Achievement_SetService(nullptr);
        g_AchievementsAvailable = false;
    }
    // The posts come at step 1, after the service became available.
    bool StartGame() {
        const bool started = Start(
            "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code c_create\n" + Do("t_alarm", {"0", "1"}) +
            Show("achievement_available") + "    exit.i\n.code c_alarm0\n" +
            Do("achievement_post", {"\"win\"", "50"}) + Do("achievement_post_score", {"\"board\"", "10"}) +
            "    exit.i\n[object obj_controller]\nevent create 0 = c_create\nevent alarm 0 = c_alarm0\n"
            "[room room_one]\ninstance = obj_controller 0 0\n");
        // A platform whose service is up.
        Achievement_SetService(&kRecordingService);
        g_AchievementsAvailable = true;
        return started;
    }
};

TEST_F(AchievementGame, PostsGoThroughTheCacheAndOutlastTheRun) {
    ASSERT_TRUE(StartGame());
    EXPECT_EQ(Take(), "0;");  // none at start-up on this platform
    Frames(2);
    EXPECT_EQ(Sent(), std::vector<std::string>{"1 win 50"});
    // The service takes it; the score waits behind it, and the run ends
    // before the score is answered.
    Achievement_OnPostResult(true);
    Frames(2);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1 win 50", "2 board 10.000000"}));
    Finish();
    // The next run (its game posts again) starts with the score still waiting.
    Sent().clear();
    ASSERT_TRUE(StartGame());
    Frames(1);
    EXPECT_EQ(Sent(), std::vector<std::string>{"2 board 10.000000"});
}

}  // namespace
