// One step of the particle system. Velocities change first (gravity, the
// neighbours' pressure and the flag behaviours, the world's fixtures), then
// positions follow. Every pair rule works on the change of relative
// velocity, shared by the particles' inverse masses, so wall particles
// (infinite mass) never move and momentum is kept between the rest. The
// critical velocity, a diameter per step, is the scale of every push: no
// particle moves further than that in one step.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Host/Particles/ParticleSystem.h"

namespace particles {

namespace {

// Neighbour weights at which pressure starts and stops growing: a particle
// at rest in a square lattice has a weight of about 1.
constexpr float kMinWeight = 1.0f;
constexpr float kMaxWeight = 5.0f;
constexpr float kPressureStrength = 0.05f;
constexpr float kViscousStrength = 0.25f;
constexpr float kPowderStrength = 0.5f;
constexpr float kEjectionStrength = 0.5f;
constexpr float kTensionPressure = 0.2f;
constexpr float kTensionNormal = 0.2f;
constexpr float kMaxTensionChange = 0.5f;
constexpr float kColourMixingStrength = 0.5f;
// A particle inside a fixture leaves it over a few steps, not in one jump.
constexpr float kPushOut = 0.5f;

// Relative velocity change `change` (of b against a) shared between the
// two; a wall particle takes none of it.
inline void Share(b2Vec2* v, const uint32_t* flags, int32_t a, int32_t b, b2Vec2 change) {
    const bool wallA = flags[a] & kWall, wallB = flags[b] & kWall;
    if (!wallA && !wallB) {
        change *= 0.5f;
        v[a] -= change;
        v[b] += change;
    } else if (!wallA) {
        v[a] -= change;
    } else if (!wallB) {
        v[b] += change;
    }
}

// The nearest non-sensor fixture on a ray.
class NearestHit : public b2RayCastCallback {
public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
        if (fixture->IsSensor()) return -1;
        hit = fixture;
        this->point = point;
        this->normal = normal;
        return fraction;
    }
    b2Fixture* hit = nullptr;
    b2Vec2 point, normal;
};

}  // namespace

template <typename Visit>
void ParticleSystem::ForEachInBox(const b2AABB& box, Visit&& visit) const {
    const float inv = 1.0f / Diameter();
    const float x0 = std::floor(box.lowerBound.x * inv), x1 = std::floor(box.upperBound.x * inv);
    const float y0 = std::floor(box.lowerBound.y * inv), y1 = std::floor(box.upperBound.y * inv);
    auto inside = [&box](const b2Vec2& p) {
        return p.x >= box.lowerBound.x && p.x <= box.upperBound.x && p.y >= box.lowerBound.y &&
               p.y <= box.upperBound.y;
    };
    // A box wider than the particles are many is cheaper to test particle by particle.
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > float(Count())) {
        for (int32_t i = 0; i < Count(); ++i)
            if (inside(m_positions[size_t(i)])) visit(i);
        return;
    }
    for (int32_t cy = int32_t(y0); cy <= int32_t(y1); ++cy)
        for (int32_t cx = int32_t(x0); cx <= int32_t(x1); ++cx) {
            const uint32_t bucket = Bucket(cx, cy);
            for (int32_t k = m_bucketStart[bucket]; k < m_bucketStart[bucket + 1]; ++k) {
                const Proxy& q = m_proxies[size_t(k)];
                if (q.cellX == cx && q.cellY == cy && inside(q.position)) visit(q.index);
            }
        }
}

void ParticleSystem::Step(float dt) {
    RemoveZombies();
    if (Count() == 0 || !(dt > 0)) return;
    const b2Vec2 gravity = dt * m_settings.gravityScale * m_world->GetGravity();
    for (int32_t i = 0; i < Count(); ++i)
        if (!(m_flags[size_t(i)] & kWall)) m_velocities[size_t(i)] += gravity;
    BuildGrid();
    FindContacts();
    FindBodyContacts();
    SolveFlags(dt);
    SolvePressure(dt);
    SolveDamping();
    SolvePairs(dt);
    SolveBodyContacts(dt);
    SolveRigid();
    LimitVelocities(dt);
    SolveTunnelling(dt);
    Integrate(dt);
    PushOutOfFixtures();
}

void ParticleSystem::BuildGrid() {
    const size_t n = size_t(Count());
    const float inv = 1.0f / Diameter();
    // Buckets tile the plane: neighbouring cells of a row are neighbouring
    // buckets, so their particles sit side by side in the proxy array.
    uint32_t bits = 4;
    while ((1u << bits) < 2 * n) ++bits;
    m_bucketShift = bits / 2;
    m_bucketMask = (1u << bits) - 1;
    m_proxies.resize(n);
    m_bucketStart.assign((size_t(1) << bits) + 1, 0);
    m_cells.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // Far-off or broken positions share the outermost cells rather than overflow.
        const float fx = std::clamp(std::floor(m_positions[i].x * inv), -1.0e9f, 1.0e9f);
        const float fy = std::clamp(std::floor(m_positions[i].y * inv), -1.0e9f, 1.0e9f);
        m_cells[i] = {std::isnan(fx) ? 0 : int32_t(fx), std::isnan(fy) ? 0 : int32_t(fy)};
        ++m_bucketStart[Bucket(m_cells[i].x, m_cells[i].y) + 1];
    }
    for (size_t b = 0; b + 1 < m_bucketStart.size(); ++b) m_bucketStart[b + 1] += m_bucketStart[b];
    m_fill.assign(m_bucketStart.begin(), m_bucketStart.end() - 1);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t bucket = Bucket(m_cells[i].x, m_cells[i].y);
        m_proxies[size_t(m_fill[bucket]++)] = {m_positions[i], m_cells[i].x, m_cells[i].y, int32_t(i)};
    }
}

void ParticleSystem::FindContacts() {
    m_contacts.clear();
    const float diameter = Diameter(), d2 = diameter * diameter, invDiameter = 1.0f / diameter;
    // Each pair once: the particle's own cell (later indices) and four of its neighbours.
    static const int32_t kOffsets[5][2] = {{0, 0}, {1, -1}, {1, 0}, {1, 1}, {0, 1}};
    for (const Proxy& p : m_proxies) {
        for (const auto& o : kOffsets) {
            const int32_t cx = p.cellX + o[0], cy = p.cellY + o[1];
            const uint32_t bucket = Bucket(cx, cy);
            const bool sameCell = o[0] == 0 && o[1] == 0;
            for (int32_t k = m_bucketStart[bucket], end = m_bucketStart[bucket + 1]; k < end; ++k) {
                const Proxy& q = m_proxies[size_t(k)];
                if (q.cellX != cx || q.cellY != cy || (sameCell && q.index <= p.index)) continue;
                const b2Vec2 d = q.position - p.position;
                const float dd = d.x * d.x + d.y * d.y;
                if (dd >= d2) continue;
                const int32_t i = p.index, j = q.index;
                if (m_flags[size_t(i)] & m_flags[size_t(j)] & kWall) continue;
                const ParticleGroup* gi = m_groups[size_t(i)];
                // A rigid group has no inner forces.
                if (gi && gi == m_groups[size_t(j)] && (gi->m_groupFlags & kRigidGroup)) continue;
                const float distance = std::sqrt(dd);
                const b2Vec2 normal = distance > b2_epsilon ? (1.0f / distance) * d : b2Vec2(1, 0);
                m_contacts.push_back({i, j, 1.0f - distance * invDiameter, normal});
            }
        }
    }
    m_weights.assign(size_t(Count()), 0.0f);
    for (const Contact& c : m_contacts) {
        m_weights[size_t(c.a)] += c.weight;
        m_weights[size_t(c.b)] += c.weight;
    }
}

void ParticleSystem::FindBodyContacts() {
    m_bodyContacts.clear();
    m_fixtures.clear();
    const float r = m_settings.radius;
    // A particle placed at a non-finite position touches nothing.
    b2AABB all{b2Vec2(FLT_MAX, FLT_MAX), b2Vec2(-FLT_MAX, -FLT_MAX)};
    for (const b2Vec2& p : m_positions) {
        if (!p.IsValid()) continue;
        all.lowerBound = b2Min(all.lowerBound, p);
        all.upperBound = b2Max(all.upperBound, p);
    }
    if (!(all.lowerBound.x <= all.upperBound.x)) return;
    all.lowerBound -= b2Vec2(r, r);
    all.upperBound += b2Vec2(r, r);
    struct Collect : b2QueryCallback {
        std::vector<b2Fixture*>* out;
        bool ReportFixture(b2Fixture* f) override {
            if (!f->IsSensor()) out->push_back(f);
            return true;
        }
    } collect;
    collect.out = &m_fixtures;
    m_world->QueryAABB(&collect, all);

    // Fixtures are felt within a diameter, like neighbours: they add to the
    // particle's weight, so the fluid beside a wall is as dense as inside it.
    const float diameter = Diameter();
    b2CircleShape circle;
    circle.m_radius = diameter;
    const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
    for (b2Fixture* fixture : m_fixtures) {
        const b2Shape* shape = fixture->GetShape();
        const b2Transform& xf = fixture->GetBody()->GetTransform();
        for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
            b2AABB box = fixture->GetAABB(child);
            box.lowerBound -= b2Vec2(r, r);
            box.upperBound += b2Vec2(r, r);
            b2EdgeShape edge;
            if (shape->GetType() == b2Shape::e_chain) static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
            ForEachInBox(box, [&](int32_t i) {
                if (m_flags[size_t(i)] & kWall) return;
                circle.m_p = m_positions[size_t(i)];
                b2Manifold manifold;
                manifold.pointCount = 0;
                switch (shape->GetType()) {
                    case b2Shape::e_circle:
                        b2CollideCircles(&manifold, static_cast<const b2CircleShape*>(shape), xf, &circle, identity);
                        break;
                    case b2Shape::e_polygon:
                        b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(shape), xf, &circle,
                                                  identity);
                        break;
                    case b2Shape::e_edge:
                        b2CollideEdgeAndCircle(&manifold, static_cast<const b2EdgeShape*>(shape), xf, &circle,
                                               identity);
                        break;
                    case b2Shape::e_chain:
                        b2CollideEdgeAndCircle(&manifold, &edge, xf, &circle, identity);
                        break;
                    default:
                        break;
                }
                if (manifold.pointCount == 0) return;
                b2WorldManifold world;
                world.Initialize(&manifold, xf, shape->m_radius, identity, diameter);
                const float distance = world.separations[0] + diameter;  // centre to surface
                if (distance >= diameter) return;
                const float weight = 1 - distance / diameter;
                m_weights[size_t(i)] += weight;
                m_bodyContacts.push_back(
                    {i, fixture->GetBody(), world.normal, world.points[0], distance - r, weight, fixture->GetFriction()});
            });
        }
    }
}


void ParticleSystem::SolveFlags(float dt) {
    const float vc = Diameter() / dt;
    uint32_t all = 0;
    for (uint32_t f : m_flags) all |= f;
    bool solidGroups = false;
    for (const auto& g : m_groupList) solidGroups = solidGroups || (g->m_groupFlags & kSolidGroup);

    if (all & kTensile) {
        m_accumulation.assign(size_t(Count()), b2Vec2(0, 0));
        for (const Contact& c : m_contacts) {
            if (!((m_flags[size_t(c.a)] | m_flags[size_t(c.b)]) & kTensile)) continue;
            const b2Vec2 weighted = (1 - c.weight) * c.weight * c.normal;
            m_accumulation[size_t(c.a)] -= weighted;
            m_accumulation[size_t(c.b)] += weighted;
        }
        for (const Contact& c : m_contacts) {
            if (!((m_flags[size_t(c.a)] | m_flags[size_t(c.b)]) & kTensile)) continue;
            const float h = m_weights[size_t(c.a)] + m_weights[size_t(c.b)];
            const b2Vec2 s = m_accumulation[size_t(c.b)] - m_accumulation[size_t(c.a)];
            const float fn = std::min(kTensionPressure * vc * (h - 2) + kTensionNormal * vc * b2Dot(s, c.normal) * c.weight,
                                      kMaxTensionChange * vc) *
                             c.weight;
            Share(m_velocities.data(), m_flags.data(), c.a, c.b, 2 * fn * c.normal);
        }
    }
    for (const Contact& c : m_contacts) {
        const uint32_t fa = m_flags[size_t(c.a)], fb = m_flags[size_t(c.b)];
        const uint32_t either = fa | fb;
        if (either & kViscous) {
            const b2Vec2 dv = m_velocities[size_t(c.b)] - m_velocities[size_t(c.a)];
            Share(m_velocities.data(), m_flags.data(), c.a, c.b, -kViscousStrength * c.weight * dv);
        }
        if ((either & kPowder) && c.weight > 1 - Stride() / Diameter())
            Share(m_velocities.data(), m_flags.data(), c.a, c.b, 2 * kPowderStrength * vc * (c.weight - (1 - Stride() / Diameter())) * c.normal);
        if (fa & fb & kColourMixing) {
            ParticleColour& ca = m_colours[size_t(c.a)];
            ParticleColour& cb = m_colours[size_t(c.b)];
            constexpr int32_t k = int32_t(128 * kColourMixingStrength);
            auto mix = [](uint8_t& x, uint8_t& y) {
                const int32_t d = ((int32_t(y) - int32_t(x)) * k) >> 8;
                x = uint8_t(int32_t(x) + d);
                y = uint8_t(int32_t(y) - d);
            };
            mix(ca.r, cb.r);
            mix(ca.g, cb.g);
            mix(ca.b, cb.b);
            mix(ca.a, cb.a);
        }
        if (solidGroups) {
            const ParticleGroup* ga = m_groups[size_t(c.a)];
            const ParticleGroup* gb = m_groups[size_t(c.b)];
            const bool solid = (ga && (ga->m_groupFlags & kSolidGroup)) || (gb && (gb->m_groupFlags & kSolidGroup));
            if (solid && ga != gb) Share(m_velocities.data(), m_flags.data(), c.a, c.b, 2 * kEjectionStrength * vc * c.weight * c.weight * c.normal);
        }
    }
}

void ParticleSystem::SolvePressure(float dt) {
    const float vc = Diameter() / dt;
    for (float& w : m_weights) w = kPressureStrength * std::max(0.0f, std::min(w, kMaxWeight) - kMinWeight);
    for (const Contact& c : m_contacts) {
        // Powder holds no pressure: it only pushes on contact.
        if ((m_flags[size_t(c.a)] | m_flags[size_t(c.b)]) & kPowder) continue;
        const float h = m_weights[size_t(c.a)] + m_weights[size_t(c.b)];
        Share(m_velocities.data(), m_flags.data(), c.a, c.b, 2 * vc * h * c.weight * c.normal);
    }
    // A fixture pushes back on the particles pressing on it, and they on it.
    const float mass = ParticleMass();
    for (const BodyContact& c : m_bodyContacts) {
        if (m_flags[size_t(c.particle)] & (kPowder | kWall)) continue;
        const b2Vec2 change = (vc * m_weights[size_t(c.particle)] * c.weight) * c.normal;
        m_velocities[size_t(c.particle)] += change;
        if (c.body->GetType() == b2_dynamicBody) c.body->ApplyLinearImpulse(-mass * change, c.point, true);
    }
}

void ParticleSystem::SolveDamping() {
    const float damping = m_settings.damping;
    for (const Contact& c : m_contacts) {
        const float vn = b2Dot(m_velocities[size_t(c.b)] - m_velocities[size_t(c.a)], c.normal);
        if (vn < 0) Share(m_velocities.data(), m_flags.data(), c.a, c.b, -std::min(damping, 1.0f) * c.weight * vn * c.normal);
    }
}

void ParticleSystem::SolvePairs(float dt) {
    for (const Pair& p : m_pairs) {
        const b2Vec2 pa = m_positions[size_t(p.a)] + dt * m_velocities[size_t(p.a)];
        const b2Vec2 pb = m_positions[size_t(p.b)] + dt * m_velocities[size_t(p.b)];
        const b2Vec2 d = pb - pa;
        const float r = d.Length();
        if (r < b2_epsilon) continue;
        Share(m_velocities.data(), m_flags.data(), p.a, p.b, (2 * p.strength * (p.restLength - r) / (r * dt)) * d);
    }
}

void ParticleSystem::SolveBodyContacts(float dt) {
    const float mass = ParticleMass();
    for (const BodyContact& c : m_bodyContacts) {
        b2Vec2& v = m_velocities[size_t(c.particle)];
        const b2Vec2 vb = c.body->GetLinearVelocityFromWorldPoint(c.point);
        const float vn = b2Dot(v - vb, c.normal);
        // Approach only as far as the gap allows. An overlap is not turned
        // into speed (that would bounce): positions are moved out after the step.
        const float least = c.separation < 0 ? 0.0f : -c.separation / dt;
        if (vn >= least) continue;
        b2Vec2 change = (least - vn) * c.normal;
        // The fixture's friction takes up to its share of the normal change
        // from the sliding speed.
        const b2Vec2 tangent = (v - vb) - vn * c.normal;
        const float sliding = tangent.Length();
        if (sliding > b2_epsilon)
            change -= (std::min(sliding, c.friction * (least - vn)) / sliding) * tangent;
        v += change;
        if (c.body->GetType() == b2_dynamicBody) c.body->ApplyLinearImpulse(-mass * change, c.point, true);
    }
}

void ParticleSystem::SolveRigid() {
    for (const auto& g : m_groupList) {
        if (!(g->m_groupFlags & kRigidGroup) || g->Count() == 0) continue;
        const b2Vec2 centre = g->Centre(), linear = g->LinearVelocity();
        const float angular = g->AngularVelocity();
        for (int32_t i = g->m_first; i < g->m_last; ++i)
            m_velocities[size_t(i)] = linear + b2Cross(angular, m_positions[size_t(i)] - centre);
    }
}

void ParticleSystem::LimitVelocities(float dt) {
    const float vc = Diameter() / dt, vc2 = vc * vc;
    for (b2Vec2& v : m_velocities) {
        const float v2 = v.LengthSquared();
        if (v2 > vc2) v *= vc / std::sqrt(v2);
        else if (!(v2 >= 0)) v.SetZero();  // a NaN would spread through every neighbour
    }
}

void ParticleSystem::SolveTunnelling(float dt) {
    const float r = m_settings.radius, mass = ParticleMass();
    for (int32_t i = 0; i < Count(); ++i) {
        if (m_flags[size_t(i)] & kWall) continue;
        b2Vec2& v = m_velocities[size_t(i)];
        const float travel = v.Length() * dt;
        // Slow particles are held by the contacts alone.
        if (travel <= 0.5f * r) continue;
        const b2Vec2 p = m_positions[size_t(i)];
        // The library asserts on a ray that is not a finite, non-empty segment.
        if (!p.IsValid()) continue;
        NearestHit ray;
        m_world->RayCast(&ray, p, p + ((travel + r) / travel * dt) * v);
        if (!ray.hit) continue;
        const float gap = std::max(0.0f, b2Dot(p - ray.point, ray.normal) - r);
        const float vn = b2Dot(v, ray.normal);
        if (vn >= -gap / dt) continue;
        const b2Vec2 change = (-gap / dt - vn) * ray.normal;
        v += change;
        b2Body* body = ray.hit->GetBody();
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-mass * change, ray.point, true);
    }
}

void ParticleSystem::PushOutOfFixtures() {
    for (const BodyContact& c : m_bodyContacts) {
        if (c.separation >= 0) continue;
        const ParticleGroup* g = m_groups[size_t(c.particle)];
        // A rigid group is moved by its velocities alone, or it would bend.
        if (g && (g->m_groupFlags & kRigidGroup)) continue;
        m_positions[size_t(c.particle)] -= (kPushOut * c.separation) * c.normal;
    }
}

void ParticleSystem::Integrate(float dt) {
    for (int32_t i = 0; i < Count(); ++i) {
        if (m_flags[size_t(i)] & kWall) {
            m_velocities[size_t(i)].SetZero();
            continue;
        }
        const ParticleGroup* g = m_groups[size_t(i)];
        if (g && (g->m_groupFlags & kRigidGroup)) continue;
        m_positions[size_t(i)] += dt * m_velocities[size_t(i)];
    }
    // A rigid group turns about its centre as a whole, so its shape never
    // drifts the way separate straight moves would make it.
    for (const auto& g : m_groupList) {
        if (!(g->m_groupFlags & kRigidGroup) || g->Count() == 0) continue;
        const b2Vec2 centre = g->Centre(), linear = g->LinearVelocity();
        const float angular = g->AngularVelocity();
        const b2Rot turn(angular * dt);
        const b2Vec2 moved = centre + dt * linear;
        for (int32_t i = g->m_first; i < g->m_last; ++i) {
            if (m_flags[size_t(i)] & kWall) continue;
            b2Vec2& p = m_positions[size_t(i)];
            p = moved + b2Mul(turn, p - centre);
            m_velocities[size_t(i)] = linear + b2Cross(angular, p - moved);
        }
        const float angle = g->m_transform.q.GetAngle() + angular * dt;
        g->m_transform.q.Set(angle);
        g->m_transform.p = moved - b2Mul(g->m_transform.q, g->m_localCentre);
    }
}

}  // namespace particles
