// Start-up of a package that frames well but fails later: while its code is
// bound, or while its objects are read. The start-up stops with the
// loader's reason and the game is taken down without anything left behind.
#include <gtest/gtest.h>

#include <string>

#include "Files/Runner/RunnerForm.h"
#include "support/GameRunFixture.h"

namespace {

using gamerun::GameRunTest;

// A smooth path of long zig-zag segments at the finest precision: each of
// control points makes over a hundred curve points, past what a path may hold.
std::string HugeSmoothPath() {
    std::string path = "[path p]\nkind = smooth\nprecision = 8\n";
    for (int i = 0; i < 9000; ++i) path += "point = " + std::to_string(i % 2 ? 100000 : 0) + " " + std::to_string(i) + "\n";
    return path;
}

class StartUpFailureGame : public GameRunTest {};

TEST_F(StartUpFailureGame, StopsWithTheLoadersReason) {
    struct Case {
        const char* name;
        std::string game;
        const char* reason;
    } cases[] = {
        {"a call of a function no runner has",
         "[header]\nversion = 15\n[asm]\n.unbound no_such_function_here\n.code c\n    call.i no_such_function_here 0\n    popz.v\n    exit.i\n"
         "[object obj]\nevent create 0 = c\n[room r]\ninstance = obj 0 0\n",
         "no_such_function_here"},
        {"an object with more event rows than exist",
         "[header]\nversion = 15\n[object obj]\nevent_rows = 40\n[room r]\ninstance = obj 0 0\n", "event rows"},
        {"a smooth path that expands without bound",
         "[header]\nversion = 15\n[object obj]\n[room r]\ninstance = obj 0 0\n" + HugeSmoothPath(),
         "path 0 expands to more than 1048576 points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Start(c.game));
        EXPECT_EQ(g_RunningFlag, 0);
        EXPECT_NE(std::string(Loader_Error()).find(c.reason), std::string::npos) << Loader_Error();
        Finish();
    }
}

}  // namespace
