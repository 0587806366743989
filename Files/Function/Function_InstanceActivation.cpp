/*
 * Takes instances out of play and brings them back, all at once or by object, id or region. The
 * sweeping builtins first gather a fixed set of candidates by their present state, then filter and
 * flag them one by one. Flag changes go through one helper, which also records the instance in
 * g_ActivationChangedInstances, so that instance_exists can find it before the lists catch up. An
 * instance's flag may run ahead of the list it is on, so both lists are searched.
 */
#include "Files/Function/Function_InstanceActivation.h"

#include <initializer_list>

#include "Files/Function/Function_InstanceCandidates.h"
#include "Files/Object/InstanceBBox.h"
#include "Platform/MemoryManager.h"

namespace {

// The candidates are gathered before any flag changes, so a change never
// disturbs the walk over the lists.
class Candidates {
public:
    // The destructor frees m_items, so a copy would free the same array twice.
    Candidates(const Candidates&) = delete;
    Candidates& operator=(const Candidates&) = delete;
    // wantDeactivated: the deactivated instances, else the live ones; marked
    // instances never.
    explicit Candidates(bool wantDeactivated) {
        CInstanceList* active = Instance_ActiveList();
        // Without a current room there is no deactivated list, and the walk skips the null.
        CInstanceList* deactivated = g_CurrentRoom ? &g_CurrentRoom->deactivated : nullptr;
        for (CInstanceList* list : {active, deactivated}) {
            if (!list) continue;
            for (CInstance* i = list->head; i; i = i->next)
                if (!i->i_marked && i->i_deactivated == wantDeactivated) Add(i);
        }
    }
    ~Candidates() { MEM_FREE(m_items); }
    int32_t Count() const { return m_count; }
    CInstance* operator[](int32_t k) const { return m_items[k]; }

private:
    void Add(CInstance* i) {
        // The array starts at 32 and doubles, so the 33rd candidate grows it to 64.
        if (m_count == m_capacity) {
            m_capacity = m_capacity ? m_capacity * 2 : 32;
            m_items = static_cast<CInstance**>(MEM_REALLOC(m_items, sizeof(CInstance*) * size_t(m_capacity)));
        }
        m_items[m_count++] = i;
    }
    CInstance** m_items = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

// AddUnique keeps one entry even when an instance is switched off and on again in one call, as
// KeepSelf can do.
void SetDeactivated(CInstance* i, bool deactivated) {
    g_ActivationChangedInstances.AddUnique(i);
    Instance_SetDeactivated(i, deactivated);
}

bool OfObject(const CInstance* i, int32_t object) {
    return i->i_objindex == object || (i->object && i->object->HasAncestor(object));
}

struct Region {
    float x1, y1, x2, y2;
};

Region ReadRegion(RValue* args) {
    float left = QBGetFloat(args, 0), top = QBGetFloat(args, 1);
    float width = QBGetFloat(args, 2), height = QBGetFloat(args, 3);
    // The script gives a size and the tests need corners: 10, 20, 30, 40 becomes (10, 20) to (40,
    // 60).
    return {left, top, left + width, top + height};
}

// Touching the region's edge counts as inside.
bool Outside(CInstance* i, const Region& r) {
    if (GameFamily_HasSprite(i)) {
        // The box is brought up to date before it is compared; its entries are left, top, right
        // and bottom. An instance without a sprite is judged by its position alone.
        Instance_RefreshBoundingBox(i);
        return r.x1 > float(i->i_bbox[2]) || float(i->i_bbox[0]) > r.x2 || r.y1 > float(i->i_bbox[3]) ||
               float(i->i_bbox[1]) > r.y2;
    }
    return r.x1 > i->i_x || i->i_x > r.x2 || r.y1 > i->i_y || i->i_y > r.y2;
}

void KeepSelf(CInstance* self, bool notMe) {
    // self goes through the sweep like the rest and is switched back on afterwards, provided it
    // was switched off and isn't marked.
    if (self && notMe && !self->i_marked && self->i_deactivated) SetDeactivated(self, false);
}

}  // namespace

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    bool notMe = QBGetBool(args, 0);
    Candidates live(false);
    for (int32_t k = 0; k < live.Count(); ++k) SetDeactivated(live[k], true);
    KeepSelf(self, notMe);
}

void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
    int32_t object = QBGetInt32(args, 0);
    if (object == INSTANCE_SELF || object == INSTANCE_OTHER) {
        if (CInstance* i = object == INSTANCE_SELF ? self : other) SetDeactivated(i, true);
        return;
    }
    if (object >= INSTANCE_ID_BASE) {
        CInstance* i = InstanceTable_FindById(object);
        if (GameFamily_IsLive(i)) SetDeactivated(i, true);
        return;
    }
    // An object that doesn't exist ends the call before any candidates are gathered.
    if (object != INSTANCE_ALL && !ObjectTable_Find(object)) return;
    Candidates live(false);
    for (int32_t k = 0; k < live.Count(); ++k)
        if (object == INSTANCE_ALL || OfObject(live[k], object)) SetDeactivated(live[k], true);
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    Region region = ReadRegion(args);
    bool inside = QBGetBool(args, 4), notMe = QBGetBool(args, 5);
    Candidates live(false);
    // The comparison serves both modes: with inside true it picks the instances that are not
    // outside, with inside false those that are.
    for (int32_t k = 0; k < live.Count(); ++k)
        if (Outside(live[k], region) != inside) SetDeactivated(live[k], true);
    KeepSelf(self, notMe);
}

void F_InstanceActivateAll(RValue&, CInstance*, CInstance*, int, RValue*) {
    Candidates sleeping(true);
    for (int32_t k = 0; k < sleeping.Count(); ++k) SetDeactivated(sleeping[k], false);
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
    int32_t object = QBGetInt32(args, 0);
    if (object == INSTANCE_SELF || object == INSTANCE_OTHER) {
        CInstance* i = object == INSTANCE_SELF ? self : other;
        if (i && !i->i_marked) SetDeactivated(i, false);
        return;
    }
    if (object >= INSTANCE_ID_BASE) {
        CInstance* i = InstanceTable_FindById(object);
        // An instance found by id is touched only if it is deactivated and not marked, the same
        // test the sweep applies.
        if (i && !i->i_marked && i->i_deactivated) SetDeactivated(i, false);
        return;
    }
    Candidates sleeping(true);
    for (int32_t k = 0; k < sleeping.Count(); ++k)
        if (object == INSTANCE_ALL || OfObject(sleeping[k], object)) SetDeactivated(sleeping[k], false);
}

void F_InstanceActivateRegion(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Region region = ReadRegion(args);
    bool inside = QBGetBool(args, 4);
    Candidates sleeping(true);
    for (int32_t k = 0; k < sleeping.Count(); ++k)
        if (Outside(sleeping[k], region) != inside) SetDeactivated(sleeping[k], false);
}
