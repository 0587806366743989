// Maps as a game played by the runner executable sees them: ds_map_find_next
// and ds_map_find_previous step from a key's own entry and match a key the
// map does not hold by its number, and json_encode writes a member for
// every int64 and real key, read back by Python's json.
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

// 0, "a" and -0 hash into buckets 150, 444 and 950 of 4,096, so the map
// walks them in that order. Each zero steps from its own entry; a zero the
// map does not hold finds the entry of the other.
TEST_F(DsMapRunnerGame, EachZeroStepsFromItsOwnEntry) {
    const std::string printTop = "    call.i show_debug_message 1\n    popz.v\n";
    auto step = [&](const std::string& builtin, const std::string& map) {
        return kMapGameNegativeZero + "    push.v " + map + "\n    call.i " + builtin + " 2\n" + printTop;
    };
    const std::vector<std::string> printed = Play(
        Keep("m", "ds_map_create") + MapGameAdd("global.m", "    push.d 0\n    conv.d.v\n", "zero") +
        MapGameAdd("global.m", "    push.s \"a\"\n    conv.s.v\n", "letter") +
        MapGameAdd("global.m", kMapGameNegativeZero, "minus zero") + Show("ds_map_size", {"global.m"}) +
        Keep("k", "ds_map_find_first", {"global.m"}) + Show("ds_map_find_value", {"global.m", "global.k"}) +
        Keep("k", "ds_map_find_next", {"global.m", "global.k"}) + Show("ds_map_find_value", {"global.m", "global.k"}) +
        Keep("k", "ds_map_find_next", {"global.m", "global.k"}) + Show("ds_map_find_value", {"global.m", "global.k"}) +
        Show("ds_map_find_next", {"global.m", "global.k"}) + step("ds_map_find_next", "global.m") +
        step("ds_map_find_previous", "global.m") + Show("ds_map_find_next", {"global.m", "0"}) +
        Show("ds_map_find_previous", {"global.m", "0"}) +
        // A map holding 0 and "b" (bucket 6) but no -0.
        Keep("z", "ds_map_create") + MapGameAdd("global.z", "    push.s \"b\"\n    conv.s.v\n", "b") +
        MapGameAdd("global.z", "    push.d 0\n    conv.d.v\n", "zero") + Do("ds_map_add", {"global.z", "\"a\"", "1"}) +
        step("ds_map_find_next", "global.z") + step("ds_map_find_previous", "global.z"));
    EXPECT_EQ(printed, (std::vector<std::string>{"3", "zero", "letter", "minus zero", "undefined", "undefined", "a",
                                                 "a", "undefined", "a", "b"}));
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

// Real keys outside the int64 range, NaN and the infinities each keep a
// member: the exact decimal text of the truncated key (as Python's int()
// gives it), and "NaN", "Infinity", "-Infinity", which no finite key gives.
TEST_F(DsMapRunnerGame, JsonEncodeNamesEveryRealKeyApart) {
    const std::vector<std::string> keys = {"1e20", "-1e20", "nan", "inf", "-inf", "9223372036854775808",
                                           "-9223372036854775808", "1.7976931348623157e308", "-2.5", "7.9"};
    std::string code = Keep("m", "ds_map_create");
    for (size_t i = 0; i < keys.size(); ++i)
        code += MapGameAdd("global.m", "    push.d " + keys[i] + "\n    conv.d.v\n", "v" + std::to_string(i));
    const std::vector<std::string> printed = Play(code + Show("ds_map_size", {"global.m"}) + Show("json_encode", {"global.m"}));
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], std::to_string(keys.size()));
    std::string hex, list;
    for (unsigned char c : printed[1]) {
        char two[3];
        snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    for (const std::string& k : keys) list += "\"" + k + "\",";
    std::string verdict;
    REQUIRE_PYTHON("import json, math\n"
                   "d = json.loads(bytes.fromhex(\"" + hex + "\"))\n"
                   "def name(x):\n"
                   "    if math.isnan(x): return \"NaN\"\n"
                   "    if math.isinf(x): return \"Infinity\" if x > 0 else \"-Infinity\"\n"
                   "    return str(int(x))\n"
                   "want = {name(float(k)): \"v%d\" % i for i, k in enumerate([" + list + "])}\n"
                   "print(\"same\" if d == want else \"got %r want %r\" % (d, want))\n",
                   &verdict);
    EXPECT_EQ(verdict, "same\n") << printed[1];
}

}  // namespace
}  // namespace gamerun
