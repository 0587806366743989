// The older sound system in games played in process: the sound_* builtins
// from game code (null device), the CD and media commands through a
// recording media control, and what really reaches the mixer (a WAV tone,
// an MP3 file made by lame, master volume, volume and fades) read back from
// OpenAL Soft's "wave" driver in a child process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Files/IO/SaveArea.h"
#include "Files/Option/Option.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Host/Mci/MediaControl.h"
#include "SoundGameFixture.h"
#include "support/BuiltinCall.h"

namespace {

using namespace soundgame;
using namespace gamescript;

constexpr const char* kChildVariable = "RUNNER_LEGACY_WAVE_CHILD";
constexpr const char* kMidiChildVariable = "RUNNER_LEGACY_MIDI_CHILD";

// A one-track MIDI file: a piano's middle C held for half a second (96
// ticks of a quarter note at the default 120 beats a minute).
const std::vector<uint8_t> kMiddleC = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
    'M', 'T', 'r', 'k', 0, 0, 0, 15,
    0, 0xC0, 0,           // piano
    0, 0x90, 60, 100,     // note on
    96, 0x80, 60, 64,     // note off
    0, 0xFF, 0x2F, 0};    // end of track
// 90 whole periods, so a looping play has no seam.
const ToneShape kTone{.rate = 44100, .channels = 1, .seconds = 0.2, .frequency = 450.0, .amplitude = 0.5};

// Every command sent, with canned replies for the ones that ask.
class RecordingControl : public mci::MediaControl {
public:
    std::vector<std::string> commands;
    std::map<std::string, std::string> replies;
    uint32_t SendString(const char* command, char* reply, int32_t replySize) override {
        commands.emplace_back(command);
        if (reply && replySize > 0) reply[0] = '\0';
        auto found = replies.find(command);
        if (found != replies.end() && reply) std::snprintf(reply, size_t(replySize), "%s", found->second.c_str());
        return 0;
    }
    std::string ErrorString(uint32_t) override { return "recorded"; }
    // The commands since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(commands);
        return out;
    }
};

class LegacySoundGame : public SoundGameTest {
protected:
    void TearDown() override {
        mci::MediaControl_Set(nullptr);
        SoundGameTest::TearDown();
    }
    // Sound 0 is a WAV tone, 1 an MP3 file played as music, 2 a MIDI name
    // that plays the MP3 of the same name, 3 a file whose extension is in
    // capitals (not music), 4 has the same name as 0.
    bool StartWith(const std::string& code, const char* header = "[header]\nversion = 15\n") {
        Tone("tone.wav", kTone);
        return Start(std::string(header) + "[asm]\n.code controller_create\n" + code +
                     "    exit.i\n[object obj_controller]\nevent create 0 = controller_create\n"
                     "[sound snd_tone]\naudio = tone.wav\n"
                     "[sound snd_music]\nkind = 1\nextension = .mp3\nfile = music.mp3\n"
                     "[sound snd_midi]\nkind = 1\nextension = .mid\nfile = music.mid\n"
                     "[sound snd_upper]\nkind = 1\nextension = .MP3\nfile = music.MP3\n"
                     "[sound snd_tone]\naudio = tone.wav\n"
                     "[room room_one]\ninstance = obj_controller 0 0\n");
    }
    // An MP3 of the tone beside the package, made by lame.
    void WriteMp3(const std::string& name, const ToneShape& tone = kTone) {
        WriteBytes(Path("mp3-source.wav"), ToneWav(tone));
        ProgramOutcome made = RunProgram({"/usr/bin/env", "lame", "--quiet", "-m", "m", "-b", "128",
                                          Path("mp3-source.wav"), Path(name)});
        ASSERT_EQ(made.exitCode, 0) << "lame: " << made.output;
    }
};

TEST_F(LegacySoundGame, SoundBuiltinsPlayStopAndReportMissingSounds) {
    const std::string code =
        Do("sound_play", {"0"}) + Show("sound_isplaying", {"0"}) + Do("sound_stop", {"0"}) +
        Show("sound_isplaying", {"0"}) +
        // A missing sound: playing it is an error, asking about it is not.
        Do("sound_play", {"9"}) + ShowVar("builtin.error_occurred") + Set("builtin.error_occurred", "0") +
        Show("sound_isplaying", {"9"}) + ShowVar("builtin.error_occurred") +
        // Effects load the sound and apply nothing.
        Do("sound_effect_echo", {"0", "1", "2", "3", "4", "5"}) + Show("sound_exists", {"0"}) +
        Show("sound_get_kind", {"1"}) + Show("sound_get_name", {"4"}) +
        // A file that is not there: -1, and the table has still grown by
        // an entry named by the text given, a sound with nothing to play.
        Show("sound_add", {"\"sounds/missing.wav\"", "0", "1"}) + Show("sound_get_name", {"5"}) +
        Show("sound_exists", {"5"}) + Show("sound_exists", {"6"}) + Show("sound_get_kind", {"5"}) +
        Do("sound_play", {"5"}) + Do("sound_loop", {"5"}) + Show("sound_isplaying", {"5"}) +
        Do("sound_volume", {"5", "0.5"}) + Do("sound_stop", {"5"}) + ShowVar("builtin.error_occurred");
    ASSERT_TRUE(StartWith(code));
    Frames(1);
    EXPECT_EQ(Take(), "1;0;1;0;0;1;1;snd_tone;-1;sounds/missing.wav;1;0;-1;0;0;");
    EXPECT_EQ(Sound_GetCount(), 6);
    // Two sounds of one name: the first is found.
    EXPECT_EQ(Sound_Find("snd_tone"), 0);
    EXPECT_EQ(Sound_Find("snd_nothing"), -1);
}

TEST_F(LegacySoundGame, OverlappingPlaysAllStopTogether) {
    ASSERT_TRUE(StartWith(""));
    // Five plays take the sound's four sources in turn; a stop stops them all.
    for (int k = 0; k < 5; ++k) CallBuiltin("sound_play", {0});
    EXPECT_EQ(CallBuiltin("sound_isplaying", {0}).Real(), 1);
    CallBuiltin("sound_stop", {0});
    EXPECT_EQ(CallBuiltin("sound_isplaying", {0}).Real(), 0);
    CallBuiltin("sound_loop", {4});
    CallBuiltin("sound_play", {0});
    CallBuiltin("sound_stop_all");
    EXPECT_EQ(CallBuiltin("sound_isplaying", {0}).Real(), 0);
    EXPECT_EQ(CallBuiltin("sound_isplaying", {4}).Real(), 0);
    // The sound and CD actions reach the same table and player.
    CallBuiltin("action_sound", {0, 0});
    EXPECT_EQ(CallBuiltin("sound_isplaying", {0}).Real(), 1);
    CallBuiltin("action_end_sound", {0});
    EXPECT_EQ(CallBuiltin("sound_isplaying", {0}).Real(), 0);
    EXPECT_EQ(CallBuiltin("action_cd_present").Real(), 0);
}

TEST_F(LegacySoundGame, TheNewerSystemLeavesTheOlderBuiltinsSilentButThe3DSettings) {
    const std::string code = Do("sound_play", {"0"}) + ShowVar("builtin.error_occurred") +
                             Do("sound_3d_set_sound_cone", {"0", "1", "2", "3", "4", "5", "6"}) +
                             ShowVar("builtin.error_occurred");
    ASSERT_TRUE(StartWith(code, "[header]\nversion = 15\n[options]\nflags = new_audio\n"));
    Frames(1);
    EXPECT_EQ(Take(), "0;1;");
}

TEST_F(LegacySoundGame, CdCommandsOnADiscOfTenTracks) {
    RecordingControl control;
    control.replies = {{"status cdaudio media present", "true"},
                       {"status cdaudio number of tracks", "10"},
                       {"status cdaudio mode", "stopped"},
                       {"status cdaudio position", "03:02:05:00"}};
    mci::MediaControl_Set(&control);
    ASSERT_TRUE(StartWith(""));
    control.Take();
    struct Case {
        const char* builtin;
        std::vector<V> args;
        double result;  // -1: no result
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"cd_play", {3, 2}, -1, {"status cdaudio media present", "set cdaudio time format tmsf wait"}},
        {"cd_play",
         {0, 99},
         -1,
         {"status cdaudio media present", "set cdaudio time format tmsf wait", "open cdaudio",
          "status cdaudio media present", "status cdaudio number of tracks", "play cdaudio from 1"}},
        {"cd_play",
         {2, 4},
         -1,
         {"status cdaudio media present", "set cdaudio time format tmsf wait", "open cdaudio",
          "status cdaudio media present", "status cdaudio number of tracks", "play cdaudio from 2 to 5"}},
        {"cd_paused", {}, 1, {"open cdaudio", "status cdaudio media present", "status cdaudio mode"}},
        {"cd_track_length", {0}, 0, {}},
        {"cd_track", {}, 3,
         {"open cdaudio", "set cdaudio time format tmsf wait", "status cdaudio media present",
          "status cdaudio position"}},
        {"cd_track_position", {}, 2 * 60000 + 5000,
         {"open cdaudio", "set cdaudio time format tmsf wait", "status cdaudio media present",
          "status cdaudio position"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        const V result = CallBuiltin(c.builtin, c.args);
        if (c.result >= 0) {
            EXPECT_EQ(result.Real(), c.result);
        }
        EXPECT_EQ(control.Take(), c.sent);
    }
    // A game's own command reaches the same device and answers its reply.
    EXPECT_EQ(CallBuiltin("MCI_command", {"status cdaudio mode"}).Str(), "stopped");
    EXPECT_EQ(control.Take(), (std::vector<std::string>{"status cdaudio mode"}));
}

TEST_F(LegacySoundGame, AGameOpensAndPlaysItsOwnFileThroughMciCommand) {
    WriteMp3("x.mp3");
    auto mci = [](const std::string& command) { return Show("MCI_command", {"\"" + command + "\""}); };
    const std::string code = mci("open x.mp3 type mpegvideo alias m") + mci("play m") + mci("status m mode") +
                             mci("stop m") + mci("status m mode") + mci("close m") + mci("status m mode") +
                             // Outside the game's folders nothing is opened.
                             mci("open /etc/hostname type mpegvideo alias e") +
                             mci("open ../../x.mp3 type mpegvideo alias f") + mci("status f mode") +
                             // Commands this device does not know answer nothing.
                             mci("open x.mp3 type mpegvideo alias m") + mci("set m time format frames") +
                             mci("record m") + mci("close all");
    ASSERT_TRUE(StartWith(code));
    Frames(1);
    EXPECT_EQ(Take(), ";;playing;;stopped;;;;;;;;;;");
    EXPECT_NE(Console().find("MCI_command: refused to open /etc/hostname"), std::string::npos) << Console();
    EXPECT_NE(Console().find("MCI_command: refused to open ../../x.mp3"), std::string::npos) << Console();
    EXPECT_NE(Console().find("MCI_command: record m - the command is not understood"), std::string::npos) << Console();
}

// What a game's own media control sends to an MP3 it opened: pause and
// resume, positions and the length in milliseconds, ranges and seeks.
TEST_F(LegacySoundGame, MciCommandPausesResumesAndReportsPositions) {
    ToneShape tone = kTone;
    tone.seconds = 2.0;
    WriteMp3("x.mp3", tone);
    ASSERT_TRUE(StartWith(""));
    auto mci = [](const std::string& command) { return CallBuiltin("MCI_command", {command}).Str(); };
    auto position = [&] { return std::stoll(mci("status m position")); };
    // No type: the extension makes it an MP3 device.
    EXPECT_EQ(mci("open x.mp3 alias m"), "");
    const long long length = std::stoll(mci("status m length"));
    EXPECT_GE(length, 2000);
    EXPECT_LT(length, 2100) << "the encoder's padding is not part of the sound";
    EXPECT_EQ(position(), 0);

    EXPECT_EQ(mci("play m from 500"), "");
    EXPECT_EQ(mci("status m mode"), "playing");
    EXPECT_EQ(mci("pause m"), "");
    EXPECT_EQ(mci("status m mode"), "paused");
    const long long paused = position();
    EXPECT_GE(paused, 500);
    EXPECT_LT(paused, 1500);
    PlayFor(150);
    EXPECT_EQ(position(), paused) << "a paused device stays where it is";
    EXPECT_EQ(mci("resume m"), "");
    EXPECT_EQ(mci("status m mode"), "playing");
    ASSERT_TRUE(FramesUntil([&] { return position() > paused; }));

    // Stopping keeps the position; seeking moves it without playing.
    EXPECT_EQ(mci("stop m"), "");
    EXPECT_EQ(mci("status m mode"), "stopped");
    EXPECT_GT(position(), paused);
    EXPECT_EQ(mci("seek m to 1500"), "");
    EXPECT_EQ(position(), 1500);
    EXPECT_EQ(mci("seek m to start"), "");
    EXPECT_EQ(position(), 0);

    // A range plays up to its end and stops there.
    EXPECT_EQ(mci("play m from 100 to 300"), "");
    ASSERT_TRUE(FramesUntil([&] { return mci("status m mode") == "stopped"; }));
    EXPECT_EQ(position(), 300);

    // What this device cannot do answers nothing and is logged.
    EXPECT_EQ(mci("seek m to 99999"), "");
    EXPECT_EQ(mci("play m from 300 to 100"), "");
    EXPECT_EQ(mci("status m volume"), "");
    EXPECT_EQ(mci("play m wait"), "");
    EXPECT_EQ(position(), 300) << "refused commands leave the device as it was";
    EXPECT_EQ(mci("close m"), "");
    for (const char* line : {"MCI_command: seek m to 99999 - the position is out of range",
                             "MCI_command: play m from 300 to 100 - the position is out of range",
                             "MCI_command: status m volume - the command is not understood",
                             "MCI_command: play m wait - the command is not understood"})
        EXPECT_NE(Console().find(line), std::string::npos) << line << "\n" << Console();

    // Opened with neither type nor alias, the device goes by the file's name.
    EXPECT_EQ(mci("open x.mp3"), "");
    EXPECT_EQ(mci("status x.mp3 mode"), "stopped");
    EXPECT_EQ(mci("close x.mp3"), "");
}

TEST_F(LegacySoundGame, MusicCommandsCloseThePlayingFileBeforeTheNext) {
    RecordingControl control;
    control.replies = {{"status MediaFile1 mode", "playing"}};
    mci::MediaControl_Set(&control);
    ASSERT_TRUE(StartWith(""));
    control.Take();
    const std::string mp3 = Path("music.mp3");
    CallBuiltin("sound_loop", {1});
    EXPECT_EQ(control.Take(), (std::vector<std::string>{"open \"" + mp3 + "\" type mpegvideo alias MediaFile1",
                                                        "set MediaFile1 time format milliseconds",
                                                        "set MediaFile1 seek exactly on", "play MediaFile1 repeat",
                                                        "setaudio MediaFile1 volume to 1000"}));
    EXPECT_EQ(CallBuiltin("sound_isplaying", {1}).Real(), 1);
    control.Take();
    // The MIDI name plays the MP3 of the same name, on MediaFile1 again once
    // the playing file is closed.
    CallBuiltin("sound_play", {2});
    EXPECT_EQ(control.Take(),
              (std::vector<std::string>{"status MediaFile1 mode", "seek MediaFile1 to start", "stop MediaFile1",
                                        "close MediaFile1", "open \"" + mp3 + "\" type mpegvideo alias MediaFile1",
                                        "set MediaFile1 time format milliseconds", "set MediaFile1 seek exactly on",
                                        "play MediaFile1", "setaudio MediaFile1 volume to 1000"}));
    // A volume reaches the music over the frames of the fade (a MIDI
    // sound has no slot; the MP3 sound's slot stands for the music).
    CallBuiltin("sound_fade", {1, 0.5, 66});
    Frames(5);
    const std::vector<std::string> faded = control.Take();
    ASSERT_GE(faded.size(), 2u);
    EXPECT_NE(faded.front(), "setaudio MediaFile1 volume to 500") << "the fade takes more than a frame";
    EXPECT_EQ(faded.back(), "setaudio MediaFile1 volume to 500");
    // Volumes whose level is past what the command carries send its ends.
    for (const auto& [volume, level] : {std::pair{1e9, "2147483647"}, std::pair{-1e9, "-2147483648"}}) {
        CallBuiltin("sound_volume", {1, volume});
        Frames(1);
        const std::vector<std::string> sent = control.Take();
        ASSERT_FALSE(sent.empty()) << volume;
        EXPECT_EQ(sent.back(), std::string("setaudio MediaFile1 volume to ") + level);
    }
    // Capitals are not the music's extension: the sound plays from its slot, which has no samples.
    CallBuiltin("sound_play", {3});
    EXPECT_TRUE(control.Take().empty());
}

// A file added at run time is read whole from the save area when it is
// there, else from beside the game, and plays from what was read.
TEST_F(LegacySoundGame, AddedSoundsComeFromTheSaveAreaBeforeTheGamesFiles) {
    ASSERT_TRUE(StartWith(""));
    ToneShape longer = kTone;
    longer.seconds = 0.4;
    const std::vector<uint8_t> saved = ToneWav(longer), beside = ToneWav(kTone);
    ASSERT_NE(saved.size(), beside.size());
    Directory_CreateTree(GetSavePrePend());
    WriteBytes(std::string(GetSavePrePend()) + "bell.wav", saved);
    WriteBytes(Path("bell.wav"), beside);
    WriteBytes(Path("only.wav"), beside);
    const double bell = CallBuiltin("sound_add", {"bell.wav", 0, 1}).Real();
    const double only = CallBuiltin("sound_add", {"only.wav", 0, 0}).Real();
    ASSERT_EQ(bell, 5);
    ASSERT_EQ(only, 6);
    EXPECT_EQ(Sound_Data(5)->stream.GetSize(), int64_t(saved.size()));
    EXPECT_EQ(std::vector<uint8_t>(Sound_Data(5)->stream.GetData(), Sound_Data(5)->stream.GetData() + saved.size()),
              saved);
    EXPECT_EQ(Sound_Data(6)->stream.GetSize(), int64_t(beside.size()));
    CallBuiltin("sound_play", {6});
    EXPECT_EQ(CallBuiltin("sound_isplaying", {6}).Real(), 1) << "loaded on first use from the bytes read";
    // Replaced from a file that is not there: the sound is gone.
    EXPECT_EQ(CallBuiltin("sound_replace", {6, "missing.wav", 0, 1}).Real(), 0);
    EXPECT_FALSE(Sound_Exists(6));
}

TEST_F(LegacySoundGame, WithoutADriveTheCdIsAbsent) {
    const std::string code = Do("cd_init") + Show("cd_present") + Show("cd_number") + Show("cd_playing") +
                             Show("cd_paused") + Show("cd_length") + Show("cd_track_length", {"1"}) +
                             Do("cd_play", {"1", "2"}) + Show("MCI_command", {"\"status cdaudio mode\""});
    ASSERT_TRUE(StartWith(code));
    Frames(1);
    EXPECT_EQ(Take(), "0;0;0;0;0;0;;");
}

TEST_F(LegacySoundGame, MissingMusicIsLoggedAndPlaysNothing) {
    ASSERT_TRUE(StartWith(Do("sound_play", {"1"}) + Show("sound_isplaying", {"1"})));
    Frames(1);
    EXPECT_EQ(Take(), "0;");
    EXPECT_NE(Console().find("error opening mp3 file " + Path("music.mp3") + " - the file cannot be read as MP3 audio\n"),
              std::string::npos)
        << Console();
}

// Sound files whose lengths lie: a data chunk a little longer than the
// file (the loader read past its end), a file without a data chunk (it read
// chunk headers past the end), an unknown chunk announcing 1.6 GB and an AU
// file announcing 4 GiB (it allocated what they announced). Each is refused
// as a truncated file; the good tone still plays.
TEST_F(LegacySoundGame, SoundFilesWithLyingLengthsAreRefusedAsTruncated) {
    const std::vector<uint8_t> tone = ToneWav(kTone);
    auto withWord = [](std::vector<uint8_t> bytes, size_t at, uint32_t word) {
        for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = uint8_t(word >> (8 * k));
        return bytes;
    };
    const size_t data = 36;  // the tone's data chunk follows a 16-byte fmt chunk
    ASSERT_EQ(std::string(tone.begin() + data, tone.begin() + data + 4), "data");
    std::vector<uint8_t> noData = tone;
    noData[data] = 't';
    std::vector<uint8_t> hugeChunk = withWord(tone, data + 4, 0x63636363);
    hugeChunk[data] = 'c';
    std::vector<uint8_t> au = {'.', 's', 'n', 'd', 0, 0, 0, 24, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 3, 0, 0, 0x1F, 0x40, 0, 0, 0, 1};
    au.resize(64, 0);
    WriteBytes(Path("longer.wav"), withWord(tone, data + 4, uint32_t(tone.size() - data - 8 + 4)));
    WriteBytes(Path("nodata.wav"), noData);
    WriteBytes(Path("huge.wav"), hugeChunk);
    WriteBytes(Path("huge.au"), au);
    std::string code;
    for (const char* file : {"longer.wav", "nodata.wav", "huge.wav", "huge.au"})
        code += Keep("added", "sound_add", {"\"" + std::string(file) + "\"", "0", "1"}) + Do("sound_play", {"global.added"});
    ASSERT_TRUE(StartWith(code + Do("sound_play", {"0"}) + Show("sound_isplaying", {"0"})));
    Frames(1);
    EXPECT_EQ(Take(), "1;");
    const std::string console = Console();
    size_t refused = 0;
    for (size_t at = console.find("The sound data was corrupt or truncated"); at != std::string::npos;
         at = console.find("The sound data was corrupt or truncated", at + 1))
        ++refused;
    EXPECT_EQ(refused, 4u) << console;
}

// ---- what reaches the mixer ----

TEST_F(LegacySoundGame, ChildPlaysTheOlderSystem) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by SoundsMusicAndVolumesReachTheMix";
    WriteMp3("music.mp3");
    ASSERT_TRUE(StartWith(""));
    auto untilQuiet = [&](int sound) {
        ASSERT_TRUE(FramesUntil([&] { return CallBuiltin("sound_isplaying", {sound}).Real() == 0; }));
        PlayFor(150);
    };
    // At the room's pace, so a fade lasts its milliseconds.
    auto frames = [&](int n) {
        for (int k = 0; k < n; ++k) {
            Frames(1);
            Thread_Sleep(33);
        }
    };
    CallBuiltin("sound_play", {0});
    untilQuiet(0);
    // The master volume reaches the next play.
    CallBuiltin("sound_global_volume", {0.5});
    CallBuiltin("sound_play", {0});
    untilQuiet(0);
    CallBuiltin("sound_global_volume", {1.0});
    // A volume takes effect at the next frame.
    CallBuiltin("sound_volume", {0, 0.5});
    frames(1);
    CallBuiltin("sound_play", {0});
    untilQuiet(0);
    CallBuiltin("sound_volume", {0, 1.0});
    frames(1);
    // The MP3 as music.
    CallBuiltin("sound_play", {1});
    EXPECT_EQ(CallBuiltin("sound_isplaying", {1}).Real(), 1);
    untilQuiet(1);
    // A loop faded out over half a second.
    CallBuiltin("sound_loop", {0});
    frames(3);
    CallBuiltin("sound_fade", {0, 0.0, 500});
    frames(25);
    CallBuiltin("sound_stop", {0});
    PlayFor(150);
}

TEST_F(LegacySoundGame, ChildPlaysAMidiFile) {
    if (!std::getenv(kMidiChildVariable)) GTEST_SKIP() << "run by AMidiFileReachesTheMix";
    WriteBytes(Path("song.mid"), kMiddleC);
    ASSERT_TRUE(StartWith(""));
    EXPECT_EQ(CallBuiltin("MCI_command", {"open song.mid type sequencer alias song"}).Str(), "");
    CallBuiltin("MCI_command", {"play song"});
    EXPECT_EQ(CallBuiltin("MCI_command", {"status song mode"}).Str(), "playing");
    ASSERT_TRUE(FramesUntil([&] { return CallBuiltin("MCI_command", {"status song mode"}).Str() == "stopped"; }));
    PlayFor(150);
}

TEST_F(LegacySoundGame, AMidiFileReachesTheMix) {
    if (std::getenv(kMidiChildVariable)) GTEST_SKIP();
    if (access("/usr/share/sounds/sf2/default-GM.sf2", R_OK) != 0) GTEST_SKIP() << "no General MIDI sound font";
    const std::string mix = Path("midi.wav");
    WriteBytes(Path("tone.wav"), ToneWav(kTone));
    ProgramOutcome child = PlayInWaveChild("LegacySoundGame.ChildPlaysAMidiFile", mix, kMidiChildVariable);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    std::string measured;
    const std::vector<Segment> s = MeasureSegments(mix, Path("tone.wav"), &measured);
    // The note sounds for its half second (and its release), clearly above silence.
    ASSERT_EQ(s.size(), 1u) << measured;
    EXPECT_GT(s[0].length, long(0.45 * kTone.rate)) << measured;
    EXPECT_GT(s[0].left, 300) << measured;
}

TEST_F(LegacySoundGame, SoundsMusicAndVolumesReachTheMix) {
    if (std::getenv(kChildVariable)) GTEST_SKIP();
    const std::string mix = Path("mix.wav");
    WriteBytes(Path("tone.wav"), ToneWav(kTone));
    ProgramOutcome child = PlayInWaveChild("LegacySoundGame.ChildPlaysTheOlderSystem", mix, kChildVariable);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    std::string measured;
    const std::vector<Segment> s = MeasureSegments(mix, Path("tone.wav"), &measured);
    ASSERT_EQ(s.size(), 5u) << measured;
    const long toneLength = long(kTone.seconds * kTone.rate);
    const double ref = s[0].left;
    EXPECT_NEAR(s[0].length, toneLength, 10);
    EXPECT_LT(s[0].residual, 1e-3) << "the slot plays the tone's own samples";
    EXPECT_GT(ref, 0.5 * 32767 * kTone.amplitude);
    EXPECT_NEAR(s[1].left / ref, 0.5, 0.02) << "master volume";
    EXPECT_NEAR(s[2].left / ref, 0.5, 0.02) << "sound volume";
    // The decoded MP3: the tone's length (the encoder's padding removed)
    // and shape; the encoder leaves a pure tone about 5% quieter.
    EXPECT_NEAR(s[3].length, toneLength, 10) << measured;
    EXPECT_GT(s[3].left / ref, 0.9) << measured;
    EXPECT_LE(s[3].left / ref, 1.0) << measured;
    EXPECT_GE(s[3].residual, 0);
    EXPECT_LT(s[3].residual, 0.01) << "the music is the tone";
    // The fade: about half a second from full to silence, so its middle
    // half is at about half the level.
    EXPECT_GT(s[4].length, long(0.45 * kTone.rate));
    EXPECT_LT(s[4].length, long(1.2 * kTone.rate));
    EXPECT_GT(s[4].left / ref, 0.3);
    EXPECT_LT(s[4].left / ref, 0.75);
}

}  // namespace
