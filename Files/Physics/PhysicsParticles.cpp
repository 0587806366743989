// The world's particle operations: single particles, the group under
// construction and the table of groups by number, the group readings and
// the particle data written into buffers. Pixels become metres here.
#include <algorithm>
#include <cmath>

#include "Files/Buffer/IBuffer.h"
#include "Files/Physics/PhysicsFixture.h"
#include "Files/Physics/PhysicsChecks.h"
#include "Files/Physics/PhysicsJoint.h"
#include "Files/Physics/PhysicsWorld.h"

namespace {

constexpr float kPi = 3.1415927410125732f;
// Sizes the local point arrays and caps the points written into a b2PolygonShape, so it must not
// exceed b2_maxPolygonVertices.
constexpr int32_t kGroupPolygonPoints = 8;

// An alpha of 0..1 into a byte, truncated; out-of-range and NaN alphas are held to the ends.
uint8_t AlphaByte(float alpha) {
    const float a = alpha * 255.0f;
    // The limits are tested before the cast because converting an out-of-range float to a byte is
    // undefined. An alpha of 0.5 gives 127.5 and is cut to 127.
    return a >= 255.0f ? 255 : !(a > 0.0f) ? 0 : uint8_t(a);
}

particles::ParticleColour ColourOf(int32_t colour, float alpha) {
    // Red is the lowest byte of the incoming colour: 0x0080FF gives red 255, green 128, blue 0.
    return {uint8_t(colour & 0xFF), uint8_t((colour >> 8) & 0xFF), uint8_t((colour >> 16) & 0xFF), AlphaByte(alpha)};
}

void WriteValue(IBuffer* buffer, int32_t type, double value) {
    RValue scratch;
    // Every value travels as a double, which holds all 32-bit integers exactly, so flags and
    // colours lose nothing on the way.
    RValue_InitReal(&scratch, value);
    buffer->Write(type, &scratch);
}

}  // namespace

int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float xSpeed, float ySpeed, int32_t colour,
                                      float alpha, int32_t category) {
    particles::ParticleDef def;
    def.flags = flags;
    def.position.Set(x * m_scale, y * m_scale);
    def.velocity.Set(xSpeed * m_scale, ySpeed * m_scale);
    def.colour = ColourOf(colour, alpha);
    // The category is kept as the particle's user data, which ParticleSelected and
    // SetCategoryFlags compare against.
    def.userData = category;
    return m_particles->CreateParticle(def);
}

void CPhysicsWorld::DestroyParticle(int32_t index) { m_particles->DestroyParticle(index); }

int32_t CPhysicsWorld::DestroyParticlesInCircle(float x, float y, float radius) {
    b2CircleShape circle;
    circle.m_radius = radius * m_scale;
    // The circle is centred on its own origin; the transform puts it in the world.
    return m_particles->DestroyParticlesInShape(circle, b2Transform(b2Vec2(x * m_scale, y * m_scale), b2Rot(0)));
}

int32_t CPhysicsWorld::DestroyParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
    b2PolygonShape box;
    // The sizes are half extents, and a negative one counts as its magnitude because it would turn
    // the corner order round.
    box.SetAsBox(std::fabs(halfWidth * m_scale), std::fabs(halfHeight * m_scale));
    return m_particles->DestroyParticlesInShape(box, b2Transform(b2Vec2(x * m_scale, y * m_scale), b2Rot(0)));
}

// Points are x, y pairs in pixels, and those after the eighth are ignored. A negative count skips
// the copy loop and is refused before it could become a huge size_t.
int32_t CPhysicsWorld::DestroyParticlesInPolygon(const float* points, int32_t count) {
    count = std::min(count, kGroupPolygonPoints);
    b2Vec2 vertices[kGroupPolygonPoints];
    for (int32_t k = 0; k < count; ++k) vertices[k].Set(points[2 * k] * m_scale, points[2 * k + 1] * m_scale);
    // The library would assert on a polygon without area and then fall back
    // to a box of its own choosing; nothing is destroyed instead.
    if (count < 0 || !Physics_PolygonSound(vertices, size_t(count))) {
        Physics_AssertHandler(false, "3 <= count && count <= b2_maxPolygonVertices");
        return 0;
    }
    b2PolygonShape polygon;
    polygon.Set(vertices, count);
    // The vertices are already world positions, so the transform is the identity.
    return m_particles->DestroyParticlesInShape(polygon, b2Transform(b2Vec2(0, 0), b2Rot(0)));
}

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) { m_particles->SetParticleFlags(index, flags); }

void CPhysicsWorld::SetCategoryFlags(int32_t category, uint32_t flags) {
    const int32_t* userData = m_particles->UserData();
    for (int32_t i = 0; i < m_particles->Count(); ++i)
        if (category == 0 || userData[i] == category) m_particles->SetParticleFlags(i, flags);
}

// Null covers both a number outside the table and a free slot. Callers that change a group test
// this first, then index the table themselves, since the pointer returned is const.
const particles::ParticleGroup* CPhysicsWorld::GroupAt(int32_t group) const {
    return group >= 0 && group < int32_t(m_groupTable.size()) ? m_groupTable[size_t(group)] : nullptr;
}

void CPhysicsWorld::SetGroupFlags(int32_t group, uint32_t flags) {
    if (GroupAt(group)) m_groupTable[size_t(group)]->SetGroupFlags(flags);
}

uint32_t CPhysicsWorld::GetGroupFlags(int32_t group) const {
    const particles::ParticleGroup* g = GroupAt(group);
    return g ? g->GroupFlags() : 0;
}

// Fills the pending definition but leaves the shape alone. A shape setter must have run before
// EndParticleGroup, which keeps the chosen shape, so the next group can use it again.
void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angleDegrees,
                                       float xSpeed, float ySpeed, float angularSpeedDegrees, int32_t colour,
                                       float alpha, float strength, int32_t category) {
    m_groupDef.flags = flags;
    m_groupDef.groupFlags = groupFlags;
    m_groupDef.position.Set(x * m_scale, y * m_scale);
    // The sign is reversed, so a positive angle is anticlockwise where y grows downwards: 90
    // degrees is stored as about -1.571 radians.
    m_groupDef.angle = -angleDegrees * kPi / 180.0f;
    m_groupDef.linearVelocity.Set(xSpeed * m_scale, ySpeed * m_scale);
    m_groupDef.angularVelocity = angularSpeedDegrees * kPi / 180.0f;
    m_groupDef.colour = ColourOf(colour, alpha);
    m_groupDef.strength = strength;
    m_groupDef.destroyAutomatically = true;
    m_groupDef.userData = category;
}

void CPhysicsWorld::SetGroupCircle(float radius) {
    m_groupShape = GroupShape::Circle;
    m_groupCircle.m_p.SetZero();
    m_groupCircle.m_radius = std::fabs(radius * m_scale);
}

void CPhysicsWorld::SetGroupBox(float halfWidth, float halfHeight) {
    m_groupShape = GroupShape::Polygon;
    // A zero half size counts as one pixel so that the box keeps an area; at a scale of 0.1 it
    // becomes 0.1 metres. EndParticleGroup later checks the four corners like any other polygon.
    m_groupPolygon.SetAsBox(std::fabs((halfWidth == 0 ? 1 : halfWidth) * m_scale),
                            std::fabs((halfHeight == 0 ? 1 : halfHeight) * m_scale));
}

void CPhysicsWorld::SetGroupPolygon() {
    m_groupShape = GroupShape::Polygon;
    // Empties the point list for AddGroupPoint. The shape is not usable until EndParticleGroup
    // calls Set on it.
    m_groupPolygon.m_count = 0;
}

void CPhysicsWorld::AddGroupPoint(float x, float y) {
    // Points are dropped without a report when the current shape is a circle or none, or when
    // eight are already held.
    if (m_groupShape != GroupShape::Polygon || m_groupPolygon.m_count >= kGroupPolygonPoints) return;
    m_groupPolygon.m_vertices[m_groupPolygon.m_count++].Set(x * m_scale, y * m_scale);
}

// Creates the pending group and returns its slot number, or -1 when no shape was chosen, the
// polygon is refused or the library makes no group.
int32_t CPhysicsWorld::EndParticleGroup() {
    if (m_groupShape == GroupShape::None) return -1;
    if (m_groupShape == GroupShape::Polygon) {
        b2Vec2 points[kGroupPolygonPoints];
        const int32_t count = m_groupPolygon.m_count;
        std::copy(m_groupPolygon.m_vertices, m_groupPolygon.m_vertices + count, points);
        // Refused before the library sees it: it would assert, then make a
        // box of its own choosing.
        if (!Physics_PolygonSound(points, size_t(count))) {
            Physics_AssertHandler(false, "3 <= count && count <= b2_maxPolygonVertices");
            return -1;
        }
        // Until now only raw vertices were stored; Set works out the normals and centroid that the
        // shape needs.
        m_groupPolygon.Set(points, count);
        m_groupDef.shape = &m_groupPolygon;
    } else {
        m_groupDef.shape = &m_groupCircle;
    }
    particles::ParticleGroup* group = m_particles->CreateGroup(m_groupDef);
    m_groupDef.shape = nullptr;
    if (!group) return -1;
    // The lowest free slot is taken, so numbers are used again: after group 1 is deleted, the next
    // group may be 1 and an old number then names the new group.
    auto free = std::find(m_groupTable.begin(), m_groupTable.end(), nullptr);
    if (free == m_groupTable.end()) {
        // 0, 1, 3, 6, 10, 16, ... slots.
        const size_t length = m_groupTable.size();
        // The added 3 lets an empty table grow, and the division truncates: 6 slots become 21 / 2
        // = 10. Resizing invalidates the iterators, so the first new slot is found again from the
        // old length.
        m_groupTable.resize((length * 3 + 3) / 2, nullptr);
        free = m_groupTable.begin() + std::ptrdiff_t(length);
    }
    *free = group;
    return int32_t(free - m_groupTable.begin());
}

void CPhysicsWorld::JoinParticleGroups(int32_t keep, int32_t merge) {
    // A group joined with itself would be deleted while it is kept.
    if (keep == merge || !GroupAt(keep) || !GroupAt(merge)) return;
    m_particles->JoinGroups(m_groupTable[size_t(keep)], m_groupTable[size_t(merge)]);
    // The merged group no longer exists on its own, so its pointer must go; the slot becomes free
    // for a later group.
    m_groupTable[size_t(merge)] = nullptr;
}

void CPhysicsWorld::DeleteParticleGroup(int32_t group) {
    if (!GroupAt(group)) return;
    m_particles->DestroyGroupParticles(m_groupTable[size_t(group)]);
    // Clearing the slot keeps later calls from reaching the group and frees its number.
    m_groupTable[size_t(group)] = nullptr;
}

// A missing group reads as 0, just like a true zero. Positions and velocities are divided by the
// scale to get pixels, so 5 metres at 0.1 reads 50; mass and inertia stay in the simulation's
// units.
double CPhysicsWorld::ReadGroup(int32_t group, ParticleGroupReading reading) const {
    const particles::ParticleGroup* g = GroupAt(group);
    if (!g) return 0;
    switch (reading) {
        case ParticleGroupReading::Count: return g->Count();
        case ParticleGroupReading::Mass: return g->Mass();
        case ParticleGroupReading::Inertia: return g->Inertia();
        case ParticleGroupReading::CentreX: return g->Centre().x / m_scale;
        case ParticleGroupReading::CentreY: return g->Centre().y / m_scale;
        case ParticleGroupReading::VelocityX: return g->LinearVelocity().x / m_scale;
        case ParticleGroupReading::VelocityY: return g->LinearVelocity().y / m_scale;
        case ParticleGroupReading::AngularVelocity: return g->AngularVelocity() * 180.0f / kPi;
        case ParticleGroupReading::X: return g->Transform().p.x / m_scale;
        case ParticleGroupReading::Y: return g->Transform().p.y / m_scale;
        case ParticleGroupReading::Angle:
            // The transform stores a sine and cosine, so the angle comes back within -180 to 180
            // degrees, however many turns were made.
            return std::atan2(g->Transform().q.s, g->Transform().q.c) * 180.0f / kPi;
    }
    return 0;
}

void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t mask, int32_t first, int32_t end) {
    const int32_t count = m_particles->Count();
    // The range includes first and excludes end. Equal values inside the range write nothing, and
    // with no particles at all even 0 to 0 is refused.
    if (!(first >= 0 && first < count && first <= end && end <= count)) return;
    const int32_t position = buffer->m_Position;
    const uint32_t* flags = m_particles->Flags();
    const b2Vec2* positions = m_particles->Positions();
    const b2Vec2* velocities = m_particles->Velocities();
    const particles::ParticleColour* colours = m_particles->Colours();
    const int32_t* categories = m_particles->UserData();
    // Fields are written particle by particle in the fixed order below, whatever the mask leaves
    // out. With all five bits set, one particle takes 4 + 8 + 8 + 4 + 4 = 28 bytes of values.
    for (int32_t i = first; i < end; ++i) {
        if (mask & 1) WriteValue(buffer, buffer_u32, flags[i]);
        if (mask & 2) {
            WriteValue(buffer, buffer_f32, positions[i].x / m_scale);
            WriteValue(buffer, buffer_f32, positions[i].y / m_scale);
        }
        if (mask & 4) {
            WriteValue(buffer, buffer_f32, velocities[i].x / m_scale);
            WriteValue(buffer, buffer_f32, velocities[i].y / m_scale);
        }
        if (mask & 8) {
            const particles::ParticleColour c = colours[i];
            WriteValue(buffer, buffer_u32, double(uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b));
        }
        if (mask & 16) WriteValue(buffer, buffer_s32, categories[i]);
    }
    // Goes back to where writing began, so the data can be read from there without a separate
    // seek.
    buffer->Seek(0, position);
}

void CPhysicsWorld::WriteGroupParticleData(IBuffer* buffer, uint32_t mask, int32_t group) {
    const particles::ParticleGroup* g = GroupAt(group);
    // Relies on a group's particles lying next to each other in the arrays: first 10 and count 5
    // cover 10 to 14. An unknown group leaves the buffer untouched.
    if (g) WriteParticleData(buffer, mask, g->First(), g->First() + g->Count());
}
