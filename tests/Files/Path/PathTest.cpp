// Paths: the computed polyline, sampling by position with speeds, the point
// edits and transformations, checked against hand-worked values and an
// independent single-precision model of the smooth curve.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Path/Path.h"
#include "Files/Support/PythonReference.h"

namespace {

// Holds a position without its speed, so the tables of expected transformation results list only x
// and y.
struct XY {
    float x, y;
};

// Feeds the points through AddPoint one by one in list order, after whatever the path already
// holds, so settings may be made before or after the call.
void AddAll(CPath& p, std::initializer_list<PathPoint> points) {
    for (const PathPoint& q : points) p.AddPoint(q.x, q.y, q.speed);
}

// Corner order matters: the three drawn sides run right, along y to 100, then back left to (0,
// 100). That gives a length of 300 open; closing adds the side from (0, 100) to (0, 0) for 400.
void Square(CPath& p) { AddAll(p, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}}); }

// The fraction is a share of the whole length, so the same value lands elsewhere once the path is
// closed. Closed, 0.625 is 250 of 400: two full sides and 50 of the third, giving (50, 100). Open,
// 0.75 is 225 of 300: 25 into the third side, giving (75, 100). Fractions below 0 or above 1
// answer with the first or last computed point.
TEST(PathStraight, SquareOpenAndClosedSampledByFraction) {
    struct Case {
        bool closed;
        float fraction;
        float x, y;
    };
    const Case cases[] = {
        {true, 0.5f, 100, 100},  {true, 0.625f, 50, 100}, {true, 0.0f, 0, 0},   {true, 1.0f, 0, 0},
        {true, -3.0f, 0, 0},     {true, 0.875f, 0, 50},   {false, 0.25f, 75, 0}, {false, 1.0f, 0, 100},
        {false, 2.0f, 0, 100}, {false, 0.75f, 75, 100},
    };
    for (const Case& c : cases) {
        CPath p;
        Square(p);
        // The extra point repeats the last corner and is then deleted at index 4. Length and count
        // below hold only if the deletion also brings the polyline back.
        p.AddPoint(0, 100, 100);
        p.DeletePoint(4);  // edits recompute: the square again
        p.SetClosed(c.closed);
        if (c.closed) {
            // A closed straight path repeats its first point at the end, so four corners give five
            // computed points.
            EXPECT_EQ(p.GetComputedCount(), 5);
            EXPECT_FLOAT_EQ(p.GetLength(), 400);
        } else {
            // Open: the square's three sides only.
            EXPECT_EQ(p.GetComputedCount(), 4);
            EXPECT_FLOAT_EQ(p.GetLength(), 300);
        }
        PathPoint at = p.GetPosition(c.fraction);
        EXPECT_FLOAT_EQ(at.x, c.x) << c.closed << " " << c.fraction;
        EXPECT_FLOAT_EQ(at.y, c.y) << c.closed << " " << c.fraction;
    }
    CPath open;
    AddAll(open, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
    open.SetClosed(false);
    EXPECT_EQ(open.GetComputedCount(), 3);
    EXPECT_FLOAT_EQ(open.GetLength(), 200);
    // A quarter of 200 is 50, halfway along the first side, where y is still 0.
    EXPECT_FLOAT_EQ(open.GetX(0.25f), 50);
    EXPECT_FLOAT_EQ(open.GetY(0.25f), 0);
}

// Time sums each segment's length over its mean speed, with speed 100 meaning one unit of length
// per unit of time. Sampling interpolates speed by distance, so halfway between 100 and 50 it is
// 75.
TEST(PathStraight, SpeedsGiveTimeAndInterpolate) {
    CPath p;
    p.SetClosed(false);
    AddAll(p, {{0, 0, 100}, {150, 0, 50}});
    EXPECT_FLOAT_EQ(p.GetLength(), 150);
    EXPECT_FLOAT_EQ(p.GetTime(), 200);  // 150 / ((100 + 50) / 2 / 100)
    EXPECT_FLOAT_EQ(p.GetSpeed(0.5f), 75);
    EXPECT_FLOAT_EQ(p.GetSpeed(0.0f), 100);
    EXPECT_FLOAT_EQ(p.GetSpeed(1.0f), 50);
}

TEST(PathStraight, DegeneratePathsSample) {
    CPath empty;
    PathPoint none = empty.GetPosition(0.5f);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
    // Sampling a path without points gives the origin with speed 100, not speed 0.
    EXPECT_EQ(none.speed, 100);
    // Paths start out closed, yet with no points there is no first point to repeat, so the
    // polyline stays empty.
    EXPECT_EQ(empty.GetComputedCount(), 0);

    // Two points on one spot: length 0, the first point everywhere.
    CPath still;
    AddAll(still, {{7, 8, 30}, {7, 8, 60}});
    EXPECT_EQ(still.GetLength(), 0);
    // With length 0 no fraction can be turned into a distance, so the first point's speed of 30 is
    // returned, not the mean of 45.
    EXPECT_EQ(still.GetSpeed(0.5f), 30);

    // A zero-length middle segment: the walk passes over it.
    CPath stop;
    stop.SetClosed(false);
    // Running lengths are 0, 10, 10, 20. Fraction 0.5 gives distance 10, which starts the last
    // segment; fraction 0.75 gives 15, half of that segment. Interpolating inside the middle
    // segment would divide by its length of zero.
    AddAll(stop, {{0, 0, 100}, {10, 0, 100}, {10, 0, 100}, {20, 0, 100}});
    EXPECT_FLOAT_EQ(stop.GetX(0.5f), 10);
    EXPECT_FLOAT_EQ(stop.GetX(0.75f), 15);
}

// An open smooth path curves only around its inner points and always keeps its two ends. With two
// points there is no inner point, so the result is the straight line of length 50.
TEST(PathSmooth, ShortAndFlatCases) {
    CPath two;
    two.SetClosed(false);
    two.SetKind(CPath::kSmooth);
    AddAll(two, {{0, 0, 100}, {30, 40, 100}});
    ASSERT_EQ(two.GetComputedCount(), 2);
    EXPECT_FLOAT_EQ(two.GetLength(), 50);

    CPath one;
    one.SetClosed(false);
    one.SetKind(CPath::kSmooth);
    one.AddPoint(5, 6, 100);
    // The single point serves as both start and end, so it appears twice and the length is 0.
    ASSERT_EQ(one.GetComputedCount(), 2);
    EXPECT_EQ(one.GetComputedPoints()[1].x, 5);
    EXPECT_EQ(one.GetLength(), 0);

    CPath coarse;
    coarse.SetKind(CPath::kSmooth);
    // Precision is the depth of curve subdivision, so 0 yields no curve points at all.
    coarse.SetPrecision(0);
    coarse.SetClosed(false);
    Square(coarse);
    ASSERT_EQ(coarse.GetComputedCount(), 2);  // start and end only
    EXPECT_EQ(coarse.GetComputedPoints()[1].y, 100);

    // Closed with no curve point: one point where the curve would begin.
    coarse.SetClosed(true);
    ASSERT_EQ(coarse.GetComputedCount(), 1);
    // A closed curve begins midway between the first two control points: (0, 0) and (100, 0) give
    // (50, 0).
    EXPECT_FLOAT_EQ(coarse.GetComputedPoints()[0].x, 50);
    EXPECT_FLOAT_EQ(coarse.GetComputedPoints()[0].y, 0);
    EXPECT_EQ(coarse.GetLength(), 0);
}

// The smooth curve as a plain model: every operation rounded to single
// precision, as the runner computes it.
const char* const kSmoothModel = R"PY(
import struct, math, sys
def f(v): return struct.unpack("f", struct.pack("f", v))[0]
def mid(a, b): return tuple(f(f(a[k] + b[k]) / 2) for k in range(3))
def d2(a, b):
    dx = f(b[0] - a[0]); dy = f(b[1] - a[1]); return f(f(dx*dx) + f(dy*dy))
out = []
def sub(a, b, c, d):
    if d == 0: return
    q = tuple(f(f(f(a[k] + f(2*b[k])) + c[k]) / 4) for k in range(3))
    if d2(a, b) > 16: sub(a, mid(a, b), q, d - 1)
    out.append(q)
    if d2(b, c) > 16: sub(q, mid(b, c), c, d - 1)
def run(pts, closed, prec):
    del out[:]
    n = len(pts)
    if not closed: out.append(pts[0])
    last = n if closed else n - 2
    for i in range(1, last + 1):
        p, h, x = pts[(i-1) % n], pts[i % n], pts[(i+1) % n]
        sub(mid(p, h), h, mid(h, x), prec)
    out.append(out[0] if closed else pts[n-1])
    length = 0.0; time = 0.0; res = [(out[0], 0.0)]
    for i in range(1, len(out)):
        a, b = out[i-1], out[i]
        dx = f(b[0]-a[0]); dy = f(b[1]-a[1])
        seg = f(math.sqrt(f(f(dy*dy) + f(dx*dx))))
        length = f(length + seg); res.append((b, length))
        time = f(time + f(seg / f(f(f(a[2] + b[2]) * 0.5) / 100)))
    print(len(res), repr(length), repr(time))
    for (p, l) in res: print(repr(p[0]), repr(p[1]), repr(p[2]), repr(l))
pts = [tuple(f(v) for v in p) for p in [(0,0,100),(200,10,50),(230,170,120),(40,190,100),(-60,90,80)]]
for closed in (False, True):
    for prec in (1, 3, 4, 8):
        run(pts, closed, prec)
)PY";

// The model draws one quadratic curve per corner, from the middle of the side before it to the
// middle of the side after it, with the corner as control point. Each step emits the curve's
// midpoint, (a + 2b + c) / 4, and splits a half further only while its squared control distance
// exceeds 16, that is 4 units, and depth remains. Results are compared exactly, so the order of
// the roundings counts too.
TEST(PathSmooth, MatchesTheSinglePrecisionModel) {
    std::string out;
    REQUIRE_PYTHON(kSmoothModel, &out);
    std::istringstream in(out);
    // Must stay equal to pts at the end of the model script, in the same order.
    const PathPoint points[] = {{0, 0, 100}, {200, 10, 50}, {230, 170, 120}, {40, 190, 100}, {-60, 90, 80}};
    // The loops run in the order in which the script prints: open first, then closed, each with
    // precisions 1, 3, 4 and 8. Another order would pair a path with the wrong block of output.
    for (bool closed : {false, true}) {
        for (int precision : {1, 3, 4, 8}) {
            CPath p;
            p.SetKind(CPath::kSmooth);
            p.SetClosed(closed);
            p.SetPrecision(precision);
            for (const PathPoint& q : points) p.AddPoint(q.x, q.y, q.speed);
            int count = 0;
            double length = 0, time = 0;
            // Each block opens with count, length and time, followed by count lines of x, y, speed
            // and running length. A failed read ends the test, since every later value would be
            // out of step.
            ASSERT_TRUE(in >> count >> length >> time);
            // Precision 1 allows one curve point per corner: open, three inner points and two ends
            // make 5; closed, five corners and the repeated start make 6. A mismatch must stop
            // here because the count bounds the indexing below.
            ASSERT_EQ(p.GetComputedCount(), count) << closed << " " << precision;
            // The script prints doubles that already hold single-precision values, so the cast
            // back to float loses nothing and exact equality is fair.
            EXPECT_EQ(p.GetLength(), float(length));
            EXPECT_EQ(p.GetTime(), float(time));
            for (int i = 0; i < count; ++i) {
                double x, y, s, l;
                ASSERT_TRUE(in >> x >> y >> s >> l);
                const PathComputedPoint& c = p.GetComputedPoints()[i];
                EXPECT_EQ(c.x, float(x)) << i;
                EXPECT_EQ(c.y, float(y)) << i;
                EXPECT_EQ(c.speed, float(s)) << i;
                EXPECT_EQ(c.length, float(l)) << i;
            }
            // Closed curves end where they start.
            if (closed) {
                EXPECT_EQ(p.GetX(1), p.GetX(0));
                EXPECT_EQ(p.GetY(1), p.GetY(0));
            }
        }
    }
}

// A new path is straight, closed and has precision 4. An unknown kind falls back to 0, while
// precision is clamped to 0 through 8, so 12 becomes 8 and -3 becomes 0.
TEST(PathSettings, SettersKeepTheirRanges) {
    CPath p;
    EXPECT_EQ(p.GetKind(), 0);
    EXPECT_TRUE(p.GetClosed());
    EXPECT_EQ(p.GetPrecision(), 4);
    p.SetKind(1);
    EXPECT_EQ(p.GetKind(), 1);
    p.SetKind(5);
    EXPECT_EQ(p.GetKind(), 0);
    p.SetPrecision(12);
    EXPECT_EQ(p.GetPrecision(), 8);
    p.SetPrecision(-3);
    EXPECT_EQ(p.GetPrecision(), 0);
}

// Inserting accepts indexes 0 through count, where count appends; changing and deleting accept 0
// through count - 1. Anything else leaves the points as they were.
TEST(PathPoints, EditsOutsideTheRangeDoNothing) {
    CPath p;
    p.SetClosed(false);
    AddAll(p, {{1, 1, 100}, {2, 2, 100}});
    p.InsertPoint(3, 9, 9, 100);  // count + 1
    p.InsertPoint(-1, 9, 9, 100);
    p.ChangePoint(2, 9, 9, 100);
    p.DeletePoint(-1);
    p.DeletePoint(2);
    EXPECT_EQ(p.GetPointCount(), 2);
    p.InsertPoint(2, 3, 3, 100);  // count: appends
    // Inserting at 0 moves the others up, so x now reads 0, 1, 2, 3 by index.
    p.InsertPoint(0, 0, 0, 100);
    ASSERT_EQ(p.GetPointCount(), 4);
    EXPECT_EQ(p.GetControlPoint(0).x, 0);
    EXPECT_EQ(p.GetControlPoint(3).x, 3);
    PathPoint outside = p.GetControlPoint(4);
    EXPECT_EQ(outside.x, 0);
    EXPECT_EQ(outside.y, 0);
    // A control point outside the range reads as the origin with speed 1, unlike the speed of 100
    // that sampling an empty path gives.
    EXPECT_EQ(outside.speed, 1);
    // Many additions grow the arrays and keep every point.
    for (int i = 0; i < 200; ++i) p.AddPoint(float(i), 0, 100);
    EXPECT_EQ(p.GetPointCount(), 204);
    // Four points were there before, so the last addition, with x = 199, sits at index 203.
    EXPECT_EQ(p.GetControlPoint(203).x, 199);
    // An open straight path has one computed point for each control point.
    EXPECT_EQ(p.GetComputedCount(), 204);
    p.Clear();
    EXPECT_EQ(p.GetPointCount(), 0);
    EXPECT_EQ(p.GetComputedCount(), 0);
    EXPECT_EQ(p.GetLength(), 0);
    EXPECT_FALSE(p.GetClosed());  // settings survive clearing
}

// Reads the control points, not the computed polyline, so a closed path yields no repeated first
// point.
std::vector<XY> Points(const CPath& p) {
    std::vector<XY> out;
    for (int i = 0; i < p.GetPointCount(); ++i) out.push_back({p.GetControlPoint(i).x, p.GetControlPoint(i).y});
    return out;
}

TEST(PathTransform, AboutTheCentre) {
    // Bounding box (0,0)-(100,50): centre (50, 25).
    auto make = [](CPath& p) { AddAll(p, {{0, 0, 100}, {100, 10, 100}, {20, 50, 100}}); };
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*apply)(CPath&);
        std::vector<XY> expected;
    };
    // Mirror maps x to 100 - x and flip maps y to 50 - y. Scale multiplies the offset from the
    // centre: x = 20 becomes 50 - 30 * 2 = -10. Rotating (0, 0) turns its offset (-50, -25) into
    // (-25, 50), hence (25, 75). Append is given the path itself, so it must copy just the three
    // points present at the start although the count grows meanwhile.
    const Case cases[] = {
        {"reverse", [](CPath& p) { p.Reverse(); }, {{20, 50}, {100, 10}, {0, 0}}},
        {"shift", [](CPath& p) { p.Shift(5, -5); }, {{5, -5}, {105, 5}, {25, 45}}},
        {"mirror", [](CPath& p) { p.Mirror(); }, {{100, 0}, {0, 10}, {80, 50}}},
        {"flip", [](CPath& p) { p.Flip(); }, {{0, 50}, {100, 40}, {20, 0}}},
        {"scale", [](CPath& p) { p.Scale(2, 0.5f); }, {{-50, 12.5f}, {150, 17.5f}, {-10, 37.5f}}},
        // 90 degrees: x' = y, y' = -x about the centre.
        {"rotate", [](CPath& p) { p.Rotate(90); }, {{25, 75}, {35, -25}, {75, 55}}},
        {"append", [](CPath& p) { p.Append(&p); },
         {{0, 0}, {100, 10}, {20, 50}, {0, 0}, {100, 10}, {20, 50}}},
    };
    for (const Case& c : cases) {
        CPath p;
        make(p);
        c.apply(p);
        std::vector<XY> got = Points(p);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            // The tolerance covers rounding, for instance in the sine and cosine of the rotation.
            EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-4) << c.name << " " << i;
            EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-4) << c.name << " " << i;
        }
        // The polyline follows the control points.
        EXPECT_EQ(p.GetComputedPoints()[0].x, got[0].x) << c.name;
    }
    CPath empty;
    // Starting from 1 shows that GetCentre really writes zeros for a path without points.
    float cx = 1, cy = 1;
    empty.GetCentre(cx, cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
    // Appending a null path is accepted and adds nothing, and reversing no points is harmless too.
    empty.Append(nullptr);
    empty.Reverse();
    EXPECT_EQ(empty.GetPointCount(), 0);
}

// All three settings differ from the defaults of a new path, so each check fails if its setting is
// not copied. The target's own point is replaced, not kept in front: 4 points, not 5.
TEST(PathAssign, CopiesSettingsAndPoints) {
    CPath a, b;
    a.SetKind(1);
    a.SetClosed(false);
    a.SetPrecision(2);
    Square(a);
    AddAll(b, {{9, 9, 9}});
    b.Assign(a);
    EXPECT_EQ(b.GetKind(), 1);
    EXPECT_FALSE(b.GetClosed());
    EXPECT_EQ(b.GetPrecision(), 2);
    EXPECT_EQ(b.GetPointCount(), 4);
    EXPECT_EQ(b.GetLength(), a.GetLength());
    b.AddPoint(1, 1, 100);  // the copy owns its points
    EXPECT_EQ(a.GetPointCount(), 4);
}

// A path edited a point at a time, read between the edits: a model that
// makes the whole polyline again from the points at every read and walks it
// from the start (every operation rounded to single precision, as the
// runner computes) prints the random edits it made and what each read must
// answer; the path replays the edits, bringing its polyline up to date only
// from the first changed point, and must answer the same to the bit.
const char* const kEditModel = R"PY(
import struct, math, random
def f(v): return struct.unpack("f", struct.pack("f", v))[0]
def mid(a, b): return tuple(f(f(a[k] + b[k]) / 2) for k in range(3))
def d2(a, b):
    dx = f(b[0] - a[0]); dy = f(b[1] - a[1]); return f(f(dx*dx) + f(dy*dy))
def sub(out, a, b, c, d):
    if d == 0: return
    q = tuple(f(f(f(a[k] + f(2*b[k])) + c[k]) / 4) for k in range(3))
    if d2(a, b) > 16: sub(out, a, mid(a, b), q, d - 1)
    out.append(q)
    if d2(b, c) > 16: sub(out, q, mid(b, c), c, d - 1)
def polyline(pts, kind, closed, prec):
    n = len(pts); out = []
    if kind != 1:
        out = list(pts)
        if closed and n > 0: out.append(pts[0])
        return out
    if n == 0: return out
    if not closed: out.append(pts[0])
    last = n if closed else n - 2
    for i in range(1, last + 1):
        sub(out, mid(pts[(i-1) % n], pts[i % n]), pts[i % n], mid(pts[i % n], pts[(i+1) % n]), prec)
    if not closed: out.append(pts[n-1])
    elif out: out.append(out[0])
    else: out.append(mid(pts[0], pts[1 % n]))
    return out
def sums(out):
    length = 0.0; time = 0.0; lens = [0.0]
    for i in range(1, len(out)):
        a, b = out[i-1], out[i]
        dx = f(b[0]-a[0]); dy = f(b[1]-a[1])
        seg = f(math.sqrt(f(f(dy*dy) + f(dx*dx))))
        length = f(length + seg); lens.append(length)
        time = f(time + f(seg / f(f(f(a[2] + b[2]) * 0.5) / 100)))
    return lens, length, time
def position(out, lens, length, frac):
    n = len(out)
    if n == 0: return (0.0, 0.0, 100.0)
    if n == 1 or length == 0 or frac <= 0: return out[0]
    if frac >= 1: return out[n-1]
    d = f(length * frac); i = 0
    while i < n - 2 and d >= lens[i+1]: i += 1
    a, b = out[i], out[i+1]
    if lens[i] == lens[i+1]: return a
    t0 = f(d - lens[i]); span = f(lens[i+1] - lens[i])
    return tuple(f(a[k] + f(f(f(b[k] - a[k]) * t0) / span)) for k in range(3))
for seed in range(1, 4):
    r = random.Random(seed)
    pts = []; kind = 0; closed = 1; prec = 4
    for step in range(350):
        op = r.random()
        def point(): return (f(r.choice([r.randint(-50, 400), r.uniform(-300, 300)])), f(r.uniform(-300, 300)), f(r.choice([100, 50, 20, 250, r.uniform(1, 300)])))
        if op < 0.35:
            p = point(); pts.append(p); print("add", *map(repr, p))
        elif op < 0.45:
            i = r.randint(-1, len(pts) + 1); p = point(); print("insert", i, *map(repr, p))
            if 0 <= i <= len(pts): pts.insert(i, p)
        elif op < 0.62:
            i = r.randint(-1, len(pts)); p = point(); print("change", i, *map(repr, p))
            if 0 <= i < len(pts): pts[i] = p
        elif op < 0.70:
            i = r.randint(-1, len(pts)); print("delete", i)
            if 0 <= i < len(pts): del pts[i]
        elif op < 0.73:
            k = r.choice([0, 1, 1, 5]); print("kind", k); kind = 1 if k == 1 else 0
        elif op < 0.75:
            closed = r.randint(0, 1); print("closed", closed)
        elif op < 0.77:
            prec = r.randint(-1, 9); print("precision", prec); prec = min(max(prec, 0), 8)
        elif op < 0.78:
            print("reverse")
            if len(pts) >= 2: pts.reverse()
        elif op < 0.79:
            dx = f(r.uniform(-20, 20)); dy = f(r.uniform(-20, 20)); print("shift", repr(dx), repr(dy))
            pts = [(f(p[0] + dx), f(p[1] + dy), p[2]) for p in pts]
        else:
            out = polyline(pts, kind, closed, prec); lens, length, time = sums(out)
            fracs = [-0.5, 0.0, 0.5, 1.0, 2.0] + [f(r.random()) for _ in range(6)]
            answer = [len(out), repr(length), repr(time)]
            for fr in fracs: answer += [repr(fr)] + [repr(v) for v in position(out, lens, length, fr)]
            print("read", *answer)
    print("end")
)PY";

// Reads one word per operation, then its arguments, and applies it to the path. Edits pile up
// between reads, so a polyline refreshed from too late a point shows up as a difference at the
// next read. The script's seeds are fixed, which makes the sequence repeatable.
TEST(PathEdits, ReadsBetweenEditsAnswerAsAWholeRecomputation) {
    std::string out;
    REQUIRE_PYTHON(kEditModel, &out);
    std::istringstream in(out);
    std::string op;
    int paths = 0, reads = 0;
    CPath* p = new CPath;
    while (in >> op) {
        float x = 0, y = 0, s = 0;
        int i = 0;
        if (op == "end") {
            // Each seed starts with no points, kind 0, closed and precision 4, which are the
            // defaults of a new path; carrying the old path over would break the match.
            delete p;
            p = new CPath;
            ++paths;
        } else if (op == "add") {
            in >> x >> y >> s;
            p->AddPoint(x, y, s);
        } else if (op == "insert") {
            in >> i >> x >> y >> s;
            // The script also draws indexes from -1 to count + 1, so refused edits are part of the
            // replay and must leave the polyline correct.
            p->InsertPoint(i, x, y, s);
        } else if (op == "change") {
            in >> i >> x >> y >> s;
            p->ChangePoint(i, x, y, s);
        } else if (op == "delete") {
            in >> i;
            p->DeletePoint(i);
        } else if (op == "kind") {
            in >> i;
            // The value may be 5, which the model treats as straight, just as the setter does.
            p->SetKind(i);
        } else if (op == "closed") {
            in >> i;
            p->SetClosed(i != 0);
        } else if (op == "precision") {
            in >> i;
            // Values from -1 to 9 occur, and the model clamps them to 0 through 8 as the path
            // must.
            p->SetPrecision(i);
        } else if (op == "reverse") {
            p->Reverse();
        } else if (op == "shift") {
            in >> x >> y;
            p->Shift(x, y);
        } else {
            // A word that is neither an edit nor a read means the stream has slipped out of step,
            // so the replay stops.
            ASSERT_EQ(op, "read");
            double length = 0, time = 0;
            // Here i takes the expected number of computed points rather than an index.
            ASSERT_TRUE(in >> i >> length >> time);
            ++reads;
            ASSERT_EQ(p->GetComputedCount(), i) << "read " << reads;
            ASSERT_EQ(p->GetLength(), float(length)) << "read " << reads;
            ASSERT_EQ(p->GetTime(), float(time)) << "read " << reads;
            // The script prints 11 samples per read: -0.5, 0, 0.5, 1 and 2, then six random
            // fractions. The two counts must agree, or leftover numbers would be taken for the
            // next operation.
            for (int k = 0; k < 11; ++k) {
                double fraction = 0, px = 0, py = 0, ps = 0;
                ASSERT_TRUE(in >> fraction >> px >> py >> ps);
                // Fractions were rounded to single precision before the model used them, so both
                // sides sample at the identical position.
                const PathPoint at = p->GetPosition(float(fraction));
                ASSERT_EQ(at.x, float(px)) << "read " << reads << " at " << fraction;
                ASSERT_EQ(at.y, float(py)) << "read " << reads << " at " << fraction;
                ASSERT_EQ(at.speed, float(ps)) << "read " << reads << " at " << fraction;
            }
        }
    }
    delete p;
    // The loop simply ends when the text runs out, so this shows that all three seeds were
    // replayed to their end.
    EXPECT_EQ(paths, 3);
    // About a fifth of the 1050 steps are reads, around 220; the bound keeps the test from passing
    // with hardly any comparisons made.
    EXPECT_GT(reads, 200);
}

}  // namespace
