// Seeing the simulation: a whole world drawn through the library's own
// debug drawing, turned into the renderer's 2D primitives, and one body
// outlined by our own simpler drawing. Both draw in pixels at the current
// depth into the current target.
#include <box2d/box2d.h>

#include <cmath>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Physics/PhysicsJoint.h"
#include "Files/Physics/PhysicsObject.h"
#include "Files/Physics/PhysicsWorld.h"

// Library colours are scaled by 256 to a byte. A full component (1.0, 256)
// is held at 255: its low byte alone would be 0, and full red would draw
// black.
int32_t PhysicsDebug_ColourByte(float component) {
    // A component of 0.5 gives 128.
    const float v = component * 256.0f;
    // Written as a negated comparison so that a NaN, which fails every comparison, also gives 0
    // and never reaches the cast.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : int32_t(v);
}

namespace {

// Receives the library's drawing calls while CPhysicsWorld::DrawDebug runs. Shapes arrive in
// metres with a colour; each method first calls Pixels, which sets the colour and returns the
// factor for every coordinate. Skipping that call would draw in the previous shape's colour. The
// last colour stays set afterwards.
class CPhysicsDebugRender : public b2Draw {
public:
    // The world is borrowed, not owned, and must outlive this object.
    explicit CPhysicsDebugRender(const CPhysicsWorld* world) : m_world(world) {}

    void DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) override {
        const float k = Pixels(colour);
        for (int32 i = 0; i < count; ++i) {
            // The modulo closes the outline: with 4 corners, the edge from corner 3 runs back to
            // corner 0.
            const b2Vec2& next = v[(i + 1) % count];
            Draw_Line(v[i].x * k, v[i].y * k, next.x * k, next.y * k);
        }
    }
    void DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) override {
        const float k = Pixels(colour);
        // Fills the polygon as a fan around corner 0: 4 corners give triangles 0-1-2 and 0-2-3.
        // This relies on the outline being convex, as the library's polygons are. Fewer than 3
        // corners draw nothing.
        for (int32 i = 2; i < count; ++i)
            Draw_Triangle(v[0].x * k, v[0].y * k, v[i - 1].x * k, v[i - 1].y * k, v[i].x * k, v[i].y * k, false);
    }
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override {
        const float k = Pixels(colour);
        Draw_Ellipse((centre.x - radius) * k, (centre.y - radius) * k, (centre.x + radius) * k,
                     (centre.y + radius) * k, true);
    }
    // The unnamed argument is the axis that would show the circle's rotation; it is ignored, so a
    // turning circle looks still.
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour) override {
        const float k = Pixels(colour);
        Draw_Ellipse((centre.x - radius) * k, (centre.y - radius) * k, (centre.x + radius) * k,
                     (centre.y + radius) * k, false);
    }
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override {
        const float k = Pixels(colour);
        Draw_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
    }
    void DrawTransform(const b2Transform& xf) override {
        // Does not use Pixels, because the library passes no colour here; the two axes have fixed
        // ones.
        const float k = 1.0f / m_world->Scale();
        const b2Vec2 p = xf.p;
        // Length of each axis in metres, so it grows on screen with the zoom of the scale: at 0.1
        // metres per pixel it is 4 pixels.
        constexpr float kAxis = 0.4f;
        Draw_SetColour(Colour_MakeRGB(255, 0, 0));
        Draw_Line(p.x * k, p.y * k, (p.x + kAxis * xf.q.c) * k, (p.y + kAxis * xf.q.s) * k);
        Draw_SetColour(Colour_MakeRGB(0, 0, 255));
        // The y axis is the x axis (c, s) turned a quarter, (-s, c). At angle 0 red runs along +x
        // and blue along +y.
        Draw_Line(p.x * k, p.y * k, (p.x - kAxis * xf.q.s) * k, (p.y + kAxis * xf.q.c) * k);
    }
    // The marks the library puts on some joints (rest lengths, limits) are
    // single points, which this view does not draw.
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

private:
    // Sets the colour (keeping the draw alpha) and answers metres to pixels.
    float Pixels(const b2Color& colour) const {
        Draw_SetColour(Colour_MakeRGB(PhysicsDebug_ColourByte(colour.r), PhysicsDebug_ColourByte(colour.g),
                                      PhysicsDebug_ColourByte(colour.b)));
        return 1.0f / m_world->Scale();
    }

    const CPhysicsWorld* m_world;
};

}  // namespace

void CPhysicsWorld::DrawDebug(uint32_t renderFlags) {
    struct FlagMap {
        uint32_t game, library;
    };
    // The game's bits differ from the library's, so they cannot be passed straight on: 4 means
    // centre of mass here but bounding boxes to the library. Bits not listed, such as 16 and 32,
    // are ignored.
    static constexpr FlagMap kFlags[] = {{1, b2Draw::e_shapeBit},
                                         {2, b2Draw::e_jointBit},
                                         {4, b2Draw::e_centerOfMassBit},
                                         {8, b2Draw::e_aabbBit},
                                         {64, b2Draw::e_pairBit}};
    uint32_t flags = 0;
    for (const FlagMap& f : kFlags)
        if (renderFlags & f.game) flags |= f.library;
    // The renderer divides by the scale, so a scale of 0 must stop here.
    if (!flags || m_scale == 0) return;
    CPhysicsDebugRender render(this);
    render.SetFlags(flags);
    m_world->SetDebugDraw(&render);
    m_world->DebugDraw();
    // The library keeps the pointer it was given, and render dies when this function returns, so
    // it has to be cleared.
    m_world->SetDebugDraw(nullptr);
}

// Here k is the number of pixels per metre, supplied by the caller. No colour is set, so the
// outline takes the current draw colour.
void CPhysicsObject::DrawDebug(float k) const {
    const b2Vec2 at = m_body->GetPosition();
    const float angle = m_body->GetAngle();
    const float c = std::cos(angle), s = std::sin(angle);
    // Fixture shapes other than circles and polygons are passed over.
    for (const b2Fixture* f = m_body->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            // Around the body's origin: the circle's own offset is not added.
            const float r = shape->m_radius;
            Draw_Ellipse((at.x - r) * k, (at.y - r) * k, (at.x + r) * k, (at.y + r) * k, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const int32 n = polygon->m_count;
            for (int32 i = 0; i < n; ++i) {
                const b2Vec2& a = polygon->m_vertices[i];
                const b2Vec2& b = polygon->m_vertices[(i + 1) % n];
                // Rotates each corner by the body's angle, then adds its position: at 90 degrees
                // the local corner (1, 0) lands at (at.x, at.y + 1).
                Draw_Line((at.x + a.x * c - a.y * s) * k, (at.y + a.x * s + a.y * c) * k,
                          (at.x + b.x * c - b.y * s) * k, (at.y + b.x * s + b.y * c) * k);
            }
        }
    }
    // A joint is in the lists of both its bodies, so it is drawn again when the other body is
    // outlined.
    for (const b2JointEdge* edge = m_body->GetJointList(); edge; edge = edge->next) {
        b2Joint* joint = edge->joint;
        const b2Vec2 a = joint->GetAnchorA(), b = joint->GetAnchorB();
        switch (joint->GetType()) {
            case e_revoluteJoint:
                // The 2 is added after scaling, so the cross is 4 pixels wide at any scale.
                Draw_Line(a.x * k - 2, a.y * k - 2, a.x * k + 2, a.y * k + 2);
                Draw_Line(a.x * k - 2, a.y * k + 2, a.x * k + 2, a.y * k - 2);
                break;
            case e_prismaticJoint:
                Draw_Line(a.x * k, a.y * k, at.x * k, at.y * k);
                break;
            case e_distanceJoint: {
                // A rope is a distance joint to the library, but not drawn.
                const CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint);
                // A joint without a record is still drawn.
                if (record && record->kind == PhysicsJointKind::Rope) break;
                Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
                break;
            }
            case e_pulleyJoint: {
                const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
                const b2Vec2 groundA = pulley->GetGroundAnchorA(), groundB = pulley->GetGroundAnchorB();
                // Anchor A belongs to body A, so this picks the rope on this body's side; the
                // other half appears when the other body is drawn.
                const bool isA = joint->GetBodyA() == m_body;
                const b2Vec2 mine = isA ? a : b, ground = isA ? groundA : groundB;
                Draw_Line(mine.x * k, mine.y * k, ground.x * k, ground.y * k);
                Draw_Line(groundA.x * k, groundA.y * k, groundB.x * k, groundB.y * k);
                break;
            }
            default:
                break;
        }
    }
}
