// Builtins that declare fewer arguments than they read are called by games
// with their whole argument lists: the code loads and the builtin sees them
// all. Fewer than the declared count run too, the rest read as undefined.
#include "support/GameRunFixture.h"

namespace gamerun {
namespace {

std::string Game(const std::string& body) {
    return "[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code make\n" + body +
           "    exit.i\n[object obj_a]\nevent create 0 = make\n[room room_one]\ninstance = obj_a 0 0\n";
}

TEST_F(GameRunTest, BuiltinsThatReadMoreThanTheyDeclareGetTheWholeCall) {
    // angle_difference(10, 350): arguments are pushed last first.
    ASSERT_TRUE(Start(Game("    push.d 350\n    conv.d.v\n    push.d 10\n    conv.d.v\n"
                           "    call.i angle_difference 2\n    call.i t_log 1\n    popz.v\n")))
        << Loader_Error();
    EXPECT_EQ(Frames(1), 1);
    EXPECT_EQ(Take(), "20;");
}

// A call with fewer arguments than its builtin declares loads and runs:
// what the builtin reads past them is undefined, which its argument getter
// reports as a value of the wrong kind (and reads as 0).
TEST_F(GameRunTest, FewerArgumentsThanABuiltinDeclaresReadUndefined) {
    ASSERT_TRUE(Start(Game("    push.d 1\n    conv.d.v\n    call.i point_distance 1\n    call.i t_log 1\n    popz.v\n")))
        << Loader_Error();
    Frames(1);
    EXPECT_EQ(Take(), "1;");
    ASSERT_NE(g_LastError, nullptr);
    EXPECT_NE(std::string(g_LastError->text).find("point_distance argument 2 incorrect type (5) expecting a Number"),
              std::string::npos)
        << g_LastError->text;
}

}  // namespace
}  // namespace gamerun
