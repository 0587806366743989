// A long text built by appends in a game compiled for the object runtime,
// against Python's UTF-16 code units of the same text: the game appends the
// text's bytes a few at a time, cut anywhere (inside two-, three- and
// four-byte characters too), reading s.length after every append (the text
// is measured, grows in place, and its units are decoded on from its last
// code point, which the next bytes may complete), then reads every unit
// with charCodeAt.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "Files/javascript/ObjectRuntimeScript.h"
#include "support/GameRunFixture.h"
#include "tests/Files/Support/PythonReference.h"

namespace stringappend {

using namespace jsasm;
using jsasm::Log;

std::string Quoted(const std::string& bytes) {
    std::string out = "\"";
    char hex[5];
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += c < 0x80 && c != '"' && c != '\\' ? std::string(1, char(c)) : std::string(hex);
    }
    return out + "\"";
}

class StringAppendGame : public gamerun::GameRunTest {};

TEST_F(StringAppendGame, UnitsOfATextBuiltByAppendsAreThoseOfTheText) {
    static const char* const kPieces[] = {"a", "b", "7", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    std::mt19937 random(106);
    std::string text, hex;
    while (text.size() < 1500) text += kPieces[random() % 6];
    for (unsigned char c : text) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    std::string expected;
    REQUIRE_PYTHON("import sys\nb = bytes.fromhex(sys.argv[1]).decode().encode(\"utf-16-le\")\n"
                   "u = [b[k] + 256 * b[k + 1] for k in range(0, len(b), 2)]\n"
                   "sys.stdout.write(\"\".join(str(x) + \";\" for x in [len(u)] + u))' '" + hex,
                   &expected);

    Expr x;
    const std::string length = x.Member(x.Local("s"), "length");
    std::string main = x.Let("s", Str(""));
    for (size_t at = 0; at < text.size();) {
        const size_t n = std::min<size_t>(1 + random() % 6, text.size() - at);
        const std::string piece = Quoted(text.substr(at, n));
        main += x.Let("s", x.Local("s") + Str(piece.substr(1, piece.size() - 2)) + "    add.v.v obj\n") + length +
                "    popz.v\n";
        at += n;
    }
    main += x.Let("n", length) + Log(x.Local("n")) + x.Let("i", Num(0)) + "read:\n" + x.Local("i") + x.Local("n") +
            "    set.v.v lt\n    bf done\n" + Log(x.Method(x.Local("s"), "charCodeAt", {x.Local("i")})) +
            x.Let("i", x.Local("i") + Num(1) + "    add.v.v obj\n") + "    b read\ndone:\n";
    ASSERT_TRUE(Start(Game("", x.Locals() + main)));
    Frames(1);
    EXPECT_EQ(Take(), expected);
}

}  // namespace stringappend
