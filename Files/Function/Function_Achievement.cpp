// The achievement builtins: they check their arguments and, while the
// platform's achievement service is available, hand the posts to the cache
// that sends them. This platform has no such service.
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Code/ScriptError.h"
#include "Files/IAP/AchievementCache.h"
#include "Files/Function/PlatformBuiltins.h"

namespace {

bool IsString(const RValue* v) { return (v->kind & 0xFFFFFF) == VALUE_STRING; }
bool IsNumber(const RValue* v) {
    unsigned kind = v->kind & 0xFFFFFF;
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The calls without arguments refuse any.
void F_NoArguments(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    RValue_InitReal(&result, 0);
    if (argc != 0) ReportScriptError("Illegal argument count", false);
}

void F_Available(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    RValue_InitReal(&result, 0);
    if (argc != 0) return ReportScriptError("Illegal argument count", false);
    RValue_InitReal(&result, g_AchievementsAvailable ? 1 : 0);
}

// achievement_post, achievement_increment, achievement_post_score: a name and
// a number, checked; false after the report.
bool NameAndValue(RValue& result, int argc, RValue* args) {
    RValue_InitReal(&result, 0);
    if (argc != 2) return ReportScriptError("Illegal argument count", false), false;
    if (!IsString(&args[0]) || !IsNumber(&args[1])) return ReportScriptError("Illegal argument type", false), false;
    return true;
}

// While the service is available, posts go through the cache, which keeps
// them until the service has taken them (across runs too).
void F_PostAchievement(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (!NameAndValue(result, argc, args) || !g_AchievementsAvailable) return;
    const int32_t percent = Real_TruncateToInt32(RValue_ToReal(&args[1]));
    AchievementCache_Add(kAchievementPost, RValue_GetString(&args[0]), uint32_t(percent));
}
void F_PostScore(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (!NameAndValue(result, argc, args) || !g_AchievementsAvailable) return;
    const float score = float(Real_TruncateToInt32(RValue_ToReal(&args[1])));
    uint32_t bits;
    std::memcpy(&bits, &score, sizeof bits);
    AchievementCache_Add(kAchievementScorePost, RValue_GetString(&args[0]), bits);
}
// No service here has increments.
void F_Increment(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { NameAndValue(result, argc, args); }

void F_AchievementEvent(RValue& result, CInstance*, CInstance*, int, RValue*) {
    g_ErrorConsole.Output("Calling F_Quib_AchievementEvent\n");
    RValue_InitReal(&result, 0);
}

void F_ReadOnly(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, 0); }

struct Entry {
    const char* name;
    BuiltinHandler handler;
    int32_t argc;
};

const Entry kAchievementBuiltins[] = {
    {"achievement_login", F_NoArguments, 0}, {"Quib_LoginAchievements", F_NoArguments, 0},
    {"achievement_logout", F_NoArguments, 0}, {"Quib_LogoutAchievements", F_NoArguments, 0},
    {"achievement_available", F_Available, 0}, {"Quib_AchievementsAvailable", F_Available, 0},
    {"achievement_post", F_PostAchievement, 2}, {"Quib_PostAchievement", F_PostAchievement, 2},
    {"achievement_increment", F_Increment, 2},
    {"achievement_post_score", F_PostScore, 2}, {"Quib_PostScore", F_PostScore, 2},
    {"achievement_event", F_AchievementEvent, 1},
    {"achievement_show", F_ReadOnly, 2},
    {"achievement_show_achievements", F_ReadOnly, 0},
    {"achievement_show_leaderboards", F_ReadOnly, 0},
    {"achievement_load_friends", F_ReadOnly, 0},
    {"achievement_load_leaderboard", F_ReadOnly, 4},
    {"achievement_load_progress", F_ReadOnly, 0},
    {"achievement_get_pic", F_ReadOnly, 1},
    {"achievement_get_info", F_ReadOnly, 1},
    {"achievement_send_challenge", F_ReadOnly, 5},
    {"achievement_get_challenges", F_ReadOnly, 0},
    {"achievement_show_challenge_notifications", F_ReadOnly, 3},
    {"achievement_reset", F_ReadOnly, 0},
};

}  // namespace

void RegisterAchievementFunctions() {
    for (const Entry& e : kAchievementBuiltins) Function_Add(e.name, e.handler, e.argc, true);
}
