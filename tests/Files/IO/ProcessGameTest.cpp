// Programs and documents started by a game played in the runner executable:
// what execute_program and execute_shell answer, and what they log. The
// desktop's opener is a stand-in script first on the PATH that records what
// it was given and fails the way the real one does.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/FileContents.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace gamerun {
namespace {

using gamescript::Show;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Exits 2 for a local document that does not exist and 3 for one nothing
// opens, as the real opener does; stays a while for a ".stays" document, as
// an opener that waits for the application it started does; otherwise
// records its argument and reports success.
const char* const kOpener =
    "#!/bin/sh\n"
    "case \"$1\" in\n"
    "  *.stays) exec >/dev/null 2>&1; sleep 2; exit 1 ;;\n"
    "  *.unopenable) exit 3 ;;\n"
    "  *://*) ;;\n"
    "  *) [ -e \"$1\" ] || exit 2 ;;\n"
    "esac\n"
    "echo \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n";

class ProcessGame : public RunnerExecutableTest {
protected:
    std::string m_previousPath;

    void SetUp() override {
        RunnerExecutableTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(mkdir(Path("bin").c_str(), 0755), 0);
        WriteWholeFile(Path("bin/xdg-open"), kOpener);
        ASSERT_EQ(chmod(Path("bin/xdg-open").c_str(), 0755), 0);
        const char* path = std::getenv("PATH");
        m_previousPath = path != nullptr ? path : "";
        setenv("PATH", (Path("bin") + ":" + m_previousPath).c_str(), 1);
    }

    void TearDown() override {
        setenv("PATH", m_previousPath.c_str(), 1);
        RunnerExecutableTest::TearDown();
    }

    // What the opener recorded, once it holds `lines` lines (an opener the
    // game did not wait for may still be writing after the runner ended).
    std::string Opened(size_t lines) {
        std::string text;
        for (int k = 0; k < 200; ++k) {
            text = ReadWholeFile(Path("bin/opened.txt"));
            if (OutputLines(text).size() >= lines) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return text;
    }
};

// The game prints each call's result on a line of its own; the runner's
// "Cannot execute" lines come between them, where the failing call made them.
std::vector<std::string> ResultLines(const std::string& output) {
    std::vector<std::string> lines;
    for (const std::string& line : OutputLines(output))
        if (line == "0" || line == "-1" || line.rfind("Cannot execute", 0) == 0) lines.push_back(line);
    return lines;
}

std::string Game(const std::string& code) {
    return "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code create\n" + code + gamescript::Do("game_end") +
           "    exit.i\n[object obj]\nevent create 0 = create\n[room r]\ninstance = obj 0 0\n";
}

TEST_F(ProcessGame, ExecuteProgramFailsOnlyForAProgramThatDoesNotStart) {
    std::string code;
    struct Case {
        std::string program, arguments;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // A shell whose command is missing ends with 127: it ran all the same.
        {"/bin/sh", "-c \\\"exit 127\\\"", {"0"}},
        {"/bin/sh", "-c \\\"exit 3\\\"", {"0"}},
        {"/no/such/program", "", {"Cannot execute /no/such/program", "-1"}},
        {"no-such-program-on-the-path", "", {"Cannot execute no-such-program-on-the-path", "-1"}},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        code += Show("execute_program", {Quoted(c.program), Quoted(c.arguments), "1"});
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    }
    ASSERT_TRUE(Write(Game(code), "game.win"));
    ProgramOutcome r = RunRunner({"-game", "game.win"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ResultLines(r.output), expected) << r.output;
}

// The program text is the head of a command line: a quoted path, a path
// that names a file whole, or a program and the arguments it carries, which
// come before the call's own arguments. No shell reads either text.
TEST_F(ProcessGame, ExecuteProgramReadsTheProgramTextAsACommandLinesHead) {
    ASSERT_EQ(mkdir(Path("my tools").c_str(), 0755), 0);
    WriteWholeFile(Path("my tools/note it"), "#!/bin/sh\necho \"$*\" > \"$(dirname \"$0\")/noted.txt\"\n");
    ASSERT_EQ(chmod(Path("my tools/note it").c_str(), 0755), 0);
    const std::string order = Path("order.txt");
    struct Case {
        std::string program, arguments;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"\\\"/bin/sh\\\"", "-c \\\"exit 0\\\"", {"0"}},
        {"/bin/sh -c true", "", {"0"}},
        {"\\\"/bin/sh\\\" -c \\\"echo $0 $1 > " + order + "\\\"", "first second", {"0"}},
        {Path("my tools/note it"), "whole path", {"0"}},
        // No shell reads the text: its words reach the program as they are.
        {"true $(touch " + Path("touched") + ")", "", {"0"}},
        {"true;touch " + Path("touched"), "", {"Cannot execute true;touch " + Path("touched"), "-1"}},
        {"/no/such/program -c true", "", {"Cannot execute /no/such/program -c true", "-1"}},
        {"\\\"/no/such dir/program\\\"", "", {"Cannot execute \"/no/such dir/program\"", "-1"}},
    };
    std::string code;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        code += Show("execute_program", {Quoted(c.program), Quoted(c.arguments), "1"});
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    }
    ASSERT_TRUE(Write(Game(code), "game.win"));
    ProgramOutcome r = RunRunner({"-game", "game.win"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ResultLines(r.output), expected) << r.output;
    EXPECT_EQ(ReadWholeFile(order), "first second\n");
    EXPECT_EQ(ReadWholeFile(Path("my tools/noted.txt")), "whole path\n");
    struct stat st;
    EXPECT_NE(stat(Path("touched").c_str(), &st), 0) << "a shell read the program text";
}

TEST_F(ProcessGame, ExecuteShellFailsForADocumentThatCannotBeOpened) {
    WriteWholeFile(Path("notes.txt"), "notes");
    WriteWholeFile(Path("picture.unopenable"), "?");
    WriteWholeFile(Path("manual.stays"), "?");
    struct Case {
        std::string file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {Path("notes.txt"), {"0"}},
        {"http://127.0.0.1/page?a=1", {"0"}},
        {Path("no-such.txt"), {"Cannot execute " + Path("no-such.txt"), "-1"}},
        // A name without a scheme is a document: one that is not there fails.
        {"no-such-page", {"Cannot execute no-such-page", "-1"}},
        {Path("picture.unopenable"), {"Cannot execute " + Path("picture.unopenable"), "-1"}},
        // An opener still running after its moment is taken to have opened it.
        {Path("manual.stays"), {"0"}},
    };
    std::string code;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        code += Show("execute_shell", {Quoted(c.file), Quoted("")});
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    }
    ASSERT_TRUE(Write(Game(code), "game.win"));
    ProgramOutcome r = RunRunner({"-game", "game.win"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ResultLines(r.output), expected) << r.output;
    // The URL is handed over as it is; only what exists was opened.
    std::string opened = Opened(2);
    EXPECT_NE(opened.find(Path("notes.txt") + "\n"), std::string::npos) << opened;
    EXPECT_NE(opened.find("http://127.0.0.1/page?a=1\n"), std::string::npos) << opened;
    EXPECT_EQ(OutputLines(opened).size(), 2u) << opened;
}

}  // namespace
}  // namespace gamerun
