// The particle arrays, groups and their bookkeeping: creation, deferred
// destruction and the reordering that keeps every group contiguous.
#include "Host/Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

namespace particles {

namespace {

// Spring and elastic particles are tied to the neighbours they were made
// beside, diagonals included, so a lattice keeps its shape.
constexpr float kPairReach = 1.5f;
constexpr float kSpringStrength = 0.25f;
constexpr float kElasticStrength = 0.4f;
// Bounds on what one call may ask for, far above what a game simulates in
// a frame: a hostile size must not hold the process or exhaust memory.
constexpr double kMaxGridPoints = double(1 << 22);
constexpr int32_t kMaxParticles = 1 << 20;

}  // namespace

float ParticleGroup::Mass() const { return float(Count()) * m_system->ParticleMass(); }

b2Vec2 ParticleGroup::Centre() const {
    b2Vec2 sum(0, 0);
    for (int32_t i = m_first; i < m_last; ++i) sum += m_system->m_positions[size_t(i)];
    return Count() > 0 ? (1.0f / float(Count())) * sum : b2Vec2(0, 0);
}

b2Vec2 ParticleGroup::LinearVelocity() const {
    b2Vec2 sum(0, 0);
    for (int32_t i = m_first; i < m_last; ++i) sum += m_system->m_velocities[size_t(i)];
    return Count() > 0 ? (1.0f / float(Count())) * sum : b2Vec2(0, 0);
}

float ParticleGroup::Inertia() const {
    const b2Vec2 c = Centre();
    float sum = 0;
    for (int32_t i = m_first; i < m_last; ++i) sum += (m_system->m_positions[size_t(i)] - c).LengthSquared();
    return sum * m_system->ParticleMass();
}

float ParticleGroup::AngularVelocity() const {
    const b2Vec2 c = Centre(), v = LinearVelocity();
    float momentum = 0, inertia = 0;
    for (int32_t i = m_first; i < m_last; ++i) {
        const b2Vec2 r = m_system->m_positions[size_t(i)] - c;
        momentum += b2Cross(r, m_system->m_velocities[size_t(i)] - v);
        inertia += r.LengthSquared();
    }
    return inertia > 0 ? momentum / inertia : 0;
}

ParticleSystem::ParticleSystem(b2World* world) : m_world(world) {}
ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::SetRadius(float radius) {
    // A radius of 0 or less would make every contact test divide by zero.
    if (radius > 0 && std::isfinite(radius)) m_settings.radius = radius;
}

void ParticleSystem::SetDensity(float density) {
    if (density > 0 && std::isfinite(density)) m_settings.density = density;
}

float ParticleSystem::ParticleMass() const { return m_settings.density * Stride() * Stride(); }

int32_t ParticleSystem::CreateParticle(const ParticleDef& def) {
    if ((m_settings.maxCount > 0 && Count() >= m_settings.maxCount) || Count() >= kMaxParticles) return -1;
    m_flags.push_back(def.flags);
    m_positions.push_back(def.position);
    m_velocities.push_back(def.velocity);
    m_colours.push_back(def.colour);
    m_userData.push_back(def.userData);
    m_groups.push_back(nullptr);
    return Count() - 1;
}

void ParticleSystem::DestroyParticle(int32_t index) {
    if (index >= 0 && index < Count()) m_flags[size_t(index)] |= kZombie;
}

int32_t ParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform) {
    int32_t destroyed = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        if (!shape.TestPoint(transform, m_positions[size_t(i)])) continue;
        m_flags[size_t(i)] |= kZombie;
        ++destroyed;
    }
    return destroyed;
}

void ParticleSystem::SetParticleFlags(int32_t index, uint32_t flags) {
    if (index >= 0 && index < Count()) m_flags[size_t(index)] = flags;
}

ParticleGroup* ParticleSystem::CreateGroup(const ParticleGroupDef& def) {
    if (!def.shape) return nullptr;
    auto group = std::unique_ptr<ParticleGroup>(new ParticleGroup(this));
    ParticleGroup* g = group.get();
    g->m_groupFlags = def.groupFlags;
    g->m_destroyAutomatically = def.destroyAutomatically;
    g->m_transform.Set(def.position, def.angle);
    g->m_first = g->m_last = Count();

    const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
    b2AABB box;
    def.shape->ComputeAABB(&box, identity, 0);
    const float stride = Stride();
    // A shape of infinite or absurd size (or particles too fine for it)
    // would never finish filling: it makes an empty group instead.
    const double columns = (double(box.upperBound.x) - box.lowerBound.x) / stride + 2;
    const double rows = (double(box.upperBound.y) - box.lowerBound.y) / stride + 2;
    const bool fillable = columns * rows <= kMaxGridPoints;
    ParticleDef particle;
    particle.flags = def.flags;
    particle.colour = def.colour;
    particle.userData = def.userData;
    // Row by row from the top: the grid's places are counted in whole
    // strides, so far from the origin a place never stands still.
    std::vector<b2Vec2> locals;
    const double x0 = std::floor(double(box.lowerBound.x) / stride), y0 = std::floor(double(box.lowerBound.y) / stride);
    for (int64_t row = 0; fillable && row < int64_t(rows); ++row) {
        const float y = float((y0 + double(row)) * stride);
        if (y >= box.upperBound.y) break;
        for (int64_t column = 0; column < int64_t(columns); ++column) {
            const float x = float((x0 + double(column)) * stride);
            if (x >= box.upperBound.x) break;
            const b2Vec2 local(x, y);
            if (!def.shape->TestPoint(identity, local)) continue;
            particle.position = b2Mul(g->m_transform, local);
            particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, particle.position - def.position);
            const int32_t index = CreateParticle(particle);
            if (index < 0) break;
            m_groups[size_t(index)] = g;
            g->m_last = index + 1;
            locals.push_back(local);
        }
        // A shape larger than the particles may ever be stops at the limit.
        if (m_settings.maxCount > 0 && Count() >= m_settings.maxCount) break;
    }
    g->m_localCentre = b2MulT(g->m_transform, g->Centre());
    MakePairs(g->m_first, locals, def.strength);
    m_groupList.push_back(std::move(group));
    return g;
}

void ParticleSystem::MakePairs(int32_t first, const std::vector<b2Vec2>& locals, float strength) {
    const float reach = kPairReach * Stride();
    // Stronger than 1 would overshoot the rest length every step.
    const float factor = std::isfinite(strength) ? std::clamp(strength, 0.0f, 1.0f) : 1.0f;
    const int32_t count = int32_t(locals.size());
    for (int32_t a = 0; a < count; ++a) {
        if (!(m_flags[size_t(first + a)] & (kSpring | kElastic))) continue;
        // Places run row by row: past the reach below, no later one is near.
        for (int32_t b = a + 1; b < count && locals[size_t(b)].y - locals[size_t(a)].y < reach; ++b) {
            if (!(m_flags[size_t(first + b)] & (kSpring | kElastic))) continue;
            const float d = (locals[size_t(b)] - locals[size_t(a)]).Length();
            if (d >= reach) continue;
            const bool elastic = (m_flags[size_t(first + a)] | m_flags[size_t(first + b)]) & kElastic;
            m_pairs.push_back({first + a, first + b, d, factor * (elastic ? kElasticStrength : kSpringStrength)});
        }
    }
}

void ParticleSystem::JoinGroups(ParticleGroup* a, ParticleGroup* b) {
    if (!a || !b || a == b) return;
    std::vector<int32_t> order;
    order.reserve(size_t(Count()));
    for (int32_t i = 0; i < Count(); ++i) {
        // An empty a simply takes b's particles where they are.
        if (a->Count() > 0 && m_groups[size_t(i)] == b) continue;
        order.push_back(i);
        if (a->Count() > 0 && i == a->m_last - 1)
            for (int32_t j = b->m_first; j < b->m_last; ++j) order.push_back(j);
    }
    for (int32_t j = b->m_first; j < b->m_last; ++j) m_groups[size_t(j)] = a;
    a->m_groupFlags |= b->m_groupFlags;
    DeleteGroup(b);
    Reorder(order);
    // A rigid group carries its transform with its centre: the centre moved.
    a->m_localCentre = b2MulT(a->m_transform, a->Centre());
}

void ParticleSystem::DestroyGroupParticles(ParticleGroup* group) {
    if (!group) return;
    for (int32_t i = group->m_first; i < group->m_last; ++i) m_flags[size_t(i)] |= kZombie;
}

void ParticleSystem::DeleteGroup(ParticleGroup* group) {
    for (ParticleGroup*& g : m_groups)
        if (g == group) g = nullptr;
    auto it = std::find_if(m_groupList.begin(), m_groupList.end(),
                           [group](const std::unique_ptr<ParticleGroup>& g) { return g.get() == group; });
    if (it != m_groupList.end()) m_groupList.erase(it);
}

void ParticleSystem::Reorder(const std::vector<int32_t>& order) {
    std::vector<int32_t> newIndex(size_t(Count()), -1);
    for (size_t k = 0; k < order.size(); ++k) newIndex[size_t(order[k])] = int32_t(k);
    auto apply = [&order](auto& array) {
        std::remove_reference_t<decltype(array)> moved;
        moved.reserve(order.size());
        for (int32_t i : order) moved.push_back(array[size_t(i)]);
        array.swap(moved);
    };
    apply(m_flags);
    apply(m_positions);
    apply(m_velocities);
    apply(m_colours);
    apply(m_userData);
    apply(m_groups);
    std::vector<Pair> pairs;
    for (const Pair& p : m_pairs) {
        const int32_t a = newIndex[size_t(p.a)], b = newIndex[size_t(p.b)];
        if (a >= 0 && b >= 0) pairs.push_back({a, b, p.restLength, p.strength});
    }
    m_pairs.swap(pairs);
    for (auto& g : m_groupList) g->m_first = g->m_last = -1;
    for (int32_t i = 0; i < Count(); ++i) {
        ParticleGroup* g = m_groups[size_t(i)];
        if (!g) continue;
        if (g->m_first < 0) g->m_first = i;
        g->m_last = i + 1;
    }
    for (auto& g : m_groupList)
        if (g->m_first < 0) g->m_first = g->m_last = 0;
}

void ParticleSystem::RemoveZombies() {
    bool any = false;
    for (uint32_t f : m_flags) any = any || (f & kZombie);
    if (any) {
        std::vector<int32_t> order;
        order.reserve(size_t(Count()));
        for (int32_t i = 0; i < Count(); ++i)
            if (!(m_flags[size_t(i)] & kZombie)) order.push_back(i);
        Reorder(order);
    }
    // Groups left empty go, whether emptied now or made without particles.
    for (size_t k = 0; k < m_groupList.size();) {
        ParticleGroup* g = m_groupList[k].get();
        if (g->Count() > 0 || !g->m_destroyAutomatically) {
            ++k;
            continue;
        }
        if (m_groupDestroyed) m_groupDestroyed(g);
        m_groupList.erase(m_groupList.begin() + std::ptrdiff_t(k));
    }
}

}  // namespace particles
