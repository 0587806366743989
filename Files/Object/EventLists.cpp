#include "Files/Object/EventLists.h"

#include "Files/Object/Event.h"
#include "Platform/MemoryManager.h"

int32_t g_EventObjectCounts[OBJECT_EVENT_ROWS][EVENT_LIST_SUBTYPES];
EventObjectList g_EventObjectLists[OBJECT_EVENT_ROWS][EVENT_LIST_SUBTYPES];
CollisionPairList g_CollisionPairs = {0, 0, nullptr};

namespace {

// Arrays keep their storage across rebuilds and grow by a few at a time.
constexpr int32_t kGrowth = 5;
// How many subtypes of each type, from 0, the lists are built for; 0 for a
// type not listed.
int32_t s_listedSubtypes[OBJECT_EVENT_ROWS];

void Append(int32_t type, int32_t subtype, int32_t object) {
    EventObjectList& list = g_EventObjectLists[type][subtype];
    int32_t& count = g_EventObjectCounts[type][subtype];
    if (count == list.capacity) {
        list.capacity += kGrowth;
        list.objects = static_cast<int32_t*>(MEM_REALLOC(list.objects, sizeof(int32_t) * size_t(list.capacity)));
    }
    list.objects[count++] = object;
}

void ClearCounts(int32_t type) {
    for (int32_t& count : g_EventObjectCounts[type]) count = 0;
    s_listedSubtypes[type] = 0;
}

// Visits every object in index order, skipping holes.
template <typename F>
void ForEachObjectInOrder(F&& visit) {
    for (int32_t i = 0; i < g_ObjectCount; ++i)
        if (CObject* o = ObjectTable_Find(i)) visit(i, o);
}

void ListSubtypeZero(int32_t type) {
    ClearCounts(type);
    ForEachObjectInOrder([type](int32_t i, CObject* o) {
        if (o->HasEvent(type, 0)) Append(type, 0, i);
    });
    s_listedSubtypes[type] = 1;
}

void AddPair(int32_t first, int32_t second) {
    CollisionPairList& list = g_CollisionPairs;
    if (list.count == list.capacity) {
        list.capacity += kGrowth;
        list.pairs = static_cast<CollisionPair*>(MEM_REALLOC(list.pairs, sizeof(CollisionPair) * size_t(list.capacity)));
    }
    list.pairs[list.count++] = {first, second};
}

}  // namespace

void ObjectEventLists_Build() {
    ListSubtypeZero(EVENT_CREATE);
    ListSubtypeZero(EVENT_DESTROY);
    ObjectEventLists_BuildType(EVENT_ALARM, 12);
    ObjectEventLists_BuildType(EVENT_STEP, 16);
    ObjectEventLists_BuildType(EVENT_KEYBOARD, 128);
    ObjectEventLists_BuildType(EVENT_MOUSE, 128);
    ObjectEventLists_BuildType(EVENT_OTHER, 128);
    ObjectEventLists_BuildType(EVENT_KEYPRESS, 128);
    ObjectEventLists_BuildType(EVENT_KEYRELEASE, 128);
    // Collisions go by the pairs instead; draw events by subtype 0 only
    // (the room drawing handles the others).
    ClearCounts(EVENT_COLLISION);
    ListSubtypeZero(EVENT_DRAW);
    ObjectEventLists_BuildCollisionPairs();
}

void ObjectEventLists_BuildType(int32_t type, int32_t lastSubtype) {
    if (type < 0 || type >= OBJECT_EVENT_ROWS) return;
    ClearCounts(type);
    if (lastSubtype >= EVENT_LIST_SUBTYPES) lastSubtype = EVENT_LIST_SUBTYPES - 1;
    for (int32_t subtype = 0; subtype <= lastSubtype; ++subtype)
        ForEachObjectInOrder([type, subtype](int32_t i, CObject* o) {
            if (o->HasEvent(type, subtype)) Append(type, subtype, i);
        });
    s_listedSubtypes[type] = lastSubtype + 1;
}

void ObjectEventLists_BuildCollisionPairs() {
    g_CollisionPairs.count = 0;
    ForEachObjectInOrder([](int32_t i, CObject* o) {
        ForEachObjectInOrder([i, o](int32_t j, CObject*) {
            if (!o->HasEvent(EVENT_COLLISION, j)) return;
            // Objects are visited in index order: the unordered pair is
            // already stored exactly when the lower object j was visited
            // before and has an event for i.
            if (j < i && ObjectTable_Find(j)->HasEvent(EVENT_COLLISION, i)) return;
            AddPair(i, j);
        });
    });
}

bool ObjectEventLists_NoneRespond(int32_t type, int32_t subtype) {
    if (type < 0 || type >= OBJECT_EVENT_ROWS || subtype < 0 || subtype >= s_listedSubtypes[type]) return false;
    return g_EventObjectCounts[type][subtype] == 0;
}

bool ObjectEventLists_NoObjectHas(int32_t type, int32_t subtype) {
    if (type >= 0 && type < OBJECT_EVENT_ROWS && subtype >= 0 && subtype < s_listedSubtypes[type])
        return g_EventObjectCounts[type][subtype] == 0;
    bool none = true;
    ForEachObjectInOrder([&](int32_t, CObject* o) { none = none && !o->HasEvent(type, subtype); });
    return none;
}

void ObjectEventLists_Free() {
    for (auto& row : g_EventObjectLists)
        for (EventObjectList& list : row) {
            MEM_FREE(list.objects);
            list = EventObjectList{0, nullptr};
        }
    for (auto& row : g_EventObjectCounts)
        for (int32_t& count : row) count = 0;
    for (int32_t& listed : s_listedSubtypes) listed = 0;
    MEM_FREE(g_CollisionPairs.pairs);
    g_CollisionPairs = CollisionPairList{0, 0, nullptr};
}
