// The switch table and the parameter table.
#include "RunTestSupport.h"

#include <SDL.h>

#include <cstdio>

#include "Files/Run/Entry.h"
#include "Files/Run/RunnerFlags.h"
#include "Host/Dialogs/Dialogs.h"

namespace {

using CommandLineTest = RunTest;

TEST_F(CommandLineTest, SwitchesSetTheirOptions) {
    // Three switches take values from the tokens after them: "-record" one, "-profiledump" a file
    // and a number, "-dir" one. The value of "-dir" is spelled to look like "-trace", so it also
    // covers a token that merely begins with a switch's name.
    CommandLineArgs args = {"/usr/games/runner", "-trace",      "-ext",         "-noerrors",      "-oldexec",
                            "-noaudio",          "-inawindow",  "-steam",       "-software",      "-intel",
                            "-audiodebug",       "-networkdebug", "-vanillaGFX", "-compresstextures", "-headless",
                            "-record",           "in.rec",      "-profiledump", "prof.txt",       "25x",
                            "-dir",              "-trace-not-a-switch", "-unknown"};
    ParseCommandLine(&args);
    EXPECT_TRUE(g_VMTrace);
    EXPECT_TRUE(g_ExtensionCallsDisabled);
    EXPECT_FALSE(g_ShowErrorDialog);
    EXPECT_FALSE(g_VMExecutionEnabled);
    EXPECT_TRUE(g_AudioDisabled);
    EXPECT_TRUE(g_ForceWindowed);
    EXPECT_TRUE(g_NoExternalCalls);
    EXPECT_TRUE(g_IntelWorkarounds && g_NetworkDebug);
    EXPECT_EQ(g_DebugOverlayFlags, 0x10);
    EXPECT_TRUE(g_Headless);
    EXPECT_TRUE(g_InputRecording);
    EXPECT_STREQ(g_InputFileName, "in.rec");
    EXPECT_STREQ(g_ProfileDumpFile, "prof.txt");
    // The number is read up to the first character that is not a digit, so "25x" gives 25.
    EXPECT_EQ(g_ProfileDumpSeconds, 25);
    // "-dir" consumed its argument: the token after it is not a switch anyway.
    EXPECT_EQ(CommandLine_ParameterCount(), int32_t(args.size()));
    EXPECT_STREQ(CommandLine_Parameter(0), "/usr/games/runner");
    // The table keeps every token, the program name, switch values and unknown switches included:
    // 23 tokens, so the last index is 22. An index past either end gives an empty string, not
    // null.
    EXPECT_STREQ(CommandLine_Parameter(22), "-unknown");
    EXPECT_STREQ(CommandLine_Parameter(23), "");
    EXPECT_STREQ(CommandLine_Parameter(-1), "");

    // The next parse resets the per-run options but not the others.
    ParseCommandLine(nullptr);
    EXPECT_FALSE(g_VMTrace);
    EXPECT_TRUE(g_VMExecutionEnabled);
    EXPECT_FALSE(g_AudioDisabled);
    EXPECT_FALSE(g_InputRecording);
    EXPECT_EQ(g_DebugOverlayFlags, 0);
    EXPECT_TRUE(g_NetworkDebug);
    EXPECT_EQ(CommandLine_ParameterCount(), 0);
    g_VMTrace = false;
    // A parse leaves g_NetworkDebug as it was, as just checked, so it is cleared by hand or it
    // could carry over into a later test.
    g_IntelWorkarounds = g_NetworkDebug = false;
}

TEST_F(CommandLineTest, ArgumentsAtTheEndAreEmptyAndTextOptionsKeepTheLastValue) {
    struct Case {
        CommandLineArgs args;
        // Null skips the file name check; an empty string requires a name that is set but empty.
        const char* inputFile;
        bool playback;
        // The margin is 10 before each parse, so 10 means the switch was absent. A missing number
        // or "-7ms" gives 0, and a number too large for the type stops at INT32_MAX.
        int32_t sleepMargin;
    } cases[] = {
        {{"runner", "-playback"}, "", true, 10},
        {{"runner", "-record", "a", "-playback", "b"}, "b", true, 10},
        {{"runner", "-sleepmargin"}, nullptr, false, 0},
        {{"runner", "-sleepmargin", "-7ms"}, nullptr, false, 0},
        {{"runner", "-sleepmargin", "33"}, nullptr, false, 33},
        {{"runner", "-sleepmargin", "99999999999"}, nullptr, false, INT32_MAX},
    };
    for (const Case& c : cases) {
        Timing_SetSleepMargin(10);
        // Each case starts without the texts of the one before, so an old file name cannot pass
        // for a new one.
        RunnerFlags_FreeTexts();
        ParseCommandLine(&c.args);
        if (c.inputFile) {
            ASSERT_NE(g_InputFileName, nullptr);
            EXPECT_STREQ(g_InputFileName, c.inputFile);
        }
        // The cases without "-playback" run after ones that turned it on, so false here also shows
        // that it does not carry over.
        EXPECT_EQ(g_InputPlayback, c.playback);
        EXPECT_EQ(Timing_GetSleepMargin(), c.sleepMargin) << c.args.back();
    }
}

TEST_F(CommandLineTest, PlayerLaunchArgumentsFromEitherPrefix) {
    struct Case {
        const char* token;
        const char* launch;
    } cases[] = {{"clplayer://abc/", "abc"}, {"clplayer:abc", "abc"}, {"clplayer:", ""}, {"clplayer://", ""},
                 {"clplayer:/x", "/x"}};
    for (const Case& c : cases) {
        CommandLineArgs args = {"runner", c.token};
        ParseCommandLine(&args);
        ASSERT_NE(g_PlayerLaunchArgs, nullptr) << c.token;
        EXPECT_STREQ(g_PlayerLaunchArgs, c.launch) << c.token;
    }
}

TEST_F(CommandLineTest, ParameterTableHoldsAHundredTokensAndTheRestStillApply) {
    CommandLineArgs args(120, "filler");
    // This token has index 120, beyond the end of the table, so its effect shows that switches are
    // applied even when they are not stored.
    args.push_back("-noaudio");
    ParseCommandLine(&args);
    EXPECT_EQ(CommandLine_ParameterCount(), kMaxCommandLineParameters);
    EXPECT_TRUE(g_AudioDisabled);
}

TEST_F(CommandLineTest, GameWithSpacesWinsOverTheDefaultAndDebugFollowsTheRules) {
    Touch("data.win");
    Directory_CreateTree(Path("my games").c_str());
    Touch("my games/other \"one\".win");
    std::string dir = m_dir + "/";

    // A quoted path with spaces (and quotes) is one argument.
    Entry_ChooseGame({"runner", "-game", "my games/other \"one\".win", "-debug"}, dir.c_str());
    // Stops the test here on null, since building a std::string from a null pointer is undefined.
    ASSERT_NE(g_GameFileName, nullptr);
    EXPECT_EQ(std::string(g_GameFileName), Path("my games/other \"one\".win"));
    EXPECT_FALSE(g_DebugMode);

    Entry_ChooseGame({"runner", "-debug"}, dir.c_str());
    // The name from the launch before is still set, so this also shows that the default replaces
    // it.
    EXPECT_EQ(std::string(g_GameFileName), Path("data.win"));
    EXPECT_FALSE(g_DebugMode);

    // The next launch is expected to leave no name, so the old one must go first.
    MEM_FREE(g_GameFileName);
    g_GameFileName = nullptr;
    // This folder holds a .win file but no data.win, so no default is found. Only in this launch
    // does "-debug" take effect; with a game named or found it was ignored.
    Entry_ChooseGame({"runner", "-debug"}, (m_dir + "/my games/").c_str());
    EXPECT_EQ(g_GameFileName, nullptr);
    EXPECT_TRUE(g_DebugMode);
    EXPECT_EQ(g_DebugOverlayFlags, 2);
}

TEST_F(CommandLineTest, WithNoGameFoundThePlayerIsAskedForOne) {
    Touch("chosen.win");
    // The searched folder is empty and chosen.win lies one level above it, so only the dialog can
    // lead to that file.
    const std::string dir = m_dir + "/empty/";
    Directory_CreateTree(dir.c_str());
    MEM_FREE(g_GameFileName);
    g_GameFileName = nullptr;
    // A headless run asks no one.
    Entry_ChooseGame({"runner", "-headless"}, dir.c_str());
    EXPECT_EQ(g_GameFileName, nullptr);
    // The launch before turned this on; it is cleared so that the chooser may open.
    g_Headless = false;
    // Otherwise the file chooser does: the path typed into its name field, then Enter.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    Dialogs_ShowInputOffscreen(true);
    // A text event holds at most 31 bytes: a longer path comes in pieces,
    // as typed text does.
    const std::string typed = Path("chosen.win");
    SDL_Event e{};
    // The step leaves room for the terminating zero: a path of 70 bytes goes as pieces of 31, 31
    // and 8.
    for (size_t at = 0; at < typed.size(); at += sizeof e.text.text - 1) {
        e = SDL_Event{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", typed.substr(at, sizeof e.text.text - 1).c_str());
        SDL_PushEvent(&e);
    }
    e = SDL_Event{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&e);
    // The call waits for the dialog's answer, so the text and then Enter must already be in the
    // queue.
    Entry_ChooseGame({"runner"}, dir.c_str());
    // Turned off before the assertion below, which would leave the test early on failure.
    Dialogs_ShowInputOffscreen(false);
    ASSERT_NE(g_GameFileName, nullptr);
    EXPECT_EQ(std::string(g_GameFileName), Path("chosen.win"));
}

}  // namespace
