// Steam in games played in process: what every steam_ builtin answers
// without Steam, and the start-up's log with no library, a library that
// lacks an entry point, a client that does not start, and a full start,
// pump and shutdown against the stand-in library the tests build.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>

#include "support/FileContents.h"
#include "tests/Files/Steam/SteamGameFixture.h"

namespace {

using namespace steamgame;

// Builds one probe script out of the table, so a single game run calls the builtins in table order
// and logs what came back. The script and the expected text grow in the same loop, so a new row
// needs no other edit. One wrong argument count or answer fails the whole comparison, as the log
// is checked as one string.
TEST_F(SteamGame, EveryBuiltinAnswersItsValueWithoutSteam) {
    struct Row {
        const char* name;
        // Used twice: as the number of values pushed and as the count in the call instruction. The
        // two must agree, or the call would take the wrong number of values off the stack.
        int argc;
        // The three parts run together without a separator: "-100" is -1, not an int64, not a
        // string, while "-110" is -1 held as an int64. The flags are needed because both kinds of
        // -1 print alike.
        const char* answer;  // value, is it an int64, is it a string
    } rows[] = {
        {"steam_activate_overlay", 1, "-100"}, {"steam_is_overlay_enabled", 0, "-100"},
        {"steam_is_overlay_activated", 0, "-100"}, {"steam_get_persona_name", 0, "01"},
        {"steam_initialised", 0, "000"}, {"steam_is_cloud_enabled_for_app", 0, "-100"},
        {"steam_is_cloud_enabled_for_account", 0, "-100"}, {"steam_file_persisted", 1, "-100"},
        {"steam_get_quota_total", 0, "-100"}, {"steam_get_quota_free", 0, "-100"},
        {"steam_file_write", 3, "-100"}, {"steam_file_write_file", 2, "-100"},
        {"steam_file_read", 1, "01"}, {"steam_file_delete", 1, "-100"},
        {"steam_file_exists", 1, "-100"}, {"steam_file_size", 1, "-100"},
        {"steam_file_share", 1, "-100"}, {"steam_publish_workshop_file", 4, "-100"},
        {"steam_is_screenshot_requested", 0, "-100"}, {"steam_send_screenshot", 3, "-100"},
        {"steam_is_user_logged_on", 0, "-100"}, {"steam_get_user_steam_id", 0, "-110"},
        {"steam_current_game_language", 1, "01"}, {"steam_available_languages", 1, "01"},
        {"steam_activate_overlay_browser", 1, "000"}, {"steam_activate_overlay_user", 2, "000"},
        {"steam_activate_overlay_store", 1, "000"}, {"steam_get_user_persona_name", 1, "000"},
        {"steam_set_achievement", 1, "-100"}, {"steam_get_achievement", 1, "-100"},
        {"steam_clear_achievement", 1, "-100"}, {"steam_set_stat_int", 2, "-100"},
        {"steam_set_stat_float", 2, "-100"}, {"steam_set_stat_avg_rate", 3, "-100"},
        {"steam_get_stat_int", 1, "-100"}, {"steam_get_stat_float", 1, "-100"},
        {"steam_get_stat_avg_rate", 1, "-100"}, {"steam_reset_all_stats", 0, "000"},
        {"steam_reset_all_stats_achievements", 0, "000"}, {"steam_stats_ready", 0, "-100"},
        {"steam_create_leaderboard", 3, "-100"}, {"steam_upload_score", 2, "-100"},
        {"steam_download_scores_around_user", 3, "-100"}, {"steam_download_scores", 3, "-100"},
        {"steam_download_friends_scores", 1, "-100"}, {"steam_upload_score_buffer", 3, "-100"},
        {"steam_get_app_id", 0, "-100"}, {"steam_get_user_account_id", 0, "-100"},
        {"steam_ugc_download", 2, "-100"}, {"steam_ugc_create_item", 2, "-100"},
        {"steam_ugc_start_item_update", 2, "000"}, {"steam_ugc_set_item_title", 2, "-100"},
        {"steam_ugc_set_item_description", 2, "-100"}, {"steam_ugc_set_item_visibility", 2, "-100"},
        {"steam_ugc_set_item_tags", 2, "-100"}, {"steam_ugc_set_item_content", 2, "-100"},
        {"steam_ugc_set_item_preview", 2, "-100"}, {"steam_ugc_submit_item_update", 2, "-100"},
        {"steam_ugc_get_item_update_progress", 2, "-100"}, {"steam_ugc_subscribe_item", 1, "-100"},
        {"steam_ugc_unsubscribe_item", 1, "-100"}, {"steam_ugc_num_subscribed_items", 0, "-100"},
        {"steam_ugc_get_subscribed_items", 1, "-100"}, {"steam_ugc_get_item_install_info", 2, "-100"},
        {"steam_ugc_get_item_update_info", 2, "-100"}, {"steam_ugc_request_item_details", 2, "-100"},
        {"steam_ugc_create_query_user", 4, "-110"}, {"steam_ugc_create_query_user_ex", 7, "-110"},
        {"steam_ugc_create_query_all", 3, "-110"}, {"steam_ugc_create_query_all_ex", 5, "-110"},
        {"steam_ugc_query_set_cloud_filename_filter", 2, "-100"},
        {"steam_ugc_query_set_match_any_tag", 2, "-100"}, {"steam_ugc_query_set_search_text", 2, "-100"},
        {"steam_ugc_query_set_ranked_by_trend_days", 2, "-100"},
        {"steam_ugc_query_add_required_tag", 2, "-100"}, {"steam_ugc_query_add_excluded_tag", 2, "-100"},
        {"steam_ugc_query_set_return_long_description", 2, "-100"},
        {"steam_ugc_query_set_return_total_only", 2, "-100"},
        {"steam_ugc_query_set_allow_cached_response", 2, "-100"}, {"steam_ugc_send_query", 1, "-100"},
    };
    // Arguments of the wrong kind (texts where numbers go): nothing is read
    // without Steam, so nothing is reported; steam_activate_overlay reads
    // its index first, so it gets a number.
    std::string code, expected;
    for (const Row& row : rows) {
        std::string pushes;
        // The name is wrapped in std::string because comparing it directly with a literal would
        // compare addresses, not text. An argc of 3 yields three pushes of "x", and 0 yields none.
        for (int k = 0; k < row.argc; ++k) pushes += Push(row.argc == 1 && row.name == std::string("steam_activate_overlay") ? "3" : "\"x\"");
        // The result goes into global.r first because it is needed three times: by both type
        // checks and by the log call. The next row overwrites global.r, global.i and global.s, so
        // a row must log before the next one calls.
        code += pushes + "    call.i " + row.name + " " + std::to_string(row.argc) + "\n    pop.v.v global.r\n" +
                Keep("i", "is_int64", {"global.r"}) + Keep("s", "is_string", {"global.r"}) +
                Do("t_log", {std::string("\"") + row.name + "=\"", "global.r", "global.i", "global.s"});
        // t_log joins its arguments and closes the entry with one semicolon, so the first row
        // reads "steam_activate_overlay=-100;".
        expected += std::string(row.name) + "=" + row.answer + ";";
    }
    // App id 0: the game does not use Steam, so the start-up says nothing.
    EXPECT_EQ(StartUpLog(0, code), "");
    EXPECT_EQ(Frames(1), 1);
    EXPECT_EQ(Take(), expected);
    // access gives 0 for a file that exists, so a non-zero answer means that app id 0 left no
    // steam_appid.txt behind.
    EXPECT_NE(access(Path("steam_appid.txt").c_str(), F_OK), 0);
}

// No library is installed before the first start, so loading it fails. One cause gives three error
// lines, as the failure is logged again on its way up, and the game must still run. The second
// start checks that the failed attempt is remembered.
TEST_F(SteamGame, WithoutTheLibraryTheStartUpFailsOnceAndTheGameRunsOn) {
    const std::string dir = Dir();
    // An app id above 0 is written to steam_appid.txt before the load is tried, which is why the
    // steamfile line comes first in the log.
    EXPECT_EQ(StartUpLog(480, Do("t_log", {"\"up\""}) + Show("steam_initialised")),
              "steamfile:" + dir + "/steam_appid.txt\n"
              "Steam_Init\n"
              "ERROR: Failed to load libsteam_api.so error N\n"
              "Failed LoadSteamLib() call: Error loading libsteam_api.so\n"
              "SteamInit failed: Error loading libsteam_api.so\n");
    EXPECT_EQ(Frames(2), 2);
    // "up" shows that the script ran in spite of the failure, and 0 is what steam_initialised
    // answers after it.
    EXPECT_EQ(Take(), "up;0;");
    // The file outlives the failed load and holds the bare digits, without a newline.
    EXPECT_EQ(ReadWholeFile(Path("steam_appid.txt")), "480");
    // Ends the first game but leaves the remembered Steam attempt in place, since
    // Steam_ResetForNextGame is not called here. The next start therefore logs a single line and
    // does not repeat the steamfile or Steam_Init lines.
    Finish();
    // A failed start-up is not tried again in the same run, even once the
    // library is there.
    InstallLibrary("full");
    EXPECT_EQ(StartUpLog(480), "Steam already initialised\n");
}

// Covers two failures that come after the library file itself was found: an entry point that is
// not there, and a client that refuses to initialise. Both must leave steam_initialised at 0 and
// the game running. The cases share one process, so each pass has to undo its own state before the
// next.
TEST_F(SteamGame, FailuresAfterTheLibraryLoadedAreReportedAndFreeIt) {
    struct Case {
        const char* variant;
        const char* initSafe;
        // The log shows the id without its sign: -7 is reported as appId 7.
        int appId;
        std::string log;
    } cases[] = {
        // A negative id writes no file and goes on.
        {"partial", "1", -7,
         "Steam being initialised with appId 7\n"
         "Steam_Init\n"
         "ERROR: Failed to find function SteamAPI_RegisterCallResult error N\n"
         "Failed LoadSteamLib() call: Failed to find steam api functions\n"
         "SteamInit failed: Failed to find steam api functions\n"},
        {"full", "0", -7,
         "Steam being initialised with appId 7\n"
         "Steam_Init\n"
         "Steam - SteamAPI_InitSafe\n"
         "SteamAPI_InitSafe() failed\n"
         "Steam_Init\n"
         "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)\n"},
    };
    for (const Case& c : cases) {
        InstallLibrary(c.variant);
        // Must be set before the start-up, which is when the library is asked to initialise. The
        // last argument, 1, lets the second case replace the value left by the first.
        setenv("FAKE_STEAM_INITSAFE", c.initSafe, 1);
        EXPECT_EQ(StartUpLog(c.appId, Show("steam_initialised")), c.log) << c.variant;
        EXPECT_EQ(Frames(1), 1);
        EXPECT_EQ(Take(), "0;");
        // With a negative id the file must be missing, unlike the run with id 480, where it is
        // written even though the load fails.
        EXPECT_NE(access(Path("steam_appid.txt").c_str(), F_OK), 0);
        // The game has to end before the calls are read, because a wrong shutdown call would be
        // made only at this point.
        Finish();
        // No pump and no shutdown call reach a library that failed.
        std::string calls = ReadWholeFile(Path("calls.txt"));
        EXPECT_EQ(calls.find("RunCallbacks"), std::string::npos) << c.variant;
        EXPECT_EQ(calls.find("Shutdown"), std::string::npos) << c.variant;
        // Without this the second case would get "Steam already initialised" instead of its own
        // log, as the test above shows for two starts in a row.
        Steam_ResetForNextGame();
        // Removes the first case's record, so that its calls cannot be taken for those of the
        // second.
        std::remove(Path("calls.txt").c_str());
    }
}

// Follows a start that succeeds although one interface is refused. The game's log and the
// library's own record of calls are both compared in full, so an extra, missing or reordered step
// fails the test.
TEST_F(SteamGame, AFullStartPumpsEachFrameAndShutsDown) {
    InstallLibrary("full");
    setenv("FAKE_STEAM_REFUSE", "STEAMUGC_INTERFACE_VERSION007", 1);
    // The client's warning is text, never a format.
    setenv("FAKE_STEAM_WARNING", "disk %s %n full\n", 1);
    EXPECT_EQ(StartUpLog(480, Show("steam_initialised")),
              "steamfile:" + Dir() + "/steam_appid.txt\n"
              "Steam_Init\n"
              "Steam - SteamAPI_InitSafe\n"
              "Steam - SteamClient()->SetWarningMessageHook()\n"
              "disk %s %n full\n"
              "Steam - Steam_UserStats_Init()\n"
              "Steam - Steam_RemoteStorage_Init()\n"
              "Steam - Steam_Screenshots_Init()\n"
              "Steam - Steam_Friends_Init()\n"
              "Steam - Steam_UGC_Init()\n"
              "Logged in steam user id " + std::to_string(0x0110000100abcdefULL) + "\n"
              "SteamUGC is NULL, stopping init\n"
              "g_bSteamInitialised being set to trueSteam_Init\n"
              "LoadSteamLib and _steamInit both ok\n");
    EXPECT_EQ(Frames(3), 3);
    // The answer is 1: a refused UGC interface ends the acquisition of interfaces but does not
    // fail the start-up.
    EXPECT_EQ(Take(), "1;");
    // Capturing begins after the frames have run, so the text found below can come only from
    // Finish.
    testing::internal::CaptureStdout();
    Finish();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Steam_Shutdown\n"), std::string::npos);

    // Interfaces in order, the utilities one without the user; acquisition
    // stops at the refused UGC interface. Three frames, three pumps.
    std::string expected = "InitSafe\n";
    // The refused version belongs in this list too, since the request is recorded even though it
    // is turned down. The ending " 0 9" on the utilities line differs from the others' " 7 9" in
    // the user value.
    for (const char* version :
         {"SteamUser018", "SteamFriends015", "SteamUtils007", "SteamMatchMaking009", "SteamMatchMakingServers002",
          "STEAMUSERSTATS_INTERFACE_VERSION011", "STEAMAPPS_INTERFACE_VERSION007", "SteamNetworking005",
          "STEAMREMOTESTORAGE_INTERFACE_VERSION013", "STEAMSCREENSHOTS_INTERFACE_VERSION002",
          "STEAMHTTP_INTERFACE_VERSION002", "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001", "SteamController003",
          "STEAMUGC_INTERFACE_VERSION007"})
        expected += std::string("GetInterface ") + version + (version == std::string("SteamUtils007") ? " 0 9\n" : " 7 9\n");
    // Stats are requested and screenshots hooked even though the UGC interface was refused. The
    // shutdown call comes last, after the three pumps.
    expected += "SetWarningMessageHook\nRequestCurrentStats\nHookScreenshots 1\nRunCallbacks\nRunCallbacks\nRunCallbacks\nShutdown\n";
    EXPECT_EQ(ReadWholeFile(Path("calls.txt")), expected);
}

// Splits the work over two events, because the stats arrive through a pump and cannot be there
// during create. The create event tries them too early and sets an alarm; the alarm event then
// uses them, and later frames let the store and its answer happen.
TEST_F(SteamGame, StatsAndAchievementsWaitForTheClientThenAreStored) {
    InstallLibrary("full");
    // In the create event the stats have not arrived: every operation
    // answers 0 (not -1) without asking the client.
    const std::string create = Show("steam_stats_ready") + Show("steam_get_stat_int", {"\"wins\""}) +
                               Show("steam_set_achievement", {"\"ACH_WIN\""}) +
                               Call("t_alarm", Push("1") + Push("0"), 2);
    // The order matters, as later answers depend on earlier calls. Setting "wins" to 5.7 reads
    // back as 5, since an int stat drops the fraction, and a rate of 9 over 3 reads back as 3. The
    // achievement goes 0, 1, 0 as it is set and cleared, and "wins" is 0 after the reset.
    const std::string alarm =
        Show("steam_stats_ready") + Show("steam_set_stat_int", {"\"wins\"", "5.7"}) +
        Show("steam_get_stat_int", {"\"wins\""}) + Show("steam_set_stat_float", {"\"speed\"", "2.5"}) +
        Show("steam_get_stat_float", {"\"speed\""}) + Show("steam_set_stat_avg_rate", {"\"rate\"", "9", "3"}) +
        Show("steam_get_stat_avg_rate", {"\"rate\""}) + Show("steam_get_achievement", {"\"ACH_WIN\""}) +
        Show("steam_set_achievement", {"\"ACH_WIN\""}) + Show("steam_get_achievement", {"\"ACH_WIN\""}) +
        Show("steam_clear_achievement", {"\"ACH_WIN\""}) + Show("steam_get_achievement", {"\"ACH_WIN\""}) +
        Show("steam_is_user_logged_on") + Show("steam_get_app_id") + Show("steam_get_user_account_id") +
        Keep("user", "steam_get_user_steam_id") + Show("is_int64", {"global.user"}) + ShowVar("global.user") +
        Show("steam_reset_all_stats") + Show("steam_get_stat_int", {"\"wins\""});
    // The game text is written out here because the probe object needs an alarm event besides its
    // create event.
    std::string game = "[header]\nversion = 15\nsteam_app_id = 480\n[asm]\n.code probe\n" + create +
                       "    exit.i\n.code probe_alarm\n" + alarm +
                       "    exit.i\n[object obj_probe]\nevent create 0 = probe\nevent alarm 0 = probe_alarm\n"
                       "[room room_one]\ninstance = obj_probe 0 0\n";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Start(game));
    // Four frames leave room for the stats to arrive, the alarm to fire, the next pump to store
    // the changes and the answer to come back.
    EXPECT_EQ(Frames(4), 4);
    Finish();
    const std::string out = testing::internal::GetCapturedStdout();
    // The first three zeros come from the create event, the rest from the alarm. The account id
    // 11259375 is the low 32 bits of the user id, 0x00abcdef; the user id itself needs an int64,
    // which the 1 before it confirms.
    EXPECT_EQ(Take(),
              "0;0;0;"
              "1;1;5;1;2.50;1;3;0;1;1;1;0;1;480;11259375;1;" +
                  std::to_string(int64_t(0x0110000100abcdefLL)) + ";0;0;");
    // Received once, then every change stored by the pump of the next
    // frame, once; the other app's store answer is not reported.
    const std::string frameLog = out.substr(out.find("LoadSteamLib and _steamInit both ok"));
    // Counts the places where the text occurs, searching on from one character past each hit. It
    // looks at frameLog alone, so lines logged before the start-up's success message do not count.
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = frameLog.find(text); at != std::string::npos; at = frameLog.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Received stats and achievements from Steam\n"), 1u);
    // The alarm makes many changes, yet one store covers them all.
    EXPECT_EQ(count("StoreStats called\n"), 1u);
    EXPECT_EQ(count("StoreStats - success\n"), 1u);
    EXPECT_EQ(count("Error storing stats"), 0u);
    const std::string calls = ReadWholeFile(Path("calls.txt"));
    // The reset is the last change of the alarm event. A pump stands between it and StoreStats,
    // which shows that the store waits for the next frame instead of following each change.
    EXPECT_NE(calls.find("ResetAllStats 0\nRunCallbacks\nStoreStats\n"), std::string::npos) << calls;
}

}  // namespace
