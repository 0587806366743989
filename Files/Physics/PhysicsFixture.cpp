/*
 * Keeps collision shape definitions in a map by id and turns each into a Box2D shape on demand. A
 * Set call picks the kind and drops earlier points, AddPoint then collects vertices for polygons
 * and chains, and BuildShape checks the numbers before it hands out a pointer to a shape held
 * inside the definition. That pointer lasts no longer than the definition, and a later Set or
 * Build call may change what it leads to. The map owns the definitions, so deleting one leaves
 * pointers from Create or Find dangling.
 */
#include "Files/Physics/PhysicsFixture.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "Files/Code/ScriptError.h"
#include "Files/Physics/PhysicsChecks.h"

namespace {

// Equals Box2D's default b2_maxPolygonVertices; AddPoint turns a ninth polygon point away.
constexpr size_t kPolygonPoints = 8;

int32_t s_lastId = 0;
std::map<int32_t, std::unique_ptr<CPhysicsFixture>> s_fixtures;

}  // namespace

CPhysicsFixture::CPhysicsFixture(int32_t id) : m_id(id) {}

void CPhysicsFixture::Reset(PhysicsShapeKind kind) {
    m_kind = kind;
    m_points.clear();
    m_loop = false;
}

void CPhysicsFixture::SetCircleShape(float radius) {
    Reset(PhysicsShapeKind::Circle);
    m_circle = b2CircleShape();
    m_circle.m_radius = radius;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
    Reset(PhysicsShapeKind::Box);
    // The half sizes are kept beside the polygon because BuildShape tests them rather than the
    // vertices.
    m_halfWidth = halfWidth;
    m_halfHeight = halfHeight;
    m_polygon.SetAsBox(halfWidth, halfHeight);
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
    Reset(PhysicsShapeKind::Edge);
    m_points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
    m_edge = b2EdgeShape();
    m_edge.SetTwoSided(m_points[0], m_points[1]);
}

void CPhysicsFixture::SetPolygonShape() { Reset(PhysicsShapeKind::Polygon); }

void CPhysicsFixture::SetChainShape(bool loop) {
    Reset(PhysicsShapeKind::Chain);
    m_loop = loop;
}

bool CPhysicsFixture::AddPoint(float x, float y) {
    if (m_kind == PhysicsShapeKind::Chain) {
        m_points.emplace_back(x, y);
        return true;
    }
    if (m_kind != PhysicsShapeKind::Polygon || m_points.size() >= kPolygonPoints) return false;
    m_points.emplace_back(x, y);
    // Tests the whole outline again, because a new last point also changes the closing edge back
    // to the first.
    return IsConvex();
}

bool CPhysicsFixture::IsConvex() const {
    const size_t n = m_points.size();
    if (n <= 2) return true;
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 pi = m_points[i], pn = m_points[(i + 1) % n];
        for (size_t j = 0; j < n; ++j) {
            if (j == i || j == (i + 1) % n) continue;
            const b2Vec2 pj = m_points[j];
            // Cross product of the edge with the vector to another point; it must be positive for
            // every pair. (0,0), (1,0), (1,1) gives 1*1 - 1*0 = 1 on its first edge, while the
            // reverse order (0,0), (1,1), (1,0) gives 0*1 - 1*1 = -1. Zero, three points in a
            // line, fails too.
            const float side = (pj.y - pi.y) * (pn.x - pi.x) - (pj.x - pi.x) * (pn.y - pi.y);
            if (side <= 0) {
                char text[128];
                std::snprintf(text, sizeof text, "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise",
                              m_id);
                ReportScriptError(text, false);
                return false;
            }
        }
    }
    return true;
}

namespace {

using namespace physics_check;

bool PointsSound(const std::vector<b2Vec2>& points) {
    for (const b2Vec2& p : points)
        if (!Physics_Require(Physics_Coordinate(p.x) && Physics_Coordinate(p.y), kPoint)) return false;
    return true;
}

// Each point far enough from the one before it (and the last from the
// first when the chain closes).
bool ChainSpaced(const std::vector<b2Vec2>& points, bool loop) {
    for (size_t k = 1; k < points.size(); ++k)
        if (!Physics_Require(Physics_PointsApart(points[k - 1], points[k]), kSpacing)) return false;
    // back and front need a non-empty list; BuildShape asks for the closing test only with three
    // points or more.
    return !loop || Physics_Require(Physics_PointsApart(points.back(), points.front()), kSpacing);
}

}  // namespace

bool CPhysicsFixture::BuildShape(const char* objectName, b2Shape** shape) {
    *shape = nullptr;
    switch (m_kind) {
    case PhysicsShapeKind::None:
        return true;
    case PhysicsShapeKind::Circle:
        if (!Physics_Require(Physics_Coordinate(m_circle.m_radius) && m_circle.m_radius > 0, kRadius)) return false;
        *shape = &m_circle;
        return true;
    case PhysicsShapeKind::Box: {
        const float w = m_halfWidth, h = m_halfHeight;
        if (!Physics_Require(Physics_Coordinate(w) && Physics_Coordinate(h), kPoint)) return false;
        // w and h are halves, so 4 * w * h is the full area: 0.5 and 0.5 give 1. The signs are
        // tested separately because two negative halves would also give a positive product.
        if (!Physics_Require(w > 0 && h > 0 && 4 * w * h > 2 * b2_epsilon, kArea)) return false;
        *shape = &m_polygon;
        return true;
    }
    case PhysicsShapeKind::Edge:
        if (!PointsSound(m_points) || !ChainSpaced(m_points, false)) return false;
        *shape = &m_edge;
        return true;
    case PhysicsShapeKind::Polygon: {
        if (m_points.size() < 3) {
            char text[1024];
            std::snprintf(text, sizeof text, "Too few vertices in polygon shape fixture for %s", objectName);
            ReportScriptError(text, true);
            return false;
        }
        if (!PointsSound(m_points) || !Physics_Require(Physics_PolygonSound(m_points.data(), m_points.size()), kArea))
            return false;
        m_polygon.Set(m_points.data(), int32(m_points.size()));
        *shape = &m_polygon;
        return true;
    }
    case PhysicsShapeKind::Chain: {
        // A chain needs two points (a loop three); fewer would trip the
        // library's own checks, so it counts as no shape.
        m_chain.Clear();
        const size_t need = m_loop ? 3 : 2;
        if (m_points.size() < need) return true;
        if (!PointsSound(m_points) || !ChainSpaced(m_points, m_loop)) return false;
        // An open chain also needs a neighbour vertex before its first and after its last point;
        // the end points themselves serve as these.
        if (m_loop)
            m_chain.CreateLoop(m_points.data(), int32(m_points.size()));
        else
            m_chain.CreateChain(m_points.data(), int32(m_points.size()), m_points.front(), m_points.back());
        *shape = &m_chain;
        return true;
    }
    }
    return true;
}

CPhysicsFixture* PhysicsFixture_Create() {
    // Counts from 1 and is not set back by Delete or FreeAll, so a deleted id does not come to
    // mean another definition.
    const int32_t id = ++s_lastId;
    auto fixture = std::make_unique<CPhysicsFixture>(id);
    // Taken before the move, which leaves the local pointer empty.
    CPhysicsFixture* raw = fixture.get();
    s_fixtures[id] = std::move(fixture);
    return raw;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
    auto it = s_fixtures.find(id);
    return it == s_fixtures.end() ? nullptr : it->second.get();
}

bool PhysicsFixture_Delete(int32_t id) { return s_fixtures.erase(id) > 0; }

void PhysicsFixture_FreeAll() { s_fixtures.clear(); }
