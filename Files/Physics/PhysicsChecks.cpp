#include "Files/Physics/PhysicsChecks.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "Files/Code/ScriptError.h"

namespace {

// The library's float sums may round a few units in the last place away
// from ours: an inertia this close to zero is refused too.
constexpr float kInertiaMargin = 64 * FLT_EPSILON;
// A kilometre is already far for the library's solver. Its distance routine
// multiplies two cross products of points that are sums of positions and
// shape offsets, so a coordinate's fourth power times a small factor must
// stay finite: at 1e8 metres it stays below about 1e37, under a float's
// 3.4e38. Past it a product overflows, the routine's weights are no longer
// numbers and the library stops the process in its time-of-impact step.
constexpr float kLargestCoordinate = 1e8f;

bool Finite(float v) { return std::isfinite(v); }

// The library's own test before it centres the inertia, and the division
// that follows it.
bool CentredInertiaSound(float mass, b2Vec2 centre, float inertia) {
    const float centred = inertia - mass * b2Dot(centre, centre);
    return Finite(centred) && centred > inertia * kInertiaMargin && Finite(1.0f / centred);
}

}  // namespace

void Physics_AssertHandler(bool outcome, const char* expression) {
    if (outcome) return;
    // Nothing sets a context text, so reports end with an empty one.
    char text[1024];
    std::snprintf(text, sizeof text, "%s %s", expression, "");
    ReportScriptError(text, false);
}

bool Physics_AllFinite(std::initializer_list<float> values) {
    for (float v : values)
        if (!Finite(v)) return false;
    return true;
}

bool Physics_Material(float value) { return Finite(value) && value >= 0.0f; }

bool Physics_Coordinate(float value) { return Finite(value) && std::fabs(value) <= kLargestCoordinate; }

bool Physics_PolygonSound(const b2Vec2* points, size_t count) {
    if (count < 3 || count > size_t(b2_maxPolygonVertices)) return false;
    for (size_t k = 0; k < count; ++k)
        if (!Physics_Coordinate(points[k].x) || !Physics_Coordinate(points[k].y)) return false;
    // The library's steps in its own float arithmetic (this build contracts
    // no products either): points welded within half its linear slop...
    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t n = 0;
    const float weld = 0.5f * b2_linearSlop;
    for (size_t i = 0; i < count; ++i) {
        bool unique = true;
        for (int32_t j = 0; j < n && unique; ++j) unique = !(b2DistanceSquared(points[i], ps[j]) < weld * weld);
        if (unique) ps[n++] = points[i];
    }
    if (n < 3) return false;
    // ...its hull wrapped from the rightmost point, which must come back
    // round within the vertex limit...
    int32_t i0 = 0;
    for (int32_t i = 1; i < n; ++i)
        if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
    int32_t hull[b2_maxPolygonVertices];
    int32_t m = 0;
    for (int32_t ih = i0;;) {
        if (m == b2_maxPolygonVertices) return false;
        hull[m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (m < 3) return false;
    // ...edges of some length, and an area about its first vertex (the
    // library's reference point) above its epsilon, with room to spare.
    const b2Vec2 s = ps[hull[0]];
    float area = 0;
    for (int32_t i = 0; i < m; ++i) {
        const b2Vec2 a = ps[hull[i]], b = ps[hull[i + 1 < m ? i + 1 : 0]];
        if (!((b - a).LengthSquared() > b2_epsilon * b2_epsilon)) return false;
        area += 0.5f * b2Cross(a - s, b - s);
    }
    return Finite(area) && area > 2 * b2_epsilon;
}

bool Physics_WorldScale(float scale) { return Finite(scale) && scale > 0.0f && Finite(1.0f / scale); }

bool Physics_PointsApart(const b2Vec2& a, const b2Vec2& b) {
    // As the library measures it, in floats, with a hair to spare.
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float d2 = dx * dx + dy * dy;
    return Finite(d2) && d2 > 1.01f * b2_linearSlop * b2_linearSlop;
}

bool Physics_FixtureMassSound(const b2Body* body, b2BodyType type, const b2Fixture* changed, float changedDensity,
                              const b2Shape* added, float addedDensity) {
    // Only a dynamic body has its mass computed from its fixtures.
    if (type != b2_dynamicBody) return true;
    float mass = 0, inertia = 0;
    b2Vec2 centre(0, 0);
    auto accumulate = [&](const b2Shape* shape, float density) {
        if (density == 0.0f) return true;
        b2MassData data;
        shape->ComputeMass(&data, density);
        if (!Finite(data.mass) || !Finite(data.I) || !data.center.IsValid()) return false;
        mass += data.mass;
        centre += data.mass * data.center;
        inertia += data.I;
        return true;
    };
    if (added && !accumulate(added, addedDensity)) return false;
    for (const b2Fixture* f = body ? body->GetFixtureList() : nullptr; f; f = f->GetNext())
        if (!accumulate(f->GetShape(), f == changed ? changedDensity : f->GetDensity())) return false;
    if (!Finite(mass) || !Finite(inertia) || !centre.IsValid()) return false;
    if (mass > 0.0f) {
        if (!Finite(1.0f / mass)) return false;
        centre *= 1.0f / mass;
    }
    // The library asserts only where it centres the inertia.
    if (!(inertia > 0.0f) || (body && body->IsFixedRotation())) return true;
    return CentredInertiaSound(mass, centre, inertia);
}

bool Physics_MassDataSound(const b2Body* body, float mass, float centreX, float centreY, float inertia) {
    if (!Physics_AllFinite({mass, centreX, centreY, inertia})) return false;
    if (body->GetType() != b2_dynamicBody) return true;
    // The library takes a mass of 0 or less as 1.
    const float m = mass <= 0.0f ? 1.0f : mass;
    if (!Finite(1.0f / m)) return false;
    if (!(inertia > 0.0f) || body->IsFixedRotation()) return true;
    return CentredInertiaSound(m, b2Vec2(centreX, centreY), inertia);
}
