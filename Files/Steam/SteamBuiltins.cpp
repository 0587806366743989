/*
 * Connects the steam_ script functions to the Steam services. Each row of one table holds a name,
 * an argument count, the answer to give without Steam and a small function that reads the
 * arguments, calls the service and stores its answer. A template turns each row into a handler of
 * the signature the function registry takes, and that handler checks Steam_IsInitialised before it
 * runs the row's function. InitSteamFunctions starts Steam and then registers the rows in table
 * order. The names are registered even when Steam fails to start, so scripts that use them still
 * get the fallback answers.
 */
#include "Files/Steam/SteamBuiltins.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/SteamFriends.h"
#include "Files/Steam/SteamLeaderboards.h"
#include "Files/Steam/SteamRemoteStorage.h"
#include "Files/Steam/SteamUGC.h"
#include "Files/Steam/SteamUserStats.h"

namespace {

// What a builtin answers while Steam is not initialised.
enum class Unready { MinusOne, Zero, NoText, Int64MinusOne };

// The work of a builtin once Steam is up: reads its arguments, calls its
// service and stores the answer.
using ReadyHandler = void (*)(RValue& result, RValue* args);

// One row of the table. It must stay usable in constant expressions, because SteamHandler copies
// its row at compile time and the assertions below read the names there too.
struct SteamBuiltin {
    const char* name;
    // Handed to Function_Add as it stands. A row's function indexes its arguments from 0 and tests
    // no count itself, so this must be at least the highest index it reads plus one: 7 for
    // UgcCreateQueryUserEx, which reads up to index 6.
    int32_t argumentCount;
    // Chosen per row, not derived from the type of the usual answer. steam_ugc_start_item_update,
    // for instance, stores an int64 when Steam is up but a real 0 when it is not.
    Unready unready;
    ReadyHandler ready = nullptr;  // null only for steam_initialised, which answers the flag
};

// Taking a double lets bool and int32 answers share one path without loss: true becomes 1.0, false
// 0.0, and a 32-bit integer is held exactly. Answers that need all 64 bits go through
// RValue_InitInt64 instead.
void Real(RValue& result, double value) { RValue_InitReal(&result, value); }

void ActivateOverlay(RValue& r, RValue* a) { Real(r, Steam_ActivateOverlay(QBGetInt32(a, 0))); }
void IsOverlayEnabled(RValue& r, RValue*) { Real(r, Steam_IsOverlayEnabled()); }
void IsOverlayActivated(RValue& r, RValue*) { Real(r, Steam_IsOverlayActivated()); }
void GetPersonaName(RValue& r, RValue*) { RValue_SetString(&r, Steam_GetPersonaName()); }
void IsCloudEnabledForApp(RValue& r, RValue*) { Real(r, Steam_IsCloudEnabledForApp()); }
void IsCloudEnabledForAccount(RValue& r, RValue*) { Real(r, Steam_IsCloudEnabledForAccount()); }
void FilePersisted(RValue& r, RValue* a) { Real(r, Steam_FilePersisted(QBGetString(a, 0))); }
void GetQuotaTotal(RValue& r, RValue*) { Real(r, Steam_GetQuotaTotal()); }
void GetQuotaFree(RValue& r, RValue*) { Real(r, Steam_GetQuotaFree()); }
// The size is clamped to the text, so no byte past it is ever sent.
void FileWrite(RValue& r, RValue* a) {
    // Read in separate statements, so the name is checked first, then the data, then the size.
    // Where the reads are written as arguments of one call, C++ leaves their order open.
    const char* name = QBGetString(a, 0);
    const char* data = QBGetString(a, 1);
    const int32_t size = QBGetInt32(a, 2);
    const size_t length = data ? std::strlen(data) : 0;
    // With the text "hello", a size of 10 sends 5 bytes, 3 sends "hel" and -1 sends none.
    // Comparing as int64 avoids mixing a signed size with an unsigned length, and the result never
    // exceeds a non-negative size, so it fits back into int32. Null data is sent as an empty text
    // with length 0.
    Real(r, Steam_FileWrite(name, data ? data : "", int32_t(std::clamp<int64_t>(size, 0, int64_t(length)))));
}
void FileWriteFile(RValue& r, RValue* a) { Real(r, Steam_FileWriteFile(QBGetString(a, 0), QBGetString(a, 1))); }
void FileRead(RValue& r, RValue* a) {
    std::string text;
    // A failed read stores a null text, the same answer NoText gives without Steam. The content is
    // passed as a C string with no length, so a zero byte inside the file ends the text there.
    RValue_SetString(&r, Steam_FileRead(QBGetString(a, 0), &text) ? text.c_str() : nullptr);
}
void FileDelete(RValue& r, RValue* a) { Real(r, Steam_FileDelete(QBGetString(a, 0))); }
void FileExists(RValue& r, RValue* a) { Real(r, Steam_FileExists(QBGetString(a, 0))); }
void FileSize(RValue& r, RValue* a) { Real(r, Steam_FileSize(QBGetString(a, 0))); }
void FileShare(RValue& r, RValue* a) { Real(r, Steam_FileShare(QBGetString(a, 0))); }
void PublishWorkshopFile(RValue& r, RValue* a) {
    Real(r, Steam_PublishWorkshopFile(QBGetString(a, 0), QBGetString(a, 1), QBGetString(a, 2), QBGetString(a, 3)));
}
void IsScreenshotRequested(RValue& r, RValue*) { Real(r, Steam_IsScreenshotRequested()); }
void SendScreenshot(RValue& r, RValue* a) {
    Real(r, Steam_SendScreenshot(QBGetString(a, 0), QBGetInt32(a, 1), QBGetInt32(a, 2)));
}
// This function and AvailableLanguages are registered with one argument, but neither reads it, so
// its type makes no difference.
void CurrentGameLanguage(RValue& r, RValue*) { RValue_SetString(&r, Steam_CurrentGameLanguage()); }
void AvailableLanguages(RValue& r, RValue*) { RValue_SetString(&r, Steam_AvailableLanguages()); }
void ActivateOverlayBrowser(RValue& r, RValue* a) { Real(r, Steam_ActivateOverlayBrowser(QBGetString(a, 0))); }
void ActivateOverlayUser(RValue& r, RValue* a) {
    Real(r, Steam_ActivateOverlayUser(QBGetString(a, 0), QBGetInt64(a, 1)));
}
void ActivateOverlayStore(RValue& r, RValue* a) { Real(r, Steam_ActivateOverlayStore(QBGetInt32(a, 0))); }
// Answers a number, not the name itself, unlike GetPersonaName, which stores text directly.
void GetUserPersonaName(RValue& r, RValue* a) { Real(r, Steam_GetUserPersonaName(QBGetInt64(a, 0))); }
void UgcDownload(RValue& r, RValue* a) { Real(r, Steam_UgcDownload(QBGetInt64(a, 0), QBGetString(a, 1))); }
void UgcCreateItem(RValue& r, RValue* a) { Real(r, Steam_UgcCreateItem(QBGetInt32(a, 0), QBGetInt32(a, 1))); }
void UgcStartItemUpdate(RValue& r, RValue* a) {
    // Kept as an int64 because a double holds integers exactly only up to 2 to the power 53:
    // 9007199254740993 would turn into 9007199254740992 and no longer name the same update. The
    // item setters below read their first argument with QBGetInt64 for the same reason.
    RValue_InitInt64(&r, Steam_UgcStartItemUpdate(QBGetInt32(a, 0), QBGetInt64(a, 1)));
}
// The text kind is a template argument because a ReadyHandler has no parameter to carry it. Each
// kind used in the table becomes a function of its own, and the title and description rows share
// this body.
template <UgcItemText F>
void UgcSetItemText(RValue& r, RValue* a) {
    Real(r, Steam_UgcSetItemText(QBGetInt64(a, 0), F, QBGetString(a, 1)));
}
void UgcSetItemVisibility(RValue& r, RValue* a) {
    Real(r, Steam_UgcSetItemVisibility(QBGetInt64(a, 0), QBGetInt32(a, 1)));
}
// The texts of the array's first row, in order; elements of other kinds
// (and an argument that is no array at all) give no tag.
void UgcSetItemTags(RValue& r, RValue* a) {
    std::vector<std::string> tags;
    // The kind is tested before the union is read, since val.arr is only meaningful for an array.
    // Reading a[1] directly, not through a QBGet function, is what lets a non-array pass without
    // an error.
    const RefArray* array = a[1].Kind() == VALUE_ARRAY ? a[1].val.arr : nullptr;
    if (array && array->rowCount > 0 && array->rows) {
        const ArrayRow& row = array->rows[0];
        for (int32_t i = 0; i < row.length; ++i)
            if (row.items[i].Kind() == VALUE_STRING) {
                // A string element with no text still gives a tag, an empty one, so std::string is
                // never built from a null pointer. The array "a", 5, "b" gives the two tags "a"
                // and "b".
                const char* text = RValue_GetString(&row.items[i]);
                tags.emplace_back(text ? text : "");
            }
    }
    // Called even when no tag was found, so the service also receives an empty list.
    Real(r, Steam_UgcSetItemTags(QBGetInt64(a, 0), tags));
}
void UgcSetItemContent(RValue& r, RValue* a) {
    Real(r, Steam_UgcSetItemContent(QBGetInt64(a, 0), QBGetString(a, 1)));
}
void UgcSetItemPreview(RValue& r, RValue* a) {
    Real(r, Steam_UgcSetItemPreview(QBGetInt64(a, 0), QBGetString(a, 1)));
}
void UgcSubmitItemUpdate(RValue& r, RValue* a) {
    Real(r, Steam_UgcSubmitItemUpdate(QBGetInt64(a, 0), QBGetString(a, 1)));
}
void UgcGetItemUpdateProgress(RValue& r, RValue* a) {
    Real(r, Steam_UgcGetItemUpdateProgress(QBGetInt64(a, 0), QBGetInt32(a, 1)));
}
void UgcSubscribeItem(RValue& r, RValue* a) { Real(r, Steam_UgcSubscribeItem(QBGetInt64(a, 0))); }
void UgcUnsubscribeItem(RValue& r, RValue* a) { Real(r, Steam_UgcUnsubscribeItem(QBGetInt64(a, 0))); }
void UgcNumSubscribedItems(RValue& r, RValue*) { Real(r, Steam_UgcNumSubscribedItems()); }
void UgcGetSubscribedItems(RValue& r, RValue* a) { Real(r, Steam_UgcGetSubscribedItems(QBGetInt32(a, 0))); }
void UgcGetItemInstallInfo(RValue& r, RValue* a) {
    Real(r, Steam_UgcGetItemInstallInfo(QBGetInt64(a, 0), QBGetInt32(a, 1)));
}
void UgcGetItemUpdateInfo(RValue& r, RValue* a) {
    Real(r, Steam_UgcGetItemUpdateInfo(QBGetInt64(a, 0), QBGetInt32(a, 1)));
}
void UgcRequestItemDetails(RValue& r, RValue* a) {
    Real(r, Steam_UgcRequestItemDetails(QBGetInt64(a, 0), QBGetInt32(a, 1)));
}
// This and UgcCreateQueryAll are the short forms, which call the services ending in Own. The Ex
// forms take the ids as further arguments. All four answer an int64 handle, and the query
// functions below read it back with QBGetInt64 so that no bit is lost.
void UgcCreateQueryUser(RValue& r, RValue* a) {
    RValue_InitInt64(&r, Steam_UgcCreateQueryUserOwn(QBGetInt32(a, 0), QBGetInt32(a, 1), QBGetInt32(a, 2),
                                                     QBGetInt32(a, 3)));
}
void UgcCreateQueryUserEx(RValue& r, RValue* a) {
    // The fifth argument is the only one read as 64 bits; reading it with QBGetInt32 would cut a
    // larger value.
    RValue_InitInt64(&r, Steam_UgcCreateQueryUser(QBGetInt32(a, 0), QBGetInt32(a, 1), QBGetInt32(a, 2),
                                                  QBGetInt32(a, 3), QBGetInt64(a, 4), QBGetInt32(a, 5),
                                                  QBGetInt32(a, 6)));
}
void UgcCreateQueryAll(RValue& r, RValue* a) {
    RValue_InitInt64(&r, Steam_UgcCreateQueryAllOwn(QBGetInt32(a, 0), QBGetInt32(a, 1), QBGetInt32(a, 2)));
}
void UgcCreateQueryAllEx(RValue& r, RValue* a) {
    RValue_InitInt64(&r, Steam_UgcCreateQueryAll(QBGetInt32(a, 0), QBGetInt32(a, 1), QBGetInt32(a, 2),
                                                 QBGetInt32(a, 3), QBGetInt32(a, 4)));
}
// As with the item texts, the setting is fixed at compile time so that one body serves several
// rows. Settings with a text use this template and settings with a number use UgcQueryNumber; the
// choice decides how the second argument is read.
template <UgcQuerySetting S>
void UgcQueryText(RValue& r, RValue* a) {
    Real(r, Steam_UgcQuerySetText(QBGetInt64(a, 0), S, QBGetString(a, 1)));
}
template <UgcQuerySetting S>
void UgcQueryNumber(RValue& r, RValue* a) {
    Real(r, Steam_UgcQuerySetNumber(QBGetInt64(a, 0), S, QBGetInt32(a, 1)));
}
void UgcSendQuery(RValue& r, RValue* a) { Real(r, Steam_UgcSendQuery(QBGetInt64(a, 0))); }
void IsUserLoggedOn(RValue& r, RValue*) { Real(r, Steam_IsUserLoggedOn()); }
// A Steam id uses the high bits of its 64, far above what a double holds exactly, so it must not
// go through Real.
void GetUserSteamId(RValue& r, RValue*) { RValue_InitInt64(&r, Steam_GetUserId()); }
void GetAppId(RValue& r, RValue*) { Real(r, Steam_GetAppId()); }
void GetUserAccountId(RValue& r, RValue*) { Real(r, Steam_GetUserAccountId()); }
void SetAchievement(RValue& r, RValue* a) { Real(r, Steam_SetAchievement(QBGetString(a, 0))); }
void GetAchievement(RValue& r, RValue* a) { Real(r, Steam_GetAchievement(QBGetString(a, 0))); }
void ClearAchievement(RValue& r, RValue* a) { Real(r, Steam_ClearAchievement(QBGetString(a, 0))); }
void SetStatInt(RValue& r, RValue* a) { Real(r, Steam_SetStatInt(QBGetString(a, 0), QBGetInt32(a, 1))); }
void SetStatFloat(RValue& r, RValue* a) { Real(r, Steam_SetStatFloat(QBGetString(a, 0), QBGetReal(a, 1))); }
void SetStatAvgRate(RValue& r, RValue* a) {
    Real(r, Steam_SetStatAvgRate(QBGetString(a, 0), QBGetReal(a, 1), QBGetReal(a, 2)));
}
void GetStatInt(RValue& r, RValue* a) { Real(r, Steam_GetStatInt(QBGetString(a, 0))); }
void GetStatFloat(RValue& r, RValue* a) { Real(r, Steam_GetStatFloat(QBGetString(a, 0))); }
void GetStatAvgRate(RValue& r, RValue* a) { Real(r, Steam_GetStatAvgRate(QBGetString(a, 0))); }
// The reset's own answer is not passed on.
void ResetAllStats(RValue& r, RValue*) {
    // The script gets 0 whether or not the reset worked, and the row's fallback is 0 too, so the
    // answer cannot tell a script that Steam was down.
    Steam_ResetAllStats();
    Real(r, 0);
}
void ResetAllStatsAchievements(RValue& r, RValue*) {
    Steam_ResetAllStatsAchievements();
    Real(r, 0);
}
void StatsReady(RValue& r, RValue*) { Real(r, Steam_StatsReady()); }
void CreateLeaderboard(RValue& r, RValue* a) {
    Real(r, Steam_CreateLeaderboard(QBGetString(a, 0), QBGetInt32(a, 1), QBGetInt32(a, 2)));
}
// Shares its service with UploadScoreBuffer; the -1 stands where that function passes its third
// argument.
void UploadScore(RValue& r, RValue* a) { Real(r, Steam_UploadScore(QBGetString(a, 0), QBGetInt32(a, 1), -1)); }
void UploadScoreBuffer(RValue& r, RValue* a) {
    Real(r, Steam_UploadScore(QBGetString(a, 0), QBGetInt32(a, 1), QBGetInt32(a, 2)));
}
void DownloadScoresAroundUser(RValue& r, RValue* a) {
    Real(r, Steam_DownloadScoresAroundUser(QBGetString(a, 0), QBGetInt32(a, 1), QBGetInt32(a, 2)));
}
void DownloadScores(RValue& r, RValue* a) {
    Real(r, Steam_DownloadScores(QBGetString(a, 0), QBGetInt32(a, 1), QBGetInt32(a, 2)));
}
void DownloadFriendsScores(RValue& r, RValue* a) { Real(r, Steam_DownloadFriendsScores(QBGetString(a, 0))); }

// In registration order: a builtin's id is its position in the table.
constexpr SteamBuiltin kSteamBuiltins[] = {
    {"steam_activate_overlay", 1, Unready::MinusOne, ActivateOverlay},
    {"steam_is_overlay_enabled", 0, Unready::MinusOne, IsOverlayEnabled},
    {"steam_is_overlay_activated", 0, Unready::MinusOne, IsOverlayActivated},
    {"steam_get_persona_name", 0, Unready::NoText, GetPersonaName},
    {"steam_initialised", 0, Unready::Zero},
    {"steam_is_cloud_enabled_for_app", 0, Unready::MinusOne, IsCloudEnabledForApp},
    {"steam_is_cloud_enabled_for_account", 0, Unready::MinusOne, IsCloudEnabledForAccount},
    {"steam_file_persisted", 1, Unready::MinusOne, FilePersisted},
    {"steam_get_quota_total", 0, Unready::MinusOne, GetQuotaTotal},
    {"steam_get_quota_free", 0, Unready::MinusOne, GetQuotaFree},
    {"steam_file_write", 3, Unready::MinusOne, FileWrite},
    {"steam_file_write_file", 2, Unready::MinusOne, FileWriteFile},
    {"steam_file_read", 1, Unready::NoText, FileRead},
    {"steam_file_delete", 1, Unready::MinusOne, FileDelete},
    {"steam_file_exists", 1, Unready::MinusOne, FileExists},
    {"steam_file_size", 1, Unready::MinusOne, FileSize},
    {"steam_file_share", 1, Unready::MinusOne, FileShare},
    {"steam_publish_workshop_file", 4, Unready::MinusOne, PublishWorkshopFile},
    {"steam_is_screenshot_requested", 0, Unready::MinusOne, IsScreenshotRequested},
    {"steam_send_screenshot", 3, Unready::MinusOne, SendScreenshot},
    {"steam_is_user_logged_on", 0, Unready::MinusOne, IsUserLoggedOn},
    {"steam_get_user_steam_id", 0, Unready::Int64MinusOne, GetUserSteamId},
    {"steam_current_game_language", 1, Unready::NoText, CurrentGameLanguage},
    {"steam_available_languages", 1, Unready::NoText, AvailableLanguages},
    {"steam_activate_overlay_browser", 1, Unready::Zero, ActivateOverlayBrowser},
    {"steam_activate_overlay_user", 2, Unready::Zero, ActivateOverlayUser},
    {"steam_activate_overlay_store", 1, Unready::Zero, ActivateOverlayStore},
    {"steam_get_user_persona_name", 1, Unready::Zero, GetUserPersonaName},
    {"steam_set_achievement", 1, Unready::MinusOne, SetAchievement},
    {"steam_get_achievement", 1, Unready::MinusOne, GetAchievement},
    {"steam_clear_achievement", 1, Unready::MinusOne, ClearAchievement},
    {"steam_set_stat_int", 2, Unready::MinusOne, SetStatInt},
    {"steam_set_stat_float", 2, Unready::MinusOne, SetStatFloat},
    {"steam_set_stat_avg_rate", 3, Unready::MinusOne, SetStatAvgRate},
    {"steam_get_stat_int", 1, Unready::MinusOne, GetStatInt},
    {"steam_get_stat_float", 1, Unready::MinusOne, GetStatFloat},
    {"steam_get_stat_avg_rate", 1, Unready::MinusOne, GetStatAvgRate},
    {"steam_reset_all_stats", 0, Unready::Zero, ResetAllStats},
    {"steam_reset_all_stats_achievements", 0, Unready::Zero, ResetAllStatsAchievements},
    {"steam_stats_ready", 0, Unready::MinusOne, StatsReady},
    {"steam_create_leaderboard", 3, Unready::MinusOne, CreateLeaderboard},
    {"steam_upload_score", 2, Unready::MinusOne, UploadScore},
    {"steam_download_scores_around_user", 3, Unready::MinusOne, DownloadScoresAroundUser},
    {"steam_download_scores", 3, Unready::MinusOne, DownloadScores},
    {"steam_download_friends_scores", 1, Unready::MinusOne, DownloadFriendsScores},
    {"steam_upload_score_buffer", 3, Unready::MinusOne, UploadScoreBuffer},
    {"steam_get_app_id", 0, Unready::MinusOne, GetAppId},
    {"steam_get_user_account_id", 0, Unready::MinusOne, GetUserAccountId},
    {"steam_ugc_download", 2, Unready::MinusOne, UgcDownload},
    {"steam_ugc_create_item", 2, Unready::MinusOne, UgcCreateItem},
    {"steam_ugc_start_item_update", 2, Unready::Zero, UgcStartItemUpdate},
    {"steam_ugc_set_item_title", 2, Unready::MinusOne, UgcSetItemText<UgcItemText::Title>},
    {"steam_ugc_set_item_description", 2, Unready::MinusOne, UgcSetItemText<UgcItemText::Description>},
    {"steam_ugc_set_item_visibility", 2, Unready::MinusOne, UgcSetItemVisibility},
    {"steam_ugc_set_item_tags", 2, Unready::MinusOne, UgcSetItemTags},
    {"steam_ugc_set_item_content", 2, Unready::MinusOne, UgcSetItemContent},
    {"steam_ugc_set_item_preview", 2, Unready::MinusOne, UgcSetItemPreview},
    {"steam_ugc_submit_item_update", 2, Unready::MinusOne, UgcSubmitItemUpdate},
    {"steam_ugc_get_item_update_progress", 2, Unready::MinusOne, UgcGetItemUpdateProgress},
    {"steam_ugc_subscribe_item", 1, Unready::MinusOne, UgcSubscribeItem},
    {"steam_ugc_unsubscribe_item", 1, Unready::MinusOne, UgcUnsubscribeItem},
    {"steam_ugc_num_subscribed_items", 0, Unready::MinusOne, UgcNumSubscribedItems},
    {"steam_ugc_get_subscribed_items", 1, Unready::MinusOne, UgcGetSubscribedItems},
    {"steam_ugc_get_item_install_info", 2, Unready::MinusOne, UgcGetItemInstallInfo},
    {"steam_ugc_get_item_update_info", 2, Unready::MinusOne, UgcGetItemUpdateInfo},
    {"steam_ugc_request_item_details", 2, Unready::MinusOne, UgcRequestItemDetails},
    {"steam_ugc_create_query_user", 4, Unready::Int64MinusOne, UgcCreateQueryUser},
    {"steam_ugc_create_query_user_ex", 7, Unready::Int64MinusOne, UgcCreateQueryUserEx},
    {"steam_ugc_create_query_all", 3, Unready::Int64MinusOne, UgcCreateQueryAll},
    {"steam_ugc_create_query_all_ex", 5, Unready::Int64MinusOne, UgcCreateQueryAllEx},
    {"steam_ugc_query_set_cloud_filename_filter", 2, Unready::MinusOne, UgcQueryText<UgcQuerySetting::CloudFileNameFilter>},
    {"steam_ugc_query_set_match_any_tag", 2, Unready::MinusOne, UgcQueryNumber<UgcQuerySetting::MatchAnyTag>},
    {"steam_ugc_query_set_search_text", 2, Unready::MinusOne, UgcQueryText<UgcQuerySetting::SearchText>},
    {"steam_ugc_query_set_ranked_by_trend_days", 2, Unready::MinusOne, UgcQueryNumber<UgcQuerySetting::RankedByTrendDays>},
    {"steam_ugc_query_add_required_tag", 2, Unready::MinusOne, UgcQueryText<UgcQuerySetting::RequiredTag>},
    {"steam_ugc_query_add_excluded_tag", 2, Unready::MinusOne, UgcQueryText<UgcQuerySetting::ExcludedTag>},
    {"steam_ugc_query_set_return_long_description", 2, Unready::MinusOne, UgcQueryNumber<UgcQuerySetting::ReturnLongDescription>},
    {"steam_ugc_query_set_return_total_only", 2, Unready::MinusOne, UgcQueryNumber<UgcQuerySetting::ReturnTotalOnly>},
    {"steam_ugc_query_set_allow_cached_response", 2, Unready::MinusOne, UgcQueryNumber<UgcQuerySetting::AllowCachedResponse>},
    {"steam_ugc_send_query", 1, Unready::MinusOne, UgcSendQuery},
};
constexpr size_t kSteamBuiltinCount = sizeof kSteamBuiltins / sizeof kSteamBuiltins[0];
// Positions counted by hand in the table: the first row and the fifth. A row inserted before
// either one shifts it, and the assertions then stop the build, so SteamHandler cannot give its
// special treatment to the wrong name.
constexpr size_t kActivateOverlay = 0, kInitialised = 4;
static_assert(std::string_view(kSteamBuiltins[kActivateOverlay].name) == "steam_activate_overlay");
static_assert(std::string_view(kSteamBuiltins[kInitialised].name) == "steam_initialised");

// Covers the four enumerators without a default. A new one needs a case here, or the result would
// be left as the caller passed it.
void StoreUnready(RValue& result, Unready unready) {
    switch (unready) {
        case Unready::MinusOne: RValue_InitReal(&result, -1.0); break;
        case Unready::Zero: RValue_InitReal(&result, 0.0); break;
        case Unready::NoText: RValue_SetString(&result, nullptr); break;
        case Unready::Int64MinusOne: RValue_InitInt64(&result, -1); break;
    }
}

// One handler per row. Without Steam a handler reads no argument, so a
// wrong type raises nothing, except steam_activate_overlay, which reads its
// dialog index first.
template <size_t I>
void SteamHandler(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    constexpr SteamBuiltin row = kSteamBuiltins[I];
    // Read only for the type check, and the value is dropped. When Steam is up, ActivateOverlay
    // reads the same argument again.
    if constexpr (I == kActivateOverlay) (void)QBGetInt32(args, 0);
    // Answers before the general path, so steam_initialised gives 0 or 1 from the flag and its
    // Unready value is not used.
    if constexpr (I == kInitialised) {
        RValue_InitReal(&result, Steam_IsInitialised() ? 1.0 : 0.0);
        return;
    }
    // These statements are still instantiated for steam_initialised, whose ready is null, although
    // its return above keeps them from running. The null test also gives a row added without a
    // function its fallback answer.
    if (row.ready && Steam_IsInitialised())
        row.ready(result, args);
    else
        StoreUnready(result, row.unready);
}

// SteamHandler needs its row number at compile time, while the registering loop has it only at run
// time. Expanding the sequence 0, 1, 2 and so on builds an array in which entry i is the handler
// for row i, so the loop can pick it by index.
template <size_t... I>
constexpr std::array<BuiltinHandler, sizeof...(I)> MakeHandlers(std::index_sequence<I...>) {
    return {SteamHandler<I>...};
}
// Built from the table's own count, so a new row gets its handler without any further list to
// maintain.
constexpr auto kHandlers = MakeHandlers(std::make_index_sequence<kSteamBuiltinCount>{});

}  // namespace

void InitSteamFunctions() {
    // Runs first because registration does not depend on its outcome: the handlers test the state
    // at each call, so a Steam that is down at that moment leads to the fallback answers.
    Steam_Init();
    // The order of the rows decides the ids, so a new builtin placed in the middle would renumber
    // those after it.
    for (size_t i = 0; i < kSteamBuiltinCount; ++i)
        Function_Add(kSteamBuiltins[i].name, kHandlers[i], kSteamBuiltins[i].argumentCount, false);
}
