// Leaderboards against the stand-in client: requests made before their
// board is found wait and are sent when it is, a board the client lacks
// turns its waiting downloads into failures, and every result reaches the
// game as a Steam event whose entries text is JSON (read back by Python's
// json module).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileContents.h"
#include "tests/Files/Steam/SteamGameFixture.h"

namespace {

using namespace steamgame;

constexpr const char* kEventKeys[] = {"event_type", "lb_name", "post_id", "success", "updated",
                                      "score",      "id",      "status",  "num_entries"};

std::string SteamGameWithEvents(const std::string& create) {
    std::string onEvent;
    for (const char* key : kEventKeys) onEvent += Show("ds_map_find_value", {"builtin.async_load", std::string("\"") + key + "\""});
    onEvent += Show("ds_map_find_value", {"builtin.async_load", "\"entries\""});
    return "[header]\nversion = 15\nsteam_app_id = 480\n[asm]\n.code probe\n" + create +
           "    exit.i\n.code on_steam\n" + onEvent +
           "    exit.i\n[object obj_probe]\nevent create 0 = probe\nevent other 69 = on_steam\n"
           "[room room_one]\ninstance = obj_probe 0 0\n";
}

std::vector<std::string> Tokens(const std::string& log) {
    std::vector<std::string> out;
    std::string token;
    std::istringstream in(log);
    while (std::getline(in, token, ';')) out.push_back(token);
    return out;
}

// What Python's json module reads from the entries text: one line per entry
// (name as Python shows it, score, rank, the score details' byte count and
// the details: their bytes in hexadecimal, or for 64 bytes and more their
// count and whether they are the bytes 01 02 03 04 over and over).
std::string ParsedByPython(const std::string& dir, const std::string& text) {
    const std::string file = dir + "/entries.json";
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return "(cannot write)";
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    const std::string script =
        "import base64,json,sys\n"
        "for e in json.load(open(sys.argv[1]))['entries']:\n"
        "    d = base64.b64decode(e.get('data', ''))\n"
        "    shown = (len(d), d == bytes([1, 2, 3, 4]) * (len(d) // 4)) if len(d) >= 64 else d.hex()\n"
        "    print(repr(e['name']), e['score'], e['rank'], shown)\n";
    const std::string scriptFile = dir + "/entries.py";
    FILE* py = std::fopen(scriptFile.c_str(), "wb");
    if (!py) return "(cannot write)";
    std::fputs(script.c_str(), py);
    std::fclose(py);
    const std::string cmd = "python3 '" + scriptFile + "' '" + file + "' > '" + dir + "/parsed.txt' 2>&1";
    if (std::system(cmd.c_str()) != 0) return "(python failed: " + ReadWholeFile(dir + "/parsed.txt") + ")";
    return ReadWholeFile(dir + "/parsed.txt");
}

TEST_F(SteamGame, LeaderboardRequestsWaitForTheirBoardAndAnswerAsEvents) {
    if (std::system("python3 -c 'pass' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    InstallLibrary("full");
    setenv("FAKE_STEAM_BOARDS", "hiscores", 1);
    setenv("FAKE_STEAM_FIND_IO_FAILS", "1", 1);
    // 300 bytes of details, cut to 256: 01 02 03 04 repeated.
    const std::string create =
        Keep("buf", "buffer_create", {"300", "0", "1"}) + Do("buffer_fill", {"global.buf", "0", "5", "67305985", "300"}) +
        Show("steam_upload_score", {"\"hiscores\"", "300"}) + Show("steam_download_scores", {"\"hiscores\"", "1", "10"}) +
        Show("steam_upload_score_buffer", {"\"hiscores\"", "700", "global.buf"}) +
        Show("steam_download_scores", {"\"nosuch\"", "1", "10"}) + Show("steam_create_leaderboard", {"\"fresh\"", "2", "1"}) +
        Show("steam_create_leaderboard", {"\"fresh\"", "2", "1"}) + Show("steam_download_friends_scores", {"\"fresh\""}) +
        Show("steam_upload_score_buffer", {"\"nosuch\"", "5", "99"});
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Start(SteamGameWithEvents(create)));
    EXPECT_EQ(Frames(6), 6);
    Finish();
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> tokens = Tokens(Take());
    ASSERT_GE(tokens.size(), 8u);
    // Post ids count from 1; downloads answer their request ids, named here.
    // The second create of "fresh" sends nothing more but still answers 1.
    EXPECT_EQ(tokens[0] + tokens[2] + tokens[4] + tokens[5] + tokens[7], "12113");
    const std::string hi = tokens[1], nosuch = tokens[3], fresh = tokens[6];
    std::map<std::string, std::string> ids = {{hi, "HI"}, {nosuch, "NOSUCH"}, {fresh, "FRESH"}};
    EXPECT_EQ(ids.size(), 3u);
    std::string events, entries;
    for (size_t at = 8; at + 10 <= tokens.size(); at += 10) {
        for (size_t k = 0; k < 9; ++k) events += (k == 6 && ids.count(tokens[at + k]) ? ids[tokens[at + k]] : tokens[at + k]) + " ";
        events += "\n";
        if (tokens[at] == "leaderboard_download" && tokens[at + 1] == "hiscores") entries = tokens[at + 9];
    }
    // Keys: event_type lb_name post_id success updated score id status
    // num_entries. The queued requests went newest first, so 700 was kept
    // before 300 arrived; the board the client lacks failed its download
    // and lost its upload without an event.
    EXPECT_EQ(events,
              "leaderboard_download 0 undefined undefined undefined undefined NOSUCH -1 0 \n"
              "leaderboard_download fresh undefined undefined undefined undefined FRESH 0 2 \n"
              "leaderboard_download hiscores undefined undefined undefined undefined HI 0 3 \n"
              "leaderboard_upload hiscores 2 1 1 700 undefined undefined undefined \n"
              "leaderboard_upload hiscores 1 1 0 300 undefined undefined undefined \n");
    EXPECT_EQ(ParsedByPython(Dir(), entries),
              "'Me' 700 1 (256, True)\n"
              "'Ann \"the \\\\ best\"' 500 2 \n"
              "'Bob\\tTab\\x01' 100 3 070000000800000009000000\n");
    EXPECT_NE(out.find("steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 bytes\n"
                       "buffer index 99 does not exist - no data will be uploaded\n"),
              std::string::npos);
    // The first find fails on I/O and is sent again; one find per board.
    EXPECT_NE(out.find("Received stats and achievements from Steam\n"
                       "IO Error finding leaderboard \"hiscores\" - retrying\n"
                       "Failed to find leaderboard \"nosuch\"\n"
                       "found leaderboard: fresh\n"
                       "Sending queued LB get: fresh, " + fresh + ", 2, 0, 0 \n"
                       "found leaderboard: hiscores\n"
                       "Sending queued LB post: hiscores, 700 \n"
                       "Sending queued LB get: hiscores, " + hi + ", 0, 1, 10 \n"
                       "Sending queued LB post: hiscores, 300 \n"
                       "got scores for lb:fresh 2 entries\n"
                       "uploaded score 700 to lb hiscores - score was updated\n"
                       "got scores for lb:hiscores 3 entries\n"
                       "uploaded score 300 to lb hiscores - score was not updated\n"),
              std::string::npos)
        << out;
    const std::string calls = ReadWholeFile(Path("calls.txt"));
    EXPECT_NE(calls.find("FindLeaderboard hiscores\nFindLeaderboard nosuch\nFindOrCreateLeaderboard fresh 2 1\n"
                         "RunCallbacks\nFindLeaderboard hiscores\n"),
              std::string::npos)
        << calls;
    EXPECT_NE(calls.find("UploadLeaderboardScore 1 1 700 64\n"), std::string::npos) << calls;
}


TEST_F(SteamGame, LeaderboardsNeedTheUserLoggedOn) {
    InstallLibrary("full");
    setenv("FAKE_STEAM_LOGGED_OFF", "1", 1);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Start(SteamGameWithEvents(
        Show("steam_create_leaderboard", {"\"b\"", "1", "1"}) + Show("steam_upload_score", {"\"b\"", "1"}) +
        Show("steam_upload_score_buffer", {"\"b\"", "1", "-1"}) + Show("steam_download_scores", {"\"b\"", "1", "2"}) +
        Show("steam_download_scores_around_user", {"\"b\"", "-1", "1"}) + Show("steam_download_friends_scores", {"\"b\""}))));
    EXPECT_EQ(Frames(3), 3);
    Finish();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Take(), "0;-1;-1;-1;-1;-1;");
    EXPECT_NE(out.find("Create leaderboard failed: must be logged on\nUpload score failed: must be logged on\n"
                       "Upload score failed: must be logged on\nDownload scores failed: must be logged on\n"
                       "Download scores failed: must be logged on\nDownload scores failed: must be logged on\n"),
              std::string::npos);
    EXPECT_EQ(ReadWholeFile(Path("calls.txt")).find("Leaderboard"), std::string::npos);
}

}  // namespace
