// The user's identity, stats and achievements through the client's user,
// utilities and user-stats interfaces. Stats can be read and changed only
// once the client has sent them; changes are stored by the per-frame pump.
#pragma once

#include <cstdint>

int32_t Steam_IsUserLoggedOn();
int64_t Steam_GetUserId();
double Steam_GetUserAccountId();
double Steam_GetAppId();

int32_t Steam_SetAchievement(const char* name);
int32_t Steam_GetAchievement(const char* name);
int32_t Steam_ClearAchievement(const char* name);
int32_t Steam_SetStatInt(const char* name, int32_t value);
int32_t Steam_SetStatFloat(const char* name, double value);
int32_t Steam_SetStatAvgRate(const char* name, double count, double length);
double Steam_GetStatInt(const char* name);
double Steam_GetStatFloat(const char* name);
double Steam_GetStatAvgRate(const char* name);
int32_t Steam_ResetAllStats();
int32_t Steam_ResetAllStatsAchievements();
int32_t Steam_StatsReady();
