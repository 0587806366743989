// A game written in assembler text calls a script through script_execute,
// the script's index its first argument, with arguments for the script and
// without.
#include "support/GameRunFixture.h"
#include "support/GameScript.h"

namespace gamerun {
namespace {

using namespace gamescript;

class AsmScriptExecuteTest : public LoggedGameTest {};

// add2 is script 0 and count script 1 (the order of the .script records).
TEST_F(AsmScriptExecuteTest, AScriptIsCalledThroughItsIndex) {
    const std::string game =
        "[header]\nversion = 15\n[asm]\n"
        ".script add2\n"
        "    push.v builtin.argument0\n    push.v builtin.argument1\n    add.v.v\n    ret.v\n"
        ".script count\n"
        "    push.v builtin.argument_count\n    ret.v\n"
        ".code create\n"
        // script_execute(0, 3, 4) and script_execute(1)
        "    push.e 4\n    conv.i.v\n    push.e 3\n    conv.i.v\n    push.e 0\n    conv.i.v\n"
        "    call.i script_execute 3\n" + PrintTop() +
        "    push.e 1\n    conv.i.v\n    call.i script_execute 1\n" + PrintTop() +
        "    exit.i\n"
        "[object obj]\nevent create 0 = create\n[room room_one]\ninstance = obj 0 0\n";
    ASSERT_TRUE(Start(game));
    EXPECT_EQ(Take(), "7;0;");
}

}  // namespace
}  // namespace gamerun
