// The shape containment builtins against a Python model that rounds every
// argument and every intermediate result to single precision through
// struct.pack("f"), over random arguments placed on and near the edges
// where single and double precision part ways.
#include <random>
#include <sstream>

#include "BuiltinHarness.h"
#include "Files/Function/ShapeBuiltins.h"
#include "Files/Support/PythonReference.h"

namespace {

// Expects CASES to be defined ahead of it and prints one integer per case, in order. The triangle
// test solves for the point's weights a and b along the two edges from A: for (2, 2) in (0, 0),
// (10, 0), (0, 10), det is 10000 and both weights come to about 0.2, so it is inside; (5, 5) has a
// sum of 1 and is not. A rectangle in a triangle is judged by its four corners alone, so one that
// encloses the triangle gives 0. point_in_circle compares the rounded distance with the unrounded
// radius, raw[4].
const char* const kModel = R"(
import struct, math, sys
def f(x): return struct.unpack("f", struct.pack("f", x))[0]
def sub(a, b): return f(a - b)
def mul(a, b): return f(a * b)
def add(a, b): return f(a + b)
def tri(px, py, ax, ay, bx, by, cx, cy):
    ex, ey, fx, fy, wx, wy = sub(bx, ax), sub(by, ay), sub(cx, ax), sub(cy, ay), sub(px, ax), sub(py, ay)
    ee, ff, ef = add(mul(ex, ex), mul(ey, ey)), add(mul(fx, fx), mul(fy, fy)), add(mul(ex, fx), mul(ey, fy))
    we, wf = add(mul(wx, ex), mul(wy, ey)), add(mul(wx, fx), mul(wy, fy))
    det = sub(mul(ee, ff), mul(ef, ef))
    if det == 0: return False
    inv = f(1.0 / det)
    a = mul(sub(mul(we, ff), mul(wf, ef)), inv)
    b = mul(sub(mul(ee, wf), mul(we, ef)), inv)
    return b >= 0 and a >= 0 and add(a, b) < 1
def sq(x, y, cx, cy):
    dx, dy = sub(x, cx), sub(y, cy)
    return add(mul(dx, dx), mul(dy, dy))
def run(name, raw):
    v = [f(x) for x in raw]
    if name == "point_in_rectangle":
        px, py, x1, y1, x2, y2 = v
        return int(x1 <= px <= x2 and y1 <= py <= y2)
    if name == "point_in_triangle":
        return int(tri(*v))
    if name == "point_in_circle":
        return int(raw[4] >= f(math.sqrt(sq(v[0], v[1], v[2], v[3]))))
    if name == "rectangle_in_rectangle":
        sl, sr, st, sb = min(v[0], v[2]), max(v[0], v[2]), min(v[1], v[3]), max(v[1], v[3])
        dl, dr, dt, db = min(v[4], v[6]), max(v[4], v[6]), min(v[5], v[7]), max(v[5], v[7])
        if sl >= dl and sr <= dr and st >= dt and sb <= db: return 1
        return 2 if sl <= dr and dl <= sr and st <= db and dt <= sb else 0
    if name == "rectangle_in_triangle":
        x1, y1, x2, y2 = v[:4]
        n = sum(tri(x, y, *v[4:]) for x, y in ((x1, y2), (x2, y2), (x2, y1), (x1, y1)))
        return 1 if n == 4 else 2 if n else 0
    if name == "rectangle_in_circle":
        x1, y1, x2, y2, cx, cy, r = v
        r2 = mul(r, r)
        nx, ny = min(max(x1, cx), x2), min(max(y1, cy), y2)
        if sq(nx, ny, cx, cy) > r2: return 0
        corners = ((x1, y1), (x2, y1), (x2, y2), (x1, y2))
        return 1 if all(sq(x, y, cx, cy) <= r2 for x, y in corners) else 2
for line in CASES:
    print(run(line[0], line[1]))
)";

class ShapeSinglePrecision : public BuiltinTest {
protected:
    static void SetUpTestSuite() {
        // This static function hides the base class's, so the base setup has to be called by name.
        BuiltinTest::SetUpTestSuite();
        if (!FindBuiltin("point_in_circle")) RegisterShapeFunctions();
    }
};

// Coordinates on a small grid, nudged by amounts a float can or cannot
// hold, so many points land on or a hair beside an edge.
double Coordinate(std::mt19937& random) {
    // Three of the ten entries are 0, which keeps many coordinates exactly on the grid. 1e-7
    // survives as a float beside 0 but vanishes beside 10, where neighbouring floats are about
    // 1e-6 apart.
    static const double kNudges[] = {0, 0, 0, 1e-7, -1e-7, 1e-9, 0.1, -0.1, 0.5, 1.0 / 3};
    // The cast to int comes before the subtraction because the generator's result is unsigned; the
    // grid runs from -10 to 10. The two draws may happen in either order, so another compiler may
    // produce other coordinates from the same seed, but the builtin and the model still share
    // them.
    return double(int(random() % 21) - 10) + kNudges[random() % 10];
}

TEST_F(ShapeSinglePrecision, EveryBuiltinAgreesWithTheSinglePrecisionModel) {
    const struct {
        const char* name;
        int argc;
    } builtins[] = {{"point_in_rectangle", 6},     {"point_in_triangle", 8},      {"point_in_circle", 5},
                    {"rectangle_in_rectangle", 8}, {"rectangle_in_triangle", 10}, {"rectangle_in_circle", 7}};
    std::mt19937 random(143);
    std::ostringstream cases;
    // Seventeen significant digits carry a double through text unchanged, so Python starts from
    // the same arguments as the builtin.
    cases.precision(17);
    std::vector<double> answers;
    std::vector<std::string> described;
    cases << "CASES = [\n";
    for (const auto& b : builtins) {
        for (int n = 0; n < 150; ++n) {  // the program travels on a command line
            std::vector<V> args;
            std::ostringstream line;
            line.precision(17);
            line << "(\"" << b.name << "\", [";
            for (int k = 0; k < b.argc; ++k) {
                double x = Coordinate(random);
                // Radii are lengths.
                if (k == b.argc - 1 && std::strstr(b.name, "circle")) x = std::fabs(x);
                args.emplace_back(x);
                line << x << (k + 1 < b.argc ? ", " : "");
            }
            line << "]),\n";
            cases << line.str();
            described.push_back(line.str());
            answers.push_back(Call(b.name, args).Real());
        }
    }
    cases << "]\n";
    std::string output;
    REQUIRE_PYTHON(cases.str() + kModel, &output);
    std::istringstream expected(output);
    int checked = 0;
    for (size_t n = 0; n < answers.size(); ++n) {
        // The model prints only 0, 1 or 2, so if its output ends early the failed read leaves -1
        // and the case cannot match.
        double model = -1;
        expected >> model;
        EXPECT_EQ(answers[n], model) << described[n];
        checked += answers[n] == model;
    }
    EXPECT_EQ(checked, int(answers.size()));
}

}  // namespace
