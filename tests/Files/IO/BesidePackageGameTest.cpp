// Files beside the package, read by a game that the runner executable plays
// from a folder inside the package's folder ("runner -game ../game.win"):
// every reader finds them by their plain names, as it does when the runner
// starts in the package's folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "Files/Graphics/ImageDecode.h"
#include "Platform/MemoryManager.h"
#include "support/AudioFiles.h"
#include "support/FileContents.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace gamerun {
namespace {

using gamescript::Do;
using gamescript::Invoke;
using gamescript::Keep;
using gamescript::PrintTop;
using gamescript::Set;
using gamescript::Show;

class BesidePackageGame : public RunnerExecutableTest {
protected:
    // The package and its files in pkg/: a text, a buffer, an ini file, a
    // 4 x 2 image, a streamed sound and audio group 1.
    void WritePackageFolder() {
        ASSERT_EQ(mkdir(Path("pkg").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Path("pkg/sub").c_str(), 0755), 0);
        WriteWholeFile(Path("pkg/data.txt"), "hello\n");
        WriteWholeFile(Path("pkg/buf.bin"), "abc");
        WriteWholeFile(Path("pkg/cfg.ini"), "[s]\nk=found\n");
        const std::vector<uint32_t> pixels(4 * 2, 0xFF00FF00u);
        int32_t size = 0;
        PNGStage stage;
        uint8_t* png = EncodePNG(pixels.data(), 4, 2, &size, &stage);
        ASSERT_NE(png, nullptr);
        std::ofstream(Path("pkg/pic.png"), std::ios::binary).write(reinterpret_cast<const char*>(png), size);
        MEM_FREE(png);
        WriteBytes(Path("pkg/m.ogg"), ToneOgg({.seconds = 0.5}));
        WriteBytes(Path("a.wav"), ToneWav({.seconds = 0.25}));

        const std::string create =
            Show("file_exists", {"\"data.txt\""}) + Keep("t", "file_text_open_read", {"\"data.txt\""}) +
            Show("file_text_read_string", {"global.t"}) + Do("file_text_close", {"global.t"}) +
            Keep("b", "buffer_load", {"\"buf.bin\""}) + Show("buffer_get_size", {"global.b"}) +
            Do("ini_open", {"\"cfg.ini\""}) + Show("ini_read_string", {"\"s\"", "\"k\"", "\"missing\""}) +
            Do("ini_close") + Keep("s", "sprite_add", {"\"pic.png\"", "1", "0", "0", "0", "0"}) +
            Show("sprite_get_width", {"global.s"}) + Keep("bg", "background_add", {"\"pic.png\"", "0", "0"}) +
            Show("background_get_height", {"global.bg"}) + Keep("st", "audio_create_stream", {"\"m.ogg\""}) +
            Show("audio_sound_length", {"global.st"}) + Show("audio_sound_length", {"0"}) +
            Keep("g", "audio_group_load", {"1"}) + "    push.v global.g\n" + PrintTop() +
            // A group that does not load ends the game here.
            "    push.v global.g\n    push.e 0\n    set.i.v eq\n    bf wait\n" + Do("game_end") + "wait:\n";
        const std::string loaded =
            Show("ds_map_find_value", {"builtin.async_load", "\"group_id\""}) + Do("game_end");
        // However slow the machine, the game ends after 600 steps.
        const std::string timeout = "    push.v global.steps\n    push.e 1\n    add.i.v\n    pop.v.v global.steps\n"
                                    "    push.v global.steps\n    push.e 600\n    set.i.v gt\n    bf go\n" +
                                    Do("show_debug_message", {"\"timed out\""}) + Do("game_end") + "go:\n";
        ASSERT_TRUE(Write("[header]\nversion = 15\nwindow = 64 48\n[options]\nflags = new_audio\n"
                          "[audiogroup audiogroup_default]\n[audiogroup music]\n"
                          "[sound snd_m]\nkind = streamed\nfile = m.ogg\n"
                          "[sound snd_a]\ngroup = 1\naudio = \"" + Path("a.wav") + "\"\n"
                          "[asm]\n.code create\n" + Set("global.steps", "0") + create +
                          "    exit.i\n.code loaded\n" + loaded + "    exit.i\n.code step\n" + timeout +
                          "    exit.i\n[object obj]\nevent create 0 = create\nevent other 72 = loaded\n"
                          "event step 0 = step\n[room r]\ninstance = obj 0 0\n",
                          "pkg/game.win"));
        ASSERT_TRUE(std::ifstream(Path("pkg/audiogroup1.dat")).good());
    }
};

TEST_F(BesidePackageGame, EveryReaderFindsItsFileFromAFolderInsideThePackagesFolder) {
    WritePackageFolder();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> expected = {"1", "hello", "3", "found", "4", "2", "0.50", "0.50", "1", "1"};
    for (const char* start : {"pkg/sub", "pkg", "."}) {
        SCOPED_TRACE(start);
        ASSERT_EQ(chdir(Path(start).c_str()), 0);
        const std::string package = start == std::string("pkg/sub") ? "../game.win"
                                    : start == std::string("pkg")   ? "game.win"
                                                                    : "pkg/game.win";
        // The game's own lines go to the log file, the runner's do not.
        std::remove(Path("game.log").c_str());
        ProgramOutcome played = RunRunner({"-game", package, "-output", Path("game.log")});
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
        EXPECT_EQ(played.exitCode, 0) << played.output;
        EXPECT_EQ(OutputLines(ReadWholeFile(Path("game.log"))), expected) << played.output;
        EXPECT_EQ(played.output.find("can't find file"), std::string::npos) << played.output;
    }
}

}  // namespace
}  // namespace gamerun
