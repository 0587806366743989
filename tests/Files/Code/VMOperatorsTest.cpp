// One table over the operators: (operator and mode, left operand, right
// operand) -> the result's kind and value, or the exact error text.
#include <gmock/gmock.h>

#include <climits>

#include "Files/Code/ScriptError.h"
#include "VMTestSupport.h"

namespace {

// Operand makers: typed entries and variables of every kind.
std::string D(const char* x) { return std::string("push.d ") + x; }
// A float entry is a type of its own, with few operators that accept it: add.f.f ends in an error
// and set.f.f eq gives 0 for two equal floats. Rows that want a float's value therefore pass it
// through conv.f.v before the return.
std::string F(const char* x) { return std::string("push.f ") + x; }
// The operand is text pasted into the program, so a limit such as -2147483648 reaches the
// assembler as written and no C++ literal has to hold it. The same goes for the 64-bit limits in
// L.
std::string I(const char* x) { return std::string("push.i ") + x; }
std::string L(const char* x) { return std::string("push.l ") + x; }
// The entry can carry numbers other than 0 and 1, and the operators differ in what they make of
// them. For 2 and 1, and.b.b gives 0, the bitwise answer, while xor.b.b gives 0 too, though the
// bits would give 3: there both sides count as true.
std::string B(const char* x) { return std::string("push.b ") + x; }
std::string S(const char* x) { return std::string("push.s \"") + x + "\""; }
// Two instructions: the double is pushed, then conv.d.v turns that entry into a variable of kind
// real. The table keeps D and VR rows apart because typed entries and variables can give different
// results or error texts for the same number.
std::string VR(const char* x) { return D(x) + "\nconv.d.v"; }
// A typed int turned into a variable comes back as a real, as conv.i.v does with a pushed 7, so an
// int32 variable is made by a call on a real one. The kind matters to the result: int32 7 divided
// by 2 gives int32:3, real 7 gives real:3.5.
std::string VI(const char* x) { return VR(x) + "\ncall.i t_int32 1"; }
// The number passes through a double on its way to int64, so only values a double holds exactly
// arrive unchanged. Rows that need every digit, such as 4611686018427387905, push a typed long
// with L instead.
std::string VL(const char* x) { return VR(x) + "\ncall.i t_int64 1"; }
std::string VB(const char* x) { return VR(x) + "\ncall.i t_bool 1"; }
std::string VS(const char* x) { return S(x) + "\nconv.s.v"; }
// Each use is a call, so a row with VA on both sides gets two separate arrays, which js_eq finds
// unequal. These strings are initialized at run time in the order of this file, so the tables that
// copy them must stay below.
const std::string VA = "call.i t_array 0";
const std::string VP = "call.i t_ptr 0";
const std::string VU = "call.i t_undefined 0";
// Not the same as VU. Under obj, val and the js_ comparisons this operand raises a thrown
// ReferenceError, so its rows expect "throw:", while an undefined value gives a result there, such
// as real:nan for sub.d.v obj.
const std::string VX = "call.i t_unset 0";

// One row of a table. The left operand is pushed first, so the right one is on top when the
// operator runs. Where an error text carries a number, 1 means the right operand and 2 the left:
// real 1 plus an array reports ":1:", the array plus real 1 reports ":2:".
struct Case {
    std::string left;
    std::string right;
    // For example sub.i.l takes a long on the left and an int on the right: 10 pushed as a long,
    // then 3 as an int, gives 7. Modes follow after a space, and the field may hold more than one
    // instruction, split by newlines.
    std::string op;      // the instruction, types first right then left
    // This follows from the operator and its mode, not from the operands alone: add.d.d leaves a
    // double and needs d, add.d.d obj leaves a variable and needs v, and a comparison leaves a
    // bool and needs b.
    std::string ret;     // the entry type the result leaves
    // The kind is that of the value handed back by the run. Typed int, long and double entries all
    // read as "real:", so div.i.i of 7 and 2 expects real:3; "int32:" and "int64:" appear only
    // where a variable of that kind took part.
    std::string expect;  // "kind:value", "error:text" or "throw:Kind: text"
};

// GoogleTest finds this overload through the namespace of Case, so it has to stay beside the
// struct. Without it a failing row would be printed as the raw bytes of the struct instead of its
// operator and expected text.
void PrintTo(const Case& c, std::ostream* os) { *os << c.op << " -> " << c.expect; }

class Operators : public VMTest, public testing::WithParamInterface<Case> {};

// Builds a small program from the row, runs it and picks the check by the prefix of the expected
// text. An unknown or misspelled prefix falls through to the value check and fails there, since
// the whole text is then compared with the value.
TEST_P(Operators, GiveTheTableResult) {
    const Case& c = GetParam();
    // The order of the pieces fixes the operand order on the stack. A unary row leaves the left
    // part empty, which adds only a blank line, so its operand is the single entry the operator
    // finds.
    VMRunResult r = Run(".code main\n" + c.left + "\n" + c.right + "\n" + c.op + "\nret." + c.ret + "\n");
    ASSERT_EQ(r.loadError, "");
    // A report of failed verification would mean that the row's program is unfit to run, for
    // instance through a wrong entry type. Ending here keeps that apart from a wrong operator
    // result.
    ASSERT_THAT(r.report, testing::Not(testing::HasSubstr("failed verification")));
    // rfind with position 0 can match only at the start, so this is a prefix test. Both prefixes
    // are six characters long, which is why substr(6) serves both branches.
    if (c.expect.rfind("error:", 0) == 0) {
        // The report puts three newlines before the message and one after it, and matching them
        // too pins the whole line. Otherwise the expected "illegal array use" of mul would also
        // accept "DoAdd :1: illegal array use".
        EXPECT_THAT(r.report, testing::HasSubstr("\n\n\n" + c.expect.substr(6) + "\n")) << c.op;
    } else if (c.expect.rfind("throw:", 0) == 0) {
        EXPECT_EQ(r.thrown, c.expect.substr(6)) << c.op;
    } else {
        // A row that expects a value also demands an empty report and no thrown text, so an error
        // raised along the way fails the row even when the value happens to be right.
        EXPECT_EQ(r.value, c.expect) << c.op;
        EXPECT_EQ(r.report, "") << c.op;
        EXPECT_EQ(r.thrown, "") << c.op;
    }
}

// Typed ints wrap at 32 bits: 2147483647 + 1 gives -2147483648. Integer division cuts toward zero,
// so -7 / 2 is -3, and a zero divisor is an error, where doubles give inf. rem cuts both operands
// first: 7.9 and 2.5 become 7 and 2, giving 3, and a divisor of 0.5 becomes 0 and fails. mod keeps
// fractions, yet treats a divisor as small as 1e-11 as zero. The lowest int or long divided by -1
// must give itself back, not trap.
const Case kArithmetic[] = {
    // add
    {D("1.5"), D("2.25"), "add.d.d", "d", "real:3.75"},
    {I("2147483647"), I("1"), "add.i.i", "i", "real:-2147483648"},
    {I("1"), L("2"), "add.l.i", "l", "real:3"},
    {I("1"), D("0.5"), "add.d.i", "d", "real:1.5"},
    {S("ab"), S("cd"), "add.s.s", "s", "string:abcd"},
    {F("1"), F("2"), "add.f.f", "d", "error:DoAdd :: Execution Error"},
    {D("1"), S("x"), "add.s.d", "d", "error:DoAdd :: Execution Error"},
    {VR("1.5"), I("1"), "add.i.v", "v", "real:2.5"},
    {VI("2147483647"), I("1"), "add.i.v", "v", "int32:-2147483648"},
    {VI("3"), D("0.5"), "add.d.v", "v", "real:3.5"},
    {VB("1"), I("1"), "add.i.v", "v", "bool:2"},
    {VL("5"), VI("-7"), "add.v.v", "v", "int64:-2"},
    {VS("ab"), VS("cd"), "add.v.v", "v", "string:abcd"},
    {VR("1"), VA, "add.v.v", "v", "error:DoAdd :1: illegal array use"},
    {VA, VR("1"), "add.v.v", "v", "error:DoAdd :2: illegal array use"},
    {VR("1"), VP, "add.v.v", "v", "error:DoAdd :1: illegal pointer use"},
    {VU, D("1"), "add.d.v", "v", "error:DoAdd :2: undefined value"},
    {D("1"), "call.i t_null 0", "add.v.d", "v", "error:DoAdd :1: Malformed variable"},
    // sub
    {L("10"), I("3"), "sub.i.l", "l", "real:7"},
    {S("a"), D("1"), "sub.d.s", "d", "error:DoSub :: Execution Engine - Cannot operate on string type"},
    {VR("1"), VS("a"), "sub.v.v", "v", "error:DoSub :: Execution Engine - Cannot operate on string type"},
    {B("1"), B("1"), "sub.b.b", "d", "error:DoSub:: Execution Error"},
    {VU, VR("1"), "sub.v.v", "v", "error:DoSub :2: undefined value"},
    // mul, with string repetition (count on the left)
    {I("6"), I("7"), "mul.i.i", "i", "real:42"},
    {I("3"), S("ab"), "mul.s.i", "s", "string:ababab"},
    {D("2.9"), S("ab"), "mul.s.d", "s", "string:abab"},
    {I("0"), S("ab"), "mul.s.i", "s", "string:"},
    {I("-2"), S("ab"), "mul.s.i", "s", "string:"},
    {S("ab"), I("3"), "mul.i.s", "d", "error:DoMul :: Execution Error"},
    {VA, VR("2"), "mul.v.v", "v", "error:Variable is malformed"},
    {VR("2"), VA, "mul.v.v", "v", "error:illegal array use"},
    {VR("2"), VU, "mul.v.v", "v", "error:undefined value"},
    // div
    {I("7"), I("2"), "div.i.i", "i", "real:3"},
    {I("-7"), I("2"), "div.i.i", "i", "real:-3"},
    {I("7"), I("0"), "div.i.i", "i", "error:DoDiv :: Divide by zero"},
    {D("7"), D("0"), "div.d.d", "d", "real:inf"},
    {I("-2147483648"), I("-1"), "div.i.i", "i", "real:-2147483648"},
    {L("-9223372036854775808"), L("-1"), "div.l.l", "l", "real:-9.2233720368547758e+18"},
    {L("7"), I("0"), "div.i.l", "l", "error:DoDiv :: Divide by zero"},
    {VR("1"), VS("a"), "div.v.v", "v", "error:DoDiv :1: Execution Engine - Cannot operate on string type"},
    {S("a"), D("1"), "div.d.s", "d", "error:DoDiv :: Execution Engine - Cannot operate on string type"},
    {VS("a"), VR("1"), "div.v.v", "v", "error:DoDiv :: Execution Engine - Cannot operate on string type"},
    // rem: integer division
    {D("7.9"), D("2.5"), "rem.d.d", "d", "real:3"},
    {I("5"), D("0.5"), "rem.d.i", "d", "error:DoRem :: Divide by zero"},
    {I("-2147483648"), I("-1"), "rem.i.i", "i", "real:-2147483648"},
    {I("-2147483648"), D("-1.5"), "rem.d.i", "d", "real:-2147483648"},
    {D("9"), I("0"), "rem.i.d", "d", "error:DoRem :: Divide by zero"},
    {VR("1"), VP, "rem.v.v", "v", "error:DoRem :1: illegal pointer use"},
    // mod: the dividend's sign
    {I("-7"), I("3"), "mod.i.i", "i", "real:-1"},
    {D("5.5"), I("2"), "mod.i.d", "d", "real:1.5"},
    {D("1"), D("1e-11"), "mod.d.d", "d", "error:DoMod :: Divide by zero"},
    {I("1"), I("0"), "mod.i.i", "i", "error:DoMod :: Divide by zero"},
    {I("-2147483648"), I("-1"), "mod.i.i", "i", "real:0"},
    {L("-9223372036854775808"), L("-1"), "mod.l.l", "l", "real:0"},
    {VS("a"), VR("1"), "mod.v.v", "v", "error:DoMod :: Execution Engine - Cannot operate on string type"},
};
// Each row becomes a test of its own with a fresh fixture, so one failing row does not hide the
// rest. The tests are numbered by position in the table, so a row added in the middle renumbers
// those after it; add at the end to keep numbers stable in filters.
INSTANTIATE_TEST_SUITE_P(Arithmetic, Operators, testing::ValuesIn(kArithmetic));

// Doubles are cut to integers first: 5.7 & 3 is 5 & 3, which is 1, and -1.5 becomes -1, so & 255
// gives 255. The shift rows fix the width by the left operand. An int takes its count modulo 32,
// so 1 << 33 is 2; a double shifts in 64 bits, giving 8589934592. A long does not wrap its count:
// 1 << 64 is 0, and -8 >> 200 is -1, only the sign remaining.
const Case kBitwise[] = {
    {D("5.7"), I("3"), "and.i.d", "d", "real:1"},
    {D("-1.5"), D("255"), "and.d.d", "d", "real:255"},
    {I("6"), I("3"), "xor.i.i", "i", "real:5"},
    {B("1"), B("1"), "and.b.b", "b", "bool:1"},
    {B("2"), B("1"), "and.b.b", "b", "bool:0"},
    {B("2"), B("1"), "or.b.b", "b", "bool:1"},
    {B("2"), B("1"), "xor.b.b", "b", "bool:0"},
    {D("6"), B("1"), "or.b.d", "d", "real:7"},
    {D("6"), B("1"), "xor.b.d", "d", "error:DoXor :: Execution Error"},
    {I("1"), L("3"), "or.l.i", "l", "real:3"},
    {VI("12"), I("10"), "and.i.v", "v", "int32:8"},
    {VR("1"), VS("a"), "and.v.v", "v", "error:DoAnd :1: Execution Engine - Cannot operate on string type"},
    {VS("a"), VR("1"), "and.v.v", "v", "error:DoAnd :2: Execution Engine - Cannot operate on string type"},
    {S("a"), D("1"), "and.d.s", "d", "error:DoAnd :: Execution Engine - Cannot operate on string type"},
    {D("1"), S("a"), "or.s.d", "d", "error:DoOr :: Execution Engine - Cannot operate on string type"},
    {S("a"), D("1"), "or.d.s", "d", "error:DoOr :2: Execution Engine - Cannot operate on string type"},
    {D("1"), S("a"), "xor.s.d", "d", "error:DoXor :1: Execution Engine - Cannot operate on string type"},
    {I("1"), I("33"), "shl.i.i", "i", "real:2"},
    {L("1"), I("64"), "shl.i.l", "l", "real:0"},
    {D("1"), I("33"), "shl.i.d", "d", "real:8589934592"},
    {L("-8"), I("200"), "shr.i.l", "l", "real:-1"},
    {I("-8"), D("1"), "shr.d.i", "d", "real:-4"},
    {VR("1"), VA, "shl.v.v", "v", "error:DoShl :: illegal array use"},
    {VA, VR("1"), "shl.v.v", "v", "error:DoShl :2: illegal array use"},
    {VR("1"), VU, "shr.v.v", "v", "error:DoShr :1: undefined value"},
};
INSTANTIATE_TEST_SUITE_P(Bitwise, Operators, testing::ValuesIn(kBitwise));

// Unary cases put the operand in "right" and leave "left" empty.
const Case kUnary[] = {
    {"", D("2"), "neg.d.d", "d", "real:-2"},
    {"", I("-2147483648"), "neg.i.i", "i", "real:-2147483648"},
    {"", VB("1"), "neg.v.v", "v", "bool:-1"},
    {"", VI("5"), "neg.v.v", "v", "int32:-5"},
    {"", VS("5"), "neg.v.v val", "v", "real:5"},
    {"", VS("5"), "neg.v.v obj", "v", "real:-5"},
    {"", VS("a"), "neg.v.v", "v", "error:DoNeg :1: Execution Engine - Cannot operate on string type"},
    {"", S("a"), "neg.s.s", "s", "error:DoNeg :: Execution Engine - Cannot operate on string type"},
    {"", VX, "neg.v.v obj", "v", "throw:ReferenceError: could not find lhs variable in unary-"},
    {"", B("0"), "not.b.b", "b", "bool:1"},
    {"", VI("0"), "not.v.v", "v", "int32:-1"},
    {"", VB("1"), "not.v.v", "v", "bool:-2"},
    {"", D("5.5"), "not.d.d", "d", "real:-6"},
    {"", VS(""), "not.v.v obj", "b", "bool:1"},
    {"", VR("5"), "not.v.v val", "v", "real:-6"},
    {"", VA, "not.v.v", "v", "error:DoNot :: illegal array use"},
    {"", VU, "not.v.v", "v", "error:DoNot :: Malformed variable"},
};
// not means two things here. A bool entry is inverted as a truth value, 0 to 1, while numbers have
// their bits flipped after the fraction is cut: 5.5 becomes 5 and then -6. A bool variable counts
// as a number, so 1 gives -2.
INSTANTIATE_TEST_SUITE_P(Unary, Operators, testing::ValuesIn(kUnary));

// With obj the result is a variable even for two typed operands. Text joins under add ("1" and 2
// give "12") but turns into a number for sub, mul and and; with val, add does so too and gives 3.
// Cases that are errors in plain mode yield values here: 5 mod 0 is nan. Shift counts go modulo
// 32, so 1 << 32 is 1, and unsigned reads the bits of -1 as 4294967295.
const Case kObjectRuntime[] = {
    {VS("1"), D("2"), "add.d.v obj", "v", "string:12"},
    {D("1"), D("2"), "add.d.d obj", "v", "real:3"},
    {VS("5"), I("2"), "sub.i.v obj", "v", "real:3"},
    {VU, D("1"), "sub.d.v obj", "v", "real:nan"},
    {VS("6"), VS("4"), "mul.v.v obj", "v", "real:24"},
    {D("1"), D("0"), "div.d.d obj", "v", "real:inf"},
    {D("5.5"), D("2"), "mod.d.d obj", "v", "real:1.5"},
    {D("5"), D("0"), "mod.d.d obj", "v", "real:nan"},
    {VX, D("1"), "add.d.v obj", "v", "throw:ReferenceError: could not find variable before '+' operator"},
    {D("1"), VX, "add.v.d obj", "v", "throw:ReferenceError: could not find variable after '+' operator"},
    {VX, D("1"), "mul.d.v obj", "v", "throw:ReferenceError: could not find lhs variable on multiply"},
    {VS("1"), I("2"), "add.i.v val", "v", "real:3"},
    {VX, I("2"), "add.i.v val", "v", "throw:ReferenceError: could not find variable before '+'"},
    {I("-1"), I("0"), "shr.i.i obj unsigned", "v", "real:4294967295"},
    {I("-1"), I("0"), "shr.i.i obj", "v", "real:-1"},
    {I("1"), I("32"), "shl.i.i obj", "v", "real:1"},
    {VS("12"), D("10"), "and.d.v obj", "v", "real:8"},
    {VX, D("1"), "or.d.v obj", "v", "throw:ReferenceError: could not find variable before '|'"},
};
INSTANTIATE_TEST_SUITE_P(ObjectRuntime, Operators, testing::ValuesIn(kObjectRuntime));

const Case kCompare[] = {
    {D("0.1") + "\n" + D("0.2") + "\nadd.d.d", D("0.3"), "set.d.d eq", "b", "bool:1"},
    {D("1"), D("1.000001"), "set.d.d eq", "b", "bool:1"},
    {D("1"), D("1.0001"), "set.d.d eq", "b", "bool:0"},
    {D("1"), D("1.000001"), "set.d.d lt", "b", "bool:0"},
    {D("1"), D("1.000001"), "set.d.d le", "b", "bool:1"},
    {D("1"), D("nan"), "set.d.d eq", "b", "bool:0"},
    {D("1"), D("nan"), "set.d.d ne", "b", "bool:0"},
    {S("abc"), S("abd"), "set.s.s lt", "b", "bool:1"},
    {S("B"), S("a"), "set.s.s lt", "b", "bool:1"},
    {S("abc"), S("ABC"), "set.s.s eq", "b", "bool:0"},
    {S("ab"), S("abc"), "set.s.s lt", "b", "bool:1"},
    {VS("1"), D("1"), "set.d.v eq", "b", "bool:0"},
    {VS("1"), D("1"), "set.d.v ne", "b", "bool:1"},
    {VU, VU, "set.v.v eq", "b", "bool:0"},
    {D("0.5"), B("1"), "set.b.d eq", "b", "bool:1"},
    {D("1.5"), B("1"), "set.b.d eq", "b", "bool:1"},
    {D("2"), B("1"), "set.b.d eq", "b", "bool:0"},
    // Ints compare by their exact difference, which never wraps: the typed
    // path, int32 and int64 variables, and int64 pairs more than 2^63 apart.
    {I("-2147483648"), I("1"), "set.i.i lt", "b", "bool:1"},
    {I("2147483647"), I("-1"), "set.i.i gt", "b", "bool:1"},
    {I("2147483647"), I("-2147483648"), "set.i.i le", "b", "bool:0"},
    {I("7"), I("7"), "set.i.i eq", "b", "bool:1"},
    {VI("2147483647"), VI("-1"), "set.v.v gt", "b", "bool:1"},
    {VI("-2147483648"), I("1"), "set.i.v lt", "b", "bool:1"},
    {VI("-2147483648"), VI("-2147483648"), "set.v.v eq", "b", "bool:1"},
    {B("-2147483648"), I("1"), "set.i.b lt", "b", "bool:1"},
    {L("9223372036854775807"), L("-1"), "set.l.l gt", "b", "bool:1"},
    {L("-9223372036854775808"), I("1"), "set.i.l lt", "b", "bool:1"},
    {VL("-9e18"), VL("9e18"), "set.v.v ge", "b", "bool:0"},
    {L("4611686018427387905"), L("4611686018427387904"), "set.l.l gt", "b", "bool:1"},
    {L("9223372036854775807"), L("9223372036854775807"), "set.l.l eq", "b", "bool:1"},
    {L("5"), VI("5"), "set.v.l eq", "b", "bool:1"},
    {VA, VR("0"), "set.v.v ne", "b", "bool:1"},
    {"call.i t_null 0", D("0"), "set.d.v eq", "b", "error:DoSet :2: Malformed variable"},
    {VR("1"), VS("1"), "set.v.v js_eq", "b", "bool:1"},
    {VR("1"), VS("1"), "set.v.v js_seq", "b", "bool:0"},
    {VR("1"), VR("2"), "set.v.v js_lt", "b", "bool:1"},
    {VR("1"), VR("2"), "set.v.v js_ge", "b", "bool:0"},
    {VU, VU, "set.v.v js_eq", "b", "bool:1"},
    {VR("1"), VR("nan"), "set.v.v js_ge", "b", "bool:0"},
    {VX, VR("1"), "set.v.v js_lt", "b", "throw:ReferenceError: could not find lhs variable on assignment"},
    {VS("x"), VR("1"), "set.v.v in", "b", "throw:TypeError: right-hand side of in operator must be an object"},
};
INSTANTIATE_TEST_SUITE_P(Compare, Operators, testing::ValuesIn(kCompare));

// A real variable with a typed double or int on either side, or with a
// pushed real, has a path of its own; every other kind beside them gives
// what the operator's table says.
const Case kMixedReals[] = {
    {VR("1.5"), D("0.25"), "mul.d.v", "v", "real:0.375"},
    {D("3"), VR("0.5"), "sub.v.d", "v", "real:2.5"},
    {I("3"), VR("0.5"), "div.v.i", "v", "real:6"},
    {VR("7"), I("2"), "div.i.v", "v", "real:3.5"},
    {VR("7"), VR("2"), "div.v.v", "v", "real:3.5"},
    {VR("1"), D("0"), "div.d.v", "v", "real:inf"},
    {D("1"), D("0"), "div.d.d", "d", "real:inf"},
    {VR("-1"), I("0"), "div.i.v", "v", "real:-inf"},
    {VI("7"), I("2"), "div.i.v", "v", "int32:3"},
    {VI("7"), I("0"), "div.i.v", "v", "error:DoDiv :: Divide by zero"},
    {VL("5"), D("0.5"), "mul.d.v", "v", "real:2.5"},
    {D("0.5"), VL("5"), "mul.v.d", "v", "real:2.5"},
    {VB("1"), D("2"), "mul.d.v", "v", "bool:2"},
    {D("2"), VB("1"), "add.v.d", "v", "bool:3"},
    {VS("ab"), D("2"), "mul.d.v", "v", "error:DoMul :: Execution Error"},
    {I("2"), VS("ab"), "mul.v.i", "v", "string:abab"},
    {VU, D("2"), "div.d.v", "v", "error:DoDiv :2: undefined value"},
    {D("2"), VU, "add.v.d", "v", "error:DoAdd :1: undefined value"},
    {I("2"), VS("a"), "sub.v.i", "v", "error:DoSub :: Execution Engine - Cannot operate on string type"},
    {VA, D("1"), "div.d.v", "v", "error:DoDiv :2: illegal array use"},
    {VS(""), VS("cd"), "add.v.v", "v", "string:cd"},
    {VS("ab"), VR("1"), "add.v.v", "v", "error:DoAdd :: Execution Error"},
    // mod of reals: the dividend's sign, also on a zero remainder, whole
    // or not, small or past the integers a double holds exactly.
    {VR("-7"), D("3"), "mod.d.v", "v", "real:-1"},
    {VR("-6"), D("3"), "mod.d.v", "v", "real:-0"},
    {VR("5"), VR("-3"), "mod.v.v", "v", "real:2"},
    {D("-9"), VR("4"), "mod.v.d", "v", "real:-1"},
    {VR("7.5"), I("2"), "mod.i.v", "v", "real:1.5"},
    {D("7.5"), D("-2"), "mod.d.d", "d", "real:1.5"},
    {VR("-2147483647"), D("2"), "mod.d.v", "v", "real:-1"},
    {VR("2147483648"), D("10"), "mod.d.v", "v", "real:8"},
    {VR("1e17"), VR("7"), "mod.v.v", "v", "real:5"},
    {VR("nan"), D("2"), "mod.d.v", "v", "real:nan"},
    {VB("1"), D("2"), "mod.d.v", "v", "bool:1"},
    {VR("5"), D("1e-11"), "mod.d.v", "v", "error:DoMod :: Divide by zero"},
    {VR("5"), I("0"), "mod.i.v", "v", "error:DoMod :: Divide by zero"},
    {"", VR("2"), "neg.v.v", "v", "real:-2"},
    {"", VR("0"), "neg.v.v", "v", "real:-0"},
    {"", D("0"), "neg.d.d", "d", "real:-0"},
    {"", VL("5"), "neg.v.v", "v", "int64:-5"},
    {"", VU, "neg.v.v", "v", "error:DoNeg :1: undefined value"},
    {VR("7.5"), I("2"), "mod.i.v", "v", "real:1.5"},
    {VR("-7.5"), D("2"), "mod.d.v", "v", "real:-1.5"},
    {I("7"), VR("2.5"), "mod.v.i", "v", "real:2"},
    {D("7"), VR("-2.5"), "mod.v.d", "v", "real:2"},
    {VR("7"), VR("0.000000000001"), "mod.v.v", "v", "error:DoMod :: Divide by zero"},
    {VR("7"), I("0"), "mod.i.v", "v", "error:DoMod :: Divide by zero"},
    {VB("1"), I("2"), "mod.i.v", "v", "bool:1"},
    {VI("7"), I("2"), "mod.i.v", "v", "int32:1"},
    {VR("7.9"), I("2"), "rem.i.v", "v", "real:3"},
    {VR("-7.9"), VR("2.5"), "rem.v.v", "v", "real:-3"},
    {I("7"), VR("2.9"), "rem.v.i", "v", "real:3"},
    {VR("7"), D("0.5"), "rem.d.v", "v", "error:DoRem :: Divide by zero"},
    {VR("7"), I("0"), "rem.i.v", "v", "error:DoRem :: Divide by zero"},
    {VR("-2147483648"), I("-1"), "rem.i.v", "v", "real:2147483648"},
    {I("-2147483648"), VR("-1"), "rem.v.i", "v", "real:-2147483648"},
    {VS("a"), I("2"), "rem.i.v", "v", "error:DoRem :: Execution Engine - Cannot operate on string type"},
    {VR("1"), D("1.000001"), "set.d.v eq", "b", "bool:1"},
    {VR("1"), D("1.0001"), "set.d.v lt", "b", "bool:1"},
    {D("2"), VR("1"), "set.v.d gt", "b", "bool:1"},
    {I("1"), VR("1.5"), "set.v.i lt", "b", "bool:1"},
    {I("2"), VR("1.999999"), "set.v.i le", "b", "bool:1"},
    {VR("nan"), D("1"), "set.d.v ne", "b", "bool:0"},
    {VB("1"), D("1"), "set.d.v eq", "b", "bool:1"},
    {VL("5"), D("5"), "set.d.v eq", "b", "bool:1"},
    {D("1"), VS("1"), "set.v.d eq", "b", "bool:0"},
    {D("1"), VU, "set.v.d ne", "b", "bool:1"},
    {I("0"), "call.i t_null 0", "set.v.i eq", "b", "error:DoSet :1: Malformed variable"},
};
// The kinds decide the arithmetic. Real 1 / 0 is inf but int32 7 / 0 is an error, and a bool
// variable keeps the result a bool, so 1 * 2 is bool:2. For rem the width follows the left side: a
// real variable of -2147483648 by -1 gives 2147483648, while the same number as a typed int wraps
// back to itself.
INSTANTIATE_TEST_SUITE_P(MixedReals, Operators, testing::ValuesIn(kMixedReals));

// A double is true only above 0.5. Text to number reads the longest numeric start, so "12abc" is
// 12, "abc" is 0 and "0x10" stops after its 0; only the number mode reads hex. A double out of
// range gives the lowest int or long, whereas a long cut to an int keeps its low 32 bits:
// 4294967297 becomes 1.
const Case kConvert[] = {
    {"", D("0.5"), "conv.d.b", "b", "bool:0"},
    {"", D("0.6"), "conv.d.b", "b", "bool:1"},
    {"", S("true"), "conv.s.b", "b", "bool:1"},
    {"", S("True"), "conv.s.b", "b", "bool:0"},
    {"", S("12abc"), "conv.s.i", "i", "real:12"},
    {"", S("abc"), "conv.s.i", "i", "real:0"},
    {"", S(" -2.5e1x"), "conv.s.d", "d", "real:-25"},
    {"", S("0x10"), "conv.s.d", "d", "real:0"},
    {"", D("2.5"), "conv.d.s", "s", "string:2.5"},
    {"", L("1"), "conv.l.v", "v", "real:1"},
    {"", B("1"), "conv.b.v", "v", "bool:1"},
    {"", VI("7"), "conv.v.v", "v", "real:7"},
    {"", VU, "conv.v.d", "d", "real:0"},
    {"", VU, "conv.v.s", "s", "string:false"},
    {"", D("nan"), "conv.d.i", "i", "real:0"},
    {"", D("nan"), "conv.d.l", "l", "real:0"},
    {"", D("3e10"), "conv.d.i", "i", "real:-2147483648"},
    {"", D("-1e300"), "conv.d.l", "l", "real:-9.2233720368547758e+18"},
    {"", F("2.5"), "conv.f.d", "d", "real:2"},
    {"", F("2.5"), "conv.f.v", "v", "real:2.5"},
    {"", L("4294967297"), "conv.l.i", "i", "real:1"},
    {"", VA, "conv.v.d", "d", "error:DoConv :1: illegal array use"},
    {"", VX, "conv.v.d", "d", "throw:ReferenceError: DoConv :1: Could not find variable"},
    {"", VS("0"), "conv.v.b bool", "b", "bool:1"},
    {"", VS(""), "conv.v.b bool", "b", "bool:0"},
    {"", VS(" 0x1f "), "conv.v.v number", "v", "real:31"},
};
INSTANTIATE_TEST_SUITE_P(Convert, Operators, testing::ValuesIn(kConvert));

// The typed forms a float, int, long or bool entry takes, one per cell of
// the conversion table; the float results are widened for reading.
const Case kConvertTyped[] = {
    {"", D("0.1"), "conv.d.f\nconv.f.v", "v", "real:0.10000000149011612"},
    {"", D("1e39"), "conv.d.f\nconv.f.v", "v", "real:inf"},
    {"", D("-1e39"), "conv.d.f\nconv.f.v", "v", "real:-inf"},
    {"", I("-7"), "conv.i.f\nconv.f.v", "v", "real:-7"},
    {"", L("16777217"), "conv.l.f\nconv.f.v", "v", "real:16777216"},
    {"", B("1"), "conv.b.f\nconv.f.v", "v", "real:1"},
    {"", S("2.5x"), "conv.s.f\nconv.f.v", "v", "real:2.5"},
    {"", F("1.5"), "conv.f.f\nconv.f.v", "v", "real:1.5"},
    {"", F("-2.9"), "conv.f.i", "i", "real:-2"},
    {"", F("0.5"), "conv.f.b", "b", "bool:0"},
    {"", F("0.75"), "conv.f.b", "b", "bool:1"},
    {"", F("-2.9"), "conv.f.l", "l", "real:-2"},
    {"", F("0.5"), "conv.f.s", "s", "string:0.5"},
    {"", I("5"), "conv.i.d", "d", "real:5"},
    {"", I("-1"), "conv.i.l", "l", "real:-1"},
    {"", I("-1"), "conv.i.b", "b", "bool:0"},
    {"", I("2"), "conv.i.b", "b", "bool:1"},
    {"", I("-3"), "conv.i.s", "s", "string:-3"},
    {"", L("-5"), "conv.l.d", "d", "real:-5"},
    {"", L("-5"), "conv.l.b", "b", "bool:0"},
    {"", L("9007199254740993"), "conv.l.s", "s", "string:9007199254740993"},
    {"", L("9007199254740993"), "conv.l.l\nconv.l.s", "s", "string:9007199254740993"},
    {"", B("2"), "conv.b.b", "b", "bool:1"},
    {"", B("2"), "conv.b.i", "i", "real:1"},
    {"", B("2"), "conv.b.l", "l", "real:1"},
    {"", B("0"), "conv.b.s", "s", "string:false"},
    {"", S("-12"), "conv.s.l", "l", "real:-12"},
    {"", S("3000000000"), "conv.s.l", "l", "real:-1294967296"},  // 32 bits, sign-extended
    {"", VL("5"), "conv.v.i", "i", "real:5"},
    {"", VL("-6"), "conv.v.s", "s", "string:-6"},
    {"", VP, "conv.v.l", "l", "error:DoConv :1: illegal pointer use"},
    {"", VA, "conv.v.v", "v", "error:DoConv :1: illegal array use"},
    {"", "call.i t_null 0", "conv.v.d", "d", "real:0"},
};
// The float rows show the rounding: 0.1 widens to 0.10000000149011612, 16777217 needs 25 bits and
// drops to 16777216, and 1e39 exceeds the range and becomes inf. Long rows that need exact digits
// end in text, because 9007199254740993 would be rounded when read as a real.
INSTANTIATE_TEST_SUITE_P(ConvertTyped, Operators, testing::ValuesIn(kConvertTyped));

// Negating the lowest long wraps to the same number; it is read as text since a real would print
// as -9.2233720368547758e+18. not on a float cuts the fraction before flipping, so 2.5 becomes 2
// and then -3. For an undefined variable the two operators report different texts, and both are
// fixed here.
const Case kUnaryTyped[] = {
    {"", F("2.5"), "neg.f.f\nconv.f.v", "v", "real:-2.5"},
    {"", L("5"), "neg.l.l", "l", "real:-5"},
    {"", L("-9223372036854775808"), "neg.l.l\nconv.l.s", "s", "string:-9223372036854775808"},
    {"", VL("5"), "neg.v.v", "v", "int64:-5"},
    {"", VA, "neg.v.v", "v", "error:DoNeg :1: illegal array use"},
    {"", VP, "neg.v.v", "v", "error:DoNeg :1: illegal pointer use"},
    {"", VU, "neg.v.v", "v", "error:DoNeg :1: undefined value"},
    {"", "call.i t_null 0", "neg.v.v", "v", "error:DoNeg :1: Malformed variable"},
    {"", F("2.5"), "not.f.f\nconv.f.v", "v", "real:-3"},
    {"", I("0"), "not.i.i", "i", "real:-1"},
    {"", L("5"), "not.l.l", "l", "real:-6"},
    {"", VL("5"), "not.v.v", "v", "int64:-6"},
    {"", S("x"), "not.s.s", "s", "error:DoNot :: Execution Engine - Cannot operate on string type"},
    {"", VS("x"), "not.v.v", "v", "error:DoNot :: Execution Engine - Cannot operate on string type"},
    {"", VA, "not.v.v", "v", "error:DoNot :: illegal array use"},
    {"", VU, "not.v.v", "v", "error:DoNot :: Malformed variable"},
};
INSTANTIATE_TEST_SUITE_P(UnaryTyped, Operators, testing::ValuesIn(kUnaryTyped));

// js_seq wants the same kind on both sides, js_eq converts: undefined and null are equal under
// js_eq only. For "x" and 1 both js_lt and js_ge are 0, so one cannot be derived by inverting the
// other. The message for an unset operand depends on the comparison as well as on the side.
const Case kCompareMixed[] = {
    {B("1"), S("x"), "set.s.b eq", "b", "bool:1"},   // a string with a record counts 1
    {S("x"), B("0"), "set.b.s gt", "b", "bool:1"},
    {F("1"), F("1"), "set.f.f eq", "b", "bool:0"},   // float entries match nothing
    {F("1"), F("1"), "set.f.f ne", "b", "bool:1"},
    {I("1"), I("2"), "set.i.i ne", "b", "bool:1"},
    {I("1"), I("2"), "set.i.i ge", "b", "bool:0"},
    {I("2"), I("2"), "set.i.i le", "b", "bool:1"},
    {S("b"), S("a"), "set.s.s ge", "b", "bool:1"},
    {S("a"), S("a"), "set.s.s ne", "b", "bool:0"},
    {S("a"), S("b"), "set.s.s le", "b", "bool:1"},
    {S("b"), S("a"), "set.s.s gt", "b", "bool:1"},
    {VX, VR("1"), "set.v.v js_eq", "b", "throw:ReferenceError: could not find variable before comparison"},
    {VR("1"), VX, "set.v.v js_seq", "b", "throw:ReferenceError: could not find variable after '==='/'!=='"},
    {VX, VR("1"), "set.v.v in", "b", "throw:ReferenceError: could not find variable before 'in'"},
    // The object runtime's equality and order of plain values.
    {VR("1"), VB("1"), "set.v.v js_seq", "b", "bool:0"},
    {VB("1"), VB("1"), "set.v.v js_seq", "b", "bool:1"},
    // Different kinds are unequal, an int32 and a real of one value too.
    {VI("5"), VR("5"), "set.v.v js_seq", "b", "bool:0"},
    {VR("nan"), VR("nan"), "set.v.v js_seq", "b", "bool:0"},
    {VS("a"), VS("a"), "set.v.v js_seq", "b", "bool:1"},
    {VS("a"), VS("b"), "set.v.v js_sne", "b", "bool:1"},
    {VU, VU, "set.v.v js_seq", "b", "bool:1"},
    {VU, "call.i t_null 0", "set.v.v js_seq", "b", "bool:0"},
    {VU, "call.i t_null 0", "set.v.v js_eq", "b", "bool:1"},
    {VU, VR("0"), "set.v.v js_eq", "b", "bool:0"},
    {VS("a"), VS("a"), "set.v.v js_eq", "b", "bool:1"},
    // Only reals meet texts through ToNumber; an int64 does not.
    {VL("3"), VS("3"), "set.v.v js_eq", "b", "bool:0"},
    {VB("1"), VS("1"), "set.v.v js_ne", "b", "bool:0"},
    {VA, VA, "set.v.v js_eq", "b", "bool:0"},  // two arrays, two references
    {VS("a"), VS("b"), "set.v.v js_lt", "b", "bool:1"},
    {VS("b"), VS("a"), "set.v.v js_le", "b", "bool:0"},
    {VS("a"), VS("a"), "set.v.v js_ge", "b", "bool:1"},
    {VS("x"), VR("1"), "set.v.v js_lt", "b", "bool:0"},  // NaN: no order either way
    {VS("x"), VR("1"), "set.v.v js_ge", "b", "bool:0"},
    {VI("2"), VL("10"), "set.v.v js_gt", "b", "bool:0"},
};
INSTANTIATE_TEST_SUITE_P(CompareMixed, Operators, testing::ValuesIn(kCompareMixed));

// The test below has no table row to read, so it needs only the plain fixture, without the
// parameter interface.
class Epsilon : public VMTest {};

// In doubles 0.1 + 0.2 is 0.30000000000000004, about 5.6e-17 away from 0.3. The first row of the
// compare table expects 1 for the same program; here it must be 0, which shows that eq takes its
// tolerance from g_MathEpsilon.
TEST_F(Epsilon, ZeroEpsilonMakesRoundingVisible) {
    // Set before Run, because the comparison reads the tolerance while the program executes.
    g_MathEpsilon = 0.0;
    VMRunResult r = Run(".code main\npush.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nset.d.d eq\nret.b\n");
    EXPECT_EQ(r.value, "bool:0");
}

}  // namespace
