// String, Math, Number, Boolean, Error, Date and JSON members as a game
// compiled for the object runtime reaches them: through the global object,
// called as the compiler lays calls out, in the real runner. (Their answers
// are checked against node member by member in JSStandardMethodTableTest.)
#include "support/GameRunFixture.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <string>
#include <utility>
#include <vector>

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;  // the assembler helper, not the fixture's log

class LibraryMembersGame : public GameRunTest {
protected:
    Expr x;

    // Logs String(value) of each expression; the expected texts in order.
    void Check(const std::vector<std::pair<std::string, std::string>>& rows) {
        std::string main, expected;
        for (const auto& [code, text] : rows) {
            main += Log(x.Text(code));
            expected += text + ";";
        }
        EXPECT_TRUE(Start(Game("", x.Locals() + main)));
        Frames(1);
        EXPECT_EQ(Take(), expected);
    }
    std::string NewString(const std::string& text) { return x.New(x.Global("String"), {Str(text)}); }
};

TEST_F(LibraryMembersGame, StringMathNumberAndBooleanMembersAnswer) {
    std::string words = x.Method(NewString("a,b,,c"), "split", {Str(",")});
    Check({
        {x.Method(NewString("abc"), "charAt", {Num(1)}), "b"},
        {x.Member(words, "length"), "4"},
        {x.Method(NewString("Hello"), "toUpperCase", {}), "HELLO"},
        {x.Method(NewString("abc"), "replace", {Str("b"), Str("[$&]")}), "a[b]c"},
        {x.Static("String", "fromCharCode", {Num(72), Num(105)}), "Hi"},
        {x.Member(NewString("abc"), "1"), "b"},
        {x.Method(Str("primitive"), "indexOf", {Str("i")}), "2"},
        {x.Static("Math", "round", {Real(2.5)}), "2"},
        {x.Static("Math", "max", {}), "-Infinity"},
        {x.Static("Math", "pow", {Num(2), Num(10)}), "1024"},
        {x.Member(x.Global("Math"), "PI"), "3.141592653589793"},
        {x.Method(x.New(x.Global("Number"), {Num(255)}), "toString", {Num(16)}), "ff"},
        {x.Method(x.New(x.Global("Number"), {Real(1.005)}), "toFixed", {Num(2)}), "1.00"},
        {x.Apply(x.Global("Number"), {Str(" 42 ")}), "42"},
        {x.Method(x.New(x.Global("Boolean"), {Num(1)}), "toString", {}), "true"},
    });
}

// A lone surrogate is stored in its three-byte form and every read that
// decodes text gives its value back, so half a pair survives a slice.
TEST_F(LibraryMembersGame, LoneSurrogatesReadBackAsTheirValues) {
    const std::string smile = NewString("a\xF0\x9F\x98\x80" "b");
    const std::string high = x.Method(smile, "slice", {Num(1), Num(2)});
    const std::string low = x.Method(smile, "slice", {Num(2), Num(3)});
    Check({
        {x.Method(x.Static("String", "fromCharCode", {Num(0xD83D)}), "charCodeAt", {Num(0)}), "55357"},
        {x.Method(high, "charCodeAt", {Num(0)}), "55357"},
        {x.Member(high, "length"), "1"},
        {x.Method(low, "charCodeAt", {Num(0)}), "56832"},
        // Joined again, the halves are the pair: two units, the same values.
        {x.Member(x.Method(high, "concat", {low}), "length"), "2"},
        {x.Method(x.Method(high, "concat", {low}), "charCodeAt", {Num(1)}), "56832"},
        {x.Method(x.Method(high, "concat", {low}), "indexOf", {low}), "1"},
    });
}

// A string primitive's length counts UTF-16 units (a character beyond
// U+FFFF two), short texts and long ones alike; String.fromCharCode of one
// number is the unit of its whole part modulo 65536.
TEST_F(LibraryMembersGame, PrimitiveLengthsAndSingleCharCodesAnswer) {
    auto times = [](const std::string& text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return Str(out);
    };
    const std::string longAscii = times("abc", 100);
    const std::string longAccented = times("\xC3\xA9", 300);
    const std::string longSmiles = times("a\xF0\x9F\x98\x80", 100);
    Check({
        {x.Member(Str(""), "length"), "0"},
        {x.Member(Str("h\xC3\xA9llo"), "length"), "5"},
        {x.Member(Str("a\xF0\x9F\x98\x80" "b"), "length"), "4"},
        {x.Member(longAscii, "length"), "300"},
        {x.Member(longAccented, "length"), "300"},
        {x.Member(longSmiles, "length"), "300"},
        {x.Member(NewString("a\xF0\x9F\x98\x80"), "length"), "3"},
        {x.Static("String", "fromCharCode", {Num(65)}), "A"},
        {x.Static("String", "fromCharCode", {Real(66.9)}), "B"},
        {x.Static("String", "fromCharCode", {Num(65603)}), "C"},
        {x.Static("String", "fromCharCode", {Str("68")}), "D"},
        {x.Method(x.Static("String", "fromCharCode", {Num(-1)}), "charCodeAt", {Num(0)}), "65535"},
        {x.Method(x.Static("String", "fromCharCode", {Real(-65535.5)}), "charCodeAt", {Num(0)}), "1"},
        {x.Member(x.Static("String", "fromCharCode", {Num(0xDC00)}), "length"), "1"},
        {x.Method(x.Static("String", "fromCharCode", {Num(0xE9)}), "charCodeAt", {Num(0)}), "233"},
    });
}

TEST_F(LibraryMembersGame, DatesErrorsAndJsonAnswer) {
    std::string parsed = x.Static("JSON", "parse", {Str("{\\\"a\\\":[1,2],\\\"b\\\":{\\\"c\\\":\\\"x\\\"}}")});
    Check({
        {x.Static("Date", "UTC", {Num(2016), Num(2), Num(1)}), "1456790400000"},
        {x.Static("Date", "parse", {Str("2016-05-17T10:20:30.250+02:00")}), "1463473230250"},
        {x.Method(x.New(x.Global("Date"), {Real(1e12)}), "toISOString", {}), "2001-09-09T01:46:40.000Z"},
        {x.New(x.Global("TypeError"), {Str("x")}), "TypeError: x"},
        {x.Member(x.Member(parsed, "a"), "length"), "2"},
        {x.Member(x.Member(parsed, "b"), "c"), "x"},
        {x.Static("JSON", "stringify", {x.Static("JSON", "parse", {Str("{\\\"a\\\":1,\\\"b\\\":\\\"x\\\"}")})}),
         "{ \"a\": 1, \"b\": \"x\" }"},
        // Nested objects survive a round trip.
        {x.Static("JSON", "stringify",
                  {x.Static("JSON", "parse", {Str("{\\\"n\\\":{\\\"m\\\":{\\\"c\\\":2},\\\"d\\\":\\\"y\\\"}}")})}),
         "{ \"n\": { \"m\": { \"c\": 2 }, \"d\": \"y\" } }"},
    });
}

TEST_F(LibraryMembersGame, MembersThrowErrorsTheGameCatches) {
    std::string main =
        Try("radix", Log(x.Method(x.New(x.Global("Number"), {Num(5)}), "toString", {Num(1)})),
            Log(x.Text("    push.v local.e\n")), "") +
        Try("json", Log(x.Static("JSON", "parse", {Str("1 2")})), Log(x.Text("    push.v local.e\n")), "") +
        Try("date", Log(x.Method(x.New(x.Global("Date"), {Num(0)}), "getTime", {})),
            Log(x.Text("    push.v local.e\n")), "");
    EXPECT_TRUE(Start(Game("", x.Locals() + main)));
    Frames(1);
    EXPECT_EQ(Take(),
              "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.;"
              "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 2 of input;"
              "ReferenceError: unimplemented function;");
}

}  // namespace
}  // namespace gamerun
