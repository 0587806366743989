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

struct XY {
    float x, y;
};

void AddAll(CPath& p, std::initializer_list<PathPoint> points) {
    for (const PathPoint& q : points) p.AddPoint(q.x, q.y, q.speed);
}

void Square(CPath& p) { AddAll(p, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}}); }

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
        p.AddPoint(0, 100, 100);
        p.DeletePoint(4);  // edits recompute: the square again
        p.SetClosed(c.closed);
        if (c.closed) {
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
    EXPECT_FLOAT_EQ(open.GetX(0.25f), 50);
    EXPECT_FLOAT_EQ(open.GetY(0.25f), 0);
}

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
    EXPECT_EQ(none.speed, 100);
    EXPECT_EQ(empty.GetComputedCount(), 0);

    // Two points on one spot: length 0, the first point everywhere.
    CPath still;
    AddAll(still, {{7, 8, 30}, {7, 8, 60}});
    EXPECT_EQ(still.GetLength(), 0);
    EXPECT_EQ(still.GetSpeed(0.5f), 30);

    // A zero-length middle segment: the walk passes over it.
    CPath stop;
    stop.SetClosed(false);
    AddAll(stop, {{0, 0, 100}, {10, 0, 100}, {10, 0, 100}, {20, 0, 100}});
    EXPECT_FLOAT_EQ(stop.GetX(0.5f), 10);
    EXPECT_FLOAT_EQ(stop.GetX(0.75f), 15);
}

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
    ASSERT_EQ(one.GetComputedCount(), 2);
    EXPECT_EQ(one.GetComputedPoints()[1].x, 5);
    EXPECT_EQ(one.GetLength(), 0);

    CPath coarse;
    coarse.SetKind(CPath::kSmooth);
    coarse.SetPrecision(0);
    coarse.SetClosed(false);
    Square(coarse);
    ASSERT_EQ(coarse.GetComputedCount(), 2);  // start and end only
    EXPECT_EQ(coarse.GetComputedPoints()[1].y, 100);

    // Closed with no curve point: one point where the curve would begin.
    coarse.SetClosed(true);
    ASSERT_EQ(coarse.GetComputedCount(), 1);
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

TEST(PathSmooth, MatchesTheSinglePrecisionModel) {
    std::string out;
    REQUIRE_PYTHON(kSmoothModel, &out);
    std::istringstream in(out);
    const PathPoint points[] = {{0, 0, 100}, {200, 10, 50}, {230, 170, 120}, {40, 190, 100}, {-60, 90, 80}};
    for (bool closed : {false, true}) {
        for (int precision : {1, 3, 4, 8}) {
            CPath p;
            p.SetKind(CPath::kSmooth);
            p.SetClosed(closed);
            p.SetPrecision(precision);
            for (const PathPoint& q : points) p.AddPoint(q.x, q.y, q.speed);
            int count = 0;
            double length = 0, time = 0;
            ASSERT_TRUE(in >> count >> length >> time);
            ASSERT_EQ(p.GetComputedCount(), count) << closed << " " << precision;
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
    p.InsertPoint(0, 0, 0, 100);
    ASSERT_EQ(p.GetPointCount(), 4);
    EXPECT_EQ(p.GetControlPoint(0).x, 0);
    EXPECT_EQ(p.GetControlPoint(3).x, 3);
    PathPoint outside = p.GetControlPoint(4);
    EXPECT_EQ(outside.x, 0);
    EXPECT_EQ(outside.y, 0);
    EXPECT_EQ(outside.speed, 1);
    // Many additions grow the arrays and keep every point.
    for (int i = 0; i < 200; ++i) p.AddPoint(float(i), 0, 100);
    EXPECT_EQ(p.GetPointCount(), 204);
    EXPECT_EQ(p.GetControlPoint(203).x, 199);
    EXPECT_EQ(p.GetComputedCount(), 204);
    p.Clear();
    EXPECT_EQ(p.GetPointCount(), 0);
    EXPECT_EQ(p.GetComputedCount(), 0);
    EXPECT_EQ(p.GetLength(), 0);
    EXPECT_FALSE(p.GetClosed());  // settings survive clearing
}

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
        void (*apply)(CPath&);
        std::vector<XY> expected;
    };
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
            EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-4) << c.name << " " << i;
            EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-4) << c.name << " " << i;
        }
        // The polyline follows the control points.
        EXPECT_EQ(p.GetComputedPoints()[0].x, got[0].x) << c.name;
    }
    CPath empty;
    float cx = 1, cy = 1;
    empty.GetCentre(cx, cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
    empty.Append(nullptr);
    empty.Reverse();
    EXPECT_EQ(empty.GetPointCount(), 0);
}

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

}  // namespace
