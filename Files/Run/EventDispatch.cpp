#include "Files/Run/EventDispatch.h"

#include <vector>

#include "Files/IAP/IAP.h"
#include "Files/Function/PlatformBuiltins.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/IO/HttpRequest.h"
#include "Files/IO/IO_Main.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventLists.h"
#include "Files/Object/EventPerform.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceBBox.h"
#include "Files/Object/InstanceCollision.h"
#include "Files/Object/InstanceGrid.h"
#include "Files/Object/InstanceMotion.h"
#include "Files/Object/InstanceMotionPath.h"
#include "Files/Object/CollisionSprite.h"
#include "Files/Object/Object.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/RunState.h"
#include "Files/timeline/TimeLineRun.h"
#include "Files/Debug/Profiler.h"

namespace {

// Other-event subtypes the dispatch raises.
constexpr int32_t kOtherOutside = 0;
constexpr int32_t kOtherBoundary = 1;
constexpr int32_t kOtherOutsideView0 = 40;
constexpr int32_t kOtherBoundaryView0 = 50;
// Mouse-event subtypes.
constexpr int32_t kMouseNoButton = 3;
constexpr int32_t kMouseEnter = 10;
constexpr int32_t kMouseLeave = 11;
constexpr int32_t kMouseGlobalPress = 12;
constexpr int32_t kMouseGlobalRelease = 13;
constexpr int32_t kMouseWheelUp = 60;
constexpr int32_t kMouseWheelDown = 61;
constexpr int32_t kFirstKey = 8;
constexpr int32_t kKeyCount = 256;

bool Skipped(const CInstance* i, uint64_t stamp) {
    return i->i_marked || i->i_deactivated || i->creationStamp > stamp;
}

int32_t ListedCount(int32_t type, int32_t subtype) {
    if (type < 0 || type >= OBJECT_EVENT_ROWS || subtype < 0 || subtype >= EVENT_LIST_SUBTYPES) return 0;
    return g_EventObjectCounts[type][subtype];
}

// Whether the object at index is still the one a walk started on. An
// event can delete an object, and its instance list goes with it; indices
// are never handed out again, so the table tells.
bool StillThere(int32_t index, const CObject* object) { return ObjectTable_Find(index) == object; }

// Calls visit for each instance of each listed object that the pass may
// reach; the next entry is taken before visit runs, so an event that
// destroys its own instance does not break the walk.
template <typename Visit>
void ForListedInstances(int32_t type, int32_t subtype, uint64_t stamp, Visit visit) {
    int32_t count = ListedCount(type, subtype);
    for (int32_t k = 0; k < count && k < ListedCount(type, subtype); ++k) {
        const int32_t index = g_EventObjectLists[type][subtype].objects[k];
        CObject* object = ObjectTable_Find(index);
        if (!object) continue;
        for (auto* node = object->instances.First(), *next = node; node; node = next) {
            next = node->next;
            CInstance* instance = node->item;
            if (!instance) break;
            if (Skipped(instance, stamp)) continue;
            visit(instance);
            if (!StillThere(index, object)) break;
        }
    }
}

uint64_t TakeStamp() { return g_EventPassStamp++; }

bool HasMaskOrSprite(const CInstance* i) {
    CollisionSpriteInfo info;
    return CollisionSprite_Info(CollisionSprite_Of(i->i_spriteindex, i->i_maskindex), &info);
}

void FreshBox(CInstance* i) { Instance_RefreshBoundingBox(i); }

void MouseInstanceEvent(int32_t subtype, float mx, float my) {
    uint64_t stamp = TakeStamp();
    ForListedInstances(EVENT_MOUSE, subtype, stamp, [&](CInstance* i) {
        if (Instance_CollisionPoint(i, mx, my, true)) Event_Perform(i, i, EVENT_MOUSE, subtype);
    });
}

float s_mouseX = 0, s_mouseY = 0, s_mousePreviousX = 0, s_mousePreviousY = 0;

void MouseEnterLeave() {
    uint64_t stamp = TakeStamp();
    for (int32_t subtype : {kMouseEnter, kMouseLeave}) {
        int32_t count = ListedCount(EVENT_MOUSE, subtype);
        for (int32_t k = 0; k < count; ++k) {
            CObject* object = ObjectTable_Find(g_EventObjectLists[EVENT_MOUSE][subtype].objects[k]);
            if (!object) continue;
            for (auto* node = object->instances.First(); node; node = node->next) {
                CInstance* i = node->item;
                if (!i) break;
                // Updated once a pass even when the object has both events.
                if (i->i_marked || i->i_deactivated || i->creationStamp >= stamp) continue;
                int32_t old = i->mouseState & 3;
                int32_t now = Instance_CollisionPoint(i, s_mouseX, s_mouseY, true) ? 1 : 2;
                i->mouseState = ((now ^ old) << 2) | now;
                i->creationStamp = stamp;
            }
        }
    }
    uint64_t enterStamp = TakeStamp();
    ForListedInstances(EVENT_MOUSE, kMouseEnter, enterStamp, [](CInstance* i) {
        if ((i->mouseState & 4) && (i->mouseState & 1)) Event_Perform(i, i, EVENT_MOUSE, kMouseEnter);
    });
    uint64_t leaveStamp = TakeStamp();
    ForListedInstances(EVENT_MOUSE, kMouseLeave, leaveStamp, [](CInstance* i) {
        if ((i->mouseState & 8) && (i->mouseState & 2)) Event_Perform(i, i, EVENT_MOUSE, kMouseLeave);
    });
}

// A view edge rounded to a whole number but kept as a real: a view far out
// in a big room (or set to any number by game code) has edges beyond 32 bits.
double RoundEven(float v) { return double(__builtin_nearbyintf(v)); }

}  // namespace

void Event_PerformListed(int32_t type, int32_t subtype) {
    uint64_t stamp = TakeStamp();
    ForListedInstances(type, subtype, stamp, [&](CInstance* i) { Event_Perform(i, i, type, subtype); });
}

void HandleStep(int32_t kind) {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_HandleStep);
    Event_PerformListed(EVENT_STEP, kind);
}

void HandleAlarm() {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_HandleAlarm);
    uint64_t stamp = TakeStamp();
    for (int32_t a = 0; a < 12; ++a) {
        ForListedInstances(EVENT_ALARM, a, stamp, [&](CInstance* i) {
            int32_t value = i->i_timer[a];
            if (value >= 0) i->i_timer[a] = --value;
            if (value == 0) Event_Perform(i, i, EVENT_ALARM, a);
        });
    }
}

void HandleKeyboard() {
    bool anyDown = false, anyPressed = false, anyReleased = false;
    for (int32_t k = kFirstKey; k < kKeyCount; ++k) {
        bool pressed = IO_KeyPressed(k);
        bool released = IO_KeyReleased(k);
        if (IO_KeyDown(k) || pressed) {
            anyDown = true;
            Event_PerformListed(EVENT_KEYBOARD, k);
        }
        if (pressed) {
            anyPressed = true;
            Event_PerformListed(EVENT_KEYPRESS, k);
        }
        if (released) {
            anyReleased = true;
            Event_PerformListed(EVENT_KEYRELEASE, k);
        }
    }
    Event_PerformListed(EVENT_KEYBOARD, anyDown ? 1 : 0);
    Event_PerformListed(EVENT_KEYPRESS, anyPressed ? 1 : 0);
    Event_PerformListed(EVENT_KEYRELEASE, anyReleased ? 1 : 0);
}

void HandleMouse() {
    if (!g_MouseEventsEnabled) return;
    ProfileScope scope(PROFILE_ENGINE, PROFILE_HandleMouse);
    s_mousePreviousX = s_mouseX;
    s_mousePreviousY = s_mouseY;
    // The room position: the window position mapped through the views.
    int32_t mx = 0, my = 0;
    Window_GetDeviceMouse(0, &mx, &my);
    s_mouseX = float(mx);
    s_mouseY = float(my);
    bool anyButton = false;
    for (int32_t b = 1; b <= 3; ++b) {
        if (IO_MouseButtonDown(b, 0) || IO_MouseButtonPressed(b, 0)) {
            anyButton = true;
            MouseInstanceEvent(b - 1, s_mouseX, s_mouseY);
            Event_PerformListed(EVENT_MOUSE, 49 + b);
        }
    }
    if (!anyButton) MouseInstanceEvent(kMouseNoButton, s_mouseX, s_mouseY);
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_MouseButtonPressed(b, 0)) continue;
        MouseInstanceEvent(b + 3, s_mouseX, s_mouseY);
        Event_PerformListed(EVENT_MOUSE, kMouseGlobalPress);
        Event_PerformListed(EVENT_MOUSE, 52 + b);
    }
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_MouseButtonReleased(b, 0)) continue;
        MouseInstanceEvent(b + 6, s_mouseX, s_mouseY);
        Event_PerformListed(EVENT_MOUSE, kMouseGlobalRelease);
        Event_PerformListed(EVENT_MOUSE, 55 + b);
    }
    MouseEnterLeave();
    if (IO_MouseWheelUp(0)) Event_PerformListed(EVENT_MOUSE, kMouseWheelUp);
    if (IO_MouseWheelDown(0)) Event_PerformListed(EVENT_MOUSE, kMouseWheelDown);
}

void HandleTimeLine() {
    CInstanceList* active = Instance_ActiveList();
    if (!active) return;
    uint64_t stamp = TakeStamp();
    for (CInstance* i = active->head, *next = nullptr; i; i = next) {
        next = i->next;
        if (Skipped(i, stamp)) continue;
        TimeLine_StepInstance(i);
    }
}

void HandleOther() {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_HandleOther);
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    const float w = float(room->width), h = float(room->height);
    uint64_t stamp = TakeStamp();
    ForListedInstances(EVENT_OTHER, kOtherOutside, stamp, [&](CInstance* i) {
        bool inside;
        if (HasMaskOrSprite(i)) {
            FreshBox(i);
            inside = i->i_bbox[2] >= 0 && i->i_bbox[0] <= w && i->i_bbox[3] >= 0 && i->i_bbox[1] <= h;
        } else {
            inside = i->i_x >= 0 && i->i_x <= w && i->i_y >= 0 && i->i_y <= h;
        }
        if (inside) {
            i->outsideRoom = false;
            return;
        }
        if (!i->outsideRoom) Event_Perform(i, i, EVENT_OTHER, kOtherOutside);
        i->outsideRoom = true;
    });
    stamp = TakeStamp();
    ForListedInstances(EVENT_OTHER, kOtherBoundary, stamp, [&](CInstance* i) {
        bool within;
        if (HasMaskOrSprite(i)) {
            FreshBox(i);
            within = i->i_bbox[0] >= 0 && i->i_bbox[2] <= w && i->i_bbox[1] >= 0 && i->i_bbox[3] <= h;
        } else {
            within = i->i_x >= 0 && i->i_x <= w && i->i_y >= 0 && i->i_y <= h;
        }
        if (!within) Event_Perform(i, i, EVENT_OTHER, kOtherBoundary);
    });
    if (!room->viewsEnabled) return;
    for (int32_t pass = 0; pass < 2; ++pass) {
        const int32_t base = pass == 0 ? kOtherOutsideView0 : kOtherBoundaryView0;
        stamp = TakeStamp();
        for (int32_t v = 0; v < kRoomViewSlots; ++v) {
            const RoomView* view = room->views[v];
            if (!view || !view->visible) continue;
            const double left = RoundEven(view->viewX), top = RoundEven(view->viewY);
            const double right = RoundEven(view->viewX + view->viewW), bottom = RoundEven(view->viewY + view->viewH);
            ForListedInstances(EVENT_OTHER, base + v, stamp, [&](CInstance* i) {
                bool fire;
                if (HasMaskOrSprite(i)) {
                    FreshBox(i);
                    const int32_t* b = i->i_bbox;
                    fire = pass == 0 ? !(b[2] >= left && b[0] <= right && b[3] >= top && b[1] <= bottom)
                                     : !(b[0] >= left && b[2] <= right && b[1] >= top && b[3] <= bottom);
                } else {
                    fire = !(i->i_x >= left && i->i_x <= right && i->i_y >= top && i->i_y <= bottom);
                }
                if (fire) Event_Perform(i, i, EVENT_OTHER, base + v);
            });
        }
    }
}

void HandleAsync() {
    IAP_ProcessEvents();
    Push_ProcessEvents();
    Platform_RunQueuedScriptCalls();
    HTTP_ReapThreads();
    ProcessAsyncRequests();
}

void HandleAsyncEvent(int32_t subtype) {
    if (!Async_IsDispatchedSubtype(subtype)) return;
    uint64_t stamp = TakeStamp();
    ForListedInstances(EVENT_OTHER, subtype, stamp,
                       [&](CInstance* i) { PerformEvent(i, i, i->i_objindex, EVENT_OTHER, subtype); });
}

void HandleNetworkEvent(bool dataEvent) {
    uint64_t stamp = TakeStamp();
    ForListedInstances(EVENT_OTHER, NET_EVENT_SUBTYPE, stamp, [&](CInstance* i) {
        if (dataEvent) PerformEvent(i, i, i->i_objindex, EVENT_OTHER, NET_EVENT_SUBTYPE);
        else Event_Perform(i, i, EVENT_OTHER, NET_EVENT_SUBTYPE);
    });
}

void HandleJoystickEvent(int32_t subtype) { Event_PerformListed(EVENT_MOUSE, subtype); }

namespace {

void MoveBack(CInstance* i) {
    i->SetPosition(i->i_xprevious, i->i_yprevious);
    i->SetPathPosition(i->i_pathpositionprevious);
}

void MoveAgain(CInstance* i) {
    Instance_UpdatePath(i);
    i->SetPosition(float(double(i->i_x) + double(i->i_hspeed)), float(double(i->i_y) + double(i->i_vspeed)));
}

// Whether a pair's walk goes on after two instances met.
enum class PairWalk { Go, Stop };

struct PairWalkState {
    const CollisionPair& pair;
    CObject* first;
    CObject* second;
    uint64_t stamp;
};

// a and b met: both events, with solid instances put back first and moved
// again after; the walk stops when an event deleted either object.
PairWalk Meet(const PairWalkState& w, CInstance* a, CInstance* b) {
    const bool solid = a->i_solid || b->i_solid;
    if (solid) {
        MoveBack(a);
        MoveBack(b);
    }
    Event_Perform(a, b, EVENT_COLLISION, b->i_objindex);
    Event_Perform(b, a, EVENT_COLLISION, a->i_objindex);
    if (solid) {
        MoveAgain(a);
        MoveAgain(b);
        if (Instance_CollisionInstance(a, b, true)) {
            MoveBack(a);
            MoveBack(b);
        }
    }
    return StillThere(w.pair.first, w.first) && StillThere(w.pair.second, w.second) ? PairWalk::Go : PairWalk::Stop;
}

// a against the second object's own instances in list order, after the
// instance `after` when there is one (the list's order is the order they
// joined it, and none joins it while the stage runs but new instances,
// which the pass skips).
PairWalk MeetByWalk(const PairWalkState& w, CInstance* a, const CInstance* after) {
    for (auto* nb = w.second->instances.First(), *nextB = nb; nb; nb = nextB) {
        nextB = nb->next;
        CInstance* b = nb->item;
        if (!b) break;
        if (after && !InstanceGrid_Before(GridList::OwnOf, after, b)) continue;
        if (a == b || Skipped(b, w.stamp) || Skipped(a, w.stamp)) continue;
        if (!Instance_CollisionInstance(a, b, true)) continue;
        if (Meet(w, a, b) == PairWalk::Stop) return PairWalk::Stop;
    }
    return PairWalk::Go;
}

// The same walk with the instance grid naming the instances whose boxes
// meet a's, tried in list order; after each meeting, whose events may move,
// make, destroy or deactivate anything, the grid is asked again for those
// after the one met.
PairWalk MeetByGrid(const PairWalkState& w, CInstance* a) {
    static std::vector<CInstance*> s_candidates;
    std::vector<CInstance*> candidates;
    candidates.swap(s_candidates);
    const CInstance* after = nullptr;
    PairWalk result = PairWalk::Go;
    for (bool again = true; again && result == PairWalk::Go;) {
        again = false;
        if (Skipped(a, w.stamp)) break;
        GridQuery query;
        query.list = GridList::OwnOf;
        query.object = w.second;
        query.after = after;
        query.asker = a;
        bool bounded = !InstanceGrid_TriedEverywhere(a);
        if (bounded) {
            Instance_RefreshBoundingBox(a);
            query.region = {a->i_bbox[0], a->i_bbox[1], a->i_bbox[2], a->i_bbox[3]};
        }
        if (!bounded || !InstanceGrid_Candidates(query, candidates)) {
            result = MeetByWalk(w, a, after);
            break;
        }
        for (CInstance* b : candidates) {
            if (a == b || Skipped(b, w.stamp) || Skipped(a, w.stamp)) continue;
            if (!Instance_CollisionInstance(a, b, true)) continue;
            after = b;
            result = Meet(w, a, b);
            again = true;
            break;
        }
    }
    // Kept for the next instance; an event's own collision stage never runs
    // inside this one, so the storage is not in use twice.
    candidates.swap(s_candidates);
    return result;
}

// The collision events between the instances of one pair of objects; the
// walk ends when an event deletes either object.
void CollidePair(const CollisionPair pair) {
    CObject* first = ObjectTable_Find(pair.first);
    CObject* second = ObjectTable_Find(pair.second);
    if (!first || !second || first->instances.Count() == 0) return;
    const PairWalkState w = {pair, first, second, TakeStamp()};
    for (auto* na = first->instances.First(), *nextA = na; na; na = nextA) {
        nextA = na->next;
        CInstance* a = na->item;
        if (!a) break;
        if (Skipped(a, w.stamp)) continue;
        if (MeetByGrid(w, a) == PairWalk::Stop) return;
    }
}

}  // namespace

void HandleCollision() {
    ProfileScope scope(PROFILE_ENGINE, PROFILE_HandleCollision);
    for (int32_t p = 0; p < g_CollisionPairs.count; ++p) CollidePair(g_CollisionPairs.pairs[p]);
}
