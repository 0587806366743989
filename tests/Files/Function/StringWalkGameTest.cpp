// Long texts walked by a game played in process, against Python reading the
// same text: the game builds the text a character at a time (s +=
// string_char_at(src, string_length(s) + 1), so that it is measured, grown
// in place and measured on, turn by turn), then reads every position with
// string_ord_at, runs of it with string_copy, its bytes with string_byte_at,
// and searches it with string_pos and string_count. Texts of ASCII, and of
// ASCII mixed with two- and three-byte characters, each past the length
// from which a text is measured once and kept measured.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/GameRunFixture.h"
#include "tests/Files/Support/PythonReference.h"

namespace stringwalk {

std::string Local(const std::string& name) { return "    push.v local." + name + "\n"; }
std::string Let(const std::string& name, const std::string& value) { return value + "    pop.v.v local." + name + "\n"; }
std::string Num(double d) { return "    push.d " + std::to_string(d) + "\n    conv.d.v\n"; }
std::string Add(const std::string& a, const std::string& b) { return a + b + "    add.v.v\n"; }
// A builtin call; the first argument ends on top.
std::string Call(const std::string& name, const std::vector<std::string>& args) {
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
    return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Log(const std::string& value) { return value + "    call.i t_log 1\n    popz.v\n"; }
// for (i = from; i < limit; i += step) body, limit's code run at each turn.
std::string For(const std::string& tag, double from, const std::string& limit, double step, const std::string& body) {
    return Let("i", Num(from)) + tag + ":\n" + Local("i") + limit + "    set.v.v lt\n    bf " + tag + "_end\n" + body +
           Let("i", Add(Local("i"), Num(step))) + "    b " + tag + "\n" + tag + "_end:\n";
}

std::string Quoted(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += c < 0x80 && c != '"' && c != '\\' ? std::string(1, char(c)) : std::string(hex);
    }
    return out + "\"";
}

std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// n characters: ASCII letters and digits, and in the mixed text two- and
// three-byte ones too (no ';', which separates the log's entries).
std::string Text(size_t n, bool mixed, std::mt19937& random) {
    static const char* const kWide[] = {"\xC3\xA9", "\xD0\x96", "\xE2\x82\xAC", "\xE4\xB8\xAD", "\xEF\xBF\xBD"};
    std::string text;
    for (size_t k = 0; k < n; ++k) {
        uint32_t r = random();
        if (mixed && r % 3 == 0) text += kWide[(r >> 4) % 5];
        else text += "abcdefghij0123456789"[(r >> 4) % (r % 5 == 0 ? 20 : 4)];  // few letters: many repeats
    }
    return text;
}

const std::string kGame = [] {
    const std::string length = Call("string_length", {Local("s")});
    std::string code =
        Let("s", "    push.s \"\"\n    conv.s.v\n") + "build:\n" + length + Call("string_length", {Local("src")}) +
        "    set.v.v lt\n    bf build_end\n" +
        Let("s", Add(Local("s"), Call("string_char_at", {Local("src"), Add(length, Num(1))}))) + "    b build\n" +
        "build_end:\n" + Log(length) + Log(Call("string_byte_length", {Local("s")})) +
        Let("n", length) + For("ord", 0, Add(Local("n"), Num(2)), 1, Log(Call("string_ord_at", {Local("s"), Local("i")}))) +
        For("copy", -1, Add(Local("n"), Num(3)), 37, Log(Call("string_copy", {Local("s"), Local("i"), Num(5)}))) +
        For("pos", 1, Local("n"), 211,
            Log(Call("string_pos", {Call("string_copy", {Local("s"), Local("i"), Num(3)}), Local("s")}))) +
        Log(Call("string_pos", {"    push.s \"missing\"\n    conv.s.v\n", Local("s")})) +
        For("count", 1, Local("n"), 401,
            Log(Call("string_count", {Call("string_copy", {Local("s"), Local("i"), Num(1)}), Local("s")}))) +
        For("bytes", 0, Add(Call("string_byte_length", {Local("s")}), Num(2)), 29,
            Log(Call("string_byte_at", {Local("s"), Local("i")})));
    return code;
}();

// The same reads of the same text, by Python's str (no single quote: the
// program is passed to python3 -c in them).
const char* const kPythonModel = R"PY(
import sys
s = bytes.fromhex(sys.argv[1]).decode()
n = len(s)
out = [n, len(s.encode())]
out += [-1 if max(i, 1) - 1 >= n else ord(s[max(i, 1) - 1]) for i in range(0, n + 2)]
out += [s[max(i, 1) - 1:max(i, 1) + 4] for i in range(-1, n + 3, 37)]
out += [s.find(s[i - 1:i + 2]) + 1 for i in range(1, n, 211)]
out.append(s.find("missing") + 1)
def count(needle):
    c, at = 0, s.find(needle)
    while at >= 0:
        c, at = c + 1, s.find(needle, at + 1)
    return c
out += [count(s[i - 1]) for i in range(1, n, 401)]
b = s.encode()
out += [(lambda v: v - 256 if v >= 128 else v)(b[min(max(i - 1, 0), len(b) - 1)]) for i in range(0, len(b) + 2, 29)]
sys.stdout.buffer.write(b"".join(str(x).encode() + b";" for x in out))
)PY";

class StringWalkGame : public gamerun::LoggedGameTest {};

TEST_F(StringWalkGame, EveryPositionOfALongTextReadsAsPythonReadsIt) {
    std::mt19937 random(106);
    for (bool mixed : {false, true}) {
        const std::string text = Text(mixed ? 1500 : 2500, mixed, random);
        std::string expected;
        // The model reads the text's bytes, in hex, as its argument.
        REQUIRE_PYTHON(std::string(kPythonModel) + "' '" + Hex(text), &expected);
        const std::string game = "[header]\nversion = 15\n[asm]\n.code main\n    .locals src s n i\n" +
                                 Let("src", "    push.s " + Quoted(text) + "\n    conv.s.v\n") + kGame +
                                 "    exit.i\n[room room_one]\ncode = main\n";
        ASSERT_TRUE(Start(game));
        Frames(1);
        EXPECT_EQ(Take(), expected) << (mixed ? "mixed" : "ASCII");
        Finish();
    }
}

}  // namespace stringwalk
