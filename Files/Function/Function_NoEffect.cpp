// Builtins of services that exist only on other platforms (advertising,
// social networks, other stores and consoles, phone and tablet features):
// registered so that a game written for many platforms keeps running here.
// Each reads or checks its arguments, perhaps logs a line, and answers a
// fixed value.
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

// Slots run from 0 to 4: CheckAdSlot accepts an index below this count and reports 5 as illegal.
// The five arguments F_EnableAds asks for are a separate number, so a change here must not be
// carried over to that check.
constexpr int kAdSlots = 5;

// The mask keeps the low 24 bits of the kind and drops whatever is set above them, so a value that
// carries extra bits there still compares equal to VALUE_STRING.
bool IsString(const RValue* v) { return (v->kind & 0xFFFFFF) == VALUE_STRING; }
// Four kinds pass as numbers: real, both integer widths and bool. A string holding digits does not
// pass, because only the kind is looked at and nothing is converted.
bool IsNumber(const RValue* v) {
    // Masked once, as in IsString, so that all four comparisons below see the kind without its
    // upper bits.
    unsigned kind = v->kind & 0xFFFFFF;
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The four handlers from here on read no arguments, so they can stand behind names of any argument
// count. Which one a table row picks decides what a game sees: this one suits calls whose answer
// is a number or a yes/no, where 0 reads as "no" or "nothing".
void F_Zero(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, 0); }
// Used for the console, network and matchmaking rows and for the device pictures. A script that
// tests such an answer as a plain truth value should keep in mind that -1 differs from 0.
void F_MinusOne(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, -1); }
// For builtins whose answer is text, such as facebook_user_id: the script gets a string, so
// joining it to other text works, where a real 0 would be of the wrong kind.
void F_Empty(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitString(&result, ""); }
// Stands behind facebook_status alone, whose answer is a state word and not a number.
void F_Idle(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitString(&result, "IDLE"); }

// Reports a slot outside the range but neither stops the caller nor changes its result. The
// parameter "at" is the position of the slot among the arguments, which differs between builtins:
// 0 for ads_disable, 2 for ads_move.
void CheckAdSlot(RValue* args, int argc, int at) {
    // Must come before the read: Quib_DisableAds is registered with no arguments and shares
    // F_AdSlotFirst, so with argc 0 and at 0 the test 0 >= 0 leaves before args is touched. A
    // missing slot is therefore no error.
    if (at >= argc) return;
    int32_t slot = QBGetInt32(args, at);
    // Slot 4 passes, while 5 and -1 are reported.
    if (slot < 0 || slot >= kAdSlots) ReportScriptError("Illegal advertising slot number", false);
}
// The result is written before the check, so the answer is 0 whether the slot is legal, illegal or
// absent.
void F_AdSlotFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0);
    CheckAdSlot(args, argc, 0);
}
// Serves ads_move, where the slot is the last of three arguments. The first two are not looked at.
void F_AdSlotThird(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0);
    CheckAdSlot(args, argc, 2);
}

// Checks the count first and then the kinds, and answers 0 in every case, since the result is set
// before either test. At most one error is reported for a call.
void F_EnableAds(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0);
    // ReportScriptError is itself the returned expression, which a void function allows when the
    // call is void too. It reports and leaves in one statement.
    if (argc != 5) return ReportScriptError("Illegal argument count", false);
    // Stops at the first argument that is not a number, so a call with three strings among its
    // five arguments gives one report and not three.
    for (int i = 0; i < argc; ++i)
        if (!IsNumber(&args[i])) return ReportScriptError("Illegal argument type", false);
}

// The id the next asynchronous request would get; no request is made and
// no event follows.
bool CloudArgumentsOk(int argc, RValue* args) {
    // The count has to be settled first, because the kind test below reads args[0] and args[1]
    // without looking at argc again.
    if (argc != 2) {
        // The report is made here, so callers just return on false and must not report a second
        // time.
        ReportScriptError("Illegal argument count", false);
        return false;
    }
    if (!IsString(&args[0]) && !IsString(&args[1])) {
        ReportScriptError("Illegal argument type", false);
        return false;
    }
    // True means that both arguments can be read. It does not promise that the first is a string,
    // so a caller has to test that before it asks for the text.
    return true;
}

// Goes through the motions of a save as far as the local file: the name is resolved and the file
// read, and the outcome decides the answer. A file that can be read gives the request id, and a
// wrong call or an unreadable file gives 0.
void F_CloudFileSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The answer for each early return below. It is overwritten at the end, once the file has been
    // read.
    RValue_InitReal(&result, 0);
    if (!CloudArgumentsOk(argc, args)) return;
    // The text is fetched only from a value known to be a string; a first argument of another kind
    // becomes an empty name. The pointer may still be null, which is why the later uses of name
    // replace null by an empty text before it reaches std::string or the console.
    const char* name = IsString(&args[0]) ? RValue_GetString(&args[0]) : "";
    std::string path = LoadSave_ResolveExistingPath(name ? name : "");
    // LoadSave_ReadFile needs somewhere to put the length. The value is not used afterwards, as
    // only the success of the read matters here.
    int32_t size = 0;
    // An empty path means the name did not resolve, and then no read is tried. Both failures end
    // in a null pointer, so the one test below covers them.
    uint8_t* bytes = path.empty() ? nullptr : LoadSave_ReadFile(path.c_str(), &size);
    if (!bytes) {
        // The message shows the resolved path when there was one and otherwise the name as the
        // script gave it. This tells the two failures apart: a full path in the log means that
        // resolving worked and the reading failed.
        g_OutputConsole.Output("ERROR!!! :: Failed to open file: %s\n", path.empty() ? (name ? name : "") : path.c_str());
        return;
    }
    // The buffer belongs to the caller of LoadSave_ReadFile, and its contents go nowhere, so it is
    // released at once. The failure branch above has nothing to free, since it is reached only
    // with a null pointer.
    MEM_FREE(bytes);
    // The id is read and not advanced, so two saves in a row with no real request between them
    // answer the same number.
    RValue_InitReal(&result, g_AsyncRequestId);
}

// Unlike the file variant it touches no file and does not read the text: once the arguments pass,
// the id is the answer. A refused call keeps the 0 set first.
void F_CloudStringSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0);
    if (CloudArgumentsOk(argc, args)) RValue_InitReal(&result, g_AsyncRequestId);
}

// Takes no arguments and cannot fail, so it has no 0 answer of its own. As in the two save
// builtins, the id is left as it was.
void F_CloudSynchronise(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, g_AsyncRequestId);
}

// Phone tiles: one argument of the expected kind, else the builtin's own
// line naming its parameters.
struct TileBuiltin {
    const char* name;
    // Picks the test for the single argument: true asks for a string, false for a number.
    bool wantsString;
    // Completes the line "incorrect arguments to ..." when the check fails. It is printed through
    // a %s, so it is plain text and not a format.
    const char* usage;
};
// The order of the rows matters: F_PhoneTile is instantiated with a row index, and the
// registration table below pairs each name with that index by hand. Row 0 is winphone_tile_title
// and row 14 winphone_tile_small_background_image. A row put in the middle shifts all later
// indices, so new rows belong at the end.
const TileBuiltin kTiles[] = {
    {"winphone_tile_title", true, "winphone_tile_title( title )"},
    {"winphone_tile_count", false, "winphone_tile_count( count )"},
    {"winphone_tile_back_title", true, "winphone_tile_back_title( title )"},
    {"winphone_tile_back_content", true, "winphone_tile_back_content( content )"},
    {"winphone_tile_back_content_wide", true, "winphone_tile_back_content_wide( content )"},
    {"winphone_tile_front_image", true, "winphone_tile_front_image( filename )"},
    {"winphone_tile_front_image_small", true, "winphone_tile_front_image_small( filename )"},
    {"winphone_tile_front_image_wide", true, "winphone_tile_front_image_wide( filename )"},
    {"winphone_tile_back_image", true, "winphone_tile_back_image( filename )"},
    {"winphone_tile_back_image_wide", true, "winphone_tile_back_image_wide( filename )"},
    {"winphone_tile_background_color", false, "winphone_tile_background_color( color )"},
    {"winphone_tile_background_colour", false, "winphone_tile_background_color( color )"},
    {"winphone_tile_icon_image", true, "winphone_tile_icon_image( filename )"},
    {"winphone_tile_small_icon_image", true, "winphone_tile_small_icon_image( filename )"},
    {"winphone_tile_small_background_image", true, "winphone_tile_small_background_image( filename )"},
};
// Shared by the three phone handlers below. It carries its own line break, so it is printed with a
// bare "%s".
constexpr const char* kPhoneNotSupported = "Windows Phone functionality not supported on this platform\n";

// A handler is not told under which name it was called, so the row is fixed at compile time: every
// index yields a function of its own with the common handler signature. An index beyond the table
// would read past its end, so the indices in use must stay below the number of rows.
template <size_t I>
void F_PhoneTile(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0);
    const TileBuiltin& t = kTiles[I];
    // The count is tested first, so args[0] is read only when it exists. For winphone_tile_count
    // (row 1, wantsString false) the call with 3 passes and logs the "not supported" line, while
    // the call with "3" fails and logs "incorrect arguments to winphone_tile_count( count )".
    bool ok = argc == 1 && (t.wantsString ? IsString(&args[0]) : IsNumber(&args[0]));
    if (ok) g_OutputConsole.Output("%s", kPhoneNotSupported);
    else g_OutputConsole.Output("incorrect arguments to %s\n", t.usage);
}

// Takes one to nine file names, which is why it has its own handler and is registered with -1 in
// place of a fixed count. It checks the range itself.
void F_PhoneTileCycleImages(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0);
    // Only the first argument has its kind checked. Nine arguments starting with a string log the
    // "not supported" line; none at all, or ten, fall through to the error.
    if (argc >= 1 && argc <= 9 && IsString(&args[0])) return g_OutputConsole.Output("%s", kPhoneNotSupported);
    // A wrong call gives both a console line and a script error, where the one-argument tile
    // builtins above give just the line.
    g_OutputConsole.Output("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    ReportScriptError("Illegal argument count", false);
}

// For winphone_tile_wide_content, which has no row in kTiles: its arguments are not checked, and
// the same line is logged whatever they are.
void F_PhoneNotSupported(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, 0);
    g_OutputConsole.Output("%s", kPhoneNotSupported);
}

// One handler for the whole Windows 8 table. It ignores its arguments, so the rows can differ in
// their argument counts and still share it. Each call logs the line again, so a script that calls
// it every step fills the console.
void F_Windows8(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitReal(&result, 0);
    g_OutputConsole.Output("Windows8 functionality not supported\n");
}

// One row of the two registration tables, handed to Function_Add field by field.
struct Entry {
    const char* name;
    BuiltinHandler handler;
    // The argument count given to Function_Add. The value -1 marks a builtin without one fixed
    // count, such as winphone_tile_cycle_images with its one to nine names.
    int32_t argc;
};

// clang-format off
const Entry kNoEffectBuiltins[] = {
    // Advertising and ratings.
    {"ads_enable", F_Zero, 3}, {"ads_disable", F_AdSlotFirst, 1}, {"Quib_DisableAds", F_AdSlotFirst, 0},
    {"ads_move", F_AdSlotThird, 3}, {"ads_get_display_width", F_AdSlotFirst, 1},
    {"ads_get_display_height", F_AdSlotFirst, 1}, {"ads_event", F_Zero, 1}, {"ads_event_preload", F_Zero, 1},
    {"ads_interstitial_available", F_Zero, 0}, {"ads_interstitial_display", F_Zero, 0},
    {"ads_engagement_available", F_Zero, 1}, {"ads_engagement_active", F_Zero, 1},
    {"ads_engagement_launch", F_Zero, 1}, {"ads_setup", F_Zero, 2}, {"ads_set_reward_callback", F_Zero, 1},
    {"Quib_EnableAds", F_EnableAds, 5}, {"shop_leave_rating", F_Zero, 4}, {"Quib_LeaveRating", F_Zero, 4},
    // Clickable areas, notification badges, reward shops, haptics.
    {"clickable_add", F_Zero, 6}, {"clickable_add_ext", F_Zero, 8}, {"clickable_change", F_Zero, 4},
    {"clickable_change_ext", F_Zero, 5}, {"clickable_delete", F_Zero, 1}, {"clickable_exists", F_Zero, 1},
    {"clickable_set_style", F_Zero, 2}, {"playhaven_add_notification_badge", F_Zero, 5},
    {"playhaven_hide_notification_badge", F_Zero, 0}, {"playhaven_update_notification_badge", F_Zero, 0},
    {"playhaven_position_notification_badge", F_Zero, 4}, {"pocketchange_display_reward", F_Zero, 0},
    {"pocketchange_display_shop", F_Zero, 0}, {"immersion_play_effect", F_Zero, 1}, {"immersion_stop", F_Zero, 0},
    // Game-network calls and their older names.
    {"openfeint_start", F_Zero, 0}, {"Quib_OF_StartDashboard", F_Zero, 0},
    {"achievement_map_achievement", F_Zero, 2}, {"Quib_OF_AddAchievement", F_Zero, 2},
    {"achievement_map_leaderboard", F_Zero, 3}, {"Quib_OF_AddLeaderboard", F_Zero, 3},
    {"openfeint_send_challenge", F_Zero, 3}, {"Quib_OF_SendChallenge", F_Zero, 3},
    {"openfeint_send_invite", F_Zero, 1}, {"Quib_OF_SendInvite", F_Zero, 1},
    {"openfeint_send_social", F_Zero, 3}, {"Quib_OF_SendSocial", F_Zero, 3},
    {"openfeint_set_url", F_Zero, 1}, {"Quib_OF_SetURL", F_Zero, 1},
    {"openfeint_accept_challenge", F_Empty, 0}, {"Quib_OF_AcceptChallenge", F_Empty, 0},
    {"achievement_login_status", F_Zero, 0}, {"Quib_OF_IsOnline", F_Zero, 0},
    {"openfeint_send_result", F_Zero, 2}, {"Quib_OF_SendChallengeResult", F_Zero, 2},
    // Device pictures.
    {"device_ios_get_imagename", F_MinusOne, 0}, {"Quib_SelectPicture", F_MinusOne, 0},
    {"device_ios_get_image", F_MinusOne, 0}, {"Quib_GetPictureSprite", F_MinusOne, 0},
    // Social network.
    {"facebook_init", F_Zero, 0}, {"facebook_logout", F_Zero, 0}, {"facebook_launch_offerwall", F_Zero, 1},
    {"facebook_login", F_Zero, 2}, {"facebook_status", F_Idle, 0}, {"facebook_graph_request", F_Zero, 4},
    {"facebook_dialog", F_Zero, 3}, {"facebook_post_message", F_Zero, 7}, {"facebook_send_invite", F_Zero, 5},
    {"facebook_user_id", F_Empty, 0}, {"facebook_accesstoken", F_Empty, 0},
    {"facebook_check_permission", F_Zero, 1}, {"facebook_request_read_permissions", F_Zero, 1},
    {"facebook_request_publish_permissions", F_Zero, 1},
    // Cloud saves and cloud storage.
    {"gravemakerLogin", F_Empty, 2}, {"gravemakerSave", F_Empty, 2}, {"gravemakerLoad", F_Empty, 1},
    {"gravemakerIsLoggedIn", F_Empty, 0}, {"gravemakerIsLoaded", F_Empty, 0},
    {"cloud_file_save", F_CloudFileSave, 2}, {"cloud_string_save", F_CloudStringSave, 2},
    {"cloud_synchronise", F_CloudSynchronise, 0},
    // Phone tiles.
    {"winphone_tile_title", F_PhoneTile<0>, 1},
    {"winphone_tile_count", F_PhoneTile<1>, 1},
    {"winphone_tile_back_title", F_PhoneTile<2>, 1},
    {"winphone_tile_back_content", F_PhoneTile<3>, 1},
    {"winphone_tile_back_content_wide", F_PhoneTile<4>, 1},
    {"winphone_tile_front_image", F_PhoneTile<5>, 1},
    {"winphone_tile_front_image_small", F_PhoneTile<6>, 1},
    {"winphone_tile_front_image_wide", F_PhoneTile<7>, 1},
    {"winphone_tile_back_image", F_PhoneTile<8>, 1},
    {"winphone_tile_back_image_wide", F_PhoneTile<9>, 1},
    {"winphone_tile_background_color", F_PhoneTile<10>, 1},
    {"winphone_tile_background_colour", F_PhoneTile<11>, 1},
    {"winphone_tile_icon_image", F_PhoneTile<12>, 1},
    {"winphone_tile_small_icon_image", F_PhoneTile<13>, 1},
    {"winphone_tile_small_background_image", F_PhoneTile<14>, 1},
    {"winphone_tile_cycle_images", F_PhoneTileCycleImages, -1},
    {"winphone_tile_wide_content", F_PhoneNotSupported, 2},
    // Consoles, console networks and matchmaking.
    {"ps4_share_screenshot_enable", F_MinusOne, 1}, {"ps4_share_video_enable", F_MinusOne, 1},
    {"xboxone_get_user_count", F_MinusOne, 0}, {"xboxone_get_user", F_MinusOne, 1},
    {"xboxone_get_activating_user", F_MinusOne, 1}, {"xboxone_user_is_active", F_MinusOne, 1},
    {"xboxone_user_is_guest", F_MinusOne, 1}, {"xboxone_user_is_signed_in", F_MinusOne, 1},
    {"xboxone_user_is_remote", F_MinusOne, 1}, {"xboxone_gamedisplayname_for_user", F_MinusOne, 1},
    {"xboxone_appdisplayname_for_user", F_MinusOne, 1}, {"xboxone_user_id_for_user", F_MinusOne, 1},
    {"xboxone_agegroup_for_user", F_MinusOne, 1}, {"xboxone_gamerscore_for_user", F_MinusOne, 1},
    {"xboxone_reputation_for_user", F_MinusOne, 1}, {"xboxone_user_for_pad", F_MinusOne, 1},
    {"xboxone_pad_count_for_user", F_MinusOne, 1}, {"xboxone_pad_for_user", F_MinusOne, 2},
    {"xboxone_sponsor_for_user", F_MinusOne, 2}, {"xboxone_show_account_picker", F_MinusOne, 2},
    {"xboxone_sprite_add_from_gamerpicture", F_MinusOne, 4}, {"xboxone_show_profile_card_for_user", F_MinusOne, 2},
    {"xboxone_set_savedata_user", F_MinusOne, 1}, {"xboxone_get_savedata_user", F_MinusOne, 0},
    {"xboxone_get_file_error", F_MinusOne, 0}, {"xboxone_was_terminated", F_MinusOne, 0},
    {"xboxone_is_suspending", F_MinusOne, 0}, {"xboxone_is_constrained", F_MinusOne, 0},
    {"xboxone_suspend", F_MinusOne, 0}, {"xboxone_show_help", F_MinusOne, 1},
    {"xboxone_check_privilege", F_MinusOne, 3}, {"xboxone_fire_event", F_MinusOne, -1},
    {"xboxone_get_stats_for_user", F_MinusOne, -1}, {"xboxone_stats_setup", F_MinusOne, 2},
    {"xboxone_set_rich_presence", F_MinusOne, 3}, {"xboxone_matchmaking_create", F_MinusOne, 4},
    {"xboxone_matchmaking_find", F_MinusOne, 3}, {"xboxone_matchmaking_start", F_MinusOne, 1},
    {"xboxone_matchmaking_stop", F_MinusOne, 1}, {"xboxone_matchmaking_session_get_users", F_MinusOne, 1},
    {"xboxone_matchmaking_session_leave", F_MinusOne, 1}, {"xboxone_matchmaking_send_invites", F_MinusOne, 3},
    {"xboxone_matchmaking_set_joinable_session", F_MinusOne, 2}, {"xboxone_matchmaking_join_invite", F_MinusOne, 4},
    {"xboxone_chat_add_user_to_channel", F_MinusOne, 2}, {"xboxone_chat_remove_user_from_channel", F_MinusOne, 2},
    {"xboxone_chat_set_muted", F_MinusOne, 1}, {"xboxone_set_service_configuration_id", F_MinusOne, 1},
    {"xboxlive_get_user_count", F_MinusOne, 0}, {"xboxlive_get_user", F_MinusOne, 1},
    {"xboxlive_get_activating_user", F_MinusOne, 1}, {"xboxlive_user_is_active", F_MinusOne, 1},
    {"xboxlive_user_is_guest", F_MinusOne, 1}, {"xboxlive_user_is_signed_in", F_MinusOne, 1},
    {"xboxlive_user_is_remote", F_MinusOne, 1}, {"xboxlive_gamedisplayname_for_user", F_MinusOne, 1},
    {"xboxlive_appdisplayname_for_user", F_MinusOne, 1}, {"xboxlive_user_id_for_user", F_MinusOne, 1},
    {"xboxlive_agegroup_for_user", F_MinusOne, 1}, {"xboxlive_gamerscore_for_user", F_MinusOne, 1},
    {"xboxlive_reputation_for_user", F_MinusOne, 1}, {"xboxlive_user_for_pad", F_MinusOne, 1},
    {"xboxlive_pad_count_for_user", F_MinusOne, 1}, {"xboxlive_pad_for_user", F_MinusOne, 2},
    {"xboxlive_sponsor_for_user", F_MinusOne, 2}, {"xboxlive_show_account_picker", F_MinusOne, 2},
    {"xboxlive_sprite_add_from_gamerpicture", F_MinusOne, 4},
    {"xboxlive_show_profile_card_for_user", F_MinusOne, 2}, {"xboxlive_generate_player_session_id", F_MinusOne, 0},
    {"xboxlive_set_savedata_user", F_MinusOne, 1}, {"xboxlive_get_savedata_user", F_MinusOne, 0},
    {"xboxlive_get_file_error", F_MinusOne, 0}, {"xboxlive_fire_event", F_MinusOne, -1},
    {"xboxlive_get_stats_for_user", F_MinusOne, -1}, {"xboxlive_stats_setup", F_MinusOne, 2},
    {"xboxlive_set_rich_presence", F_MinusOne, 3}, {"xboxlive_matchmaking_create", F_MinusOne, 4},
    {"xboxlive_matchmaking_find", F_MinusOne, 3}, {"xboxlive_matchmaking_start", F_MinusOne, 1},
    {"xboxlive_matchmaking_stop", F_MinusOne, 1}, {"xboxlive_matchmaking_session_get_users", F_MinusOne, 1},
    {"xboxlive_matchmaking_session_leave", F_MinusOne, 1}, {"xboxlive_matchmaking_send_invites", F_MinusOne, 3},
    {"xboxlive_matchmaking_set_joinable_session", F_MinusOne, 2},
    {"xboxlive_matchmaking_join_invite", F_MinusOne, 4}, {"xboxlive_chat_add_user_to_channel", F_MinusOne, 2},
    {"xboxlive_chat_remove_user_from_channel", F_MinusOne, 2}, {"xboxlive_chat_set_muted", F_MinusOne, 2},
    {"xboxlive_set_service_configuration_id", F_MinusOne, 1}, {"uwp_was_terminated", F_MinusOne, 0},
    {"uwp_is_suspending", F_MinusOne, 0}, {"uwp_is_constrained", F_MinusOne, 0}, {"uwp_suspend", F_MinusOne, 0},
    {"uwp_show_help", F_MinusOne, 1}, {"uwp_check_privilege", F_MinusOne, 3},
    {"psn_get_leaderboard_score_range", F_MinusOne, 4}, {"psn_default_user_name", F_MinusOne, 0},
    {"psn_name_for_pad", F_MinusOne, 1}, {"psn_unlock_trophy", F_MinusOne, 2}, {"psn_init_np_libs", F_MinusOne, 3},
    {"psn_exit_np_libs", F_MinusOne, 0}, {"psn_get_leaderboard_score", F_MinusOne, 2},
    {"psn_post_leaderboard_score", F_MinusOne, 3}, {"psn_check_np_availability", F_MinusOne, 2},
    {"psn_tick_error_dialog", F_MinusOne, 0}, {"psn_get_friends_scores", F_MinusOne, 4},
    {"psn_name_for_user", F_MinusOne, 1}, {"psn_default_user", F_MinusOne, 0}, {"psn_user_for_pad", F_MinusOne, 1},
    {"psn_np_check_plus", F_MinusOne, 3}, {"psn_np_commerce_dialog_open", F_MinusOne, 3},
    {"psn_np_commerce_dialog_tick", F_MinusOne, 0}, {"psn_np_notify_plus_feature", F_MinusOne, 3},
    {"psn_set_content_restriction", F_MinusOne, 1}, {"psn_load_modules", F_MinusOne, 0},
    {"psn_content_restriction_add", F_MinusOne, 2}, {"psn_net_check", F_MinusOne, 1},
    {"psn_setup_trophies", F_MinusOne, 0}, {"psn_tick", F_MinusOne, 0}, {"psn_init_trophy", F_MinusOne, 1},
    {"psn_np_status", F_MinusOne, 1}, {"matchmaking_reset_create_params", F_MinusOne, 0},
    {"matchmaking_add_create_param", F_MinusOne, 2}, {"matchmaking_session_create", F_MinusOne, 2},
    {"matchmaking_session_get_users", F_MinusOne, 1}, {"matchmaking_session_get_owner", F_MinusOne, 1},
    {"matchmaking_session_set_closed", F_MinusOne, 1}, {"matchmaking_session_set_open", F_MinusOne, 1},
    {"matchmaking_reset_find_params", F_MinusOne, 0}, {"matchmaking_add_find_param", F_MinusOne, 3},
    {"matchmaking_session_find", F_MinusOne, 0}, {"matchmaking_session_join", F_MinusOne, 1},
    {"matchmaking_session_leave", F_MinusOne, 1}, {"matchmaking_session_update", F_MinusOne, 1},
    {"matchmaking_start", F_MinusOne, 2}, {"matchmaking_stop", F_MinusOne, 0},
    {"matchmaking_send_invites", F_MinusOne, 3}, {"matchmaking_tick_invites", F_MinusOne, 0},
    {"matchmaking_join_invite", F_MinusOne, 1},
};

// Kept apart from the table above because InitWin8Functions registers it on its own. A name
// belongs in one of the two tables, depending on which of the functions is to add it.
const Entry kWindows8Builtins[] = {
    {"win8_livetile_tile_notification", F_Windows8, 4}, {"win8_livetile_tile_clear", F_Windows8, 0},
    {"win8_livetile_badge_notification", F_Windows8, 1}, {"win8_livetile_badge_clear", F_Windows8, 0},
    {"win8_livetile_queue_enable", F_Windows8, 1}, {"win8_appbar_enable", F_Windows8, 1},
    {"win8_appbar_add_element", F_Windows8, 6}, {"win8_appbar_remove_element", F_Windows8, 1},
    {"win8_share_image", F_Windows8, 3}, {"win8_share_screenshot", F_Windows8, 2},
    {"win8_share_file", F_Windows8, 3}, {"win8_share_url", F_Windows8, 3}, {"win8_share_text", F_Windows8, 3},
    {"win8_settingscharm_add_entry", F_Windows8, 2}, {"win8_settingscharm_add_html_entry", F_Windows8, 3},
    {"win8_settingscharm_add_xaml_entry", F_Windows8, 4}, {"win8_settingscharm_set_xaml_property", F_Windows8, 4},
    {"win8_settingscharm_get_xaml_property", F_Windows8, 3}, {"win8_settingscharm_remove_entry", F_Windows8, 1},
    {"win8_search_enable", F_Windows8, 1}, {"win8_search_disable", F_Windows8, 0},
    {"win8_search_add_suggestions", F_Windows8, 1}, {"win8_device_touchscreen_available", F_Windows8, 0},
    {"win8_secondarytile_pin", F_Windows8, 8}, {"win8_secondarytile_delete", F_Windows8, 1},
    {"win8_secondarytile_badge_notification", F_Windows8, 2}, {"win8_livetile_notification_begin", F_Windows8, 1},
    {"win8_livetile_notification_secondary_begin", F_Windows8, 2},
    {"win8_livetile_notification_expiry", F_Windows8, 1}, {"win8_livetile_notification_tag", F_Windows8, 1},
    {"win8_livetile_notification_text_add", F_Windows8, 1}, {"win8_livetile_notification_image_add", F_Windows8, 1},
    {"win8_livetile_notification_end", F_Windows8, 0},
};
// clang-format on

}  // namespace

// Adds the general table only; the win8_ names become known through InitWin8Functions. The table
// holds string literals and static functions, so the pointers passed on stay valid for the whole
// run.
void RegisterNoEffectFunctions() {
    for (const Entry& e : kNoEffectBuiltins) Function_Add(e.name, e.handler, e.argc, true);
}

// Independent of RegisterNoEffectFunctions: neither reads anything the other sets up, so these two
// may be called in either order.
void InitWin8Functions() {
    for (const Entry& e : kWindows8Builtins) Function_Add(e.name, e.handler, e.argc, true);
}
