#include "Files/Object/Instance.h"

#include <unordered_map>

#include "Files/Animation/SkeletonWorld.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VM.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsRoom.h"
#include "Files/Room/RoomTable.h"
#include "Files/Runner/PackageFixups.h"
#include "Files/Variable/VariableList.h"
#include "Files/javascript/JSRuntime.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

uint64_t g_EventPassStamp = 0;
uint64_t g_InstanceMarks = 0;
uint64_t g_PathStarts = 0;

InstanceChangeList g_ObjectChangedInstances(1);
InstanceChangeList g_DepthChangedInstances(2);
InstanceChangeList g_ActivationChangedInstances(4);

namespace {

bool IsLive(const CInstance* i) { return !i->i_marked && !i->i_deactivated; }

// Every list that counts the instance's liveness hears of a change.
void SetLiveFlags(CInstance* instance, bool marked, bool deactivated) {
    const bool wasLive = IsLive(instance);
    g_ObjectChangedInstances.Recount(instance, -1);
    instance->i_marked = marked;
    instance->i_deactivated = deactivated;
    g_ObjectChangedInstances.Recount(instance, +1);
    const bool live = IsLive(instance);
    if (live == wasLive) return;
    if (instance->list) instance->list->LivenessChanged(instance, live);
    ObjectInstanceList::LivenessChanged(instance, live);
}

}  // namespace

void Instance_Mark(CInstance* instance) { Instance_SetMarked(instance, true); }

void Instance_SetMarked(CInstance* instance, bool marked) {
    SetLiveFlags(instance, marked, instance->i_deactivated);
    if (marked) ++g_InstanceMarks;
}

void Instance_SetDeactivated(CInstance* instance, bool deactivated) {
    SetLiveFlags(instance, instance->i_marked, deactivated);
}

// The object-changed list's live members by object index.
struct LiveCounts {
    std::unordered_map<int32_t, int32_t> byObject;
};

namespace {

Hash<CInstance>* g_InstanceIdHash = nullptr;
SpriteFrameCounter g_SpriteFrames = nullptr;
InstanceRoomLists g_RoomLists = {nullptr, nullptr};

int32_t SpriteFrames(int32_t sprite) { return g_SpriteFrames ? g_SpriteFrames(sprite) : -1; }

// Mask, depth, flags and sprite come from the object.
void TakeObjectDefaults(CInstance& instance, const CObject& object) {
    instance.i_maskindex = object.maskIndex;
    instance.i_depth = float(object.depth);
    instance.i_solid = (object.flags & OBJECT_FLAG_SOLID) != 0;
    instance.i_visible = (object.flags & OBJECT_FLAG_VISIBLE) != 0;
    instance.i_persistent = (object.flags & OBJECT_FLAG_PERSISTENT) != 0;
    instance.SetSpriteIndex(object.spriteIndex);
    instance.MarkDirty();
}

}  // namespace

void InstanceChangeList::AddUnique(CInstance* instance) {
    if (Contains(instance)) return;
    if (m_count == m_capacity) {
        int32_t grown = m_capacity ? m_capacity * 2 : 32;
        m_items = static_cast<CInstance**>(MEM_REALLOC(m_items, sizeof(CInstance*) * size_t(grown)));
        m_capacity = grown;
    }
    m_items[m_count++] = instance;
    instance->changeLists |= m_bit;
    Recount(instance, +1);
}

void InstanceChangeList::Remove(const CInstance* instance) {
    if (!Contains(instance)) return;
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_items[i] != instance) continue;
        Recount(instance, -1);
        for (int32_t k = i + 1; k < m_count; ++k) m_items[k - 1] = m_items[k];
        --m_count;
        const_cast<CInstance*>(instance)->changeLists &= uint8_t(~m_bit);
        return;
    }
}

bool InstanceChangeList::Contains(const CInstance* instance) const { return (instance->changeLists & m_bit) != 0; }

void InstanceChangeList::Clear() {
    for (int32_t i = 0; i < m_count; ++i) m_items[i]->changeLists &= uint8_t(~m_bit);
    MEM_FREE(m_items);
    m_items = nullptr;
    m_count = m_capacity = 0;
    delete m_live;
    m_live = nullptr;
}

void InstanceChangeList::Recount(const CInstance* instance, int sign) {
    // Only the object-changed list is asked for these counts.
    if (this != &g_ObjectChangedInstances || !Contains(instance) || !IsLive(instance)) return;
    if (!m_live) m_live = new LiveCounts;
    auto counted = m_live->byObject.try_emplace(instance->i_objindex, 0).first;
    counted->second += sign;
    if (counted->second == 0) m_live->byObject.erase(counted);
}

int32_t InstanceChangeList::LiveWithObject(int32_t objectIndex) const {
    if (!m_live) return 0;
    auto found = m_live->byObject.find(objectIndex);
    return found == m_live->byObject.end() ? 0 : found->second;
}

// The object index is set here only, so that the counts above follow.
void CInstance::StoreObjectIndex(int32_t objectIndex) {
    g_ObjectChangedInstances.Recount(this, -1);
    i_objindex = objectIndex;
    g_ObjectChangedInstances.Recount(this, +1);
}

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool link)
    : QBObjectBase(g_VariableInstanceCount, VALUE_UNSET) {
    creationStamp = g_EventPassStamp;
    for (int32_t& t : i_timer) t = -1;
    // Before the object's lists take it: they hold its id.
    i_id = id;
    SetObject(objectIndex, link);
    i_x = i_xstart = i_xprevious = x;
    i_y = i_ystart = i_yprevious = y;
    slotIndex = g_ObjectSlotTable.Add(this);
    objectKind = OBJECT_KIND_INSTANCE;
    // Scripts of the object runtime reach the builtin variables as properties.
    if (g_ObjectRuntimeMode) JS_AddBuiltinVariableAccessors(this);
}

CInstance::~CInstance() {
    Physics_DestroyInstanceBody(this);
    Skeleton_ReleaseInstance(this);
    if (object) object->RemoveInstance(this);
    if (previousObject) previousObject->RemoveInstance(this);
    // Nothing may keep a pointer to a deleted instance: lists its objects
    // no longer name (a parent changed meanwhile) let it go too.
    while (objectNodes) objectNodes->list->Remove(this);
    g_ObjectChangedInstances.Remove(this);
    g_DepthChangedInstances.Remove(this);
    g_ActivationChangedInstances.Remove(this);
    InstanceGrid_Forget(this);
    Instance_RemoveFromIdHash(this);
    g_ObjectSlotTable.Remove(slotIndex);
    slotIndex = -1;
}

void CInstance::SetObject(int32_t objectIndex, bool link) {
    if (object) {
        object->RemoveInstance(this);
        object = nullptr;
    }
    StoreObjectIndex(objectIndex == -1 ? 0 : objectIndex);
    CObject* o = ObjectTable_Find(objectIndex);
    if (!o) return;
    object = o;
    if (link) o->AddInstance(this);
    TakeObjectDefaults(*this, *o);
}

void CInstance::ChangeObject(int32_t objectIndex) {
    g_ObjectChangedInstances.AddUnique(this);
    StoreObjectIndex(objectIndex);
    // Several changes within one stage keep the first old object: that is
    // the one whose lists still hold the instance.
    if (!previousObject) previousObject = object;
    object = ObjectTable_Find(objectIndex);
    if (!object) return;
    TakeObjectDefaults(*this, *object);
    g_DepthChangedInstances.AddUnique(this);
    Physics_RecreateInstanceBody(this, g_CurrentRoom);
    MarkDirty();
}

void CInstance::RelinkAfterObjectChange() {
    if (previousObject) previousObject->RemoveInstance(this);
    previousObject = nullptr;
    if (object) object->AddInstance(this);
    if (i_deactivated) return;
    // Only a member moves: an instance outside the room (the debugger's
    // stand-in self of a watch) must not join it, or the room's end would
    // delete what its owner still holds.
    if (CInstanceList* active = Instance_ActiveList(); active && active->Remove(this)) active->InsertByDepth(this);
}

void CInstance::ForgetObject(const CObject* o) {
    if (object == o) object = nullptr;
    if (previousObject == o) previousObject = nullptr;
}

void CInstance::Assign(const CInstance* source, bool link) {
    if (object) object->RemoveInstance(this);
    carriedOver = false;
    SetId(source->i_id, false);
    i_spriteindex = source->i_spriteindex;
    i_imageindex = source->i_imageindex;
    i_imagespeed = source->i_imagespeed;
    i_imagescalex = source->i_imagescalex;
    i_imagescaley = source->i_imagescaley;
    i_imageangle = source->i_imageangle;
    i_imagealpha = source->i_imagealpha;
    i_imageblend = source->i_imageblend;
    i_maskindex = source->i_maskindex;
    i_depth = source->i_depth;
    i_precise = source->i_precise;
    i_x = source->i_x;
    i_y = source->i_y;
    i_xstart = source->i_xstart;
    i_ystart = source->i_ystart;
    i_xprevious = source->i_xprevious;
    i_yprevious = source->i_yprevious;
    i_direction = source->i_direction;
    i_speed = source->i_speed;
    i_friction = source->i_friction;
    i_gravitydir = source->i_gravitydir;
    i_gravity = source->i_gravity;
    i_hspeed = source->i_hspeed;
    i_vspeed = source->i_vspeed;
    dirty = source->dirty;
    for (int k = 0; k < 4; ++k) i_bbox[k] = source->i_bbox[k];
    i_visible = source->i_visible;
    i_solid = source->i_solid;
    i_persistent = source->i_persistent;
    StoreObjectIndex(source->i_objindex);
    object = source->object;
    if (link && object) object->AddInstance(this);
    for (int k = 0; k < 12; ++k) i_timer[k] = source->i_timer[k];
    properties->CopyFrom(*source->properties);
    // Cell counts agree within one package; copy what both have.
    int32_t n = count < source->count ? count : source->count;
    for (int32_t k = 0; k < n; ++k) RValue_Assign(&cells[k], &source->cells[k]);
    SetLiveFlags(this, false, source->i_deactivated);
    if (source->i_marked) Instance_Mark(this);
    i_pathindex = source->i_pathindex;
    if (i_pathindex >= 0) ++g_PathStarts;
    i_pathposition = source->i_pathposition;
    i_pathpositionprevious = source->i_pathpositionprevious;
    i_pathspeed = source->i_pathspeed;
    i_pathscale = source->i_pathscale;
    i_pathorientation = source->i_pathorientation;
    i_pathend = source->i_pathend;
    i_timelineindex = source->i_timelineindex;
    timelinePrevious = source->timelinePrevious;
    i_timelineposition = source->i_timelineposition;
    i_timelinespeed = source->i_timelinespeed;
    i_timelinerunning = source->i_timelinerunning;
    i_timelineloop = source->i_timelineloop;
    creationCode = source->creationCode;
    outsideRoom = source->outsideRoom;
    Skeleton_CopyInstance(this, source);
    // The box came with the rest.
    InstanceGrid_Moved(this);
}

void CInstance::SetSpriteIndex(int32_t sprite) {
    // A skeleton belongs to the sprite it was made for.
    Skeleton_ReleaseInstance(this);
    i_spriteindex = sprite;
    int32_t frames = SpriteFrames(sprite);
    if (frames < 0) frames = 0;
    MarkDirty();
    // The index's integer part, held to the int range: a game's index of
    // 1e30 is past every frame, NaN counts as 0.
    if (Real_ClampToInt32(i_imageindex) >= frames) i_imageindex = 0;
}

void CInstance::SetMaskIndex(int32_t mask) {
    if (mask != i_maskindex) MarkDirty();
    i_maskindex = mask;
}
void CInstance::SetImageXScale(float scale) {
    if (scale != i_imagescalex) MarkDirty();
    i_imagescalex = scale;
}
void CInstance::SetImageYScale(float scale) {
    if (scale != i_imagescaley) MarkDirty();
    i_imagescaley = scale;
}
void CInstance::SetImageAngle(float angle) {
    if (angle != i_imageangle) MarkDirty();
    i_imageangle = angle;
}
void CInstance::SetPosition(float x, float y) {
    if (x != i_x || y != i_y) MarkDirty();
    i_x = x;
    i_y = y;
}

int32_t CInstance::GetAlarm(int32_t i) const { return uint32_t(i) < 12u ? i_timer[i] : -1; }
void CInstance::SetAlarm(int32_t i, int32_t value) {
    if (uint32_t(i) < 12u) i_timer[i] = value;
}

void CInstance::SetPathPosition(float p) { i_pathposition = p < 0 ? 0 : p > 1 ? 1 : p; }
void CInstance::SetPathPositionPrevious(float p) { i_pathpositionprevious = p < 0 ? 0 : p > 1 ? 1 : p; }

void CInstance::SetId(int32_t newId, bool rekey) {
    if (rekey) Instance_RemoveFromIdHash(this);
    i_id = newId;
    // The lists that answer instance_find hold the id as well.
    if (list) list->IdChanged(this);
    ObjectInstanceList::IdChanged(this);
    if (rekey) Instance_AddToIdHash(this);
}

void Instance_AddToIdHash(CInstance* instance) {
    if (!g_InstanceIdHash) g_InstanceIdHash = MEM_NEW(Hash<CInstance>, 512);
    // Every new instance is looked up before it is added, so the chains
    // are kept short however many instances a room makes.
    if (g_InstanceIdHash->Count() >= 2 * g_InstanceIdHash->BucketCount())
        g_InstanceIdHash->Rehash(4 * g_InstanceIdHash->BucketCount());
    g_InstanceIdHash->Insert(instance->i_id, instance);
}

void Instance_RemoveFromIdHash(CInstance* instance) {
    if (!g_InstanceIdHash) return;
    // Only this instance's own entry, older or newer than another's with the
    // same id: a copy that shares the id must not take the original's entry
    // away, nor leave its own behind to be found once it is deleted.
    g_InstanceIdHash->RemoveValue(instance->i_id, instance);
}

CInstance* InstanceTable_FindById(int32_t id) {
    if (id < 0 || !g_InstanceIdHash) return nullptr;
    return g_InstanceIdHash->Find(id);
}

void Instance_DeleteAll() {
    if (g_InstanceIdHash) {
        // Each instance leaves the table as it is deleted; the buckets are
        // emptied one after another.
        for (int32_t b = 0; b < g_InstanceIdHash->BucketCount(); ++b) {
            while (Hash<CInstance>::Node* node = g_InstanceIdHash->BucketFirst(b)) {
                CInstance* victim = node->value;
                g_InstanceIdHash->RemoveValue(node->key, victim);
                QBObjectBase_Free(victim);
            }
        }
        MEM_DELETE(g_InstanceIdHash);
        g_InstanceIdHash = nullptr;
    }
    Instance_ClearChangeLists();
}

void Instance_ClearChangeLists() {
    g_ObjectChangedInstances.Clear();
    g_DepthChangedInstances.Clear();
    g_ActivationChangedInstances.Clear();
}

void Instance_ForgetObject(const CObject* o) {
    for (InstanceChangeList* list : {&g_ObjectChangedInstances, &g_DepthChangedInstances, &g_ActivationChangedInstances})
        for (int32_t i = 0; i < list->Count(); ++i) list->Get(i)->ForgetObject(o);
    if (g_InstanceIdHash) g_InstanceIdHash->ForEach([o](int32_t, CInstance* i) { i->ForgetObject(o); });
}

void Instance_SetSpriteFrameCounter(SpriteFrameCounter counter) { g_SpriteFrames = counter; }

void Instance_SetRoomLists(const InstanceRoomLists* lists) {
    g_RoomLists = lists ? *lists : InstanceRoomLists{};
    InstanceGrid_SetActiveList(g_RoomLists.active);
}
CInstanceList* Instance_ActiveList() { return g_RoomLists.active; }
