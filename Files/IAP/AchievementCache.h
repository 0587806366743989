// Achievement and score posts kept until the platform's achievement service
// takes them: a list saved in the save area after every change, reloaded at
// the next start, and resent head first by a per-step state machine that
// waits 600 steps after a failed post.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kAchievementPost = 1;
constexpr uint32_t kAchievementScorePost = 2;  // 3 is a score post too
constexpr int32_t kAchievementCacheMax = 2048;  // more posts than this refuse a new one
constexpr int32_t kAchievementRetrySteps = 600;

struct AchievementPost {
    uint32_t type;
    std::string name;
    uint32_t value;  // an integer for achievements, float bits for scores
};

// The platform's achievement service, installed at start-up. Each post call
// answers later through Achievement_OnPostResult; false when the call did
// not go out, which counts as a failed post. None exists on this platform
// (Platform_GetAchievementService), so achievements are never available.
struct AchievementService {
    bool (*postAchievement)(uint32_t type, const char* name, uint32_t value);
    bool (*postScore)(uint32_t type, const char* name, float value);
};
void Achievement_SetService(const AchievementService* service);  // null: none
extern bool g_AchievementsAvailable;

// "player" and "achievementcache.dat" joined without a separator.
std::string AchievementCache_FileName();
// Refused (false) once more than 2048 posts wait; else appended and saved.
bool AchievementCache_Add(uint32_t type, const char* name, uint32_t value);
void AchievementCache_Save();
// Only while the list is empty: the posts of the cache file, in order.
void AchievementCache_Load();
// Empties the list without saving (the end of a run, after its save).
void AchievementCache_Clear();

// Once per step; does nothing unless the service is available.
void Achievement_Tick();
// The service's answer to the post being sent; any thread.
void Achievement_OnPostResult(bool success);
