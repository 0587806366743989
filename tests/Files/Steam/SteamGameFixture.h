// Games that use Steam, played in process against the stand-in client
// library the tests build (tests/Files/Steam/fake), which records each call
// in "calls.txt" of the game's directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "Files/Steam/Steam.h"
#include "tests/Files/Function/WorldGameFixture.h"

namespace steamgame {

using namespace worldgame;

class SteamGame : public WorldGameTest {
protected:
    void SetUp() override {
        WorldGameTest::SetUp();
        if (IsSkipped()) return;
        Steam_SetProgramDirectory(Dir().c_str());
        setenv("FAKE_STEAM_RECORD", Path("calls.txt").c_str(), 1);
    }
    void TearDown() override {
        WorldGameTest::TearDown();
        Steam_SetProgramDirectory(nullptr);
        Steam_ResetForNextGame();
        for (const char* name : {"FAKE_STEAM_RECORD", "FAKE_STEAM_INITSAFE", "FAKE_STEAM_REFUSE", "FAKE_STEAM_WARNING",
                                 "FAKE_STEAM_LOGGED_OFF", "FAKE_STEAM_BOARDS", "FAKE_STEAM_FIND_IO_FAILS",
                                 "FAKE_STEAM_SHARE_FAILS"})
            unsetenv(name);
    }

    // The game's program directory, without a trailing separator.
    std::string Dir() const {
        std::string dir = Path("");
        return dir.substr(0, dir.size() - 1);
    }

    static std::string Game(int appId, const std::string& code) {
        return "[header]\nversion = 15\nsteam_app_id = " + std::to_string(appId) + "\n[asm]\n.code probe\n" + code +
               "    exit.i\n[object obj_probe]\nevent create 0 = probe\n[room room_one]\ninstance = obj_probe 0 0\n";
    }

    // Starts the game; what the Steam builtins' registrar logged (between
    // its group's name and the push registrar's line after it), with error
    // numbers as N.
    std::string StartUpLog(int appId, const std::string& code = "") {
        testing::internal::CaptureStdout();
        const bool started = Start(Game(appId, code));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(started);
        size_t from = out.find("Shaders..");
        size_t to = out.find("InitPushFunctions...", from);
        if (from == std::string::npos || to == std::string::npos) return "(no Steam group in the log)";
        from += std::string("Shaders..").size();
        return std::regex_replace(out.substr(from, to - from), std::regex("error -?[0-9]+"), "error N");
    }

    // Copies the stand-in library into the game's program directory.
    void InstallLibrary(const char* variant) {
        std::string from = std::string(FAKE_STEAM_DIR) + "/" + variant + "/libsteam_api.so";
        std::string cmd = "cp '" + from + "' '" + Path("libsteam_api.so") + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
};

}  // namespace steamgame
