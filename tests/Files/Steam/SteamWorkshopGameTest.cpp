// The workshop against the stand-in client: installed items' folders are
// opened to the game's files at start-up and on install, subscriptions,
// item details, catalogue queries and content downloads come back as
// Steam events, and downloads land only inside the save area.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "support/FileContents.h"
#include "tests/Files/Steam/SteamGameFixture.h"

namespace {

using namespace steamgame;

// The create event makes all the requests, and their answers come back later through the pump as
// events that on_steam logs. The test then compares four views of the same run: the script's log,
// the downloaded file, the game's output and the client's record of calls.
TEST_F(SteamGame, WorkshopItemsQueriesAndDownloadsAnswerAsEvents) {
    InstallLibrary("full");
    setenv("FAKE_STEAM_WORKSHOP", Path("workshop").c_str(), 1);
    // Show logs an answer at once, while Do drops it, so requests made with Do are seen only
    // through their events. The log reads in this order: 2 items, 2 listed, the second being 12,
    // then that item's install data with size 4096, and so on. global.q is reused once the first
    // query is sent, so the handles are told apart only in the client's record.
    const std::string create =
        Show("steam_ugc_num_subscribed_items") + Keep("list", "ds_list_create") +
        Show("steam_ugc_get_subscribed_items", {"global.list"}) + Show("ds_list_find_value", {"global.list", "1"}) +
        Keep("map", "ds_map_create") + Show("steam_ugc_get_item_install_info", {"12", "global.map"}) +
        Show("ds_map_find_value", {"global.map", "\"legacy_item\""}) +
        Show("ds_map_find_value", {"global.map", "\"size_on_disk\""}) +
        Show("steam_ugc_get_item_update_info", {"13", "global.map"}) +
        Show("ds_map_find_value", {"global.map", "\"needs_update\""}) +
        Show("ds_map_find_value", {"global.map", "\"bytes_downloaded\""}) +
        Show("steam_ugc_get_item_update_info", {"11", "-1"}) +
        Keep("q", "steam_ugc_create_query_all", {"0", "0", "1"}) + Show("is_int64", {"global.q"}) +
        Show("steam_ugc_query_add_required_tag", {"global.q", "\"maps\""}) +
        Show("steam_ugc_query_set_match_any_tag", {"global.q", "1"}) + Do("steam_ugc_send_query", {"global.q"}) +
        Keep("q", "steam_ugc_create_query_user", {"1", "2", "3", "4"}) +
        Show("steam_ugc_query_set_return_total_only", {"global.q", "1"}) + Do("steam_ugc_send_query", {"global.q"}) +
        Do("steam_ugc_request_item_details", {"11", "60"}) + Do("steam_ugc_request_item_details", {"99", "60"}) +
        Do("steam_ugc_subscribe_item", {"14"}) + Do("steam_ugc_unsubscribe_item", {"15"}) +
        Do("steam_ugc_download", {"777", "\"levels/one.dat\""}) +
        Show("steam_ugc_download", {"778", "\"../../outside.dat\""});
    std::string onEvent;
    // The order of the keys fixes the columns of the expected event lines below. A key that the
    // event's map lacks is logged as "undefined", so absent keys are checked as well as present
    // ones.
    for (const char* key : {"event_type", "result", "published_file_id", "title", "num_results", "total_matching",
                            "cached_data", "dest_filename", "original_filename", "ugc_handle"})
        onEvent += Show("ds_map_find_value", {"builtin.async_load", std::string("\"") + key + "\""});
    // Only the presence of a results list is logged, not its contents. The "|" closes the event,
    // so an event makes twelve entries: ten keys, this flag and the bar.
    onEvent += Show("ds_map_exists", {"builtin.async_load", "\"results_list\""}) + Do("t_log", {"\"|\""});
    // The handler is bound to event other 69, through which the Steam answers reach the object.
    const std::string game = "[header]\nversion = 15\nsteam_app_id = 480\n[asm]\n.code probe\n" + create +
                             "    exit.i\n.code on_steam\n" + onEvent +
                             "    exit.i\n[object obj_probe]\nevent create 0 = probe\n"
                             "event other 69 = on_steam\n[room room_one]\ninstance = obj_probe 0 0\n";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Start(game));
    EXPECT_EQ(Frames(4), 4);
    Finish();
    // The test's own directory is replaced by DIR, so the expected text does not depend on where
    // the test runs.
    const std::string out = std::regex_replace(testing::internal::GetCapturedStdout(), std::regex(Dir()), "DIR");
    std::string log = Take();
    // The destination leading out of the save area is refused (-1).
    EXPECT_EQ(log.substr(0, log.find("ugc_item_subscribed")), "2;2;12;1;1;4096;1;1;50;0;1;1;1;1;-1;");
    // Keys: event_type result published_file_id title num_results
    // total_matching cached_data dest_filename original_filename ugc_handle,
    // then whether a results list came. The other app's subscription and
    // the failed lookup's item keys are absent.
    const std::string u = "undefined;";
    // The client's own notices come first, then the answers to requests. The first query has 3
    // results of 3 and a list; the second asked for the total only, so it has 0 results, still a
    // total of 3, and no list. Looking up item 99 gives result 9, and a failed unsubscribe still
    // names its item, 15.
    EXPECT_EQ(log.substr(log.find("ugc_item_subscribed")),
              "ugc_item_subscribed;" + u + "14;" + u + u + u + u + u + u + u + "0;|;"
              "ugc_item_installed;" + u + "13;" + u + u + u + u + u + u + u + "0;|;"
              "ugc_item_unsubscribed;" + u + "15;" + u + u + u + u + u + u + u + "0;|;"
              "ugc_query;1;" + u + u + "3;3;0;" + u + u + u + "1;|;"
              "ugc_query;1;" + u + u + "0;3;0;" + u + u + u + "0;|;"
              "ugc_item_details;1;11;Item 11;" + u + u + "1;" + u + u + u + "0;|;"
              "ugc_item_details;9;" + u + u + u + u + "1;" + u + u + u + "0;|;"
              "ugc_subscribe_item;1;14;" + u + u + u + u + u + u + u + "0;|;"
              "ugc_unsubscribe_item;2;15;" + u + u + u + u + u + u + u + "0;|;"
              "ugc_download;1;" + u + u + u + u + u + "levels/one.dat;level777.dat;777;0;|;");
    // The game gave a relative destination, which ends up under data/Game. The event above still
    // reports it as the game wrote it.
    EXPECT_EQ(ReadWholeFile(Path("data/Game/levels/one.dat")), "workshop content");
    // Subscribed items' folders (a legacy item's file's folder) are opened
    // once; item 13 lies inside item 11's folder and adds nothing.
    EXPECT_NE(out.find("Steam - Steam_UGC_Init()\nLogged in steam user id 76561197971525103\n"
                       "Found 2 subscribed items\nAdding Workshop Item to whitelist: DIR/workshop/11\n"
                       "Adding Workshop Item to whitelist: DIR/workshop/12\n"),
              std::string::npos)
        << out;
    // The refused path is reported as the script gave it. No request for 778 appears in the
    // client's calls below, so the refusal happens before the client is asked.
    EXPECT_NE(out.find("steam_ugc_download: destination ../../outside.dat is outside the save area\n"),
              std::string::npos);
    // The install line prints its item in hexadecimal, so d is item 13, while the two lines around
    // it print decimal numbers.
    EXPECT_NE(out.find("Steam UGC - an item was subscribed (14)\nSteamUGC - an item was installed (d)\n"
                       "Steam UGC - an item was unsubscribed (15)\nSteam_Shutdown\n"),
              std::string::npos)
        << out;
    std::string calls = ReadWholeFile(Path("calls.txt"));
    // The record is cut at HookScreenshots to skip the interface requests. The game's app id, 480,
    // and the account number 11259375 are filled in by the runtime, as the script passes neither.
    // The queries have the handles 901 and 902, and both are released only after the first pump,
    // once their results have been delivered.
    EXPECT_EQ(std::regex_replace(calls.substr(calls.find("HookScreenshots")), std::regex(Dir()), "DIR"),
              "HookScreenshots 1\nCreateQueryAllUGCRequest 0 0 0 480 1\nAddRequiredTag 901 maps\n"
              "SetMatchAnyTag 901 1\nSendQueryUGCRequest 901\nCreateQueryUserUGCRequest 11259375 1 2 3 0 480 4\n"
              "SetReturnTotalOnly 902 1\nSendQueryUGCRequest 902\nSubscribeItem 14\nUnsubscribeItem 15\n"
              "UGCDownloadToLocation 777 DIR/data/Game/levels/one.dat 0\nRunCallbacks\n"
              "ReleaseQueryUGCRequest 901\nReleaseQueryUGCRequest 902\nRunCallbacks\nRunCallbacks\nRunCallbacks\n"
              "Shutdown\n");
}

}  // namespace

namespace {

using namespace steamgame;

// Sets global.NAME to an array of the values, in order.
std::string ArrayOf(const std::string& name, std::initializer_list<std::string> values) {
    std::string code;
    // Counts up from 0 once per value, so the array has no gaps.
    int index = 0;
    // Each value becomes three instructions: push the value, push its index, store into the array.
    // For {"1", "2"} that puts 1 at index 0 and 2 at index 1. An empty list yields no code, so the
    // global would stay unset.
    for (const std::string& v : values)
        code += Push(v) + "    push.e " + std::to_string(index++) + "\n    pop.v.v global." + name + "[]\n";
    return code;
}

// Checks an upload from item creation to the answer for the submitted update, with good and bad
// values side by side. Some bad values are stopped before the client and others are refused by it;
// comparing the script's answers with the client's record shows which is which.
TEST_F(SteamGame, PublishingCreatesAnItemAndSubmitsAnUpdateOfIt) {
    InstallLibrary("full");
    // The content folder must exist before the game starts, since a folder that cannot be found is
    // refused. The quotes keep a path with spaces in one piece.
    ASSERT_EQ(std::system(("mkdir -p '" + Path("data/Game/mylevel") + "'").c_str()), 0);
    // The item number 5000 is written out because the event that reports it comes only after this
    // code has run. The progress calls build on each other: the first finds PreparingConfig, the
    // second passes no map, and the third finds code 3, UploadingContent, with 25 of 4096 bytes
    // done, though no frame has passed.
    const std::string create =
        Do("steam_ugc_create_item", {"480", "0"}) + Keep("u", "steam_ugc_start_item_update", {"480", "5000"}) +
        Show("is_int64", {"global.u"}) + Show("steam_ugc_set_item_title", {"global.u", "\"My level\""}) +
        Show("steam_ugc_set_item_description", {"global.u", "\"Hard\""}) +
        Show("steam_ugc_set_item_visibility", {"global.u", "0"}) +
        Show("steam_ugc_set_item_visibility", {"global.u", "9"}) + ArrayOf("tags", {"5", "\"maps\"", "\"hard\""}) +
        Show("steam_ugc_set_item_tags", {"global.u", "global.tags"}) + ArrayOf("numbers", {"1", "2"}) +
        Show("steam_ugc_set_item_tags", {"global.u", "global.numbers"}) +
        Show("steam_ugc_set_item_tags", {"global.u", "7"}) +
        Show("steam_ugc_set_item_content", {"global.u", "\"mylevel\""}) +
        Show("steam_ugc_set_item_content", {"global.u", "\"nowhere\""}) +
        Show("steam_ugc_set_item_content", {"global.u", "\"../../../etc\""}) +
        Show("steam_ugc_set_item_preview", {"global.u", "\"game.win\""}) +
        Show("steam_ugc_set_item_preview", {"global.u", "\"missing.png\""}) + Keep("m", "ds_map_create") +
        Show("steam_ugc_get_item_update_progress", {"global.u", "global.m"}) +
        Show("ds_map_find_value", {"global.m", "\"status_string\""}) +
        Show("steam_ugc_get_item_update_progress", {"global.u", "-1"}) +
        Show("steam_ugc_get_item_update_progress", {"global.u", "global.m"}) +
        Show("ds_map_find_value", {"global.m", "\"status_code\""}) +
        Show("ds_map_find_value", {"global.m", "\"status_string\""}) +
        Show("ds_map_find_value", {"global.m", "\"bytes_processed\""}) +
        Show("ds_map_find_value", {"global.m", "\"bytes_total\""}) +
        Do("steam_ugc_submit_item_update", {"global.u", "\"first\""}) +
        Keep("v", "steam_ugc_start_item_update", {"480", "5001"}) +
        Do("steam_ugc_submit_item_update", {"global.v", "\"second\""}) + Do("t_log", {"\"|\""});
    std::string onEvent;
    // Update events carry no published_file_id, so their fourth column is "undefined"; the
    // creation event has 5000 there.
    for (const char* key : {"event_type", "result", "legal_agreement_required", "published_file_id"})
        onEvent += Show("ds_map_find_value", {"builtin.async_load", std::string("\"") + key + "\""});
    onEvent += Do("t_log", {"\"|\""});
    const std::string game = "[header]\nversion = 15\nsteam_app_id = 480\n[asm]\n.code probe\n" + create +
                             "    exit.i\n.code on_steam\n" + onEvent +
                             "    exit.i\n[object obj_probe]\nevent create 0 = probe\n"
                             "event other 69 = on_steam\n[room room_one]\ninstance = obj_probe 0 0\n";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Start(game));
    EXPECT_EQ(Frames(3), 3);
    Finish();
    const std::string out = std::regex_replace(testing::internal::GetCapturedStdout(), std::regex(Dir()), "DIR");
    // The update handle is a 64-bit integer; a refused visibility, tags of
    // no text and folders or files that are not there (or lie outside the
    // game's reach) answer 0; progress answers 1 even without a map.
    const std::string u = "undefined;";
    // The part up to the first bar comes from the create event. Three events follow: the new item
    // with its legal agreement flag at 1, the first update with result 1, and the second, for item
    // 5001, with result 8.
    EXPECT_EQ(Take(), "1;1;1;1;0;1;0;0;1;0;0;1;0;1;PreparingConfig;1;1;3;UploadingContent;25;4096;|;"
                      "ugc_create_item;1;1;5000;|;"
                      "ugc_update_item;1;0;" + u + "|;"
                      "ugc_update_item;8;0;" + u + "|;");
    std::string calls = ReadWholeFile(Path("calls.txt"));
    // Visibility 9 does reach the client, so its 0 is the client's own refusal. The array of
    // numbers, the plain 7 and the missing folders and file leave no line here, as they are
    // stopped earlier. The tag array 5, "maps", "hard" arrives as "maps,hard", without the number.
    EXPECT_EQ(std::regex_replace(calls.substr(calls.find("CreateItem")), std::regex(Dir()), "DIR"),
              "CreateItem 480 0\nStartItemUpdate 480 5000\nSetItemTitle 71 My level\nSetItemDescription 71 Hard\n"
              "SetItemVisibility 71 0\nSetItemVisibility 71 9\nSetItemTags 71 maps,hard\n"
              "SetItemContent 71 DIR/data/Game/mylevel\nSetItemPreview 71 DIR/game.win\n"
              "SubmitItemUpdate 71 first\nStartItemUpdate 480 5001\nSubmitItemUpdate 72 second\n"
              "RunCallbacks\nRunCallbacks\nRunCallbacks\nShutdown\n");
    // The lines are searched for one by one, so their order in the output is not checked. Accepted
    // paths are logged in full, followed by the client's result, while refused ones appear as the
    // script gave them.
    for (const char* line : {"Found content directory: DIR/data/Game/mylevel\nSetItemContent result=1\n",
                             "ERROR:failed to find content directory nowhere\n",
                             "ERROR:failed to find content directory ../../../etc\n",
                             "found preview file: DIR/game.win\nSetItemPreview result=1\n",
                             "ERROR:failed to find preview file missing.png\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

}  // namespace
