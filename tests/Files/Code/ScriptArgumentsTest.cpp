// A script's arguments through argument[i], argumentN[i] and their
// assignments.
#include <gmock/gmock.h>

#include "VMTestSupport.h"

using testing::HasSubstr;

namespace {

class ScriptArguments : public VMTest {};

TEST_F(ScriptArguments, IndexedReadsAndWritesReachThePassedArguments) {
    // show(a, [10, 20]): logs argument[1][...] forms and writes argument[0].
    VMRunResult r = Run(R"(
.script show
    push.i 0
    push.v builtin.argument[]
    push.i 1
    push.v builtin.argument1[]
    push.v builtin.argument_count
    call.i t_log 3
    popz.v
    push.s "new"
    conv.s.v
    push.i 0
    pop.v.v builtin.argument[]
    push.d 30
    conv.d.v
    push.i 2
    pop.v.v builtin.argument1[]
    push.i 2
    push.v builtin.argument1[]
    push.v builtin.argument0
    call.i t_log 2
    popz.v
    push.d 5
    conv.d.v
    pop.v.v builtin.argument7
    push.i 0
    push.v builtin.argument7[]
    ret.v
.code main
    .locals list
    push.d 20
    conv.d.v
    push.i 1
    pop.v.v local.list[]
    push.d 10
    conv.d.v
    push.i 0
    pop.v.v local.list[]
    push.v local.list
    push.s "a"
    conv.s.v
    call.i show 2
    ret.v
)");
    ASSERT_EQ(r.loadError, "");
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(g_TestLog, "2,20,a;new,30;");
    // An argument the call did not pass takes no store and reads undefined.
    EXPECT_EQ(r.value, "undefined");
}

TEST_F(ScriptArguments, IndicesOutsideTheSlotsMeanSlotZeroAndWritesPastTheCallAreRefused) {
    VMRunResult r = Run(R"(
.script one
    push.d 1
    conv.d.v
    push.i 20
    pop.v.v builtin.argument[]
    push.v builtin.argument0
    call.i t_log 1
    push.i 1
    pop.v.v builtin.argument[]
    push.s "ran on"
    conv.s.v
    ret.v
.code main
    push.s "kept"
    conv.s.v
    call.i one 1
    ret.v
)");
    ASSERT_EQ(r.loadError, "");
    // Index 20 falls back to slot 0, which the call passed; slot 1 it did not.
    EXPECT_EQ(g_TestLog, "1;");
    EXPECT_THAT(r.report, HasSubstr("illegal access of argument, argument is not provided to script"));
}

}  // namespace
