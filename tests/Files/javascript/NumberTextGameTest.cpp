// Number.prototype's text methods on the largest and smallest doubles, in
// a game compiled for the object runtime: every precision and radix each
// method takes, against python3, whose "%" operator does the C formatting
// step of each method's rule with all its digits.
#include "support/GameRunFixture.h"
#include "Files/javascript/ObjectRuntimeScript.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace gamerun {
namespace {

using namespace jsasm;
using jsasm::Log;  // the assembler helper, not the fixture's log
using jsasm::Real;  // a test file built beside this one has its own

// The methods' rules with the C formatting done by python3's "%"; the
// shortest digits that read back (repr) laid out as the runtime writes a
// number; the radix digits as the runtime's digit routines make them, in a
// text of at most 1279 characters.
const char* const kReference = R"(
import decimal, math, sys
DIGITS = '0123456789abcdefghijklmnopqrstuvwxyz'

def text(x):
    if x != x: return 'NaN'
    if math.isinf(x): return 'Infinity' if x > 0 else '-Infinity'
    if x == 0: return '0'
    t = decimal.Decimal(repr(abs(x))).normalize().as_tuple()
    d = ''.join(map(str, t.digits)); k = len(d); n = t.exponent + k
    if n < -5 or n > k + 20:
        s = d[0] + ('.' + d[1:] if k > 1 else '') + 'e' + ('-' if n - 1 < 0 else '+') + str(abs(n - 1))
    elif n > 0:
        s = d[:n] + '.' + d[n:] if n < k else d + '0' * (n - k)
    else:
        s = '0.' + '0' * -n + d
    return ('-' if x < 0 else '') + s

def fixed(x, f):
    return text(x) if x != x or abs(x) >= 1e21 else '%.*f' % (f, x)

def exponential(x, f):
    return '%.*e' % (f, x) if math.isfinite(x) else text(x)

def precision(x, p):
    if not math.isfinite(x): return text(x)
    t = '%.*g' % (p, x)
    digits = len(t) - t.startswith('-')
    return '%.*f' % (p - digits, x) if p > digits and '.' not in t else t

def radix(x, r):
    if r == 10 or not math.isfinite(x): return text(x)
    fraction, whole = math.modf(abs(x))
    out = []
    while True:
        out.append(DIGITS[int(math.fmod(whole, r))])
        whole = math.floor(whole / r)
        if not whole > 0: break
    s = ('-' if x < 0 else '') + ''.join(reversed(out))
    if fraction != 0:
        s += '.'
        while fraction > 0 and len(s) < 1279:
            fraction, digit = math.modf(r * fraction)
            s += DIGITS[int(digit)]
    return s[:1279]

out = []
for x in map(float, sys.argv[1:]):
    out += [fixed(x, f) for f in range(21)]
    out += [exponential(x, 5)] + [exponential(x, f) for f in range(21)]
    out += [text(x)] + [precision(x, p) for p in range(1, 21)]
    out += [text(x)] + [radix(x, r) for r in range(2, 37)]
sys.stdout.write(''.join(s + ';' for s in out))
)";

class NumberTextGame : public GameRunTest {};

// The texts of a log, each ended by ";".
std::vector<std::string> Fields(const std::string& log) {
    std::vector<std::string> fields;
    for (size_t start = 0, end; (end = log.find(';', start)) != std::string::npos; start = end + 1)
        fields.push_back(log.substr(start, end - start));
    return fields;
}

TEST_F(NumberTextGame, FormatsWriteEveryDigitOfTheLargestAndSmallestDoubles) {
    const std::vector<std::string> values = {"1e308", "-1e308", "1.7976931348623157e308", "5e-324", "-5e-324",
                                             "1e100", "-1e100"};
    ProgramOutcome reference = RunProgramApart(
        [&] {
            std::vector<std::string> argv = {"/usr/bin/env", "python3", "-c", kReference};
            argv.insert(argv.end(), values.begin(), values.end());
            return argv;
        }());
    if (reference.exitCode != 0) GTEST_SKIP() << "no python3: " << reference.errors;

    Expr x;
    std::string main;
    std::vector<std::string> calls;  // what each logged text answers, for the failure message
    // n.method(argument) on the Number object in the local n; argument -1: none.
    auto log = [&](const std::string& value, const std::string& method, int argument) {
        std::string code = argument < 0 ? "" : Num(argument);
        main += Log(code + "    push.v local.n\n    push.v local.n\n    push.v -9." + method + "\n    call.v " +
                    (argument < 0 ? "0" : "1") + "\n");
        calls.push_back("(" + value + ")." + method + "(" + (argument < 0 ? "" : std::to_string(argument)) + ")");
    };
    for (const std::string& v : values) {
        main += x.Let("n", x.New(x.Global("Number"), {Real(std::strtod(v.c_str(), nullptr))}));
        for (int f = 0; f <= 20; ++f) log(v, "toFixed", f);
        for (int f = -1; f <= 20; ++f) log(v, "toExponential", f);
        log(v, "toPrecision", -1);
        for (int p = 1; p <= 20; ++p) log(v, "toPrecision", p);
        log(v, "toString", -1);
        for (int r = 2; r <= 36; ++r) log(v, "toString", r);
    }
    ASSERT_TRUE(Start(Game("", x.Locals() + main)));
    Frames(1);
    std::vector<std::string> got = Fields(Take()), expected = Fields(reference.output);
    ASSERT_EQ(expected.size(), calls.size());
    ASSERT_EQ(got.size(), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(got[i], expected[i]) << calls[i];
}

}  // namespace
}  // namespace gamerun
