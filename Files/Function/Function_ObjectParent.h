// Changing an object's parent, or deleting an object, while it has live
// instances. An instance sits in the all-instances list of its object and
// of every ancestor, so the lists above the changed object are rebuilt:
// nothing stays listed under an old ancestor, and nothing is missing under
// a new one.
#pragma once

#include <cstdint>

// parent < 0 removes the parent (index and link).
void Object_ReparentKeepingLists(int32_t object, int32_t parent);
// Object_Delete, with the descendants' instances taken out of the lists
// above the deleted object first.
void Object_DeleteKeepingLists(int32_t object);
