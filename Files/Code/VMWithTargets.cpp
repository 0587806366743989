#include "Files/Code/VMWithTargets.h"

#include <cstring>

#include "Files/Code/VMInstructions.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object.h"
#include "Platform/MemoryManager.h"

namespace {

// Instances destroyed or deactivated in this step take no part.
bool Takes(const CInstance* i) { return i && !i->i_marked && !i->i_deactivated; }

constexpr int32_t kFirstInstanceId = 100000;

}  // namespace

WithTargets::~WithTargets() {
    if (m_items != m_inline) MEM_FREE(m_items);
}

void WithTargets::Add(CInstance* instance) {
    if (m_count == m_capacity) {
        int32_t grown = m_capacity * 2;
        CInstance** items = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * size_t(grown)));
        std::memcpy(items, m_items, sizeof(CInstance*) * size_t(m_count));
        if (m_items != m_inline) MEM_FREE(m_items);
        m_items = items;
        m_capacity = grown;
    }
    m_items[m_count++] = instance;
}

void WithTargets::GatherSpecifier(int32_t specifier, CInstance* self, CInstance* other) {
    switch (specifier) {
    case INSTANCE_SELF:
    case INSTANCE_BUILTIN:
        if (self) Add(self);
        return;
    case INSTANCE_OTHER:
        if (other) Add(other);
        return;
    case INSTANCE_ALL:
        GatherAll();
        return;
    default:
        break;
    }
    if (specifier >= kFirstInstanceId) {
        CInstance* instance = InstanceTable_FindById(specifier);
        if (Takes(instance)) Add(instance);
    } else if (specifier >= 0) {
        GatherObjectIndex(specifier);
    }
}

bool WithTargets::GatherObject(QBObjectBase* object) {
    if (!object || object->objectKind != OBJECT_KIND_INSTANCE) return false;
    Add(static_cast<CInstance*>(object));
    return true;
}

void WithTargets::GatherAll() {
    const CInstanceList* active = Instance_ActiveList();
    for (CInstance* i = active ? active->head : nullptr; i; i = i->next)
        if (Takes(i)) Add(i);
}

void WithTargets::GatherObjectIndex(int32_t index) {
    const CObject* object = ObjectTable_Find(index);
    if (!object) return;
    // The object's list holds each of its own and its descendants'
    // instances once. An instance that changed into the object or was
    // activated in this step is not in it yet, or is in it already.
    for (const ObjectInstanceList::Node* n = object->allInstances.First(); n; n = n->next)
        if (Takes(n->item)) Add(n->item);
    // Each is taken once: not when the list above gave it, nor a second time
    // from the activation list when the object-change list gave it. Asked of
    // the instance's own lists, so that thousands activated in one step do
    // not search thousands gathered.
    for (const InstanceChangeList* changed : {&g_ObjectChangedInstances, &g_ActivationChangedInstances}) {
        for (int32_t k = 0; k < changed->Count(); ++k) {
            CInstance* i = changed->Get(k);
            if (!Takes(i) || i->i_objindex != index || object->allInstances.Holds(i)) continue;
            if (changed == &g_ActivationChangedInstances && g_ObjectChangedInstances.Contains(i)) continue;
            Add(i);
        }
    }
}
