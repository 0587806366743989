// Instances: the live things of a room, each made from an object. The
// record with its defaults, binding to an object and changing object, the
// instance-id table, the depth-ordered instance list, copying one instance
// into another, and the setters that keep the bounding box honest. The
// room that owns the lists, motion, collisions, events and physics bodies
// build on this.
#pragma once

#include <cstdint>

#include "Files/Object/InstanceGrid.h"
#include "Files/Object/InstanceList.h"
#include "Files/Object/QBObjectBase.h"

class CObject;
class CCode;
class CPhysicsObject;
class CSkeletonInstance;
class CRoom;
struct ObjectListNode;

class CInstance : public QBObjectBase {
public:
    // Cells: the package's instance-variable slot count, all unset. link:
    // join the object's instance lists. Enters no room list or id table.
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool link);
    ~CInstance() override;

    void SetObject(int32_t objectIndex, bool link);
    // i_objindex is written here only: the object-changed list counts its
    // live members by it.
    void StoreObjectIndex(int32_t objectIndex);
    void ChangeObject(int32_t objectIndex);
    void RelinkAfterObjectChange();
    // The object is being deleted: no pointer to it may stay.
    void ForgetObject(const CObject* object);
    void Assign(const CInstance* source, bool link);

    void SetSpriteIndex(int32_t sprite);
    void SetMaskIndex(int32_t mask);
    void SetImageXScale(float scale);
    void SetImageYScale(float scale);
    void SetImageAngle(float angle);
    void SetPosition(float x, float y);
    int32_t GetAlarm(int32_t i) const;
    void SetAlarm(int32_t i, int32_t value);
    void SetPathPosition(float position);
    void SetPathPositionPrevious(float position);
    void SetPathSpeed(float speed) { i_pathspeed = speed; }
    // Every change of a listed instance's id comes here: its lists hold the
    // id as well (instance_find answers from them).
    void SetId(int32_t newId, bool rekey);
    // One line per named field ("name=value"), then the variable list.
    void DebugDump(struct tagIConsole* console) const;
    // The box must be made again before it is used; the instance grid
    // files the instance anew.
    void MarkDirty() {
        dirty = true;
        InstanceGrid_Moved(this);
    }

    // Space that puts i_visible at the start of a cache line in a slab
    // slot, whose instance begins 16 bytes into a line (InstanceSlab.cpp),
    // whatever the size of the object base before it: the 16 bytes below
    // come between.
    static constexpr size_t kDrawnLinePad = (64 - (16 + sizeof(QBObjectBase) + 16) % 64) % 64;
    template <size_t N>
    struct Pad {
        unsigned char bytes[N];
    };
    template <size_t N>
        requires(N == 0)
    struct Pad<N> {};
    [[no_unique_address]] Pad<kDrawnLinePad> m_drawnLinePad;

    // The flags a walk passing over an instance reads, with the link it
    // goes on by: a walk over hidden, marked or deactivated instances loads
    // one place of each.
    bool dirty = true;
    bool i_solid = false, i_persistent = false;
    bool destroying = false, carriedOver = false, created = false;
    CInstance* next = nullptr;
    // From i_visible to i_y: all that the room drawer's depth merge and
    // default draw read of an instance, 60 bytes that the instance slab
    // places on one cache line, right after the link above. i_marked and
    // i_deactivated are set through Instance_SetMarked and
    // Instance_SetDeactivated, so that the lists counting live instances
    // follow.
    bool i_visible = true, i_marked = false, i_deactivated = false;
    int32_t i_spriteindex = -1;
    CInstance* previous = nullptr;
    CObject* object = nullptr;
    float i_depth = 0;
    float i_imageindex = 0;
    float i_imagescalex = 1, i_imagescaley = 1;
    float i_imageangle = 0, i_imagealpha = 1;
    uint32_t i_imageblend = 0xFFFFFF;
    float i_x = 0, i_y = 0;
    float i_imagespeed = 1;
    float i_xstart = 0, i_ystart = 0, i_xprevious = 0, i_yprevious = 0;
    uint64_t creationStamp = 0;
    int32_t i_id = 0;
    int32_t i_objindex = 0;
    CPhysicsObject* physicsObject = nullptr;      // built by the physics subsystem
    CSkeletonInstance* skeletonInstance = nullptr; // built by the skeleton subsystem
    int32_t i_maskindex = -1;
    bool i_precise = false;
    float i_direction = 0, i_speed = 0, i_friction = 0, i_gravitydir = 270, i_gravity = 0;
    float i_hspeed = 0, i_vspeed = 0;
    int32_t i_bbox[4] = {0, 0, 0, 0};  // left, top, right, bottom
    int32_t i_timer[12];
    int32_t i_pathindex = -1;
    float i_pathposition = 0, i_pathpositionprevious = 0, i_pathspeed = 0, i_pathscale = 1, i_pathorientation = 0;
    int32_t i_pathend = 0;
    // Set when a path starts; 0 until then.
    float i_pathxstart = 0, i_pathystart = 0;
    int32_t i_timelineindex = -1;
    float timelinePrevious = 0, i_timelineposition = 0, i_timelinespeed = 1;
    bool i_timelinerunning = false, i_timelineloop = false;
    bool outsideRoom = false;
    CCode* creationCode = nullptr;  // the room's; not owned
    CObject* previousObject = nullptr;
    int32_t mouseState = 2;
    int32_t layerId = -1;
    bool inLayer = false;
    struct CLayerElement* layerElement = nullptr;  // the element that holds it while inLayer
    float recordedDepth = 0;
    // The depth the instance was placed by in a depth-ordered list; NaN when
    // it was appended out of order.
    float listedDepth = 0;
    // The room list that holds it (InstanceList.h) and its place in that
    // list's counted order; the first of its nodes in object lists
    // (ObjectInstanceList.h).
    CInstanceList* list = nullptr;
    struct CountedChunk* orderChunk = nullptr;
    ObjectListNode* objectNodes = nullptr;
    // The change lists (below) that hold the instance, one bit each.
    uint8_t changeLists = 0;
    // Built in a slab slot (InstanceSlab.h) rather than a block of its own.
    bool inSlab = false;
    // Its place in the lists the searches stand for and in the grid.
    InstanceGridPlace grid;
};

// The pass counter instances record at construction.
extern uint64_t g_EventPassStamp;
// Marks the instance destroyed: it takes no further part and leaves its
// room's lists at the room's next removal of marked instances.
void Instance_Mark(CInstance* instance);
// The flags that make an instance live (neither set): the lists that hold
// it count it again when that changes. Marking counts as a mark.
void Instance_SetMarked(CInstance* instance, bool marked);
void Instance_SetDeactivated(CInstance* instance, bool deactivated);
// Counts every mark ever made, so that a room can tell whether anything
// may have been marked since it last looked.
extern uint64_t g_InstanceMarks;
// Counts every path an instance has started (or brought along, copied,
// loaded or reactivated with it), so that a step can tell whether an
// instance may have begun to follow one since it last looked.
extern uint64_t g_PathStarts;
// Instances awaiting work at the end of a stage, each listed once. An
// instance leaves every such list when it is deleted.
class InstanceChangeList {
public:
    // bit: the list's own bit of an instance's changeLists, so that
    // membership is known without a search.
    explicit InstanceChangeList(uint8_t bit) : m_bit(bit) {}
    ~InstanceChangeList() { Clear(); }
    InstanceChangeList(const InstanceChangeList&) = delete;
    InstanceChangeList& operator=(const InstanceChangeList&) = delete;

    void AddUnique(CInstance* instance);
    void Remove(const CInstance* instance);
    bool Contains(const CInstance* instance) const;
    void Clear();  // gives its storage back
    int32_t Count() const { return m_count; }
    CInstance* Get(int32_t i) const { return i >= 0 && i < m_count ? m_items[i] : nullptr; }

    // Members that are live and of exactly this object index, counted as
    // members come and go and as their flags and object change.
    int32_t LiveWithObject(int32_t objectIndex) const;
    // A member is about to change (sign -1) or has changed (+1) its flags or
    // object index.
    void Recount(const CInstance* instance, int sign);

private:
    CInstance** m_items = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    uint8_t m_bit;
    struct LiveCounts* m_live = nullptr;
};
// Object changed, not yet in the new object's lists.
extern InstanceChangeList g_ObjectChangedInstances;
// Depth changed, to be re-sorted.
extern InstanceChangeList g_DepthChangedInstances;
// Activated in this stage, not yet moved to the active list.
extern InstanceChangeList g_ActivationChangedInstances;

void Instance_AddToIdHash(CInstance* instance);
void Instance_RemoveFromIdHash(CInstance* instance);
CInstance* InstanceTable_FindById(int32_t id);  // null for a negative id
// Deletes every instance of the id table and empties it.
void Instance_DeleteAll();
// Clears the pending change lists (after a stage, and at game end).
void Instance_ClearChangeLists();
// An object is being deleted: change lists forget it as a previous object.
void Instance_ForgetObject(const CObject* object);

// The sprite table tells an instance how many frames its sprite has; -1
// for no sprite. Until sprites exist there is none.
using SpriteFrameCounter = int32_t (*)(int32_t sprite);
void Instance_SetSpriteFrameCounter(SpriteFrameCounter counter);

// The room whose lists variable access and the instance searches walk. The
// rooms install theirs; until then there is none.
struct InstanceRoomLists {
    CInstanceList* active;
    CInstanceList* deactivated;
};
void Instance_SetRoomLists(const InstanceRoomLists* lists);
CInstanceList* Instance_ActiveList();
