// The instance searches and the collision stage as the game commands and
// the event dispatch describe them: plain walks over the room's active list
// (head to tail) and the objects' instance lists (in the order they were
// joined), each candidate tried with the instance's own collision test.
// The runner answers from its instance grid; its answers must be these,
// bit for bit, ties and all.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "Files/Object/EventLists.h"
#include "Files/Object/EventPerform.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceBBox.h"
#include "Files/Object/InstanceCollision.h"
#include "Files/Object/InstanceMotionPath.h"
#include "Files/Object/Object.h"
#include "Files/Run/GameCommandsSearch.h"
#include "support/BuiltinCall.h"

namespace searchmodel {

inline bool Skipped(const CInstance* i) { return i->i_marked || i->i_deactivated; }

// The first live candidate of the object argument that passes the test:
// -3 the active list, 100000 and up that instance, any other number the
// object's list of its instances and its descendants'.
template <typename Test>
CInstance* First(int32_t object, Test test) {
    if (object == -3) {
        for (CInstance* i = Instance_ActiveList() ? Instance_ActiveList()->head : nullptr; i; i = i->next)
            if (!Skipped(i) && test(i)) return i;
        return nullptr;
    }
    if (object >= 100000) {
        CInstance* i = InstanceTable_FindById(object);
        return i && !Skipped(i) && test(i) ? i : nullptr;
    }
    CObject* o = ObjectTable_Find(object);
    for (auto* n = o ? o->allInstances.First() : nullptr; n && n->item; n = n->next)
        if (!Skipped(n->item) && test(n->item)) return n->item;
    return nullptr;
}

// The test with the instance standing at (x, y) for its length.
template <typename Test>
auto Placed(CInstance* self, float x, float y, Test test) {
    const float oldX = self->i_x, oldY = self->i_y;
    self->SetPosition(x, y);
    auto answer = test();
    self->SetPosition(oldX, oldY);
    return answer;
}

inline CInstance* InstancePlace(CInstance* self, float x, float y, int32_t object) {
    return Placed(self, x, y,
                  [&] { return First(object, [&](CInstance* i) { return Instance_CollisionInstance(self, i, true); }); });
}

inline bool PlaceClear(CInstance* self, float x, float y, bool solidOnly) {
    return Placed(self, x, y, [&] {
        return First(-3, [&](CInstance* i) {
                   return (!solidOnly || i->i_solid) && Instance_CollisionInstance(i, self, true);
               }) == nullptr;
    });
}

template <typename Test>
CInstance* Shape(CInstance* self, int32_t object, bool notMe, Test test) {
    return First(object, [&](CInstance* i) { return !(notMe && i == self) && test(i); });
}

inline CInstance* CollisionPoint(CInstance* self, float x, float y, int32_t object, bool precise, bool notMe) {
    return Shape(self, object, notMe, [&](CInstance* i) { return Instance_CollisionPoint(i, x, y, precise); });
}
inline CInstance* CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                     bool precise, bool notMe) {
    return Shape(self, object, notMe,
                 [&](CInstance* i) { return Instance_CollisionRectangle(i, x1, y1, x2, y2, precise); });
}
inline CInstance* CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                   bool precise, bool notMe) {
    return Shape(self, object, notMe, [&](CInstance* i) { return Instance_CollisionEllipse(i, x1, y1, x2, y2, precise); });
}
inline CInstance* CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t object, bool precise,
                                bool notMe) {
    return Shape(self, object, notMe, [&](CInstance* i) { return Instance_CollisionLine(i, x1, y1, x2, y2, precise); });
}
inline CInstance* InstancePosition(float x, float y, int32_t object) {
    return First(object, [&](CInstance* i) { return Instance_CollisionPoint(i, x, y, true); });
}

// Nearest and furthest by (x - x0)^2 + (y - y0)^2 in single precision; a
// later candidate wins only by a strict comparison; an id gives none.
inline CInstance* Extreme(float x, float y, int32_t object, bool nearest) {
    if (object >= 100000) return nullptr;
    CInstance* best = nullptr;
    float bestDistance = nearest ? 3.4028235e38f : -1.0f;
    First(object, [&](CInstance* i) {
        float dx = x - i->i_x, dy = y - i->i_y;
        float d = dx * dx + dy * dy;
        if (nearest ? d < bestDistance : d > bestDistance) {
            best = i;
            bestDistance = d;
        }
        return false;
    });
    return best;
}

// The gap between the candidate's box and self's, 1,000,000 for none.
inline double Gap(CInstance* a, CInstance* self) {
    if (!a || a == self || a->i_marked || a->i_deactivated) return 1000000;
    Instance_RefreshBoundingBox(a);
    Instance_RefreshBoundingBox(self);
    const int32_t *p = a->i_bbox, *q = self->i_bbox;
    double dx = p[2] < q[0] ? double(p[2]) - q[0] : q[2] < p[0] ? double(p[0]) - q[2] : 0;
    double dy = p[3] < q[1] ? double(p[3]) - q[1] : q[3] < p[1] ? double(p[1]) - q[3] : 0;
    return float(std::sqrt(dx * dx + dy * dy));
}

inline double DistanceToObject(CInstance* self, CInstance* other, int32_t object) {
    double best = 1000000;
    auto consider = [&](CInstance* a) { best = std::min(best, Gap(a, self)); };
    if (object == -3) {
        for (CInstance* i = Instance_ActiveList() ? Instance_ActiveList()->head : nullptr; i; i = i->next) consider(i);
    } else if (object == -2) {
        consider(other);
    } else if (object >= 100000) {
        CInstance* i = InstanceTable_FindById(object);
        if (i && !Skipped(i)) consider(i);
    } else if (CObject* o = ObjectTable_Find(object)) {
        for (auto* n = o->allInstances.First(); n && n->item; n = n->next) consider(n->item);
    }
    return best;
}

// The collision stage over the object pairs (g_CollisionPairs, read as the
// walk goes: an event that changes a parent makes them anew): for each own
// instance a of the first object and each own instance b of the second, in
// list order, skipping marked, deactivated and newer ones, the two events
// when they collide; solid ones put back before and moved again after.
inline void CollisionStage() {
    auto back = [](CInstance* i) {
        i->SetPosition(i->i_xprevious, i->i_yprevious);
        i->SetPathPosition(i->i_pathpositionprevious);
    };
    auto again = [](CInstance* i) {
        Instance_UpdatePath(i);
        i->SetPosition(float(double(i->i_x) + i->i_hspeed), float(double(i->i_y) + i->i_vspeed));
    };
    for (int32_t p = 0; p < g_CollisionPairs.count; ++p) {
        const CollisionPair pair = g_CollisionPairs.pairs[p];
        CObject* first = ObjectTable_Find(pair.first);
        CObject* second = ObjectTable_Find(pair.second);
        if (!first || !second || first->instances.Count() == 0) continue;
        const uint64_t stamp = g_EventPassStamp++;
        auto skipped = [stamp](const CInstance* i) { return Skipped(i) || i->creationStamp > stamp; };
        for (auto* na = first->instances.First(), *nextA = na; na && na->item; na = nextA) {
            nextA = na->next;
            CInstance* a = na->item;
            if (skipped(a)) continue;
            for (auto* nb = second->instances.First(), *nextB = nb; nb && nb->item; nb = nextB) {
                nextB = nb->next;
                CInstance* b = nb->item;
                if (a == b || skipped(a) || skipped(b) || !Instance_CollisionInstance(a, b, true)) continue;
                const bool solid = a->i_solid || b->i_solid;
                if (solid) {
                    back(a);
                    back(b);
                }
                Event_Perform(a, b, 4, b->i_objindex);
                Event_Perform(b, a, 4, a->i_objindex);
                if (solid) {
                    again(a);
                    again(b);
                    if (Instance_CollisionInstance(a, b, true)) {
                        back(a);
                        back(b);
                    }
                }
            }
        }
    }
}

// position_destroy: each active instance that holds the point and is not
// being destroyed, in list order (the next taken before its destroy event
// runs), is destroyed.
inline void PositionDestroy(float x, float y) {
    CInstance* next = nullptr;
    for (CInstance* i = Instance_ActiveList() ? Instance_ActiveList()->head : nullptr; i; i = next) {
        next = i->next;
        if (i->i_deactivated || i->destroying || !Instance_CollisionPoint(i, x, y, true)) continue;
        i->destroying = true;
        Event_Perform(i, i, 1, 0);
        Instance_Mark(i);
    }
}

// One search, asked of the runner and of the walk.
struct Query {
    int kind;  // 0 .. kQueryKinds - 1
    CInstance* self;
    CInstance* other;
    int32_t object;
    float x, y, x2, y2;
    bool precise, notMe;
};
constexpr int kQueryKinds = 12;

struct Answers {
    const char* search;
    std::string runner, walk;
    bool found;  // the walk found something
};

inline std::string Name(const CInstance* i) { return i ? std::to_string(i->i_id) : "none"; }

// distance_to_object goes through the builtin (registered by the game
// family), the rest through the game commands.
inline Answers Ask(const Query& q) {
    CInstance* self = q.self;
    auto found = [](const char* search, CInstance* runner, CInstance* walk) {
        return Answers{search, Name(runner), Name(walk), walk != nullptr};
    };
    auto clear = [](const char* search, bool runner, bool walk) {
        return Answers{search, std::to_string(runner), std::to_string(walk), !walk};
    };
    switch (q.kind) {
    case 0:
        return found("instance_place", Command_InstancePlace(self, q.x, q.y, q.object),
                     InstancePlace(self, q.x, q.y, q.object));
    case 1: return clear("place_free", Command_PlaceFree(self, q.x, q.y), PlaceClear(self, q.x, q.y, true));
    case 2: return clear("place_empty", Command_PlaceEmpty(self, q.x, q.y), PlaceClear(self, q.x, q.y, false));
    case 3:
        return found("collision_point", Command_CollisionPoint(self, q.x, q.y, q.object, q.precise, q.notMe),
                     CollisionPoint(self, q.x, q.y, q.object, q.precise, q.notMe));
    case 4:
        return found("collision_rectangle",
                     Command_CollisionRectangle(self, q.x, q.y, q.x2, q.y2, q.object, q.precise, q.notMe),
                     CollisionRectangle(self, q.x, q.y, q.x2, q.y2, q.object, q.precise, q.notMe));
    case 5:
        return found("collision_ellipse",
                     Command_CollisionEllipse(self, q.x, q.y, q.x2, q.y2, q.object, q.precise, q.notMe),
                     CollisionEllipse(self, q.x, q.y, q.x2, q.y2, q.object, q.precise, q.notMe));
    case 6:
        return found("collision_line", Command_CollisionLine(self, q.x, q.y, q.x2, q.y2, q.object, q.precise, q.notMe),
                     CollisionLine(self, q.x, q.y, q.x2, q.y2, q.object, q.precise, q.notMe));
    case 7:
        return found("instance_position", Command_InstancePosition(q.x, q.y, q.object),
                     InstancePosition(q.x, q.y, q.object));
    case 8:
        return found("instance_nearest", Command_InstanceNearest(q.x, q.y, q.object),
                     Extreme(q.x, q.y, q.object, true));
    case 9:
        return found("instance_furthest", Command_InstanceFurthest(q.x, q.y, q.object),
                     Extreme(q.x, q.y, q.object, false));
    case 10: {
        const double walk = DistanceToObject(self, q.other, q.object);
        const double runner = CallBuiltin("distance_to_object", {V(q.object)}, self, q.other).Real();
        return Answers{"distance_to_object", std::to_string(runner), std::to_string(walk), walk < 1000000};
    }
    default:
        return clear("place_meeting", Command_PlaceMeeting(self, q.object, q.x, q.y),
                     InstancePlace(self, q.x, q.y, q.object) != nullptr);
    }
}

// The query and the two answers, for a failure's message.
inline std::string Describe(const Query& q, const Answers& a) {
    return std::string(a.search) + " by " + Name(q.self) + " at " + std::to_string(q.x) + "," + std::to_string(q.y) +
           " (" + std::to_string(q.x2) + "," + std::to_string(q.y2) + ") for " + std::to_string(q.object) + ": " +
           a.runner + ", the walk " + a.walk;
}

}  // namespace searchmodel
