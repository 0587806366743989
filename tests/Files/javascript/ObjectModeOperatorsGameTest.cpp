// The object runtime's arithmetic and comparisons in a game compiled for
// it, through each way the interpreter runs them: as a fused step (a local
// with a constant: x + 2, x < 1 and its branch, a counting loop) and as the
// operator's own handler (a constant on the left, two locals compared).
// Operands of every kind the conversions treat apart: reals (NaN, -0, the
// infinities, a hair above a whole number, where the plain comparisons'
// epsilon would answer otherwise), a numeric text, an object with valueOf,
// a 64-bit integer, a bool and undefined. Expected: a model of the
// language's rules for these operands (ToPrimitive, ToNumber, the string
// concatenation of +, the remainder, exact comparisons false with a NaN),
// the 64-bit integer read as the nearest real.
#include "support/GameRunFixture.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;

// ---- the model ----

// A primitive: a number, or a text.
struct Primitive {
    bool isText = false;
    double number = 0;
    std::string text;
};

// The language's text of a number: the shortest digits that read back as
// it, laid out by its exponent.
std::string NumberText(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    if (d == 0) return "0";
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(d), std::chars_format::scientific).ptr;
    std::string s(buffer, end);  // d[.ddd]e±x
    size_t e = s.find('e');
    std::string digits = s.substr(0, 1) + (e > 2 ? s.substr(2, e - 2) : "");
    int k = static_cast<int>(digits.size()), n = std::atoi(s.c_str() + e + 1) + 1;
    std::string out;
    if (k <= n && n <= 21) out = digits + std::string(static_cast<size_t>(n - k), '0');
    else if (0 < n && n <= 21) out = digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
    else if (-6 < n && n <= 0) out = "0." + std::string(static_cast<size_t>(-n), '0') + digits;
    else out = digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : "") + "e" + (n - 1 < 0 ? "-" : "+") + std::to_string(std::abs(n - 1));
    return (d < 0 ? "-" : "") + out;
}
double ToNumber(const Primitive& p) {
    if (!p.isText) return p.number;
    char* end = nullptr;
    double d = std::strtod(p.text.c_str(), &end);
    return end && *end == '\0' && !p.text.empty() ? d : std::nan("");
}
std::string ToText(const Primitive& p) { return p.isText ? p.text : NumberText(p.number); }

Primitive Add(const Primitive& a, const Primitive& b) {
    if (a.isText || b.isText) return {true, 0, ToText(a) + ToText(b)};
    return {false, a.number + b.number, ""};
}
double Remainder(double x, double y) {
    if (std::isnan(x) || std::isnan(y) || std::isinf(x) || y == 0) return std::nan("");
    if (std::isinf(y) || x == 0) return x;
    return std::fmod(x, y);
}

// An operand: its code, its primitive, and what set's kinds of equality see.
struct Operand {
    std::string code;  // leaves it as a .v value
    Primitive primitive;
    enum Kind { kNumber, kText, kObject, kBool, kUndefined } kind;
};

// == with a number: undefined equals no number, the others by their number.
bool LooseEqualsNumber(const Operand& o, double n) { return o.kind != Operand::kUndefined && ToNumber(o.primitive) == n; }
bool Compare(const std::string& kind, const Operand& o, double n) {
    double x = ToNumber(o.primitive);
    if (kind == "js_lt") return x < n;
    if (kind == "js_gt") return x > n;
    if (kind == "js_le") return x <= n;
    if (kind == "js_ge") return x >= n;
    if (kind == "js_eq") return LooseEqualsNumber(o, n);
    if (kind == "js_ne") return !LooseEqualsNumber(o, n);
    if (kind == "js_seq") return o.kind == Operand::kNumber && x == n;
    return !(o.kind == Operand::kNumber && x == n);  // js_sne
}

// ---- the game ----

class ObjectModeOperators : public GameRunTest {};

TEST_F(ObjectModeOperators, GiveTheLanguagesResultsAsStepsAndAsHandlers) {
    Expr x;
    const double nan = std::nan(""), inf = HUGE_VAL;
    const std::vector<Operand> operands = {
        {Real(1.5), {false, 1.5, ""}, Operand::kNumber},
        {Real(-0.0), {false, -0.0, ""}, Operand::kNumber},
        {x.Global("NaN"), {false, nan, ""}, Operand::kNumber},
        {x.Global("Infinity"), {false, inf, ""}, Operand::kNumber},
        {Real(1.000001), {false, 1.000001, ""}, Operand::kNumber},
        {Str("5"), {true, 0, "5"}, Operand::kText},
        {x.Object({{"valueOf", Ref(0)}}), {false, 7, ""}, Operand::kObject},
        // 2^53 + 1, which the nearest real leaves behind
        {"    push.l 9007199254740993\n    conv.l.v\n", {false, 9007199254740992.0, ""}, Operand::kNumber},
        {Num(1) + "    conv.v.b\n    conv.b.v\n", {false, 1, ""}, Operand::kBool},
        {Undefined(), {false, nan, ""}, Operand::kUndefined},
    };
    std::string main, expected;
    // r as the language writes it, and 1 / r (so that a -0 shows).
    auto result = [&](const std::string& code, const Primitive& r) {
        main += code + Log(x.Text(x.Local("res"))) + Log(x.Text("    push.e 1\n" + x.Local("res") + "    div.v.i obj\n"));
        expected += ToText(r) + ";" + NumberText(1 / ToNumber(r)) + ";";
    };
    int label = 0;
    for (const Operand& o : operands) {
        const Primitive& p = o.primitive;
        // Fused steps: x op constant, stored into r.
        for (auto [op, constant, type, push] : {std::tuple{"add", 2.0, "i", "push.e 2"}, {"add", 0.5, "d", "push.d 0.5"},
                                               {"sub", 2.0, "i", "push.e 2"}, {"sub", 0.5, "d", "push.d 0.5"},
                                               {"mul", 2.0, "i", "push.e 2"}, {"mul", 0.5, "d", "push.d 0.5"},
                                               {"div", 2.0, "i", "push.e 2"}, {"div", 0.5, "d", "push.d 0.5"}}) {
            std::string code = x.Let("p", o.code) + "    push.v local.p\n    " + push + "\n    " + op + "." + type +
                               ".v obj\n    pop.v.v local.res\n";
            double a = ToNumber(p);
            std::string name = op;
            Primitive r = name == "add" ? Add(p, Primitive{false, constant, ""})
                                        : Primitive{false, name == "sub" ? a - constant : name == "mul" ? a * constant : a / constant, ""};
            result(code, r);
        }
        // The handlers: a constant on the left.
        result(x.Let("p", o.code) + "    push.e 3\n    push.v local.p\n    sub.v.i obj\n    pop.v.v local.res\n",
               Primitive{false, 3 - ToNumber(p), ""});
        result(x.Let("p", o.code) + "    push.e 3\n    push.v local.p\n    mod.v.i obj\n    pop.v.v local.res\n",
               Primitive{false, Remainder(3, ToNumber(p)), ""});
        // Comparisons with a constant and their branch (fused, or as
        // written where the constant is not finite), and of two locals.
        for (const char* kind : {"js_lt", "js_gt", "js_le", "js_ge", "js_eq", "js_ne", "js_seq", "js_sne"}) {
            for (auto [text, constant] : {std::pair{"1", 1.0}, {"inf", inf}, {"-inf", -inf}}) {
                std::string tag = "c" + std::to_string(label++);
                main += x.Let("p", o.code) + "    push.v local.p\n    push.d " + text + "\n    set.d.v " + kind +
                        "\n    bf " + tag + "_no\n" + Log(Str("T")) + "    b " + tag + "_end\n" + tag + "_no:\n" +
                        Log(Str("F")) + tag + "_end:\n";
                expected += Compare(kind, o, constant) ? "T;" : "F;";
            }
            main += x.Let("p", o.code) + x.Let("q", Real(1.000001)) +
                    Log(x.Text(x.Local("p") + x.Local("q") + "    set.v.v " + kind + "\n    conv.b.v\n"));
            expected += Compare(kind, o, 1.000001) ? "true;" : "false;";
        }
    }
    // Counting loops: for (r = 0; r < 10; r = r + 1) s = s + r; and r from
    // 0.5 by 0.25 while r <= 3.
    main += x.Let("sum", Num(0)) + x.Let("res", Num(0)) +
            "loop_a:\n    push.v local.res\n    push.e 10\n    set.i.v js_lt\n    bf loop_a_end\n"
            "    push.v local.sum\n    push.v local.res\n    add.v.v obj\n    pop.v.v local.sum\n"
            "    push.v local.res\n    push.e 1\n    add.i.v obj\n    pop.v.v local.res\n    b loop_a\nloop_a_end:\n" +
            Log(x.Text(x.Local("sum"))) + Log(x.Text(x.Local("res"))) + x.Let("res", Real(0.5)) +
            "loop_b:\n    push.v local.res\n    push.e 3\n    set.i.v js_le\n    bf loop_b_end\n"
            "    push.v local.res\n    push.d 0.25\n    add.d.v obj\n    pop.v.v local.res\n    b loop_b\nloop_b_end:\n" +
            Log(x.Text(x.Local("res")));
    expected += "45;10;3.25;";

    ASSERT_TRUE(Start(Game(".script value_of\n    push.i 7\n    conv.i.v\n    ret.v\n", x.Locals() + main)));
    Frames(1);
    EXPECT_EQ(Take(), expected);
}

}  // namespace
}  // namespace gamerun
