// Maps as a game played by the runner executable sees them: ds_map_find_next
// and ds_map_find_previous find a real key by its number, and json_encode
// writes a member for an int64 key, read back by Python's json.
#include <string>
#include <vector>

#include "support/GameRunFixture.h"
#include "support/GameScript.h"
#include "tests/Files/Support/PythonReference.h"

namespace gamerun {
namespace {

using gamescript::Do;
using gamescript::Keep;
using gamescript::Show;
using gamescript::ShowVar;

class DsMapRunnerGame : public RunnerExecutableTest {
protected:
    // Plays a game whose create event runs code; what it printed.
    std::vector<std::string> Play(const std::string& code) {
        if (!Write("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code create\n" + code +
                       "    exit.i\n[object obj]\nevent create 0 = create\n[room r]\ninstance = obj 0 0\n",
                   "game.win")) {
            ADD_FAILURE() << "the writer refused the game";
            return {};
        }
        ProgramOutcome r = RunRunner({"-game", "game.win", "-headless", "-output", "/dev/stdout"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return OutputLines(r.output);
    }
};

// -0 as the code makes it: 0 times -1.
const std::string kMapGameNegativeZero = "    push.d 0\n    push.d -1\n    mul.d.d\n    conv.d.v\n";

std::string MapGameAdd(const std::string& map, const std::string& keyPushes, const std::string& value) {
    return "    push.s \"" + value + "\"\n    conv.s.v\n" + keyPushes + "    push.v " + map +
           "\n    call.i ds_map_add 3\n    popz.v\n";
}

// 0, -0 and "a" hash into buckets 150, 950 and 444 of 4,096: the map walks
// 0, "a", -0, and -0 finds the entry of 0, which comes first.
TEST_F(DsMapRunnerGame, NegativeZeroFindsTheEntryOfZeroThatComesFirst) {
    const std::string findNext = kMapGameNegativeZero + "    push.v global.m\n    call.i ds_map_find_next 2\n";
    const std::string findPrevious = kMapGameNegativeZero + "    push.v global.m\n    call.i ds_map_find_previous 2\n";
    const std::string printTop = "    call.i show_debug_message 1\n    popz.v\n";
    const std::vector<std::string> printed = Play(
        Keep("m", "ds_map_create") + MapGameAdd("global.m", "    push.d 0\n    conv.d.v\n", "zero") +
        MapGameAdd("global.m", kMapGameNegativeZero, "minus zero") +
        MapGameAdd("global.m", "    push.s \"a\"\n    conv.s.v\n", "letter") + Show("ds_map_size", {"global.m"}) +
        Keep("k", "ds_map_find_first", {"global.m"}) + Show("ds_map_find_value", {"global.m", "global.k"}) +
        Keep("k", "ds_map_find_next", {"global.m", "global.k"}) + Show("ds_map_find_value", {"global.m", "global.k"}) +
        Keep("k", "ds_map_find_next", {"global.m", "global.k"}) + Show("ds_map_find_value", {"global.m", "global.k"}) +
        findNext + printTop + findPrevious + printTop +
        // From 0 itself, and "a" back to 0.
        Show("ds_map_find_next", {"global.m", "0"}) + Show("ds_map_find_previous", {"global.m", "0"}) +
        Keep("k", "ds_map_find_previous", {"global.m", "\"a\""}) + Show("ds_map_find_value", {"global.m", "global.k"}));
    EXPECT_EQ(printed, (std::vector<std::string>{"3", "zero", "letter", "minus zero", "a", "undefined", "a", "undefined",
                                                 "zero"}));
}

// One member for each entry: an int64 key by its number, as a real key is,
// and whole (through a real its last digits would be lost).
TEST_F(DsMapRunnerGame, JsonEncodeWritesInt64KeysByTheirNumbers) {
    auto int64 = [](const std::string& digits) {
        return "    push.s \"" + digits + "\"\n    conv.s.v\n    call.i int64 1\n";
    };
    const std::vector<std::string> printed =
        Play(Keep("m", "ds_map_create") + MapGameAdd("global.m", int64("5"), "five") +
             MapGameAdd("global.m", "    push.d 6\n    conv.d.v\n", "six") +
             MapGameAdd("global.m", int64("-9000000000000000001"), "big") + Show("ds_map_size", {"global.m"}) +
             Show("json_encode", {"global.m"}));
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], "3");
    std::string hex;
    for (unsigned char c : printed[1]) {
        char two[3];
        snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    std::string members;
    REQUIRE_PYTHON("import json\nd = json.loads(bytes.fromhex(\"" + hex + "\"))\n"
                   "print(\";\".join(\"%s=%s\" % kv for kv in sorted(d.items())))\n",
                   &members);
    EXPECT_EQ(members, "-9000000000000000001=big;5=five;6=six\n") << printed[1];
}

}  // namespace
}  // namespace gamerun
