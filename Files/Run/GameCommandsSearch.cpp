#include "Files/Run/GameCommandsSearch.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Object/Instance.h"
#include "Files/Object/InstanceBBox.h"
#include "Files/Object/InstanceCollision.h"
#include "Files/Object/InstanceGrid.h"
#include "Files/Object/Object.h"

namespace {

// Ids start above every object index.
constexpr int32_t kFirstInstanceId = 100000;

bool Skipped(const CInstance* i) { return i->i_marked || i->i_deactivated; }

// The grid's query for the list an object argument stands for (all, or an
// object index); false for an object that does not exist, which has none.
bool ListQuery(int32_t object, GridQuery* query) {
    CObject* o = object == INSTANCE_SPECIFIER_ALL ? nullptr : ObjectTable_Find(object);
    if (object != INSTANCE_SPECIFIER_ALL && !o) return false;
    query->list = o ? GridList::AllOf : GridList::Active;
    query->object = o;
    return true;
}

// Two members tied on a search's measure are told apart by their order in
// the list, which an instance appended out of order does not have.
bool Comparable(const GridQuery& query, const CInstance* a, const CInstance* b) {
    return query.list != GridList::Active || !(std::isnan(a->listedDepth) || std::isnan(b->listedDepth));
}

// Calls accept on each candidate of the object argument in search order
// until it answers true; that candidate is returned. A region, when there
// is one, holds every box that can be accepted: the instance grid then
// names the few candidates to try, in the same order.
template <typename Accept>
CInstance* FirstCandidate(int32_t object, const GridRegion* region, Accept accept, const CInstance* asker = nullptr) {
    if (object >= kFirstInstanceId) {
        CInstance* i = InstanceTable_FindById(object);
        return i && !Skipped(i) && accept(i) ? i : nullptr;
    }
    GridQuery query;
    if (!ListQuery(object, &query)) return nullptr;
    const CObject* o = query.object;
    query.asker = asker;
    if (region) query.region = *region;
    static std::vector<CInstance*> s_candidates;
    std::vector<CInstance*>& candidates = s_candidates;
    if (region && InstanceGrid_Candidates(query, candidates)) {
        // Accepting runs no game code, so the candidates stand while they are tried.
        for (CInstance* i : candidates)
            if (!Skipped(i) && accept(i)) return i;
        return nullptr;
    }
    if (!o) {
        CInstanceList* active = Instance_ActiveList();
        for (CInstance* i = active ? active->head : nullptr; i; i = i->next)
            if (!Skipped(i) && accept(i)) return i;
        return nullptr;
    }
    for (auto* node = o->allInstances.First(); node; node = node->next)
        if (node->item && !Skipped(node->item) && accept(node->item)) return node->item;
    return nullptr;
}

// Moves the instance for a placement test and back afterwards.
class TrialPlacement {
public:
    TrialPlacement(CInstance* instance, float x, float y) : m_instance(instance), m_x(instance->i_x), m_y(instance->i_y) {
        instance->SetPosition(x, y);
    }
    ~TrialPlacement() { m_instance->SetPosition(m_x, m_y); }
    TrialPlacement(const TrialPlacement&) = delete;
    TrialPlacement& operator=(const TrialPlacement&) = delete;

private:
    CInstance* m_instance;
    float m_x, m_y;
};

// The region a placed instance's box covers, when the grid can say: an
// instance whose box a skeleton gives at each test has none.
bool PlacedRegion(CInstance* instance, GridRegion* region) {
    if (InstanceGrid_TriedEverywhere(instance)) return false;
    Instance_RefreshBoundingBox(instance);
    const int32_t* b = instance->i_bbox;
    *region = {b[0], b[1], b[2], b[3]};
    return true;
}

bool PlaceClear(CInstance* instance, float x, float y, bool solidOnly) {
    TrialPlacement trial(instance, x, y);
    GridRegion region;
    bool bounded = PlacedRegion(instance, &region);
    CInstance* hit = FirstCandidate(
        INSTANCE_SPECIFIER_ALL, bounded ? &region : nullptr,
        [&](CInstance* other) {
            return (!solidOnly || other->i_solid) && Instance_CollisionInstance(other, instance, true);
        },
        instance);
    return hit == nullptr;
}

template <typename Test>
CInstance* SearchShape(CInstance* self, int32_t object, bool notMe, const GridRegion* region, Test test) {
    return FirstCandidate(
        object, region, [&](CInstance* i) { return !(notMe && i == self) && test(i); }, notMe ? self : nullptr);
}

template <typename Test>
CInstance* SearchSpan(CInstance* self, float x1, float y1, float x2, float y2, int32_t object, bool notMe, Test test) {
    GridRegion region;
    bool bounded = GridRegion_Span(x1, y1, x2, y2, &region);
    return SearchShape(self, object, notMe, bounded ? &region : nullptr, test);
}

// Squared distance between the points, in the instances' own precision.
float SquaredDistance(float x0, float y0, float x, float y) {
    float dx = x - x0, dy = y - y0;
    return dx * dx + dy * dy;
}

template <bool kNearest>
CInstance* ExtremeByWalk(float x, float y, int32_t object) {
    CInstance* best = nullptr;
    float bestDistance = kNearest ? 3.4028235e38f : -1.0f;
    FirstCandidate(object, nullptr, [&](CInstance* i) {
        float d = SquaredDistance(i->i_x, i->i_y, x, y);
        if (kNearest ? d < bestDistance : d > bestDistance) {
            best = i;
            bestDistance = d;
        }
        return false;
    });
    return best;
}

// The nearest by growing squares around the point: once the best found
// lies nearer than the square's half size r, every position outside the
// square (at least r away on one axis, so at least r * r squared, in any
// rounding) can neither beat it nor tie with it. Of equal distances the
// one first in the list wins, as in the walk. Positions are tried nearest
// first, so that few instances are looked at.
bool NearestByGrid(float x, float y, int32_t object, CInstance** found) {
    GridQuery query;
    if (!ListQuery(object, &query)) {
        *found = nullptr;
        return true;
    }
    struct Near {
        float distance;
        CInstance* instance;
    };
    static std::vector<GridPoint> s_points;
    static std::vector<Near> s_near;
    for (double r = 32;; r *= 2) {
        bool coversAll = false;
        if (!InstanceGrid_PointsNear(query, x, y, r, s_points, &coversAll)) return false;
        s_near.clear();
        for (const GridPoint& p : s_points) {
            // Only a distance below the walk's start can win (never NaN).
            const float d = SquaredDistance(p.x, p.y, x, y);
            if (d < 3.4028235e38f) s_near.push_back({d, p.instance});
        }
        std::sort(s_near.begin(), s_near.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });
        CInstance* best = nullptr;
        float bestDistance = 0;
        for (const Near& n : s_near) {
            if (best && n.distance > bestDistance) break;
            if (Skipped(n.instance) || !InstanceGrid_Belongs(query, n.instance)) continue;
            if (best) {
                if (!Comparable(query, n.instance, best)) return false;
                if (!InstanceGrid_Before(query.list, n.instance, best)) continue;
            }
            best = n.instance;
            bestDistance = n.distance;
        }
        if ((best && double(bestDistance) < r * r) || coversAll) {
            *found = best;
            return true;
        }
    }
}

// The furthest by the occupied cells furthest from the point first: a cell
// whose furthest corner lies nearer than the furthest found can neither
// beat it nor tie with it. Of equal distances the one first in the list
// wins, as in the walk.
class FurthestVisit final : public GridFarVisitor {
public:
    FurthestVisit(const GridQuery& query, float x, float y) : m_query(query), m_x(x), m_y(y) {}

    double Visit(const GridPoint& p) override {
        CInstance* i = p.instance;
        if (Skipped(i) || !InstanceGrid_Belongs(m_query, i)) return m_distance;
        // The walk starts from -1 and takes only a greater distance (never NaN).
        const float d = SquaredDistance(p.x, p.y, m_x, m_y);
        if (d > m_distance) {
            m_best = i;
            m_distance = d;
            m_unordered = false;
        } else if (d == m_distance) {
            if (!Comparable(m_query, i, m_best)) m_unordered = true;
            else if (InstanceGrid_Before(m_query.list, i, m_best)) m_best = i;
        }
        return m_distance;
    }
    // The answer, unless a tie for it could not be told apart.
    bool Answer(CInstance** found) const {
        *found = m_best;
        return !m_unordered;
    }

private:
    const GridQuery& m_query;
    float m_x, m_y;
    CInstance* m_best = nullptr;
    float m_distance = -1.0f;
    bool m_unordered = false;
};

bool FurthestByGrid(float x, float y, int32_t object, CInstance** found) {
    GridQuery query;
    if (!ListQuery(object, &query)) {
        *found = nullptr;
        return true;
    }
    FurthestVisit visit(query, x, y);
    return InstanceGrid_PointsFurthestFirst(query, x, y, visit) && visit.Answer(found);
}

}  // namespace

bool Command_PlaceEmpty(CInstance* instance, float x, float y) { return PlaceClear(instance, x, y, false); }
bool Command_PlaceFree(CInstance* instance, float x, float y) { return PlaceClear(instance, x, y, true); }

CInstance* Command_InstancePlace(CInstance* instance, float x, float y, int32_t object) {
    TrialPlacement trial(instance, x, y);
    GridRegion region;
    bool bounded = PlacedRegion(instance, &region);
    return FirstCandidate(
        object, bounded ? &region : nullptr,
        [&](CInstance* i) { return Instance_CollisionInstance(instance, i, true); }, instance);
}

bool Command_PlaceMeeting(CInstance* instance, int32_t object, float x, float y) {
    return Command_InstancePlace(instance, x, y, object) != nullptr;
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t object, bool precise, bool notMe) {
    return SearchSpan(self, x, y, x, y, object, notMe,
                      [&](CInstance* i) { return Instance_CollisionPoint(i, x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                      bool precise, bool notMe) {
    return SearchSpan(self, x1, y1, x2, y2, object, notMe,
                      [&](CInstance* i) { return Instance_CollisionRectangle(i, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                    bool precise, bool notMe) {
    return SearchSpan(self, x1, y1, x2, y2, object, notMe,
                      [&](CInstance* i) { return Instance_CollisionEllipse(i, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t object, bool precise,
                                 bool notMe) {
    return SearchSpan(self, x1, y1, x2, y2, object, notMe,
                      [&](CInstance* i) { return Instance_CollisionLine(i, x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t object) {
    GridRegion region;
    bool bounded = GridRegion_Span(x, y, x, y, &region);
    return FirstCandidate(object, bounded ? &region : nullptr,
                          [&](CInstance* i) { return Instance_CollisionPoint(i, x, y, true); });
}

bool Command_PositionEmpty(float x, float y, int32_t object) { return Command_InstancePosition(x, y, object) != nullptr; }

int32_t Command_InstanceNumber(int32_t object) {
    // The lists count their live members as they change.
    if (object == INSTANCE_SPECIFIER_ALL) {
        CInstanceList* active = Instance_ActiveList();
        return active ? active->LiveCount() : 0;
    }
    if (object >= kFirstInstanceId) {
        CInstance* i = InstanceTable_FindById(object);
        return i && !Skipped(i) ? 1 : 0;
    }
    CObject* o = ObjectTable_Find(object);
    // An instance changed into the object in this stage is not yet in its
    // lists but already counts.
    return (o ? o->allInstances.LiveCount() : 0) + g_ObjectChangedInstances.LiveWithObject(object);
}

CInstance* Command_InstanceNearest(float x, float y, int32_t object) {
    if (object >= kFirstInstanceId) return nullptr;
    CInstance* found = nullptr;
    if (NearestByGrid(x, y, object, &found)) return found;
    return ExtremeByWalk<true>(x, y, object);
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t object) {
    if (object >= kFirstInstanceId) return nullptr;
    CInstance* found = nullptr;
    if (FurthestByGrid(x, y, object, &found)) return found;
    return ExtremeByWalk<false>(x, y, object);
}
