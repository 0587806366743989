// A number stored into a builtin variable that holds a text, in a game
// played by the runner executable: the game ends, and the report says that
// the variable takes a string, not that it might be read-only. A string
// stored the same way is taken.
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace gamerun {
namespace {

using gamescript::Set;
using gamescript::ShowVar;

class TextVariableGame : public RunnerExecutableTest {};

TEST_F(TextVariableGame, NumberStoredIntoATextVariableEndsTheGameSayingItTakesAString) {
    for (const char* variable : {"caption_score", "caption_lives", "caption_health", "error_last"}) {
        SCOPED_TRACE(variable);
        const std::string name = std::string("builtin.") + variable;
        ASSERT_TRUE(Write("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code create\n" + Set(name, "\"Points: \"") +
                              ShowVar(name) + Set(name, "5") + ShowVar(name) +
                              "    exit.i\n[object obj]\nevent create 0 = create\n[room r]\ninstance = obj 0 0\n",
                          "game.win"));
        ProgramOutcome r = RunRunnerApart({"-headless", "-game", "game.win", "-output", "/dev/stdout"});
        EXPECT_EQ(r.exitCode, 255) << r.output << r.errors;
        EXPECT_EQ(OutputLines(r.output).at(0), "Points: ") << r.output;
        const std::string said = std::string("Variable set failed ") + variable + " - the variable takes a string";
        EXPECT_NE(r.errors.find(said), std::string::npos) << r.errors;
        EXPECT_EQ(r.errors.find("read only variable?"), std::string::npos) << r.errors;
        EXPECT_EQ(r.output.find("\n5\n"), std::string::npos) << "the store ends the game: " << r.output;
    }
}

}  // namespace
}  // namespace gamerun
