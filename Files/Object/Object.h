// Object definitions: what instances are made from. The table of objects
// by index (holes where the package has none), their parents, twelve event
// rows, and the lists of their live instances (own, and own plus every
// descendant's).
#pragma once

#include <cstdint>

#include "Files/Object/ObjectInstanceList.h"

class CEvent;
class CInstance;
class PackageReader;

constexpr int32_t OBJECT_EVENT_ROWS = 12;
constexpr uint32_t OBJECT_FLAG_SOLID = 1, OBJECT_FLAG_VISIBLE = 2, OBJECT_FLAG_PERSISTENT = 4;

struct ObjectPhysicsPoint {
    float x, y;
};

struct ObjectEventRow {
    int32_t count;
    CEvent** events;  // by subtype; null where there is none
};

class CObject {
public:
    explicit CObject(int32_t index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    void Clear();
    void SetName(const char* text);
    void SetParent(int32_t index);

    // Own present event, null when none; a type above 11 or a negative
    // subtype reports "Invalid event argument".
    CEvent* GetEvent(int32_t type, int32_t subtype) const;
    bool CompileEvents();
    // Own or inherited through the parent indices.
    CEvent* FindEvent(int32_t type, int32_t subtype) const;
    bool HasEvent(int32_t type, int32_t subtype) const { return FindEvent(type, subtype) != nullptr; }
    bool HasAncestor(int32_t index) const;

    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    void ClearInstanceLists();

    uint32_t flags;
    int32_t spriteIndex;
    int32_t depth;
    int32_t parentIndex;
    int32_t maskIndex;
    char* name;
    int32_t index;
    bool physicsEnabled, physicsSensor;
    int32_t physicsShape;
    int32_t physicsGroup;
    float physicsDensity, physicsRestitution, physicsLinearDamping, physicsAngularDamping, physicsFriction;
    bool physicsAwake, physicsKinematic;
    int32_t pointCount;
    ObjectPhysicsPoint* points;
    CObject* parent;
    ObjectEventRow rows[OBJECT_EVENT_ROWS];
    ObjectInstanceList instances;
    ObjectInstanceList allInstances;
};

// The table.
extern int32_t g_ObjectCount;
void Object_InitTable();
// The OBJT reader: false (with the reason in the reader) for a damaged
// chunk, a parent cycle, more than twelve event rows or a subtype that
// cannot be a row index.
bool Object_Load(PackageReader& reader, uint64_t body, uint32_t length, int32_t version);
bool Object_Prepare();
void Object_LinkParents();
CObject* ObjectTable_Find(int32_t index);
bool Object_Exists(int32_t index);
const char* Object_GetName(int32_t index);  // "<undefined>" when none
int32_t Object_Find(const char* name);     // -1 when none
int32_t Object_Add();
// Live instances of the object lose their binding first.
void Object_Delete(int32_t index);
void Object_ClearInstanceLists();
void Object_FreeAll();
// The object whose code is being prepared or run (events set it too).
extern int32_t g_EventObject;
// Set when an object's sprite word carried the flag that ends the debug
// overlay's version banner in "*".
extern bool g_ObjectSpriteFlagSeen;
