// Fixture definitions: reusable descriptions of one collision shape with
// its material and the settings of the body a binding may create. They are
// global, live until deleted, and stay independent of the fixtures made
// from them.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

// The collision filter the library's 16-bit fields cannot hold: every one
// of the 32 category slots must work.
struct PhysicsFilter {
    uint32_t categoryBits = 1;
    uint32_t maskBits = 0xFFFF;
    int32_t group = 0;
};

enum class PhysicsShapeKind { None, Circle, Box, Edge, Polygon, Chain };

class CPhysicsFixture {
public:
    explicit CPhysicsFixture(int32_t id);

    int32_t Id() const { return m_id; }

    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // True when the point was taken; a polygon point that breaks convexity
    // is kept but answers false.
    bool AddPoint(float x, float y);
    bool IsConvex() const;
    PhysicsShapeKind Kind() const { return m_kind; }
    // The library shape for binding, built from the collected points; null
    // when there is none (the caller reports it). False when there is
    // nothing to bind: a polygon with too few points (a fatal report), or
    // a shape the library would refuse (reported as its assertion).
    bool BuildShape(const char* objectName, b2Shape** shape);

    float linearDamping = 0, angularDamping = 0;
    bool awake = true;
    bool kinematic = false;
    float density = 0, friction = 0.2f, restitution = 0;
    bool sensor = false;
    PhysicsFilter filter;

private:
    void Reset(PhysicsShapeKind kind);

    int32_t m_id;
    PhysicsShapeKind m_kind = PhysicsShapeKind::None;
    bool m_loop = false;
    float m_halfWidth = 0, m_halfHeight = 0;
    std::vector<b2Vec2> m_points;
    b2CircleShape m_circle;
    b2PolygonShape m_polygon;
    b2EdgeShape m_edge;
    b2ChainShape m_chain;
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Deletes every definition (program end).
void PhysicsFixture_FreeAll();
