// options.ini's "Trace" in a game played in this process: every run of
// code and every script call is named on the output console.
#include <fstream>
#include <sstream>

#include "Files/Base/Console.h"
#include "Files/Code/VM.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace gamerun {
namespace {

using namespace gamescript;

// Plays one small game twice in this process, with tracing on and then off, and counts the trace
// lines on the console. SetUp sends console output to a log file, and Output reads that file back
// whole. TearDown detaches the log and clears the trace flag so that neither reaches later tests.
class OptionsIniTraceGame : public GameRunTest {
protected:
    std::string m_output;
    void SetUp() override {
        GameRunTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here.
        if (IsSkipped()) return;
        m_output = Path("output.log");
        Console_SetLogFile(1, m_output.c_str());
    }
    void TearDown() override {
        GameRunTest::TearDown();
        Console_SetLogFile(1, nullptr);
        g_VMTrace = false;
    }
    std::string Output() const {
        std::ifstream in(m_output);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(OptionsIniTraceGame, TraceNamesEveryRunAndScriptCall) {
    // The traced game runs first, so the second pass also shows that Trace=0 holds right after it.
    for (bool trace : {true, false}) {
        SCOPED_TRACE(trace ? "Trace=1" : "Trace=0");
        if (m_started) Finish();
        Touch("options.ini", trace ? "[DEFAULT]\nTrace=1\n" : "[DEFAULT]\nTrace=0\n");
        ASSERT_TRUE(Start("[header]\nversion = 15\nwindow = 64 48\n[asm]\n"
                          ".script twice\n    push.v builtin.argument0\n    push.d 2\n    mul.d.v\n    ret.v\n"
                          ".code traced_tick\n" + Do("twice", {"3"}) + "    exit.i\n"
                          "[object obj_a]\nevent step 0 = traced_tick\n[room room_one]\ninstance = obj_a 0 0\n"))
            << Loader_Error();
        // Marks where the log stands after the start, so only the two frames are counted: one step
        // event and one script call each, giving 2 and 2.
        const size_t before = Output().size();
        ASSERT_EQ(Frames(2), 2);
        const std::string lines = Output().substr(before);
        const auto count = [&](const std::string& line) {
            size_t n = 0;
            for (size_t at = lines.find(line); at != std::string::npos; at = lines.find(line, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("script = traced_tick\n"), trace ? 2u : 0u) << lines;
        EXPECT_EQ(count("script call = twice\n"), trace ? 2u : 0u) << lines;
    }
}

}  // namespace
}  // namespace gamerun
