// Per event type and subtype, the objects that respond to it (own event or
// inherited), in ascending object index, and the pairs of objects between
// which a collision event can happen. Each event stage of a frame visits
// only these objects (and their instances) instead of every instance.
//
// Built when the game starts and again when parents or events change; not
// when objects are added or deleted while the game runs.
#pragma once

#include <cstdint>

#include "Files/Object/Object.h"

constexpr int32_t EVENT_LIST_SUBTYPES = 256;

struct EventObjectList {
    int32_t capacity;
    int32_t* objects;  // object indices; the count is in g_EventObjectCounts
};
extern int32_t g_EventObjectCounts[OBJECT_EVENT_ROWS][EVENT_LIST_SUBTYPES];
extern EventObjectList g_EventObjectLists[OBJECT_EVENT_ROWS][EVENT_LIST_SUBTYPES];

// One unordered pair, stored once: the lower index first when both objects
// have an event for the other, else the one that has it. The pair names
// the objects by index only; a reader finds them through the object table,
// so a pair outliving a deleted object names nothing.
struct CollisionPair {
    int32_t first;
    int32_t second;
};
struct CollisionPairList {
    int32_t count;
    int32_t capacity;
    CollisionPair* pairs;
};
extern CollisionPairList g_CollisionPairs;

void ObjectEventLists_Build();
// The lists of one type for subtypes 0 to lastSubtype (inclusive); every
// other subtype of the type counts nothing.
void ObjectEventLists_BuildType(int32_t type, int32_t lastSubtype);
void ObjectEventLists_BuildCollisionPairs();
void ObjectEventLists_Free();
// True only when the lists are built for this type and subtype and list no
// object: no instance can respond, so a pass over the instances for it
// would run nothing. False whenever the lists cannot tell (collisions,
// subtypes past those listed, lists not yet built).
bool ObjectEventLists_NoneRespond(int32_t type, int32_t subtype);
// Whether no object has the event, its own or inherited: from the lists
// where they are built for it, else by asking every object.
bool ObjectEventLists_NoObjectHas(int32_t type, int32_t subtype);
