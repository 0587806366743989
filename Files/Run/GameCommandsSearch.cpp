#include "Files/Run/GameCommandsSearch.h"

#include "Files/Object/Instance.h"
#include "Files/Object/InstanceCollision.h"
#include "Files/Object/Object.h"

namespace {

// Ids start above every object index.
constexpr int32_t kFirstInstanceId = 100000;

bool Skipped(const CInstance* i) { return i->i_marked || i->i_deactivated; }

// Calls accept on each candidate of the object argument in search order
// until it answers true; that candidate is returned.
template <typename Accept>
CInstance* FirstCandidate(int32_t object, Accept accept) {
    if (object == INSTANCE_SPECIFIER_ALL) {
        CInstanceList* active = Instance_ActiveList();
        for (CInstance* i = active ? active->head : nullptr; i; i = i->next)
            if (!Skipped(i) && accept(i)) return i;
        return nullptr;
    }
    if (object >= kFirstInstanceId) {
        CInstance* i = InstanceTable_FindById(object);
        return i && !Skipped(i) && accept(i) ? i : nullptr;
    }
    CObject* o = ObjectTable_Find(object);
    for (auto* node = o ? o->allInstances.First() : nullptr; node; node = node->next)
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

bool PlaceClear(CInstance* instance, float x, float y, bool solidOnly) {
    TrialPlacement trial(instance, x, y);
    CInstance* hit = FirstCandidate(INSTANCE_SPECIFIER_ALL, [&](CInstance* other) {
        return (!solidOnly || other->i_solid) && Instance_CollisionInstance(other, instance, true);
    });
    return hit == nullptr;
}

template <typename Test>
CInstance* SearchShape(CInstance* self, int32_t object, bool notMe, Test test) {
    return FirstCandidate(object, [&](CInstance* i) { return !(notMe && i == self) && test(i); });
}

// Squared distance from the point, in the instance's own precision.
float SquaredDistance(const CInstance* i, float x, float y) {
    float dx = x - i->i_x, dy = y - i->i_y;
    return dx * dx + dy * dy;
}

template <bool kNearest>
CInstance* Extreme(float x, float y, int32_t object) {
    if (object >= kFirstInstanceId) return nullptr;
    CInstance* best = nullptr;
    float bestDistance = kNearest ? 3.4028235e38f : -1.0f;
    FirstCandidate(object, [&](CInstance* i) {
        float d = SquaredDistance(i, x, y);
        if (kNearest ? d < bestDistance : d > bestDistance) {
            best = i;
            bestDistance = d;
        }
        return false;
    });
    return best;
}

}  // namespace

bool Command_PlaceEmpty(CInstance* instance, float x, float y) { return PlaceClear(instance, x, y, false); }
bool Command_PlaceFree(CInstance* instance, float x, float y) { return PlaceClear(instance, x, y, true); }

CInstance* Command_InstancePlace(CInstance* instance, float x, float y, int32_t object) {
    TrialPlacement trial(instance, x, y);
    return FirstCandidate(object, [&](CInstance* i) { return Instance_CollisionInstance(instance, i, true); });
}

bool Command_PlaceMeeting(CInstance* instance, int32_t object, float x, float y) {
    return Command_InstancePlace(instance, x, y, object) != nullptr;
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t object, bool precise, bool notMe) {
    return SearchShape(self, object, notMe, [&](CInstance* i) { return Instance_CollisionPoint(i, x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                      bool precise, bool notMe) {
    return SearchShape(self, object, notMe,
                       [&](CInstance* i) { return Instance_CollisionRectangle(i, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                    bool precise, bool notMe) {
    return SearchShape(self, object, notMe,
                       [&](CInstance* i) { return Instance_CollisionEllipse(i, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t object, bool precise,
                                 bool notMe) {
    return SearchShape(self, object, notMe,
                       [&](CInstance* i) { return Instance_CollisionLine(i, x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t object) {
    return FirstCandidate(object, [&](CInstance* i) { return Instance_CollisionPoint(i, x, y, true); });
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

CInstance* Command_InstanceNearest(float x, float y, int32_t object) { return Extreme<true>(x, y, object); }
CInstance* Command_InstanceFurthest(float x, float y, int32_t object) { return Extreme<false>(x, y, object); }
