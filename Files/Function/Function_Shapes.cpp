// Every argument is read as a real and used as a float, so the edge cases
// (a point on a triangle's far edge, a corner on a circle) fall the same
// way on every machine.
#include <algorithm>
#include <cmath>

#include "Files/Function/ShapeBuiltins.h"

namespace {

struct Point {
    float x, y;
};

Point ReadPoint(RValue* args, int first) { return {QBGetFloat(args, first), QBGetFloat(args, first + 1)}; }

// Barycentric weights of P along the edges AB and AC: the point passes on
// AB and AC but not on BC, so triangles sharing that edge never both claim
// a point on it.
bool TriangleContains(Point p, Point a, Point b, Point c) {
    float ex = b.x - a.x, ey = b.y - a.y;
    float fx = c.x - a.x, fy = c.y - a.y;
    float wx = p.x - a.x, wy = p.y - a.y;
    float ee = ex * ex + ey * ey, ff = fx * fx + fy * fy, ef = ex * fx + ey * fy;
    float we = wx * ex + wy * ey, wf = wx * fx + wy * fy;
    // A flat triangle divides by zero and its weights come out NaN, which
    // fails every comparison: such a triangle contains nothing.
    float inv = 1.0f / (ee * ff - ef * ef);
    float alpha = (we * ff - wf * ef) * inv;
    float beta = (ee * wf - we * ef) * inv;
    return beta >= 0 && alpha >= 0 && alpha + beta < 1;
}

float SquaredDistance(float x, float y, float cx, float cy) {
    float dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy;
}

}  // namespace

void F_PointInRectangle(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    Point p = ReadPoint(args, 0), a = ReadPoint(args, 2), b = ReadPoint(args, 4);
    bool inside = a.x <= p.x && p.x <= b.x && a.y <= p.y && p.y <= b.y;
    RValue_InitReal(&result, inside ? 1 : 0);
}

void F_PointInTriangle(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    bool inside = TriangleContains(ReadPoint(args, 0), ReadPoint(args, 2), ReadPoint(args, 4), ReadPoint(args, 6));
    RValue_InitReal(&result, inside ? 1 : 0);
}

void F_PointInCircle(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    Point p = ReadPoint(args, 0), c = ReadPoint(args, 2);
    double radius = QBGetReal(args, 4);
    float d = float(std::sqrt(double(SquaredDistance(p.x, p.y, c.x, c.y))));
    RValue_InitReal(&result, radius >= double(d) ? 1 : 0);
}

void F_RectangleInRectangle(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    Point s1 = ReadPoint(args, 0), s2 = ReadPoint(args, 2), d1 = ReadPoint(args, 4), d2 = ReadPoint(args, 6);
    float sl = std::min(s1.x, s2.x), sr = std::max(s1.x, s2.x), st = std::min(s1.y, s2.y), sb = std::max(s1.y, s2.y);
    float dl = std::min(d1.x, d2.x), dr = std::max(d1.x, d2.x), dt = std::min(d1.y, d2.y), db = std::max(d1.y, d2.y);
    double answer = SHAPE_APART;
    if (sl >= dl && sr <= dr && st >= dt && sb <= db) answer = SHAPE_INSIDE;
    // Closed ranges: rectangles that only share an edge overlap.
    else if (sl <= dr && dl <= sr && st <= db && dt <= sb) answer = SHAPE_OVERLAPPING;
    RValue_InitReal(&result, answer);
}

void F_RectangleInTriangle(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    Point s1 = ReadPoint(args, 0), s2 = ReadPoint(args, 2);
    Point a = ReadPoint(args, 4), b = ReadPoint(args, 6), c = ReadPoint(args, 8);
    // Only the corners are tried: a triangle inside the rectangle touches
    // none of them.
    const Point corners[4] = {{s1.x, s2.y}, {s2.x, s2.y}, {s2.x, s1.y}, {s1.x, s1.y}};
    int inside = 0;
    for (const Point& corner : corners) inside += TriangleContains(corner, a, b, c) ? 1 : 0;
    RValue_InitReal(&result, inside == 4 ? SHAPE_INSIDE : inside > 0 ? SHAPE_OVERLAPPING : SHAPE_APART);
}

void F_RectangleInCircle(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    Point s1 = ReadPoint(args, 0), s2 = ReadPoint(args, 2), c = ReadPoint(args, 4);
    float radius = QBGetFloat(args, 6);
    float r2 = radius * radius;
    float nearX = std::min(std::max(s1.x, c.x), s2.x), nearY = std::min(std::max(s1.y, c.y), s2.y);
    double answer = SHAPE_APART;
    if (!(SquaredDistance(nearX, nearY, c.x, c.y) > r2)) {
        bool all = SquaredDistance(s1.x, s1.y, c.x, c.y) <= r2 && SquaredDistance(s2.x, s1.y, c.x, c.y) <= r2 &&
                   SquaredDistance(s2.x, s2.y, c.x, c.y) <= r2 && SquaredDistance(s1.x, s2.y, c.x, c.y) <= r2;
        answer = all ? SHAPE_INSIDE : SHAPE_OVERLAPPING;
    }
    RValue_InitReal(&result, answer);
}

namespace {

struct ShapeRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

constexpr ShapeRegistration kShapeFunctions[] = {
    {"point_in_rectangle", F_PointInRectangle, 6},
    {"point_in_triangle", F_PointInTriangle, 8},
    {"point_in_circle", F_PointInCircle, 5},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10},
    {"rectangle_in_circle", F_RectangleInCircle, 7},
};

}  // namespace

void RegisterShapeFunctions() {
    for (const ShapeRegistration& r : kShapeFunctions) Function_Add(r.name, r.handler, r.argumentCount, false);
}
