// The pages a newcomer follows stay true to the runner: every switch the
// README's table lists is one the command-line parser takes, with the values
// it reads, and the other way round; the assembler reference names every
// instruction of the runner's table and no other; the package writer's
// table of event subtypes is the runner's; and the reference's worked
// example, taken from the page as it stands, builds and plays.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "support/FileContents.h"
#include "support/GameRunFixture.h"

namespace gamerun {
namespace {

constexpr const char* kRunnerTables = "tools/RunnerTables/runner-tables";

std::string SourceFile(const std::string& relative) {
    const char* root = std::getenv("RUNNER_SOURCE_DIR");
    return ReadWholeFile(std::string(root ? root : ".") + "/" + relative);
}

// The first cells of the table rows in the section headed `heading`.
std::vector<std::string> FirstCells(const std::string& page, const std::string& heading) {
    std::vector<std::string> cells;
    std::istringstream in(page);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) inside = line == heading;
        if (!inside || line.rfind("| ", 0) != 0) continue;
        const size_t end = line.find(" |", 1);
        cells.push_back(line.substr(2, end - 2));
    }
    return cells;
}

// The texts between backticks.
std::vector<std::string> Quoted(const std::string& cell) {
    std::vector<std::string> out;
    for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
        const size_t end = cell.find('`', at + 1);
        if (end == std::string::npos) break;
        out.push_back(cell.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return out;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string p; std::getline(in, p, separator);) parts.push_back(p);
    return parts;
}

class DocumentationTest : public RunnerExecutableTest {
protected:
    void SetUp() override {
        RunnerExecutableTest::SetUp();
        if (!IsSkipped() && !ProgramBuilt(kRunnerTables)) GTEST_SKIP() << "runner-tables is not built";
    }
    static std::string Tables(const std::string& which) {
        ProgramOutcome r = RunProgramApart({BuiltProgram(kRunnerTables), which});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        return r.output;
    }
};

// Each switch with the values it reads, named alike ("-profiledump FILE
// SECONDS").
TEST_F(DocumentationTest, TheReadmeSwitchTableIsTheParsersTable) {
    std::map<std::string, std::string> parser;
    for (const std::string& line : OutputLines(Tables("switches"))) {
        const size_t blank = line.find(' ');
        parser[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    ASSERT_GT(parser.size(), 20u);
    EXPECT_EQ(parser["-profiledump"], "FILE SECONDS");
    std::map<std::string, std::string> readme;
    for (const std::string& cell : FirstCells(SourceFile("README.md"), "## Command-line switches")) {
        std::vector<std::string> quoted = Quoted(cell);
        if (quoted.empty()) continue;  // the head row
        const size_t blank = quoted[0].find(' ');
        readme[quoted[0].substr(0, blank)] = blank == std::string::npos ? "" : quoted[0].substr(blank + 1);
    }
    EXPECT_EQ(readme, parser);
}

// "push.T CONST", "add", "neg.A.B", "push.l.v VAR": a mnemonic of the table
// followed by as many suffixes (or placeholders) as it takes.
TEST_F(DocumentationTest, TheAssemblerReferenceNamesEveryInstruction) {
    struct Entry {
        std::vector<std::string> parts;
        size_t suffixes;
        bool named = false;
    };
    std::vector<Entry> table;
    std::vector<std::string> lines = OutputLines(Tables("instructions"));
    ASSERT_GT(lines.size(), 1u);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> w = Words(lines[i]);
        ASSERT_GE(w.size(), 3u) << lines[i];
        table.push_back({Split(w[0], '.'), std::stoul(w[2])});
    }
    for (const std::string& cell : FirstCells(SourceFile("tools/Assembler/README.md"), "## Instructions")) {
        for (const std::string& quoted : Quoted(cell)) {
            if (quoted[0] == '.') continue;  // the suffixes a row of operators shares
            std::vector<std::string> parts = Split(Words(quoted)[0], '.');
            bool known = false;
            for (Entry& e : table) {
                // A bare name ("add" in "add, sub ... .A.B") stands for all its forms.
                const bool bare = parts.size() == 1 && e.parts.size() == 1;
                const bool whole = parts.size() == e.parts.size() + e.suffixes;
                if ((bare || whole) && std::equal(e.parts.begin(), e.parts.end(), parts.begin())) {
                    e.named = true;
                    known = true;
                }
            }
            EXPECT_TRUE(known) << quoted << " is no instruction of the runner";
        }
    }
    for (const Entry& e : table) {
        std::string name;
        for (const std::string& p : e.parts) name += (name.empty() ? "" : ".") + p;
        EXPECT_TRUE(e.named) << name << " is missing from the reference";
    }
    const std::string builtins = Tables("builtins");
    for (const char* line : {"show_debug_message 1\n", "draw_text 3\n", "script_execute any\n"})
        EXPECT_THAT(builtins, testing::HasSubstr(line));
}

// "| other | 10-25 | User Defined 0-15 |", "| other | 2-3 | Game Start, Game End |":
// one "type subtype name" line a subtype, as runner-tables prints them.
std::vector<std::string> SubtypeRows(const std::string& row) {
    std::vector<std::string> cells;
    for (const std::string& cell : Split(row.substr(2), '|')) {
        const size_t a = cell.find_first_not_of(' '), z = cell.find_last_not_of(' ');
        if (a != std::string::npos) cells.push_back(cell.substr(a, z - a + 1));
    }
    if (cells.size() != 3) return {"a row of " + std::to_string(cells.size()) + " cells: " + row};
    const size_t dash = cells[1].find('-');
    const int first = std::stoi(cells[1]), last = dash == std::string::npos ? first : std::stoi(cells[1].substr(dash + 1));
    std::vector<std::string> names;
    for (size_t at = 0; at != std::string::npos;) {
        const size_t comma = cells[2].find(", ", at);
        names.push_back(cells[2].substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        at = comma == std::string::npos ? comma : comma + 2;
    }
    const size_t space = cells[2].rfind(' '), rangeDash = cells[2].rfind('-');
    if (names.size() == 1 && last > first && rangeDash != std::string::npos && rangeDash > space) {
        // "Outside View 0-7": the numbers run with the subtypes.
        const std::string prefix = cells[2].substr(0, space + 1);
        names.clear();
        for (int n = std::stoi(cells[2].substr(space + 1)); n <= std::stoi(cells[2].substr(rangeDash + 1)); ++n)
            names.push_back(prefix + std::to_string(n));
    }
    if (names.size() != size_t(last - first + 1)) return {"names and subtypes differ in number: " + row};
    std::vector<std::string> lines;
    for (int k = first; k <= last; ++k) lines.push_back(cells[0] + " " + std::to_string(k) + " " + names[size_t(k - first)]);
    return lines;
}

TEST_F(DocumentationTest, TheWritersEventSubtypeTableIsTheRunners) {
    std::vector<std::string> readme;
    std::istringstream page(SourceFile("tools/PackageWriter/README.md"));
    bool inside = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind("#", 0) == 0) inside = line == "#### Event subtypes";
        if (!inside || line.rfind("| ", 0) != 0 || line.rfind("| type ", 0) == 0) continue;
        for (const std::string& row : SubtypeRows(line)) readme.push_back(row);
    }
    std::vector<std::string> runner = OutputLines(Tables("events"));
    ASSERT_GT(runner.size(), 60u);
    std::sort(readme.begin(), readme.end());
    std::sort(runner.begin(), runner.end());
    EXPECT_EQ(readme, runner);
}

TEST_F(DocumentationTest, TheWorkedExampleBuildsAndPlays) {
    const std::string page = SourceFile("tools/Assembler/README.md");
    const size_t marker = page.find("<!-- worked example: counter.txt -->\n```\n");
    ASSERT_NE(marker, std::string::npos);
    const size_t start = page.find('\n', page.find("```", marker)) + 1;
    const std::string example = page.substr(start, page.find("\n```", start) + 1 - start);
    WriteWholeFile(Path("counter.txt"), example);
    // The two commands of the page, as given.
    ProgramOutcome written = RunProgram({BuiltProgram(kPackageWriterProgram), "counter.txt", "-o", "counter.win"});
    ASSERT_EQ(written.exitCode, 0) << written.output;
    ProgramOutcome played = RunRunner({"-game", "counter.win"});
    EXPECT_EQ(played.exitCode, 0) << played.output;
    std::vector<std::string> counted;
    for (const std::string& line : OutputLines(played.output))
        if (line.rfind("Counter: ", 0) == 0) counted.push_back(line);
    EXPECT_EQ(counted, (std::vector<std::string>{"Counter: 1", "Counter: 4", "Counter: 9"})) << played.output;
}

// The reference's with block, as the page gives it, passes the runner's
// check of the code and runs once for each instance; its pushenv label
// moved past the popenv is what the check refuses, as the page says.
TEST_F(DocumentationTest, TheWithBlockOfTheReferencePassesTheCodeCheck) {
    const std::string page = SourceFile("tools/Assembler/README.md");
    const size_t marker = page.find("<!-- with block: ");
    ASSERT_NE(marker, std::string::npos);
    const size_t start = page.find('\n', page.find("```", marker)) + 1;
    const std::string block = page.substr(start, page.find("\n```", start) + 1 - start);
    const std::string onPopenv = "done:\n    popenv body\n";
    ASSERT_NE(block.find(onPopenv), std::string::npos) << block;
    std::string pastPopenv = block;
    pastPopenv.replace(pastPopenv.find(onPopenv), onPopenv.size(), "    popenv body\ndone:\n");
    struct Case {
        const char* what;
        std::string block;
        bool passes;
    } cases[] = {{"the page's block", block, true}, {"its label past the popenv", pastPopenv, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string game = "[header]\nversion = 15\n[asm]\n.code create\n" + c.block +
                                 "    exit.i\n.code nothing\n    exit.i\n[object obj]\nevent create 0 = nothing\n"
                                 "[object obj_with]\nevent create 0 = create\n[room room_one]\n"
                                 "instance = obj 0 0\ninstance = obj 0 0\ninstance = obj_with 0 0\n";
        WriteWholeFile(Path("with.txt"), game);
        ProgramOutcome written = RunProgram({BuiltProgram(kPackageWriterProgram), "with.txt", "-o", "with.win"});
        ASSERT_EQ(written.exitCode, 0) << written.output;
        std::remove(Path("errors.log").c_str());
        std::remove(Path("runner.log").c_str());
        ProgramOutcome played =
            RunRunner({"-game", "with.win", "-headless", "-output", "errors.log", "-debugoutput", "runner.log"});
        const std::string logged = ReadWholeFile(Path("errors.log")) + ReadWholeFile(Path("runner.log"));
        if (c.passes) {
            EXPECT_EQ(played.exitCode, 0) << logged;
            for (const char* id : {"100001\n", "100002\n", "100003\n"}) EXPECT_THAT(logged, testing::HasSubstr(id));
        }
        EXPECT_EQ(logged.find("with different stacks") == std::string::npos, c.passes) << logged;
    }
}

// Every builtin variable a game may name, with the ones code cannot set
// marked; the writer checks builtin.NAME against the same table.
TEST_F(DocumentationTest, RunnerTablesListsTheBuiltinVariables) {
    const std::vector<std::string> lines = OutputLines(Tables("builtin-variables"));
    ASSERT_GT(lines.size(), 100u);
    for (const char* line : {"x", "hspeed", "argument0", "argument_count read-only", "fps read-only", "room"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

}  // namespace
}  // namespace gamerun
