// Shape containment builtins: points in rectangles, triangles and circles,
// and rectangles against rectangles, triangles and circles, with the edges
// that decide each test.
#include "BuiltinHarness.h"
#include "Files/Function/ShapeBuiltins.h"

namespace {

class ShapeBuiltins : public BuiltinTest {
protected:
    static void SetUpTestSuite() {
        BuiltinTest::SetUpTestSuite();
        if (!FindBuiltin("point_in_circle")) RegisterShapeFunctions();
    }
};

TEST_F(ShapeBuiltins, PointsAndRectanglesAgainstShapes) {
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    const Case cases[] = {
        {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
        {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},
        {"point_in_rectangle", {10, 10, 0, 0, 10, 10}, 1},
        {"point_in_rectangle", {10.001, 5, 0, 0, 10, 10}, 0},
        // A vertex and the edges from A pass; the edge BC does not.
        {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},
        {"point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {-1, 2, 0, 0, 10, 0, 0, 10}, 0},
        {"point_in_triangle", {2, 2, 0, 0, 0, 10, 10, 0}, 1},
        // A flat triangle contains nothing, not even its own points.
        {"point_in_triangle", {1, 1, 0, 0, 2, 2, 4, 4}, 0},
        {"point_in_circle", {3, 4, 0, 0, 5}, 1},
        {"point_in_circle", {3, 4.001, 0, 0, 5}, 0},
        {"point_in_circle", {0, 0, 0, 0, 0}, 1},
        {"rectangle_in_rectangle", {2, 2, 4, 4, 0, 0, 10, 10}, 1},
        {"rectangle_in_rectangle", {4, 4, 2, 2, 10, 10, 0, 0}, 1},
        {"rectangle_in_rectangle", {-5, 2, 15, 4, 0, 0, 10, 10}, 2},
        {"rectangle_in_rectangle", {10, 0, 20, 10, 0, 0, 10, 10}, 2},
        {"rectangle_in_rectangle", {11, 0, 20, 10, 0, 0, 10, 10}, 0},
        {"rectangle_in_rectangle", {-5, -5, 15, 15, 0, 0, 10, 10}, 2},
        {"rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1},
        {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"rectangle_in_triangle", {4, 4, 6, 6, 0, 0, 10, 0, 0, 10}, 2},
        {"rectangle_in_triangle", {-10, -10, 20, 20, 0, 0, 10, 0, 0, 10}, 0},
        {"rectangle_in_triangle", {20, 20, 30, 30, 0, 0, 10, 0, 0, 10}, 0},
        {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 2}, 1},
        {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 1}, 2},
        {"rectangle_in_circle", {5, 5, 6, 6, 0, 0, 2}, 0},
        // Corners on the circle count as inside.
        {"rectangle_in_circle", {0, 0, 3, 4, 0, 0, 5}, 1},
        // The circle inside the rectangle: overlapping, not apart.
        {"rectangle_in_circle", {-10, -10, 10, 10, 0, 0, 2}, 2},
    };
    for (const Case& c : cases) {
        std::vector<V> args(c.args.begin(), c.args.end());
        EXPECT_EQ(Call(c.name, args).Real(), c.expected) << c.name << " case " << (&c - cases);
    }
    EXPECT_EQ(TakeLastError(), "");
}

TEST_F(ShapeBuiltins, ArgumentsAreUsedInSinglePrecision) {
    // 0.1 + 0.2 in doubles lies beyond 0.3; as floats the two are one.
    EXPECT_EQ(Call("point_in_rectangle", {0.1 + 0.2, 0, 0, 0, 0.3, 1}).Real(), 1);
    // 16777217 is 16777216 as a float: on the rectangle's edge.
    EXPECT_EQ(Call("point_in_rectangle", {16777217.0, 0, 0, 0, 16777216.0, 1}).Real(), 1);
}

}  // namespace
