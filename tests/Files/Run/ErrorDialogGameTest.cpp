// The error dialog of a windowed run, answered by a stand-in for the box:
// Copy puts the report on the clipboard and asks again, Clear empties the
// box and asks again, Ignore lets the game go on, Abort stops it at the end
// of the frame; a fatal error offers no Ignore.
#include <vector>

#include "Files/Run/ErrorDialog.h"
#include "Host/Window/Clipboard.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace gamerun {
namespace {

struct BoxCall {
    std::string text;
    bool ignorable;
};
std::vector<BoxCall> s_calls;
std::vector<ErrorBoxChoice> s_answers;

ErrorBoxChoice StandIn(const char* text, const char*, bool ignorable) {
    s_calls.push_back({text, ignorable});
    if (s_answers.empty()) return ErrorBoxChoice::Abort;
    ErrorBoxChoice answer = s_answers.front();
    s_answers.erase(s_answers.begin());
    return answer;
}

// Each step: show_error("oops", fatal), then logs "after".
std::string Game(bool fatal) {
    return "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code step\n" +
           gamescript::Do("show_error", {"\"oops\"", fatal ? "1" : "0"}) + gamescript::Do("t_log", {"\"after\""}) +
           "    exit.i\n[object obj]\nevent step 0 = step\n[room r]\ninstance = obj 0 0\n";
}

class ErrorDialogGameTest : public GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        s_calls.clear();
        s_answers.clear();
        ErrorDialog_SetBox(StandIn);
    }
    void TearDown() override {
        ErrorDialog_SetBox(nullptr);
        GameRunTest::TearDown();
    }
};

TEST_F(ErrorDialogGameTest, ChoicesDecideWhetherTheGameGoesOn) {
    const struct {
        const char* what;
        bool fatal;
        std::vector<ErrorBoxChoice> answers;
        size_t boxes;       // how often the box was shown for the one error
        bool goesOn;        // the game runs a second frame
        bool copied;        // the report reached the clipboard
    } cases[] = {
        {"Ignore", false, {ErrorBoxChoice::Ignore}, 1, true, false},
        {"Copy, then Ignore", false, {ErrorBoxChoice::Copy, ErrorBoxChoice::Ignore}, 2, true, true},
        {"Abort", false, {ErrorBoxChoice::Abort}, 1, false, false},
        {"a fatal error, Abort", true, {ErrorBoxChoice::Abort}, 1, false, false},
        {"Clear, Copy, then Ignore", false,
         {ErrorBoxChoice::Clear, ErrorBoxChoice::Copy, ErrorBoxChoice::Ignore}, 3, true, false},
        {"a fatal error: Copy, Clear, Copy, Abort", true,
         {ErrorBoxChoice::Copy, ErrorBoxChoice::Clear, ErrorBoxChoice::Copy, ErrorBoxChoice::Abort}, 4, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_calls.clear();
        s_answers = c.answers;
        Clipboard_SetText("");
        ASSERT_TRUE(Start(Game(c.fatal)));
        Frames(1);
        ASSERT_EQ(s_calls.size(), c.boxes);
        bool cleared = false;
        for (size_t i = 0; i < s_calls.size(); ++i) {
            const BoxCall& call = s_calls[i];
            EXPECT_EQ(call.ignorable, !c.fatal);
            if (cleared) {
                EXPECT_EQ(call.text, " ") << "a cleared box shows one blank";
            } else {
                // The dialog's text: the report with "\r\n" line ends.
                EXPECT_NE(call.text.find("oops"), std::string::npos) << call.text;
                EXPECT_NE(call.text.find("for object obj:\r\n"), std::string::npos) << call.text;
            }
            cleared = cleared || c.answers[i] == ErrorBoxChoice::Clear;
        }
        // The builtin returns either way; Abort stops the game after the frame.
        EXPECT_EQ(Take(), "after;");
        EXPECT_EQ(g_RunningFlag != 0, c.goesOn);
        // Copy after Clear puts nothing there: the report copied before stays.
        EXPECT_EQ(Clipboard_GetText(), c.copied ? s_calls[0].text : "");
        Finish();
        g_ErrorTerminating = false;
    }
}

}  // namespace
}  // namespace gamerun
