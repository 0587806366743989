// The conversions, equality, ordering and typeof of the object runtime as
// one table of cases. Where the runtime follows the standard language the
// table's answers are also checked against node; the rows marked as the
// runtime's own keep their answers without that check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Files/javascript/JSCompare.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSThrow.h"
#include "support/ChildProcess.h"

namespace {

// Runs a table of operator cases through the runtime's conversion functions and compares each
// answer, as text, with the answer written in the row, with node's answer to the same expression,
// or with both. Every operand pairs a JS source text with a routine that builds the runtime's
// value, so one row serves both sides. The standard rows become one script for node, whose output
// lines are matched to the rows by order alone; the building and the checking must therefore skip
// the same rows. A separate test holds two rules that are checked without node.
void ReturnThree(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_Free(&result);
    RValue_InitReal(&result, 3);
}
// Gives a text, not a number, so Number on such an object takes two steps: toString gives "7",
// which then becomes 7. The result is freed before it is overwritten, so a value it held is not
// leaked.
void ReturnSeven(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_Free(&result);
    RValue_InitString(&result, "7");
}

// A value as node writes it and as the runtime builds it.
struct Value {
    // Also the key by which V finds the value, so each text must be unique and a row must spell it
    // exactly.
    const char* js;
    // A routine and not a ready value: the table is set up before any test runs, while the objects
    // need the core objects that SetUp makes. Each call builds a new value for the caller to free.
    RValue (*make)();
};

RValue Real(double d) {
    RValue v;
    RValue_InitReal(&v, d);
    return v;
}
RValue Text(const char* t) {
    RValue v;
    RValue_InitString(&v, t);
    return v;
}
RValue Bool(bool b) {
    RValue v;
    RValue_InitBool(&v, b);
    return v;
}
// Changes only the kind of an undefined value, so it suits just the kinds that carry no payload,
// such as undefined and null.
RValue Kind(uint32_t kind) {
    RValue v;
    RValue_InitUndefined(&v);
    v.kind = kind;
    return v;
}
// Only the named method is replaced. An object given its own valueOf still turns into the text
// "[object Object]", and the one standing for ({}) gets a method name that no conversion asks for.
RValue ObjectWith(const char* method, BuiltinHandler routine) {
    QBObjectBase* o = JS_NewPlainObjectRecord();
    o->AddPropertyObject(method, JS_NewNativeFunction(routine, 0, false), 7);
    RValue v;
    RValue_InitObject(&v, o);
    return v;
}

// The no-break space is an escape in the JS text but its UTF-8 bytes C2 A0 in the runtime's value.
// That literal is split before "12" because a C++ hex escape would take the digits as its own.
const Value kValues[] = {
    {"0", [] { return Real(0); }},
    {"-0", [] { return Real(-0.0); }},
    {"1.5", [] { return Real(1.5); }},
    {"-1.5", [] { return Real(-1.5); }},
    {"NaN", [] { return Real(std::nan("")); }},
    {"Infinity", [] { return Real(1.0 / 0.0); }},
    {"-Infinity", [] { return Real(-1.0 / 0.0); }},
    {"1e21", [] { return Real(1e21); }},
    {"1.5e21", [] { return Real(1.5e21); }},
    {"123456789", [] { return Real(123456789); }},
    {"0.000001", [] { return Real(0.000001); }},
    {"1e-7", [] { return Real(1e-7); }},
    {"2147483648", [] { return Real(2147483648.0); }},
    {"4294967297", [] { return Real(4294967297.0); }},
    {"-1", [] { return Real(-1); }},
    {"0.1+0.2", [] { return Real(0.1 + 0.2); }},
    {"''", [] { return Text(""); }},
    {"'   '", [] { return Text("   "); }},
    {"' 12 '", [] { return Text(" 12 "); }},
    {"'12px'", [] { return Text("12px"); }},
    {"'0x1A'", [] { return Text("0x1A"); }},
    {"'0x'", [] { return Text("0x"); }},
    {"'1X5'", [] { return Text("1X5"); }},
    {"'-Infinity'", [] { return Text("-Infinity"); }},
    {"'Infinity1'", [] { return Text("Infinity1"); }},
    {"'\\u00a012'", [] { return Text("\xC2\xA0" "12"); }},
    {"'abc'", [] { return Text("abc"); }},
    {"'1'", [] { return Text("1"); }},
    {"'7'", [] { return Text("7"); }},
    {"true", [] { return Bool(true); }},
    {"false", [] { return Bool(false); }},
    {"undefined", [] { return Kind(VALUE_UNDEFINED); }},
    {"null", [] { return Kind(VALUE_NULL); }},
    {"({valueOf(){return 3}})", [] { return ObjectWith("valueOf", ReturnThree); }},
    {"({toString(){return '7'}})", [] { return ObjectWith("toString", ReturnSeven); }},
    {"({})", [] { return ObjectWith("unused", ReturnThree); }},
};

// Numbers are compared as texts because node's answers come back as printed lines.
std::string NumberText(double d) {
    char text[JS_NUMBER_TEXT_SIZE];
    JS_NumberToText(d, text);
    return text;
}

std::string Answer(const char* op, const RValue& x, const RValue& y) {
    std::string o = op;
    RValue out;
    RValue_InitReal(&out, 0);
    if (o == "Number") {
        JS_ToNumber(out, x);
        return NumberText(out.val.real);
    }
    if (o == "String") {
        RValue_InitUnset(&out);
        JS_ToString(out, x);
        // The text is copied before out is freed, and a null text counts as empty, since a
        // std::string must not be built from a null pointer.
        std::string t = RValue_GetString(&out) ? RValue_GetString(&out) : "";
        RValue_Free(&out);
        return t;
    }
    if (o == "Boolean") return JS_ToBoolean(x) ? "true" : "false";
    if (o == "typeof") return JS_TypeofText(x);
    if (o == "|0") {
        JS_ToInt32(out, x);
        return NumberText(out.val.real);
    }
    if (o == ">>>0") {
        JS_ToUint32(out, x);
        return NumberText(out.val.real);
    }
    if (o == "==") {
        double d = 0;
        JS_AbstractEquals(d, x, y);
        return d != 0 ? "true" : "false";
    }
    if (o == "===") return JS_StrictEquals(x, y) ? "true" : "false";
    if (o == "<") {
        JS_AbstractRelationalCompare(out, x, y, true);
        // The comparison has three outcomes. '12px' < 1.5 meets a NaN and gives "undefined" where
        // node prints "false", so a row with a NaN side has to be marked as the runtime's own.
        return out.Kind() == VALUE_UNDEFINED ? "undefined" : out.val.real != 0 ? "true" : "false";
    }
    return "?";
}

struct Row {
    const char* op;
    // An x of -1 stands for the text '0xFFFFFFFF', which is not in kValues. Such a row must be
    // marked ownRule, because NodeAnswers looks up every other row's operands by index.
    int x, y;              // indices into kValues (y for the binary operators)
    // Null when no answer is written down and node's alone decides.
    const char* expected;  // the runtime's answer
    bool ownRule;          // the runtime's own rule: not checked against node
};

// Indices of kValues by their JS text.
int V(const char* js) {
    for (size_t i = 0; i < sizeof kValues / sizeof kValues[0]; ++i)
        if (std::string(kValues[i].js) == js) return static_cast<int>(i);
    // A misspelt text fails the test, yet index 0 keeps the rest of the table buildable without
    // reading outside kValues.
    ADD_FAILURE() << "no value " << js;
    return 0;
}

std::vector<Row> Rows() {
    std::vector<Row> rows;
    auto unary = [&](const char* op, const char* x, const char* expected, bool own = false) {
        // The operand is given as y too, since NodeAnswers looks up both indices before it knows
        // whether the operator uses the second.
        rows.push_back({op, V(x), V(x), expected, own});
    };
    auto binary = [&](const char* op, const char* x, const char* y, const char* expected, bool own = false) {
        rows.push_back({op, V(x), V(y), expected, own});
    };
    // Texts to numbers.
    unary("Number", "' 12 '", "12");
    unary("Number", "''", "0");
    unary("Number", "'   '", "0");
    unary("Number", "'12px'", "NaN");
    unary("Number", "'0x1A'", "26");
    unary("Number", "'0x'", "NaN");
    unary("Number", "'1X5'", "NaN");
    unary("Number", "'-Infinity'", "-Infinity");
    unary("Number", "'Infinity1'", "NaN");
    unary("Number", "'\\u00a012'", "12");
    unary("Number", "true", "1");
    unary("Number", "null", "0");
    unary("Number", "undefined", "NaN");
    unary("Number", "({valueOf(){return 3}})", "3");
    unary("Number", "({toString(){return '7'}})", "7");
    // Numbers and the rest to texts.
    for (const char* n : {"0", "-0", "1.5", "-1.5", "NaN", "Infinity", "-Infinity", "1e21", "123456789",
                          "0.000001", "1e-7", "0.1+0.2"})
        unary("String", n, nullptr);
    // The runtime's own layout: fixed notation up to 20 digits past the
    // digits (the language switches one place sooner).
    unary("String", "1.5e21", "1500000000000000000000", true);
    unary("String", "true", "true");
    unary("String", "null", "null");
    unary("String", "undefined", "undefined");
    unary("String", "({valueOf(){return 3}})", "[object Object]");
    unary("String", "({toString(){return '7'}})", "7");
    // Truth, typeof and the 32-bit forms.
    for (const char* v : {"0", "-0", "NaN", "''", "'   '", "({})", "null", "undefined", "-1.5"}) unary("Boolean", v, nullptr);
    for (const char* v : {"1.5", "'abc'", "true", "undefined", "null", "({})"}) unary("typeof", v, nullptr);
    for (const char* v : {"2147483648", "-1.5", "4294967297", "NaN", "-Infinity", "'0x1A'"}) unary("|0", v, nullptr);
    for (const char* v : {"-1", "4294967297", "-1.5"}) unary(">>>0", v, nullptr);
    // Equality and order.
    binary("==", "'1'", "1.5", "false");
    binary("==", "'1'", "true", "true");
    binary("==", "null", "undefined", "true");
    binary("==", "null", "0", "false");
    binary("==", "NaN", "NaN", "false");
    binary("==", "-0", "0", "true");
    // The object becomes 3 and 'abc' becomes NaN, so they differ; in the next row the object
    // becomes the text '7', which matches.
    binary("==", "({valueOf(){return 3}})", "'abc'", "false");
    binary("==", "'7'", "({toString(){return '7'}})", "true");
    binary("===", "-0", "0", "true");
    binary("===", "'1'", "true", "false");
    binary("===", "null", "undefined", "false");
    // Two texts are compared as texts, not as numbers: '1' comes before 'a', so the answer is
    // false here and true the other way round.
    binary("<", "'abc'", "'1'", "false");
    binary("<", "'1'", "'abc'", "true");
    binary("<", "-Infinity", "0", "true");
    binary("<", "'12px'", "1.5", "undefined", true);  // NaN: undefined here, false in the language
    binary("<", "({valueOf(){return 3}})", "Infinity", "true");
    // The runtime's own rules: hexadecimal texts are 32-bit signed.
    rows.push_back({"Number", -1, -1, "-1", true});  // '0xFFFFFFFF', built below
    return rows;
}

class ConversionTable : public testing::Test {
protected:
    void SetUp() override { JS_InitCoreObjects(); }
    void TearDown() override {
        JS_ClearException();
        JS_FreeCoreObjects();
    }
    RValue Make(int index) {
        if (index < 0) return Text("0xFFFFFFFF");
        return kValues[index].make();
    }
};

// node's answers for the rows that follow the language, in order.
std::vector<std::string> NodeAnswers(const std::vector<Row>& rows) {
    std::string script = "const out = [];\n";
    for (const Row& r : rows) {
        // Has to skip exactly the rows for which the test does not advance its count n, or every
        // later answer would be held against the wrong row.
        if (r.ownRule) continue;
        // Parentheses keep an operand whole: typeof 0.1+0.2 would otherwise be read as (typeof
        // 0.1)+0.2.
        std::string x = std::string("(") + kValues[r.x].js + ")", y = std::string("(") + kValues[r.y].js + ")";
        std::string op = r.op, e;
        if (op == "Number" || op == "String" || op == "Boolean") e = op + "(" + x + ")";
        else if (op == "typeof") e = "typeof " + x;
        else if (op == "|0" || op == ">>>0") e = "(" + x + op + ")";
        else e = "(" + x + op + y + ")";
        // String() makes booleans and numbers arrive in the form Answer returns. Each answer takes
        // one output line, so none may hold a line break.
        script += "out.push(String(" + e + "));\n";
    }
    script += "console.log(out.join('\\n'));\n";
    // The unnamed stream closes at the end of this statement, so the script is written out in full
    // before node opens it.
    std::ofstream("conversion_table.js") << script;
    ProgramOutcome r = RunProgram({"/usr/bin/node", "conversion_table.js"});
    std::remove("conversion_table.js");
    // An empty list tells the test that node gave no answers; the script file is already removed
    // by then.
    if (r.exitCode != 0) return {};
    return OutputLines(r.output);
}

TEST_F(ConversionTable, RuntimeGivesTheTableAnswers) {
    std::vector<Row> rows = Rows();
    std::vector<std::string> node = NodeAnswers(rows);
    // The place in node's answers, which counts the standard rows only.
    size_t n = 0;
    for (const Row& r : rows) {
        RValue x = Make(r.x), y = Make(r.y);
        std::string got = Answer(r.op, x, y);
        std::string label = std::string(r.op) + " " + (r.x >= 0 ? kValues[r.x].js : "'0xFFFFFFFF'") +
                            (std::string(r.op) == "==" || std::string(r.op) == "===" || std::string(r.op) == "<"
                                 ? std::string(" ") + kValues[r.y].js
                                 : "");
        if (r.expected) {
            EXPECT_EQ(got, r.expected) << label;
        }
        if (!r.ownRule && n < node.size()) {
            EXPECT_EQ(got, node[n]) << label << " (node)";
        }
        if (!r.ownRule) ++n;
        RValue_Free(&x);
        RValue_Free(&y);
    }
    // The skip comes after the loop, so the written answers have been checked by then and a
    // failure among them still counts.
    if (node.empty()) GTEST_SKIP() << "node is not there to check the standard rows";
}

TEST(ConversionRules, TheRuntimesOwnAnswers) {
    // An int32 and a real of one value are not equal; no conversion meets them.
    RValue i, r;
    RValue_InitInt32(&i, 1);
    RValue_InitReal(&r, 1);
    // Starts at 1 so that the 0 expected below must come from the call.
    double eq = 1;
    JS_AbstractEquals(eq, i, r);
    EXPECT_EQ(eq, 0.0);
    EXPECT_FALSE(JS_StrictEquals(i, r));
    // Strings order by code point, not by UTF-16 unit: U+FFFF before U+10000.
    RValue a, b, out;
    // In UTF-16 the second text starts with the unit D800, below FFFF, so an order by units would
    // put it first. The 1 expected below means that a is the lesser.
    RValue_InitString(&a, "\xEF\xBF\xBF");
    RValue_InitString(&b, "\xF0\x90\x80\x80");
    RValue_InitUndefined(&out);
    JS_AbstractRelationalCompare(out, a, b, true);
    EXPECT_EQ(out.val.real, 1.0);
    RValue_Free(&a);
    RValue_Free(&b);
}

}  // namespace
