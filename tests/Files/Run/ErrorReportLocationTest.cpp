// An error report of a played game names where the error happened: the
// event and the object whose code ran, or the timeline and its time step.
#include <gmock/gmock.h>

#include "support/GameRunFixture.h"

using testing::HasSubstr;

namespace gamerun {
namespace {

class ErrorLocation : public GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        g_LastError = RefString_ReleaseOrNull(g_LastError);
    }
    void TearDown() override {
        GameRunTest::TearDown();
        g_LastError = RefString_ReleaseOrNull(g_LastError);
    }
    static std::string LastReport() { return g_LastError && g_LastError->text ? g_LastError->text : ""; }
};

// Reading a variable the instance never set is an error in any event.
const char* const kBadRead = "    push.v self.missing\n    popz.v\n    exit.i\n";

TEST_F(ErrorLocation, ErrorReportNamesTheEventAndTheObject) {
    ASSERT_TRUE(Start(std::string("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code bad_step\n") + kBadRead +
                      "[object obj_bad]\nevent step 0 = bad_step\n"
                      "[room room_one]\nspeed = 60\ninstance = obj_bad 0 0\n"));
    Frames(1);
    EXPECT_THAT(LastReport(), HasSubstr("ERROR in\naction number 1\nof  Step Event0\nfor object obj_bad:\n"));
}

TEST_F(ErrorLocation, ErrorReportOfATimelineMomentNamesTheTimelineAndItsStep) {
    ASSERT_TRUE(Start(std::string("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code bad_moment\n") + kBadRead +
                      ".code start_timeline\n    push.d 0\n    conv.d.v\n    pop.v.v builtin.timeline_index\n"
                      "    push.d 1\n    conv.d.v\n    pop.v.v builtin.timeline_running\n    exit.i\n"
                      "[timeline tl_bad]\nmoment = 1 bad_moment\n"
                      "[object obj_runner]\nevent create 0 = start_timeline\n"
                      "[room room_one]\nspeed = 60\ninstance = obj_runner 0 0\n"));
    Frames(3);
    EXPECT_THAT(LastReport(), HasSubstr("ERROR in\naction number 1\nat time step1\nof time line tl_bad:\n"));
}

}  // namespace
}  // namespace gamerun
