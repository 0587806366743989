// What the game family's builtins share about the instances an argument
// names: self and other standing in for -1 and -2, the instances an object
// argument walks, and whether an instance has a sprite to collide with.
#pragma once

#include <cstdint>

#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/RoomTable.h"

constexpr int32_t INSTANCE_SELF = -1;
constexpr int32_t INSTANCE_OTHER = -2;
constexpr int32_t INSTANCE_ALL = -3;
constexpr int32_t INSTANCE_NOONE = -4;
constexpr int32_t INSTANCE_ID_BASE = 100000;

// -1 and -2 become self's and other's ids (noone when absent).
int32_t GameFamily_ResolveSelfOther(int32_t object, CInstance* self, CInstance* other);
bool GameFamily_IsLive(const CInstance* instance);
// A sprite or mask that exists (the sprite subsystem knows).
bool GameFamily_HasSprite(const CInstance* instance);

// Visits what an object argument names: -3 every instance of the active
// list, -2 other, an id a live instance, else the object's instances and
// its descendants' up to the first empty entry. -1 is self only when
// selfForMinusOne; otherwise it names no object and nothing is visited.
// Visitors must not change the lists.
template <typename Visit>
void GameFamily_ForEachCandidate(int32_t object, CInstance* self, CInstance* other, Visit visit,
                                 bool selfForMinusOne = false) {
    if (object == INSTANCE_ALL) {
        if (CInstanceList* list = Instance_ActiveList())
            for (CInstance* i = list->head; i; i = i->next) visit(i);
    } else if (object == INSTANCE_SELF && selfForMinusOne) {
        if (self) visit(self);
    } else if (object == INSTANCE_OTHER) {
        if (other) visit(other);
    } else if (object >= INSTANCE_ID_BASE) {
        CInstance* i = InstanceTable_FindById(object);
        if (GameFamily_IsLive(i)) visit(i);
    } else if (CObject* o = ObjectTable_Find(object)) {
        for (auto* n = o->allInstances.First(); n && n->item; n = n->next) visit(n->item);
    }
}
