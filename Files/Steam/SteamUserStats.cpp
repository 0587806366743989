/*
 * Gives the game its achievements, stats and user identity from the client. Init requests the
 * stats, and reads and changes answer 0 until the callback reports that they arrived. A successful
 * change only marks the stats as pending; the per-frame update then sends them to the store in one
 * go. Two flags carry this state, and both init and shutdown reset them. The identity queries do
 * not depend on it.
 */
#include "Files/Steam/SteamUserStats.h"

#include "Files/Base/Console.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/SteamCallback.h"
#include "Files/Steam/SteamLeaderboards.h"
#include "Files/Steam/SteamServices.h"

namespace {

// Set only by a successful OnStatsReceived; ReadyStats lets no stats operation through before
// that.
bool s_statsReceived = false;
// Means the client holds changes that have not been handed to the store.
bool s_statsPending = false;

ISteamUser* User() { return g_SteamContext ? static_cast<ISteamUser*>(g_SteamContext->user) : nullptr; }
ISteamUtils* Utils() { return g_SteamContext ? static_cast<ISteamUtils*>(g_SteamContext->utils) : nullptr; }
ISteamUserStats* Stats() {
    return g_SteamContext ? static_cast<ISteamUserStats*>(g_SteamContext->userStats) : nullptr;
}

// Callbacks of other apps sharing the client are not ours.
bool ForThisApp(uint64_t gameId) { return Utils() && gameId == uint64_t(Utils()->GetAppID()); }

// Opens the gate for all stats operations. A failed request is only logged and leaves the flag as
// it was.
void OnStatsReceived(const UserStatsReceived_t& r) {
    if (!ForThisApp(r.gameId)) return;
    if (r.result == 1) {
        g_OutputConsole.Output("Received stats and achievements from Steam\n");
        s_statsReceived = true;
    } else {
        g_OutputConsole.Output("RequestStats - failed: %d\n", r.result);
    }
}

// Only reports the outcome: the pending flag was already cleared when the client accepted the
// store call.
void OnStatsStored(const UserStatsStored_t& r) {
    if (!ForThisApp(r.gameId)) return;
    if (r.result == 1)
        g_OutputConsole.Output("StoreStats - success\n");
    else if (r.result == 8)
        g_OutputConsole.Output("StoreStats - some failed to validate\n");
    else
        g_OutputConsole.Output("Error storing stats\n");
}

void OnAchievementStored(const UserAchievementStored_t& r) {
    if (!ForThisApp(r.gameId)) return;
    g_OutputConsole.Output("achievement store SUCCESS\n");
}

struct UserStatCallbacks {
    SteamCallback<UserStatsStored_t> stored{kUserStatsStoredId, OnStatsStored};
    SteamCallback<UserAchievementStored_t> achievementStored{kUserAchievementStoredId, OnAchievementStored};
    SteamCallback<UserStatsReceived_t> received{kUserStatsReceivedId, OnStatsReceived};
};
UserStatCallbacks* s_callbacks = nullptr;

// Every stats operation needs the stats to have arrived.
ISteamUserStats* ReadyStats() { return s_statsReceived ? Stats() : nullptr; }

// Passes the client's answer on as 1 or 0. A refused change does not clear the flag, as an earlier
// one may still be waiting.
int32_t Changed(bool ok) {
    if (ok) s_statsPending = true;
    return ok ? 1 : 0;
}

// Serves plain float stats and average rates alike, since both are read back as a float. A missing
// stat gives 0.0, the same as a stat whose value is zero.
double StatFloat(const char* name) {
    ISteamUserStats* stats = ReadyStats();
    float value = 0;
    return stats && stats->GetStatFloat(name, &value) ? double(value) : 0.0;
}

}  // namespace

void Steam_UserStats_Init() {
    delete s_callbacks;
    // The callbacks exist and the flags are reset before the request goes out at the end, so its
    // answer finds a handler and is not wiped by the reset.
    s_callbacks = new UserStatCallbacks;
    s_statsReceived = false;
    s_statsPending = false;
    Steam_Leaderboards_Init();
    if (Stats()) Stats()->RequestCurrentStats();
}

// However many stats changed during a frame, one call stores them: three setters in a row lead to
// a single StoreStats.
void Steam_UserStats_Update() {
    if (!s_statsReceived || !s_statsPending || !Stats()) return;
    g_OutputConsole.Output("StoreStats called\n");
    // Left pending when the store fails, so the next frame tries again.
    if (Stats()->StoreStats()) s_statsPending = false;
}

void Steam_UserStats_Shutdown() {
    delete s_callbacks;
    s_callbacks = nullptr;
    Steam_Leaderboards_Shutdown();
    s_statsReceived = false;
    s_statsPending = false;
}

int32_t Steam_IsUserLoggedOn() { return User() && User()->BLoggedOn() ? 1 : 0; }
int64_t Steam_GetUserId() { return User() ? int64_t(User()->GetSteamID()) : 0; }
// Keeps the low 32 bits of the Steam id, the account number, which a double holds exactly.
double Steam_GetUserAccountId() { return User() ? double(uint32_t(User()->GetSteamID())) : 0.0; }
double Steam_GetAppId() { return Utils() ? double(Utils()->GetAppID()) : 0.0; }

int32_t Steam_SetAchievement(const char* name) {
    ISteamUserStats* stats = ReadyStats();
    return stats ? Changed(stats->SetAchievement(name)) : 0;
}
int32_t Steam_GetAchievement(const char* name) {
    ISteamUserStats* stats = ReadyStats();
    bool achieved = false;
    // Gives 1 only if the call succeeded and the achievement is unlocked, so 0 can also mean an
    // unknown name or stats not yet received.
    return stats && stats->GetAchievement(name, &achieved) && achieved ? 1 : 0;
}
int32_t Steam_ClearAchievement(const char* name) {
    ISteamUserStats* stats = ReadyStats();
    return stats ? Changed(stats->ClearAchievement(name)) : 0;
}
int32_t Steam_SetStatInt(const char* name, int32_t value) {
    ISteamUserStats* stats = ReadyStats();
    return stats ? Changed(stats->SetStatInt(name, value)) : 0;
}
int32_t Steam_SetStatFloat(const char* name, double value) {
    ISteamUserStats* stats = ReadyStats();
    return stats ? Changed(stats->SetStatFloat(name, float(value))) : 0;
}
// The client derives the average from the amount and the session length; Steam_GetStatAvgRate
// reads the outcome back.
int32_t Steam_SetStatAvgRate(const char* name, double count, double length) {
    ISteamUserStats* stats = ReadyStats();
    return stats ? Changed(stats->UpdateAvgRateStat(name, float(count), length)) : 0;
}
double Steam_GetStatInt(const char* name) {
    ISteamUserStats* stats = ReadyStats();
    int32_t value = 0;
    return stats && stats->GetStatInt(name, &value) ? double(value) : 0.0;
}
double Steam_GetStatFloat(const char* name) { return StatFloat(name); }
double Steam_GetStatAvgRate(const char* name) { return StatFloat(name); }
int32_t Steam_ResetAllStats() {
    ISteamUserStats* stats = ReadyStats();
    // The client's own answer is not used: once the stats are ready, the reset is marked for
    // storing and 1 is returned. The false leaves achievements alone; the variant below passes
    // true to clear them too.
    return stats ? (stats->ResetAllStats(false), Changed(true)) : 0;
}
int32_t Steam_ResetAllStatsAchievements() {
    ISteamUserStats* stats = ReadyStats();
    return stats ? (stats->ResetAllStats(true), Changed(true)) : 0;
}
int32_t Steam_StatsReady() { return s_statsReceived ? 1 : 0; }
