// Ini files as a game played by the runner executable writes and reads
// them: a player's name holding both kinds of quote reads back whole in
// the session that wrote it and after the file is closed and opened again,
// and a value that no form of the file could give back leaves the file's
// other keys as they were. The empty key is a key: written, it reads back
// in the session and after reopening, and a file that holds one keeps
// reading it; only a key that is no text at all writes nothing.
#include "support/FileContents.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace gamerun {
namespace {

using gamescript::Do;
using gamescript::Show;

class IniGame : public RunnerExecutableTest {};

TEST_F(IniGame, NameWithBothQuotesReadsBackWholeInTheSessionAndAfterReopening) {
    const std::string name = "\"O'Neil \\\"Ace\\\"\"";  // O'Neil "Ace" in the assembler's text
    const std::string create =
        Do("ini_open", {"\"player.ini\""}) + Do("ini_write_string", {"\"player\"", "\"level\"", "\"3\""}) +
        Do("ini_write_string", {"\"player\"", "\"name\"", name}) +
        Show("ini_read_string", {"\"player\"", "\"name\"", "\"default\""}) +
        Show("ini_key_exists", {"\"player\"", "\"name\""}) + Do("ini_close") +
        Do("ini_open", {"\"player.ini\""}) + Show("ini_read_string", {"\"player\"", "\"name\"", "\"default\""}) +
        // No form of the file gives this back: refused, with the rest kept.
        Do("ini_write_string", {"\"player\"", "\"name\"", "\"\\\"Ace\\\" O'Neil\""}) +
        Show("ini_read_string", {"\"player\"", "\"name\"", "\"default\""}) + Do("ini_close") +
        Do("ini_open", {"\"player.ini\""}) + Show("ini_read_string", {"\"player\"", "\"name\"", "\"default\""}) +
        Show("ini_read_string", {"\"player\"", "\"level\"", "\"lost\""}) + Do("ini_close");
    ASSERT_TRUE(Write("[header]\nversion = 15\nproject = Ini\nwindow = 64 48\n[asm]\n.code create\n" + create +
                          "    exit.i\n[object obj]\nevent create 0 = create\n[room r]\ninstance = obj 0 0\n",
                      "game.win"));
    ProgramOutcome r = RunRunner({"-game", "game.win", "-headless", "-output", "/dev/stdout"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string whole = "O'Neil \"Ace\"";
    EXPECT_EQ(OutputLines(r.output), (std::vector<std::string>{whole, "1", whole, whole, whole, "3"}))
        << r.output;
    const std::string file = ReadWholeFile(Path("data/Ini/player.ini"));
    EXPECT_NE(file.find("name=O'Neil \"Ace\"\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("level=\"3\"\r\n"), std::string::npos) << file;
}

TEST_F(IniGame, TheEmptyKeyIsWrittenAndReadBackLikeAnyOther) {
    Touch("given.ini", "[S]\n=\"v\"\n");
    auto read = [](const char* file, const char* key) {
        return Do("ini_open", {file}) + Show("ini_read_string", {"\"S\"", key, "\"default\""}) +
               Show("ini_key_exists", {"\"S\"", key}) + Do("ini_close");
    };
    const std::string create =
        // Written in the session, read there and after reopening.
        Do("ini_open", {"\"new.ini\""}) + Do("ini_write_string", {"\"S\"", "\"\"", "\"written\""}) +
        Show("ini_read_string", {"\"S\"", "\"\"", "\"default\""}) +
        // A key that is no text (a number) writes nothing.
        Do("ini_write_string", {"\"S\"", "5", "\"lost\""}) + Do("ini_write_string", {"5", "\"k\"", "\"lost\""}) +
        Do("ini_close") + read("\"new.ini\"", "\"\"") +
        // A file holding the empty key reads it as before, also once the game
        // has written another key beside it and the file was opened again.
        read("\"given.ini\"", "\"\"") + Do("ini_open", {"\"given.ini\""}) +
        Do("ini_write_string", {"\"S\"", "\"k\"", "\"w\""}) + Do("ini_close") + read("\"given.ini\"", "\"\"") +
        read("\"given.ini\"", "\"k\"");
    ASSERT_TRUE(Write("[header]\nversion = 15\nproject = Ini\nwindow = 64 48\n[asm]\n.code create\n" + create +
                          "    exit.i\n[object obj]\nevent create 0 = create\n[room r]\ninstance = obj 0 0\n",
                      "game.win"));
    ProgramOutcome r = RunRunner({"-game", "game.win", "-headless", "-output", "/dev/stdout"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(OutputLines(r.output),
              (std::vector<std::string>{"written", "written", "1", "v", "1", "v", "1", "w", "1"}))
        << r.output;
    EXPECT_EQ(ReadWholeFile(Path("data/Ini/new.ini")), "[S]\r\n=\"written\"\r\n");
    const std::string given = ReadWholeFile(Path("data/Ini/given.ini"));
    EXPECT_NE(given.find("\r\n=\"v\"\r\n"), std::string::npos) << given;
}

}  // namespace
}  // namespace gamerun
