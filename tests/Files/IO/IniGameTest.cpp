// Ini files as a game played by the runner executable writes and reads
// them: a player's name holding both kinds of quote reads back whole in
// the session that wrote it and after the file is closed and opened again,
// and a value that no form of the file could give back leaves the file's
// other keys as they were.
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

}  // namespace
}  // namespace gamerun
