// The object builtins of the resource family: reading and changing object
// definitions (the defaults instances take when they are made), parents,
// events, and adding and deleting objects. Unknown objects are ignored;
// getters then answer their defaults.
#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_ObjectParent.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Object/Event.h"
#include "Files/Object/EventLists.h"
#include "Files/Object/Object.h"

namespace {

// Gives each handler the common signature. The argument count has no name here, so the bodies
// cannot check it: they read as many arguments as their row in kObjectFunctions states, and the
// two must be changed together.
#define OBJECT_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)

// Null when the first argument names no object. Callers test the pointer before using it.
CObject* ArgObject(RValue* args) { return ObjectTable_Find(QBGetInt32(args, 0)); }

// Getters: the field of an existing object, else the default.
template <int32_t CObject::* Field>
void GetIntField(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CObject* o = ArgObject(args);
    // An answer of -1 is ambiguous: object_get_parent gives it for a missing object and for one
    // without a parent, and a depth may really be -1. Scripts tell these apart with object_exists.
    RValue_InitReal(&result, o ? o->*Field : -1);
}

template <uint32_t Flag>
void GetFlag(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CObject* o = ArgObject(args);
    RValue_InitReal(&result, o && (o->flags & Flag) ? 1 : 0);
}

template <int32_t CObject::* Field>
void SetIntField(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CObject* o = ArgObject(args);
    // Read before the object is tested, so the argument is converted even if the object turns out
    // not to exist. The value is stored without a range check.
    int32_t value = QBGetInt32(args, 1);
    if (o) o->*Field = value;
}

template <uint32_t Flag>
void SetFlag(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CObject* o = ArgObject(args);
    bool on = QBGetBool(args, 1);
    // Changes the one flag and leaves its neighbours alone: with flags 6 and Flag 2, switching off
    // gives 4, and switching on again gives 6.
    if (o) o->flags = on ? (o->flags | Flag) : (o->flags & ~Flag);
}

// Physics is a field of its own and not a bit in flags, so GetFlag cannot serve it.
OBJECT_BUILTIN(F_ObjectGetPhysics) {
    CObject* o = ArgObject(args);
    RValue_InitReal(&result, o && o->physicsEnabled ? 1 : 0);
}

// The parent index -1 counts as an ancestor of an object without a parent.
OBJECT_BUILTIN(F_ObjectIsAncestor) {
    CObject* o = ArgObject(args);
    int32_t ancestor = QBGetInt32(args, 1);
    bool found = false;
    // With object 7 under 4 and 4 under 2, asking for 2 compares 4, then 2, and stops. The object
    // itself is not compared at the start. The step limit ends the walk even if the parent links
    // form a loop.
    for (int32_t steps = 0; o && steps <= g_ObjectCount && !found; ++steps) {
        found = o->parentIndex == ancestor;
        o = ObjectTable_Find(o->parentIndex);
    }
    RValue_InitReal(&result, found ? 1 : 0);
}

OBJECT_BUILTIN(F_ObjectSetParent) {
    (void)result;
    int32_t object = Real_TruncateToInt32(QBGetReal(args, 0));
    int32_t parent = Real_TruncateToInt32(QBGetReal(args, 1));
    CObject* o = ObjectTable_Find(object);
    // Naming the object as its own parent, or an unknown object, is passed over without a report.
    if (parent == object || !o) return;
    // A negative parent skips both checks, since it asks for the parent to be removed.
    if (parent >= 0) {
        CObject* p = ObjectTable_Find(parent);
        if (!p) return ReportScriptError("Setting a non-existing parent.", false);
        // Must come before the links change: if 7 descends from 4, making 7 the parent of 4 would
        // close a loop.
        if (p->HasAncestor(object)) return ReportScriptError("Creating a cycle in the parent relation.", false);
    }
    Object_ReparentKeepingLists(object, parent);
    // Runs last, so that the lists are built with the new parent in place.
    ObjectEventLists_Build();
}

OBJECT_BUILTIN(F_ObjectEventClear) {
    (void)result;
    CObject* o = ArgObject(args);
    int32_t type = QBGetInt32(args, 1), subtype = QBGetInt32(args, 2);
    if (!o) return;
    // Clearing has no effect on the code of an event: the event keeps
    // running. Only the lists are built again.
    if (CEvent* e = o->GetEvent(type, subtype)) {
        e->Clear();
        // Skipped when the object has no such event, as nothing has changed then.
        ObjectEventLists_Build();
    }
}

OBJECT_BUILTIN(F_ObjectExists) { RValue_InitReal(&result, Object_Exists(QBGetInt32(args, 0)) ? 1 : 0); }
OBJECT_BUILTIN(F_ObjectGetName) { RValue_InitString(&result, Object_GetName(QBGetInt32(args, 0))); }
OBJECT_BUILTIN(F_ObjectAdd) {
    (void)args;
    RValue_InitReal(&result, Object_Add());
}

OBJECT_BUILTIN(F_ObjectDelete) {
    int32_t object = QBGetInt32(args, 0);
    // Deletion is the one builtin here that reports an unknown object itself and answers 0 for it.
    if (!Object_Exists(object)) {
        ReportScriptError("Trying to delete non-existing object.", false);
        RValue_InitReal(&result, 0);
        return;
    }
    Object_DeleteKeepingLists(object);
    RValue_InitReal(&result, 1);
}

OBJECT_BUILTIN(F_ObjectEventAdd) {
    (void)result, (void)args;
    g_OutputConsole.Output("object_event_add :: deprecated function\n");
}

#undef OBJECT_BUILTIN

struct ObjectRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
    // False on the rows that only answer a question, true on the set, add, delete and event rows.
    // It goes to Function_Add as the last argument.
    bool changes;
};

// A further plain field or flag needs just a row naming the matching template. The names
// object_name and object_get_name share one handler.
constexpr ObjectRegistration kObjectFunctions[] = {
    {"object_name", F_ObjectGetName, 1, false},
    {"object_exists", F_ObjectExists, 1, false},
    {"object_get_name", F_ObjectGetName, 1, false},
    {"object_get_sprite", GetIntField<&CObject::spriteIndex>, 1, false},
    {"object_get_solid", GetFlag<OBJECT_FLAG_SOLID>, 1, false},
    {"object_get_visible", GetFlag<OBJECT_FLAG_VISIBLE>, 1, false},
    {"object_get_depth", GetIntField<&CObject::depth>, 1, false},
    {"object_get_persistent", GetFlag<OBJECT_FLAG_PERSISTENT>, 1, false},
    {"object_get_mask", GetIntField<&CObject::maskIndex>, 1, false},
    {"object_get_parent", GetIntField<&CObject::parentIndex>, 1, false},
    {"object_get_physics", F_ObjectGetPhysics, 1, false},
    {"object_is_ancestor", F_ObjectIsAncestor, 2, false},
    {"object_set_sprite", SetIntField<&CObject::spriteIndex>, 2, true},
    {"object_set_solid", SetFlag<OBJECT_FLAG_SOLID>, 2, true},
    {"object_set_visible", SetFlag<OBJECT_FLAG_VISIBLE>, 2, true},
    {"object_set_depth", SetIntField<&CObject::depth>, 2, true},
    {"object_set_persistent", SetFlag<OBJECT_FLAG_PERSISTENT>, 2, true},
    {"object_set_mask", SetIntField<&CObject::maskIndex>, 2, true},
    {"object_set_parent", F_ObjectSetParent, 2, true},
    {"object_add", F_ObjectAdd, 0, true},
    {"object_delete", F_ObjectDelete, 1, true},
    {"object_event_clear", F_ObjectEventClear, 3, true},
    {"object_event_add", F_ObjectEventAdd, 4, true},
};

}  // namespace

void RegisterObjectFunctions() {
    for (const ObjectRegistration& r : kObjectFunctions) Function_Add(r.name, r.handler, r.argumentCount, r.changes);
}
