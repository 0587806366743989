#include "Files/Function/Function_ObjectParent.h"

#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"

namespace {

// Applies change to every ancestor above o, by the parent links the
// instance lists were built along.
template <typename Change>
void ForEachAncestor(CObject* o, Change change) {
    CObject* a = o->parent;
    for (int32_t steps = 0; a && steps <= g_ObjectCount; ++steps, a = a->parent) change(a);
}

void DetachFromAncestors(CObject* o) {
    ForEachAncestor(o, [o](CObject* a) {
        for (auto* n = o->allInstances.First(); n; n = n->next) a->allInstances.Remove(n->item);
    });
}

void AttachToAncestors(CObject* o) {
    ForEachAncestor(o, [o](CObject* a) {
        for (auto* n = o->allInstances.First(); n; n = n->next)
            if (n->item) a->allInstances.Add(n->item);
    });
}

}  // namespace

void Object_ReparentKeepingLists(int32_t object, int32_t parent) {
    CObject* o = ObjectTable_Find(object);
    if (!o) return;
    DetachFromAncestors(o);
    if (parent < 0) {
        o->parentIndex = -1;
        o->parent = nullptr;
    } else {
        o->SetParent(parent);
    }
    AttachToAncestors(o);
    InstanceGrid_Reparented(o);
}

void Object_DeleteKeepingLists(int32_t object) {
    CObject* o = ObjectTable_Find(object);
    if (!o) return;
    // The descendants lose their link to o, and with it the way up to the
    // lists above o, so their instances leave those lists now.
    DetachFromAncestors(o);
    Object_Delete(object);
}
