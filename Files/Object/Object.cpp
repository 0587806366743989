/*
 * Keeps the game's objects in a hash by index, loads them from the package, and answers event and
 * ancestry questions about them. Loading reads all records, rejects parent cycles, and only then
 * turns parent indices into pointers, since a child may come before its parent. Both forms stay in
 * use: event and ancestor lookups walk parentIndex through the table, while the instance lists
 * walk the parent pointers. Adding an instance enters it in its own object's list and in the
 * inclusive lists up the chain, and removal walks the same chain. Deleting an object unhooks its
 * instances and children before freeing it.
 */
#include "Files/Object/Object.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Constants.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/VM.h"
#include "Files/Object/Event.h"
#include "Files/Object/Instance.h"
#include "Files/Runner/PackageReader.h"
#include "Files/Runner/PrepareGame.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

// One past the highest index in use, not the number of objects present: empty table entries and
// deleted objects leave holes, so loops up to it must expect a null lookup.
int32_t g_ObjectCount = 0;
bool g_ObjectSpriteFlagSeen = false;
int32_t g_EventObject = -1;

namespace {

// Made by Object_InitTable, gone after Object_FreeAll.
Hash<CObject>* g_ObjectHash = nullptr;

// Does nothing when there is no table, which lets Object_FreeAll run before the first one is made.
template <typename F>
void ForEachObject(F&& f) {
    if (g_ObjectHash) g_ObjectHash->ForEach(f);
}

constexpr int32_t kMaxParentIndex = 1000000;
// Subtypes are key codes (below 256), alarm, step, mouse and other numbers,
// or an object index for collisions; anything beyond both is no event any
// package holds, and would size a row from hostile bytes.
constexpr int32_t kMinSubtypeLimit = 1024;

// Leaves each row empty with a null pointer, so Clear can run again on the same object, as it does
// on construction, on loading and on destruction.
void FreeRows(CObject& o) {
    for (ObjectEventRow& row : o.rows) {
        for (int32_t j = 0; j < row.count; ++j) Event_Dispose(row.events[j]);
        MEM_FREE(row.events);
        row = ObjectEventRow{0, nullptr};
    }
}

// Rows are indexed directly by subtype and never shrink. A lone event of subtype 7 takes eight
// slots, and the seven others are null, which GetEvent reads as no event.
void GrowRow(ObjectEventRow& row, int32_t count) {
    if (count <= row.count) return;
    row.events = static_cast<CEvent**>(MEM_REALLOC(row.events, sizeof(CEvent*) * size_t(count)));
    for (int32_t j = row.count; j < count; ++j) row.events[j] = nullptr;
    row.count = count;
}

CObject* FindObject(int32_t index) { return ObjectTable_Find(index); }

bool ReadFloat(PackageReader& r, uint64_t at, float& out, const char* what) {
    uint32_t bits = 0;
    if (!r.U32(at, bits, what)) return false;
    std::memcpy(&out, &bits, 4);
    return true;
}

// One object record; the event part starts after the fixed words.
bool LoadRecord(PackageReader& r, CObject& o, uint64_t at, int32_t version) {
    uint32_t nameOffset = 0, sprite = 0;
    int32_t visible = 0, solid = 0, depth = 0, persistent = 0, parent = -1, mask = -1;
    if (!r.U32(at, nameOffset, "an object's name") || !r.U32(at + 4, sprite, "an object's sprite") ||
        !r.I32(at + 8, visible, "an object's flags") || !r.I32(at + 12, solid, "an object's flags") ||
        !r.I32(at + 16, depth, "an object's depth") || !r.I32(at + 20, persistent, "an object's flags") ||
        !r.I32(at + 24, parent, "an object's parent") || !r.I32(at + 28, mask, "an object's mask"))
        return false;
    // Resets to the defaults before the record is applied. Fields an older package lacks keep
    // them: below version 9, for example, the friction stays 0.2.
    o.Clear();
    const char* name = nullptr;
    if (!r.OptionalCString(nameOffset, name, "an object's name")) return false;
    o.SetName(name);
    // Bit 31 of a plain index is the banner flag; a word with bits 28-30
    // set is an index as it stands (-1 among them).
    if ((sprite & 0x70000000u) == 0) {
        // For example, 0x80000005 sets the flag and gives sprite 5, while 0xFFFFFFFF has bits
        // 28-30 set and stays -1.
        if (sprite & 0x80000000u) g_ObjectSpriteFlagSeen = true;
        o.spriteIndex = int32_t(sprite & 0x7FFFFFFFu);
    } else {
        o.spriteIndex = int32_t(sprite);
    }
    o.flags = (visible ? OBJECT_FLAG_VISIBLE : 0) | (solid ? OBJECT_FLAG_SOLID : 0) | (persistent ? OBJECT_FLAG_PERSISTENT : 0);
    o.depth = depth;
    o.parentIndex = parent;
    o.maskIndex = mask;
    uint64_t p = at + 32;
    if (version > 5) {
        int32_t enabled = 0, sensor = 0, points = 0;
        if (!r.I32(p, enabled, "an object's physics") || !r.I32(p + 4, sensor, "an object's physics") ||
            !r.I32(p + 8, o.physicsShape, "an object's physics") ||
            !ReadFloat(r, p + 12, o.physicsDensity, "an object's physics") ||
            !ReadFloat(r, p + 16, o.physicsRestitution, "an object's physics") ||
            !r.I32(p + 20, o.physicsGroup, "an object's physics") ||
            !ReadFloat(r, p + 24, o.physicsLinearDamping, "an object's physics") ||
            !ReadFloat(r, p + 28, o.physicsAngularDamping, "an object's physics") ||
            !r.I32(p + 32, points, "an object's physics"))
            return false;
        o.physicsEnabled = enabled != 0;
        o.physicsSensor = sensor != 0;
        p += 36;
        // The point count was read from the last word of the 36-byte block, but from version 9 on
        // another 12 bytes lie between it and the points themselves.
        if (version >= 9) {
            int32_t awake = 0, kinematic = 0;
            if (!ReadFloat(r, p, o.physicsFriction, "an object's physics") ||
                !r.I32(p + 4, awake, "an object's physics") || !r.I32(p + 8, kinematic, "an object's physics"))
                return false;
            o.physicsAwake = awake != 0;
            o.physicsKinematic = kinematic != 0;
            p += 12;
        }
        // Proves the whole point array lies within the data before anything is allocated, which is
        // why the float reads in the loop below ignore their results.
        if (points < 0 || !r.Need(p, uint64_t(points) * 8, "an object's physics points")) return false;
        o.pointCount = points;
        if (points > 0) {
            o.points = static_cast<ObjectPhysicsPoint*>(MEM_ALLOC(sizeof(ObjectPhysicsPoint) * size_t(points)));
            for (int32_t i = 0; i < points; ++i) {
                ReadFloat(r, p + 8 * uint64_t(i), o.points[i].x, "an object's physics points");
                ReadFloat(r, p + 8 * uint64_t(i) + 4, o.points[i].y, "an object's physics points");
            }
        }
        p += uint64_t(points) * 8;
    }
    uint32_t rowCount = 0;
    uint64_t rowTable = 0;
    if (!r.U32(p, rowCount, "an object's event rows")) return false;
    if (rowCount > uint32_t(OBJECT_EVENT_ROWS))
        return r.Fail("the object \"%s\" has %u event rows (at most %d)", o.name ? o.name : "", rowCount,
                      OBJECT_EVENT_ROWS);
    if (!r.Need(p + 4, uint64_t(rowCount) * 4, "an object's event rows")) return false;
    rowTable = p + 4;
    // Collision subtypes are object indices, so the limit grows with the game: 3000 objects allow
    // subtypes up to 2999, and 200 objects still allow up to 1023.
    int32_t subtypeLimit = g_ObjectCount > kMinSubtypeLimit ? g_ObjectCount : kMinSubtypeLimit;
    for (uint32_t row = 0; row < rowCount; ++row) {
        uint32_t listAt = 0, entries = 0;
        uint64_t entryTable = 0;
        if (!r.U32(rowTable + 4 * uint64_t(row), listAt, "an object's event row")) return false;
        if (listAt == 0) continue;  // offset 0: the row has no list
        // The list may use the bytes from its offset to the end of the package. With 1000 bytes,
        // offset 900 leaves 100; offset 1200 is clamped and leaves 0 instead of wrapping round.
        if (!r.OffsetTable(listAt, r.Size() - (listAt < r.Size() ? listAt : r.Size()), entries, entryTable,
                           "an object's event list"))
            return false;
        for (uint32_t k = 0; k < entries; ++k) {
            uint32_t entryAt = 0, subtype = 0, actions = 0, firstAction = 0;
            if (!r.U32(entryTable + 4 * uint64_t(k), entryAt, "an event entry")) return false;
            if (entryAt == 0) continue;
            if (!r.U32(entryAt, subtype, "an event's subtype") || !r.U32(entryAt + 4, actions, "an event's actions"))
                return false;
            if (subtype >= uint32_t(subtypeLimit))
                return r.Fail("the object \"%s\" has an event of type %u with subtype %u (at most %d)",
                              o.name ? o.name : "", row, subtype, subtypeLimit - 1);
            ObjectEventRow& events = o.rows[row];
            GrowRow(events, int32_t(subtype) + 1);
            // An entry without actions still gets a CEvent, and a subtype listed twice reuses the
            // first one.
            if (!events.events[subtype]) events.events[subtype] = MEM_NEW(CEvent);
            if (actions == 0) continue;
            int32_t codeIndex = -1;
            if (!r.U32(entryAt + 8, firstAction, "an event's action")) return false;
            if (firstAction == 0) continue;
            // The code index sits 32 bytes into the action. Only the first action is read,
            // whatever the action count says.
            if (!r.I32(uint64_t(firstAction) + 32, codeIndex, "an event's action")) return false;
            events.events[subtype]->Load(codeIndex);
        }
    }
    return true;
}

// A parent chain from the package must end: a cycle would make every walk
// up it endless.
bool CheckParentChains(PackageReader& r) {
    for (int32_t i = 0; i < g_ObjectCount; ++i) {
        CObject* o = FindObject(i);
        if (!o) continue;
        int32_t p = o->parentIndex;
        for (int32_t steps = 0; p >= 0 && FindObject(p); ++steps) {
            // The first test catches a cycle through the starting object. The step bound catches a
            // chain that runs into a cycle elsewhere: with parents 0 to 1, 1 to 2 and 2 to 1, a
            // walk from 0 never meets 0 again and stops at step 3.
            if (p == i || steps >= g_ObjectCount)
                return r.Fail("the object \"%s\" is its own ancestor (its parents form a cycle)", o->name ? o->name : "");
            p = FindObject(p)->parentIndex;
        }
    }
    return true;
}

}  // namespace

// The pointers and rows must be null before Clear runs, because it frees whatever they hold.
CObject::CObject(int32_t i) : name(nullptr), points(nullptr), rows{} {
    Clear();
    index = i;
}

CObject::~CObject() { Clear(); }

void CObject::Clear() {
    flags = OBJECT_FLAG_VISIBLE;
    spriteIndex = -1;
    depth = 0;
    parentIndex = -1;
    maskIndex = -1;
    parent = nullptr;
    MEM_FREE(name);
    name = nullptr;
    physicsEnabled = physicsSensor = false;
    physicsShape = 0;
    physicsGroup = 0;
    physicsDensity = physicsRestitution = physicsLinearDamping = physicsAngularDamping = 0;
    physicsFriction = 0.2f;
    physicsAwake = true;
    physicsKinematic = false;
    MEM_FREE(points);
    points = nullptr;
    pointCount = 0;
    FreeRows(*this);
    ClearInstanceLists();
}

// An empty text is stored as null, so a nameless object has one form. The old name is freed first,
// so the text must not point into it.
void CObject::SetName(const char* text) {
    MEM_FREE(name);
    name = text && text[0] ? VM_StrDup(text) : nullptr;
}

void CObject::SetParent(int32_t i) {
    parentIndex = i;
    if (i >= 0 && i < kMaxParentIndex) parent = ObjectTable_Find(i);
}

// Looks at this object alone, without its parents. An argument out of range is reported as a
// script error, while an event that is merely absent gives null quietly.
CEvent* CObject::GetEvent(int32_t type, int32_t subtype) const {
    if (subtype < 0 || type > 11 || type < 0) {
        ReportScriptError("Invalid event argument", true);
        return nullptr;
    }
    const ObjectEventRow& row = rows[type];
    if (subtype >= row.count || !row.events[subtype] || !row.events[subtype]->Present()) return nullptr;
    return row.events[subtype];
}

bool CObject::CompileEvents() { return true; }

// Searches this object and its ancestors for the exact subtype first. For a collision it then
// repeats the search with each ancestor of the other object. If object 5 has parent 3 and object 8
// has parent 6, the order for 5 against 8 is 5 with 8, 3 with 8, 5 with 6, 3 with 6.
CEvent* CObject::FindEvent(int32_t type, int32_t subtype) const {
    // The object count bounds every walk up the parents, whatever a
    // running game did to them.
    auto ownChain = [&](int32_t sub) -> CEvent* {
        const CObject* o = this;
        for (int32_t steps = 0; o && steps <= g_ObjectCount; ++steps) {
            if (CEvent* e = o->GetEvent(type, sub)) return e;
            if (o->parentIndex < 0) break;
            o = ObjectTable_Find(o->parentIndex);
        }
        return nullptr;
    };
    if (CEvent* e = ownChain(subtype)) return e;
    // Type 4 is the collision event, the one whose subtype names an object; for other types there
    // is no second chain to try.
    if (type != 4 || !ObjectTable_Find(subtype)) return nullptr;
    const CObject* other = ObjectTable_Find(subtype);
    for (int32_t steps = 0; other->parentIndex >= 0 && steps <= g_ObjectCount; ++steps) {
        int32_t ancestor = other->parentIndex;
        other = ObjectTable_Find(ancestor);
        if (!other) break;
        if (CEvent* e = ownChain(ancestor)) return e;
    }
    return nullptr;
}

// An object does not count as its own ancestor. The index is compared before it is looked up, so a
// parent index matches even when no such object exists.
bool CObject::HasAncestor(int32_t i) const {
    int32_t p = parentIndex;
    for (int32_t steps = 0; p >= 0 && steps <= g_ObjectCount; ++steps) {
        if (p == i) return true;
        const CObject* o = ObjectTable_Find(p);
        if (!o) return false;
        p = o->parentIndex;
    }
    return false;
}

// If object 5 has parent 3, the instance joins the instances of 5 alone, but the allInstances of
// both 5 and 3. Parents must be linked by then, as the walk follows the pointers.
void CObject::AddInstance(CInstance* instance) {
    instances.Add(instance);
    CObject* o = this;
    for (int32_t steps = 0; o && steps <= g_ObjectCount; ++steps, o = o->parent) o->allInstances.Add(instance);
    InstanceGrid_Linked(instance, this);
}

// Follows the parent pointers as they are now, so they must be the ones AddInstance followed, or
// an ancestor would keep the instance listed.
void CObject::RemoveInstance(CInstance* instance) {
    instances.Remove(instance);
    CObject* o = this;
    for (int32_t steps = 0; o && steps <= g_ObjectCount; ++steps, o = o->parent) o->allInstances.Remove(instance);
    InstanceGrid_Unlinked(instance, this);
}

void CObject::ClearInstanceLists() {
    // The grid is told before the lists are emptied, as the nodes are what lead to the instances.
    for (auto* n = instances.First(); n; n = n->next)
        if (n->item) InstanceGrid_Unlinked(n->item, this);
    instances.Clear();
    allInstances.Clear();
}

void Object_InitTable() {
    Object_FreeAll();
    g_ObjectHash = MEM_NEW(Hash<CObject>, 512);
    PrepareGame_SetStep(PREPARE_OBJECTS, Object_Prepare);
    // Object names resolve first in asset_get_index and asset_get_type.
    Code_Constant_SetFinder(ConstantResource::Object, Object_Find);
}

bool Object_Load(PackageReader& r, uint64_t body, uint32_t length, int32_t version) {
    uint32_t count = 0;
    uint64_t table = 0;
    if (!r.OffsetTable(body, length, count, table, "the object table")) return false;
    // Set before the records are read, because LoadRecord takes its subtype limit from it.
    g_ObjectCount = int32_t(count);
    if (!g_ObjectHash) g_ObjectHash = MEM_NEW(Hash<CObject>, 512);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        if (!r.U32(table + 4 * uint64_t(i), at, "the object table")) return false;
        // Offset 0 leaves a hole: the index stays counted but finds no object.
        if (at == 0) continue;
        CObject* o = MEM_NEW(CObject, int32_t(i));
        // Inserted before its record is read, so that after a failed load the object is still in
        // the table for Object_FreeAll to free.
        g_ObjectHash->Insert(int32_t(i), o);
        if (!LoadRecord(r, *o, at, version)) return false;
    }
    // Must pass before linking, or the parent pointers could form a loop.
    if (!CheckParentChains(r)) return false;
    Object_LinkParents();
    return true;
}

bool Object_Prepare() {
    g_OutputConsole.Output("Preparing %d objects:\n", g_ObjectCount);
    for (int32_t i = 0; i < g_ObjectCount; ++i) {
        CObject* o = ObjectTable_Find(i);
        if (!o) continue;
        g_OutputConsole.Output("\tObjects %d: %s\n", i, o->name ? o->name : "");
        g_EventObject = i;
        if (!o->CompileEvents()) return false;
    }
    // Repeats the linking done by Object_Load, so parent indices set in between get their pointers
    // too.
    Object_LinkParents();
    return true;
}

void Object_LinkParents() {
    ForEachObject([](int32_t, CObject* o) {
        if (o->parentIndex >= 0 && o->parentIndex < 100000)
            if (CObject* p = FindObject(o->parentIndex)) o->parent = p;
    });
}

CObject* ObjectTable_Find(int32_t index) { return g_ObjectHash ? g_ObjectHash->Find(index) : nullptr; }
bool Object_Exists(int32_t index) { return ObjectTable_Find(index) != nullptr; }

// Gives the same placeholder for an unknown index and for an object without a name, so the result
// is never null.
const char* Object_GetName(int32_t index) {
    CObject* o = ObjectTable_Find(index);
    return o && o->name ? o->name : "<undefined>";
}

// Walks the indices upward, so the lowest index wins when names repeat. The comparison is
// case-sensitive.
int32_t Object_Find(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < g_ObjectCount; ++i) {
        CObject* o = ObjectTable_Find(i);
        if (o && o->name && std::strcmp(o->name, name) == 0) return i;
    }
    return -1;
}

// Takes the next index at the end and never fills a hole. With 12 indices in use, the new object
// gets index 12 and the name "__newobject12".
int32_t Object_Add() {
    int32_t index = g_ObjectCount++;
    CObject* o = MEM_NEW(CObject, index);
    char name[32];
    std::snprintf(name, sizeof name, "__newobject%d", index);
    o->SetName(name);
    if (!g_ObjectHash) g_ObjectHash = MEM_NEW(Hash<CObject>, 512);
    g_ObjectHash->Insert(index, o);
    return index;
}

void Object_Delete(int32_t index) {
    CObject* o = ObjectTable_Find(index);
    if (!o) return;
    // Nothing may keep pointing at the freed object: its instances lose
    // their binding, children their parent pointer.
    while (ObjectInstanceList::Node* n = o->instances.First()) {
        CInstance* instance = n->item;
        o->RemoveInstance(instance);
        instance->ForgetObject(o);
    }
    Instance_ForgetObject(o);
    ForEachObject([o](int32_t, CObject* child) {
        if (child->parent == o) child->parent = nullptr;
    });
    // g_ObjectCount stays as it is, so the index becomes a hole and later objects keep theirs.
    g_ObjectHash->Remove(index);
    MEM_DELETE(o);
}

void Object_ClearInstanceLists() {
    ForEachObject([](int32_t, CObject* o) { o->ClearInstanceLists(); });
}

// The objects go before the table that leads to them. Clearing the pointer and the count makes
// later lookups find nothing until a new table is made.
void Object_FreeAll() {
    ForEachObject([](int32_t, CObject* o) { MEM_DELETE(o); });
    MEM_DELETE(g_ObjectHash);
    g_ObjectHash = nullptr;
    g_ObjectCount = 0;
}
