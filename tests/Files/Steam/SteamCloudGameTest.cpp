// Cloud files, the overlay, persona names, screenshots and the workshop
// publishing of cloud files, against the stand-in client.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "Files/IO/AsyncRequest.h"
#include "support/FileContents.h"
#include "tests/Files/Steam/SteamGameFixture.h"

namespace {

using namespace steamgame;

TEST_F(SteamGame, CloudFilesOverlayAndScreenshotsGoThroughTheClient) {
    InstallLibrary("full");
    // Sharing copy.txt is made to fail, which only the alarm's publish attempts, as its preview;
    // the create event's publish has an empty preview and still succeeds. TearDown unsets the
    // variable, so later games are not affected.
    setenv("FAKE_STEAM_SHARE_FAILS", "copy.txt", 1);
    // These nine bytes reach the cloud through steam_file_write_file, hence the 9 in the recorded
    // write of copy.txt.
    Touch("local.txt", "from disk");
    Touch("shot.png", "bundle");
    ASSERT_EQ(std::system(("mkdir -p '" + Path("data/Game") + "'").c_str()), 0);
    // The client records the path it is given and not the contents, so the directory in that path
    // tells which of the two files of this name was picked.
    Touch("data/Game/shot.png", "saved");
    // The logged values follow the order of these calls. Free quota is 992 of 1000 because 5 + 3 +
    // 0 bytes are stored by then. The screenshot handle 2147483653 lies above the signed 32-bit
    // range and has to come out positive. Of the overlay numbers 5, 6 and -1 only the first is
    // accepted, and the second publish gives 0 because the first is still under way.
    const std::string create =
        Show("steam_is_cloud_enabled_for_app") + Show("steam_is_cloud_enabled_for_account") +
        // Sizes past the text are clamped to it.
        Show("steam_file_write", {"\"save.txt\"", "\"hello world\"", "5"}) +
        Show("steam_file_write", {"\"big.txt\"", "\"abc\"", "1000"}) +
        Show("steam_file_write", {"\"neg.txt\"", "\"abc\"", "-4"}) + Show("steam_file_read", {"\"save.txt\""}) +
        Show("steam_file_read", {"\"missing\""}) + Show("steam_file_read", {"\"neg.txt\""}) +
        Show("steam_file_size", {"\"big.txt\""}) + Show("steam_file_exists", {"\"save.txt\""}) +
        Show("steam_file_persisted", {"\"save.txt\""}) + Show("steam_get_quota_total") + Show("steam_get_quota_free") +
        Show("steam_file_write_file", {"\"copy.txt\"", "\"local.txt\""}) + Show("steam_file_read", {"\"copy.txt\""}) +
        Show("steam_file_write_file", {"\"x\"", "\"nofile\""}) + Show("steam_file_delete", {"\"big.txt\""}) +
        Show("steam_file_exists", {"\"big.txt\""}) + Show("steam_activate_overlay", {"5"}) +
        Show("steam_activate_overlay", {"6"}) + Show("steam_activate_overlay", {"-1"}) +
        Show("steam_is_overlay_activated") + Show("steam_is_overlay_enabled") + Show("steam_get_persona_name") +
        Show("steam_current_game_language", {"0"}) + Show("steam_available_languages", {"0"}) +
        Show("steam_send_screenshot", {"\"shot.png\"", "64", "32"}) +
        Show("steam_send_screenshot", {"\"nofile.png\"", "1", "1"}) + Show("steam_file_share", {"\"save.txt\""}) +
        Show("steam_file_share", {"\"nope\""}) +
        Show("steam_publish_workshop_file", {"\"save.txt\"", "\"\"", "\"T\"", "\"D\""}) +
        Show("steam_publish_workshop_file", {"\"save.txt\"", "\"\"", "\"T\"", "\"D\""}) +
        Show("steam_get_user_persona_name", {"1001"}) + Show("steam_get_user_persona_name", {"1002"}) +
        Show("steam_activate_overlay_store", {"480"}) + Show("steam_activate_overlay_browser", {"\"https://example.org\""}) +
        Show("steam_activate_overlay_user", {"\"steamid\"", "1001"}) + Call("t_alarm", Push("5") + Push("0"), 2);
    // By the time this runs, callbacks have reported the overlay as active, so the value that was
    // 0 in the create event is now 1. Asking for the screenshot request clears it, hence 1 and
    // then 0. The first publish has finished, so a new one is accepted; the one after it is turned
    // down as already in progress before its missing preview is looked at.
    const std::string alarm =
        Show("steam_is_overlay_activated") + Show("steam_is_screenshot_requested") +
        Show("steam_is_screenshot_requested") +
        Show("steam_publish_workshop_file", {"\"save.txt\"", "\"copy.txt\"", "\"T2\"", "\"D2\""}) +
        Show("steam_publish_workshop_file", {"\"save.txt\"", "\"nothere\"", "\"T3\"", "\"D3\""});
    std::string onEvent;
    // Each Steam event logs these three values in this order. Just one such group is expected,
    // between the create event's values and the alarm's, so a further event would break the
    // comparison.
    for (const char* key : {"event_type", "persona_name", "steamid"})
        onEvent += Show("ds_map_find_value", {"builtin.async_load", std::string("\"") + key + "\""});
    // The app id given here comes back as the 480 in the recorded PublishWorkshopFile call.
    const std::string game = "[header]\nversion = 15\nsteam_app_id = 480\n[asm]\n.code probe\n" + create +
                             "    exit.i\n.code probe_alarm\n" + alarm + "    exit.i\n.code on_steam\n" + onEvent +
                             "    exit.i\n[object obj_probe]\nevent create 0 = probe\nevent alarm 0 = probe_alarm\n"
                             "event other 69 = on_steam\n[room room_one]\ninstance = obj_probe 0 0\n";
    // Request ids count on over the process, from where earlier games left them.
    const int32_t firstId = g_AsyncRequestId;
    // Capturing has to begin before Start, because the create event's messages are printed while
    // the game starts, and to last past Finish, which prints Steam_Shutdown.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Start(game));
    // Ten frames give the ten recorded RunCallbacks: five before the alarm's calls and five after,
    // enough for the results of its two shares to arrive.
    EXPECT_EQ(Frames(10), 10);
    Finish();
    std::string out = testing::internal::GetCapturedStdout();
    // The persona of a user the client knows comes as an event; the other
    // request's id is skipped by the event's own record.
    EXPECT_EQ(Take(),
              "1;1;1;1;1;hello;;;3;1;1;1000;992;1;from disk;0;1;0;"
              "1;0;0;0;1;Me;english;english,german;2147483653;-1;1;0;1;0;" +
                  std::to_string(firstId) + ";" + std::to_string(firstId + 2) +
                  ";1;1;1;"
              "user_persona_name;Ann \"the \\ best\";1001;"
              "1;1;0;1;0;");
    // Writes forget the file first and sync it everywhere; the screenshot in
    // the save area wins over the bundle's; the first publish shares its
    // file, then publishes it; the second's failed preview share ends it.
    std::string calls = ReadWholeFile(Path("calls.txt"));
    // Drops the start-up calls recorded ahead of the screenshot hook. If that call were absent,
    // find would return npos and substr would throw.
    calls = calls.substr(calls.find("HookScreenshots"));
    EXPECT_EQ(std::regex_replace(calls, std::regex(Dir()), "DIR"),
              "HookScreenshots 1\n"
              "FileForget save.txt\nFileWrite save.txt 5\nSetSyncPlatforms save.txt ffffffff\n"
              "FileForget big.txt\nFileWrite big.txt 3\nSetSyncPlatforms big.txt ffffffff\n"
              "FileForget neg.txt\nFileWrite neg.txt 0\nSetSyncPlatforms neg.txt ffffffff\n"
              "FileForget copy.txt\nFileWrite copy.txt 9\nSetSyncPlatforms copy.txt ffffffff\n"
              "ActivateGameOverlay Achievements\n"
              "AddScreenshotToLibrary DIR/data/Game/shot.png 64 32\n"
              "FileShare save.txt\nFileShare save.txt\n"
              "ActivateGameOverlayToStore 480 0\nActivateGameOverlayToWebPage https://example.org\n"
              "ActivateGameOverlayToUser steamid 1001\n"
              "RunCallbacks\nPublishWorkshopFile save.txt||480|T|D|0|0\n"
              "RunCallbacks\nRunCallbacks\nRunCallbacks\nRunCallbacks\n"
              "FileShare save.txt\nFileShare copy.txt\n"
              "RunCallbacks\nRunCallbacks\nRunCallbacks\nRunCallbacks\nRunCallbacks\nShutdown\n");
    // From the start of the game to Steam's shut-down (the frame summary follows).
    // The memory line after the game start has a count of its own.
    const size_t usage = out.find("Total memory used = ");
    // The length runs from the start of the memory line through its newline, so the lines around
    // it join up cleanly.
    if (usage != std::string::npos) out.erase(usage, out.find('\n', usage) + 1 - usage);
    // Both offsets are taken after the erase, which moves the text behind it.
    const size_t from = out.find("StartGame()"), to = out.find("Steam_Shutdown\n");
    ASSERT_NE(to, std::string::npos) << out;
    // 15 is the length of "Steam_Shutdown" with its newline, which keeps that line in the compared
    // text.
    EXPECT_EQ(out.substr(from, to + 15 - from),
              "StartGame()\n"
              "File read failed: file does not exist\n"
              "Failed to find local file nofile\n"
              "steam_send_screenshot: failed to find file nofile.png\n"
              "Uploading save.txt to cloud...\n"
              "File share failed: \"nope\" does not exist, must write first\n"
              "workshop publish - uploading to cloud...\n"
              "Workshop publish already in progress...\n"
              "StartGame() - DONE\n**********************************.\nEntering main loop.\n"
              "**********************************.\n"
              "Received stats and achievements from Steam\n"
              "Steam overlay now active\n"
              "File share success\nFile share success\nworkshop publish success\n"
              "workshop publish - uploading to cloud...\n"
              "Workshop publish already in progress...\n"
              "File share success\nFile share failed with error: 2\n"
              "Steam_Shutdown\n");
}

}  // namespace
