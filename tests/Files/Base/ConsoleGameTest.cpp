// A game that logs a line longer than the consoles' line buffer: the
// runner's log files get it cut, still ending its line, and the messages
// after it each on a line of its own, through a log file of either console
// and through a log that is the runner's own standard output.
#include <algorithm>

#include "support/FileContents.h"
#include "support/GameRunFixture.h"

namespace gamerun {
namespace {

class ConsoleGameTest : public RunnerExecutableTest {};

// show_debug_message (the error console, "-output") and file_copy's report
// of a source it cannot open (the output console, "-debugoutput"): a 9,000
// character text, then two short ones.
const char* const kLongLinesGame = R"([header]
version = 15
[asm]
.code create
    push.e 9000
    conv.i.v
    push.s "x"
    conv.s.v
    call.i string_repeat 2
    call.i show_debug_message 1
    popz.v
    push.s "first after"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.s "second after"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.s "copy.txt"
    conv.s.v
    push.e 9000
    conv.i.v
    push.s "y"
    conv.s.v
    call.i string_repeat 2
    call.i file_copy 2
    popz.v
    push.s "copy.txt"
    conv.s.v
    push.s "no_such_source"
    conv.s.v
    call.i file_copy 2
    popz.v
    exit.i
[object obj]
event create 0 = create
[room room_one]
instance = obj 0 0
)";

// The lines of text from the one that starts with prefix, three at most.
std::vector<std::string> LinesFrom(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines = OutputLines(text);
    auto first = std::find_if(lines.begin(), lines.end(),
                              [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    std::vector<std::string> out(first, lines.end());
    if (out.size() > 3) out.resize(3);
    return out;
}

TEST_F(ConsoleGameTest, ALineCutToTheBufferStillEndsItsLine) {
    ASSERT_TRUE(Write(kLongLinesGame, "game.win"));
    // The cut line: the buffer's 4,096 bytes less its NUL, the last of them
    // the line break.
    const std::string cutX(4094, 'x');
    const std::string reported = "Unable to open source file ";
    const std::string cutY = reported + std::string(4094 - reported.size(), 'y');

    ProgramOutcome r = RunRunner({"-game", "game.win", "-headless", "-output", "errors.log", "-debugoutput", "runner.log"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string errors = ReadWholeFile(Path("errors.log"));
    EXPECT_EQ(LinesFrom(errors, "x"), (std::vector<std::string>{cutX, "first after", "second after"}));
    EXPECT_NE(errors.find(cutX + "\nfirst after\nsecond after\n"), std::string::npos);
    const std::vector<std::string> logged = LinesFrom(ReadWholeFile(Path("runner.log")), reported + "y");
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[0], cutY);
    EXPECT_EQ(logged[1], reported + "no_such_source");

    // A log that is the runner's own standard output is written through it.
    r = RunRunner({"-game", "game.win", "-headless", "-output", "/dev/stdout"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(LinesFrom(r.output, "x"), (std::vector<std::string>{cutX, "first after", "second after"}));
}

}  // namespace
}  // namespace gamerun
