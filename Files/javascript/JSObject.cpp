#include "Files/javascript/JSObject.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/Runner/PackageFixups.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/VariableNames.h"
#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSNativeFunctions.h"
#include "Files/javascript/JSProperty.h"
#include "Files/javascript/JSThrow.h"
#include "Platform/CRC32.h"
#include "Platform/MemoryManager.h"

QBObjectBase* g_JSObjectPrototype = nullptr;
QBObjectBase* g_JSFunctionPrototype = nullptr;
QBObjectBase* g_JSArrayPrototype = nullptr;
QBObjectBase* g_JSBooleanPrototype = nullptr;
QBObjectBase* g_JSNumberPrototype = nullptr;
QBObjectBase* g_JSStringPrototype = nullptr;
QBObjectBase* g_JSDatePrototype = nullptr;
QBObjectBase* g_JSErrorPrototype = nullptr;
QBObjectBase* g_JSEvalErrorPrototype = nullptr;
QBObjectBase* g_JSRangeErrorPrototype = nullptr;
QBObjectBase* g_JSReferenceErrorPrototype = nullptr;
QBObjectBase* g_JSSyntaxErrorPrototype = nullptr;
QBObjectBase* g_JSTypeErrorPrototype = nullptr;
QBObjectBase* g_JSURIErrorPrototype = nullptr;

namespace {

constexpr uint32_t kWC = VALUE_FLAG_WRITABLE | VALUE_FLAG_CONFIGURABLE;
constexpr uint32_t kEWC = VALUE_FLAG_ENUMERABLE | kWC;

// Prototype chains come from scripts (Object.create, "[[Prototype]]" of a
// constructor's "prototype"); a walk stops after this many links so that a
// cycle cannot hang the runner.
constexpr int32_t kChainLimit = 100000;

// The name a lookup along a prototype chain is for, with its hash once
// taken: every object of the chain is searched with that one hash. Set for
// the length of the lookup (a getter's own lookups set theirs and put it
// back), so the text at that address stays the name throughout.
struct ChainName {
    const char* name = nullptr;
    int32_t hash = 0;
    bool hashed = false;
};
ChainName g_chainName;

class ChainNameScope {
public:
    explicit ChainNameScope(const char* name) : m_saved(g_chainName) { g_chainName = ChainName{name, 0, false}; }
    ~ChainNameScope() { g_chainName = m_saved; }
    ChainNameScope(const ChainNameScope&) = delete;
    ChainNameScope& operator=(const ChainNameScope&) = delete;

private:
    ChainName m_saved;
};

RValue* OwnNode(const QBObjectBase* object, const char* name) {
    if (!object) return nullptr;
    CVariableListNode* node = nullptr;
    // Names of digits go to the lists' table by number first.
    if (name && name == g_chainName.name && (name[0] < '0' || name[0] > '9')) {
        if (!g_chainName.hashed) g_chainName.hash = CVariableList::NameHash(name), g_chainName.hashed = true;
        node = object->properties->FindByName(name, g_chainName.hash);
    } else {
        node = object->properties->FindByName(name);
    }
    return node ? &node->value : nullptr;
}

// The internal names a call reads from its function object at every call,
// with their hashes taken once. A caller names them by the constants, so
// the text's address tells one; any other text is hashed as it comes.
struct HashedName {
    const char* name;
    int32_t hash;
};
const HashedName* CallNames() {
    static const HashedName names[] = {
        {JS_CALL_SCRIPT, CVariableList::NameHash(JS_CALL_SCRIPT)},
        {JS_CALL_CPP, CVariableList::NameHash(JS_CALL_CPP)},
        {JS_BUILTIN, CVariableList::NameHash(JS_BUILTIN)},
        {JS_CODE, CVariableList::NameHash(JS_CODE)},
        {JS_SCOPE, CVariableList::NameHash(JS_SCOPE)},
        {JS_CALL_CPP_BUILTIN, CVariableList::NameHash(JS_CALL_CPP_BUILTIN)},
        {JS_PRIMITIVE_VALUE, CVariableList::NameHash(JS_PRIMITIVE_VALUE)},
        {nullptr, 0},
    };
    return names;
}

RValue* OwnInternalNode(const QBObjectBase* object, const char* name) {
    if (!object || !name) return nullptr;
    for (const HashedName* h = CallNames(); h->name; ++h)
        if (h->name == name) {
            CVariableListNode* node = object->properties->FindByName(name, h->hash);
            return node ? &node->value : nullptr;
        }
    return OwnNode(object, name);
}

// The 129 builtin variable names that belong to the global object, in
// ascending byte order.
const char* const kGlobalBuiltinNames[] = {
    "application_surface", "argument", "argument0", "argument1", "argument10", "argument11", "argument12",
    "argument13", "argument14", "argument15", "argument2", "argument3", "argument4", "argument5", "argument6",
    "argument7", "argument8", "argument9", "argument_count", "argument_relative", "async_load", "background_alpha",
    "background_blend", "background_color", "background_colour", "background_foreground", "background_height",
    "background_hspeed", "background_htiled", "background_index", "background_showcolor", "background_showcolour",
    "background_visible", "background_vspeed", "background_vtiled", "background_width", "background_x",
    "background_xscale", "background_y", "background_yscale", "browser_height", "browser_width", "caption_health",
    "caption_lives", "caption_score", "craftloom_pro", "craftloom_registered", "craftloom_version", "current_day",
    "current_hour", "current_minute", "current_month", "current_second", "current_time", "current_weekday",
    "current_year", "cursor_sprite", "debug_mode", "delta_time", "display_aa", "error_last", "error_occurred",
    "event_action", "event_number", "event_object", "event_type", "fps", "fps_real", "game_display_name", "game_id",
    "game_project_name", "game_save_id", "health", "iap_data", "instance_count", "instance_id", "keyboard_key",
    "keyboard_lastchar", "keyboard_lastkey", "keyboard_string", "lives", "mouse_button", "mouse_lastbutton",
    "mouse_x", "mouse_y", "os_browser", "os_device", "os_type", "os_version", "pointer_invalid", "pointer_null",
    "program_directory", "room", "room_caption", "room_first", "room_height", "room_last", "room_persistent",
    "room_speed", "room_width", "score", "secure_mode", "show_health", "show_lives", "show_score", "temp_directory",
    "transition_color", "transition_kind", "transition_steps", "undefined", "view_angle", "view_current",
    "view_enabled", "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object", "view_surface_id",
    "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview", "view_xport", "view_xview",
    "view_yport", "view_yview", "webgl_enabled"};

}  // namespace

// ---- internal entries ----

namespace {

// The internal properties an object may hold in its own fields, by their
// bit in jsHeld. Held there, one is what an entry of the list would be,
// placed as the oldest of its bucket: it is made so only when its bucket
// holds no property yet (a walk over the buckets then meets it where the
// entry would stand).
struct HeldName {
    const char* name;
    uint8_t bit;
};
constexpr HeldName kHeldNames[] = {
    {JS_PROTOTYPE, kHeldPrototype},          {JS_CLASS, kHeldClass},
    {JS_EXTENSIBLE, kHeldExtensible},        {JS_GET_OWN_PROPERTY, kHeldGetOwnProperty},
    {JS_DEFINE_OWN_PROPERTY, kHeldDefineOwnProperty}, {JS_DELETE, kHeldDelete},
};

uint8_t HeldBitOf(const char* name) {
    // Every internal name begins "[["; its third letter and length pick
    // the one candidate.
    if (!name || name[0] != '[' || name[1] != '[') return 0;
    const char* candidate = nullptr;
    uint8_t bit = 0;
    switch (name[2]) {
    case 'P': candidate = JS_PROTOTYPE, bit = kHeldPrototype; break;
    case 'C': candidate = JS_CLASS, bit = kHeldClass; break;
    case 'E': candidate = JS_EXTENSIBLE, bit = kHeldExtensible; break;
    case 'G': candidate = JS_GET_OWN_PROPERTY, bit = kHeldGetOwnProperty; break;
    case 'D':
        if (name[3] == 'e' && name[4] == 'f') candidate = JS_DEFINE_OWN_PROPERTY, bit = kHeldDefineOwnProperty;
        else candidate = JS_DELETE, bit = kHeldDelete;
        break;
    default: return 0;
    }
    return std::strcmp(name, candidate) == 0 ? bit : 0;
}

int32_t HeldIndex(uint8_t bit) { return __builtin_ctz(bit); }

int32_t BucketOfName(const char* name) { return static_cast<int32_t>(CRC32_OfString(name)) & 63; }

// The runtime's class names, by the index objects keep (0: none), each a
// string the table keeps and held values lend. A class set from a text the
// table lacks is added; past 255 names the entry is kept in the list instead.
std::vector<RefString*>& ClassNames() {
    static std::vector<RefString*> names(1, nullptr);
    return names;
}

uint8_t ClassIndex(const char* text) {
    std::vector<RefString*>& names = ClassNames();
    for (size_t i = 1; i < names.size(); ++i)
        if (std::strcmp(names[i]->text, text) == 0) return static_cast<uint8_t>(i);
    if (names.size() > 255) return 0;
    names.push_back(RefString_New(text));
    return static_cast<uint8_t>(names.size() - 1);
}

// How many times the class names have been forgotten (at game end), which
// renumbers them.
uint32_t& ClassNamesForgotten() {
    static uint32_t times = 0;
    return times;
}

// A class name the runtime gives to objects it makes by the million: its
// index is looked up again only once the names have been forgotten.
struct KnownClass {
    const char* text;
    uint32_t lookedUp = 0;  // ClassNamesForgotten() + 1 when index was found
    uint8_t index = 0;
};

uint8_t KnownClassIndex(KnownClass& known) {
    if (known.lookedUp != ClassNamesForgotten() + 1) {
        known.index = ClassIndex(known.text);
        known.lookedUp = ClassNamesForgotten() + 1;
    }
    return known.index;
}

// The routine sets objects keep: "[[GetOwnProperty]]", "[[DefineOwnProperty]]"
// and "[[Delete]]", each a routine or null (whether an object holds each is
// its jsHeld bit). Objects of one kind share one.
struct RoutineSet {
    void* routine[3];
};
std::vector<RoutineSet>& RoutineSets() {
    static std::vector<RoutineSet> sets(1, RoutineSet{{nullptr, nullptr, nullptr}});
    return sets;
}

int32_t RoutineSlot(uint8_t bit) {
    return bit == kHeldGetOwnProperty ? 0 : bit == kHeldDefineOwnProperty ? 1 : 2;
}

// The index of the set that is `from` with one routine replaced; -1 past 255 sets.
int32_t RoutineSetWith(uint8_t from, int32_t slot, void* routine) {
    std::vector<RoutineSet>& sets = RoutineSets();
    RoutineSet wanted = sets[from];
    wanted.routine[slot] = routine;
    for (size_t i = 0; i < sets.size(); ++i)
        if (std::memcmp(&sets[i], &wanted, sizeof wanted) == 0) return static_cast<int32_t>(i);
    if (sets.size() > 255) return -1;
    sets.push_back(wanted);
    return static_cast<int32_t>(sets.size() - 1);
}

// A value that stands for a held internal property, for callers that ask
// for one as a value: a few at once stay valid.
RValue* Scratch() {
    static RValue ring[8];
    static uint32_t next = 0;
    return &ring[next++ & 7];
}

// The held value of one internal property, as its entry would hold it.
bool HeldValue(const QBObjectBase* o, uint8_t bit, RValue* out) {
    if (!o || !(o->jsHeld & bit)) return false;
    switch (bit) {
    case kHeldPrototype:
        if (o->jsPrototype) RValue_InitObject(out, o->jsPrototype);
        else out->val.v64 = 0, out->kind = VALUE_NULL;
        break;
    case kHeldClass:
        // Lent, as a property read lends its value: the table keeps the string.
        if (o->jsClass >= ClassNames().size()) return false;
        out->val.v64 = 0;
        out->val.str = ClassNames()[o->jsClass];
        out->kind = VALUE_STRING;
        break;
    case kHeldExtensible: RValue_InitReal(out, o->jsExtensible); break;
    default: RValue_InitPtr(out, RoutineSets()[o->jsRoutines].routine[RoutineSlot(bit)]); break;
    }
    out->flags = 0;
    return true;
}

// Whether the held form can take the value.
bool Holdable(uint8_t bit, const RValue& v) {
    switch (bit) {
    case kHeldPrototype: return v.Kind() == VALUE_NULL || (v.Kind() == VALUE_OBJECT);
    case kHeldClass: return v.Kind() == VALUE_STRING && RValue_GetString(&v);
    case kHeldExtensible: return v.Kind() == VALUE_REAL && (v.val.real == 0.0 || v.val.real == 1.0);
    default: return v.Kind() == VALUE_PTR;
    }
}

// A bucket where a new entry would be the only one a walk meets: no
// property (only internal entries) in it yet.
bool BucketHoldsNoProperty(const QBObjectBase* o, int32_t bucket) {
    for (CVariableListNode* n = o->properties->FirstInBucket(bucket); n && n->slot < 0 && (n->hash & 63) == bucket;
         n = n->next) {
        const char* key = n->key.Kind() == VALUE_STRING ? RValue_GetString(&n->key) : nullptr;
        if (!key || !JS_IsInternalName(key)) return false;
    }
    return true;
}

// Stores a held property; false when the fields cannot take it.
bool Hold(QBObjectBase* o, uint8_t bit, const RValue& v) {
    if (!Holdable(bit, v)) return false;
    switch (bit) {
    case kHeldPrototype: o->jsPrototype = v.Kind() == VALUE_OBJECT ? v.val.obj : nullptr; break;
    case kHeldClass: {
        uint8_t index = ClassIndex(RValue_GetString(&v));
        if (!index) return false;
        o->jsClass = index;
        break;
    }
    case kHeldExtensible: o->jsExtensible = v.val.real != 0.0; break;
    default: {
        int32_t set = RoutineSetWith(o->jsRoutines, RoutineSlot(bit), v.val.ptr);
        if (set < 0) return false;
        o->jsRoutines = static_cast<uint8_t>(set);
        break;
    }
    }
    o->jsHeld |= bit;
    return true;
}

}  // namespace

bool JS_IsInternalName(const char* name) { return name && name[0] == '[' && name[1] == '[' && name[2] != '\0'; }

uint64_t JS_HeldInternalBuckets(const QBObjectBase* object) {
    static const std::array<int32_t, 6> buckets = [] {
        std::array<int32_t, 6> b{};
        for (const HeldName& h : kHeldNames) b[size_t(HeldIndex(h.bit))] = BucketOfName(h.name);
        return b;
    }();
    uint64_t mask = 0;
    for (uint8_t held = object ? object->jsHeld : 0; held; held &= held - 1)
        mask |= uint64_t(1) << buckets[size_t(HeldIndex(held & -held))];
    return mask;
}

const char* JS_HeldInternalName(const QBObjectBase* object, int32_t bucket, int32_t k, const RValue** value) {
    for (const HeldName& h : kHeldNames) {
        if (!(object->jsHeld & h.bit) || BucketOfName(h.name) != bucket || k-- > 0) continue;
        RValue* v = Scratch();
        HeldValue(object, h.bit, v);
        *value = v;
        return h.name;
    }
    return nullptr;
}

RValue* JS_InternalOwn(const QBObjectBase* object, const char* name) {
    if (uint8_t bit = HeldBitOf(name); bit && object && (object->jsHeld & bit)) {
        RValue* v = Scratch();
        HeldValue(object, bit, v);
        return v;
    }
    return OwnInternalNode(object, name);
}

RValue* JS_InternalFind(const QBObjectBase* object, const char* name) {
    int32_t steps = 0;
    for (const QBObjectBase* o = object; o && steps < kChainLimit; o = JS_PrototypeOf(o), ++steps)
        if (RValue* v = JS_InternalOwn(o, name)) return v;
    return nullptr;
}

void JS_SetInternal(QBObjectBase* object, const char* name, const RValue& value) {
    CVariableListNode* node = object->properties->FindByName(name);
    if (uint8_t bit = HeldBitOf(name); bit && !node) {
        // Held where it is held already, or where it would be the only entry a walk meets.
        if (((object->jsHeld & bit) || BucketHoldsNoProperty(object, BucketOfName(name))) && Hold(object, bit, value))
            return;
        object->jsHeld &= static_cast<uint8_t>(~bit);
    }
    if (!node) {
        node = CVariableList::AllocNodeByName(name);
        object->properties->LinkNode(node);
    }
    RValue copy;
    RValue_Copy(&copy, &value);
    RValue_Free(&node->value);
    node->value = copy;
    node->value.flags = 0;
}

void JS_SetInternalObject(QBObjectBase* object, const char* name, QBObjectBase* value) {
    RValue v;
    if (value) RValue_InitObject(&v, value);
    else v.val.v64 = 0, v.flags = 0, v.kind = VALUE_NULL;
    JS_SetInternal(object, name, v);
}

void JS_SetInternalPointer(QBObjectBase* object, const char* name, void* value) {
    RValue v;
    RValue_InitPtr(&v, value);
    JS_SetInternal(object, name, v);
}

void JS_SetInternalString(QBObjectBase* object, const char* name, const char* value) {
    RValue v;
    RValue_InitString(&v, value);
    JS_SetInternal(object, name, v);
    RValue_Free(&v);
}

void JS_SetInternalReal(QBObjectBase* object, const char* name, double value) {
    RValue v;
    RValue_InitReal(&v, value);
    JS_SetInternal(object, name, v);
}

namespace {

// An internal method found on the object or along its chain: whether an
// entry was found, whether it holds a routine, and the routine.
struct FoundRoutine {
    bool found = false;
    bool isRoutine = false;
    void* routine = nullptr;
};

FoundRoutine FindRoutine(const QBObjectBase* object, uint8_t bit, const char* name) {
    FoundRoutine r;
    int32_t steps = 0;
    for (const QBObjectBase* o = object; o && steps < kChainLimit; o = JS_PrototypeOf(o), ++steps) {
        if (bit && (o->jsHeld & bit)) {
            r.found = r.isRoutine = true;
            r.routine = RoutineSets()[o->jsRoutines].routine[RoutineSlot(bit)];
            return r;
        }
        if (RValue* v = OwnNode(o, name)) {
            r.found = true;
            r.isRoutine = v->Kind() == VALUE_PTR;
            r.routine = r.isRoutine ? v->val.ptr : nullptr;
            return r;
        }
    }
    return r;
}

}  // namespace

void* JS_InternalRoutine(const QBObjectBase* object, const char* name) {
    uint8_t bit = HeldBitOf(name);
    if (bit == kHeldPrototype || bit == kHeldClass || bit == kHeldExtensible) bit = 0;
    return FindRoutine(object, bit, name).routine;
}

QBObjectBase* JS_PrototypeOf(const QBObjectBase* object) {
    if (!object) return nullptr;
    if (object->jsHeld & kHeldPrototype) return object->jsPrototype;
    RValue* v = OwnNode(object, JS_PROTOTYPE);
    return v && v->Kind() == VALUE_OBJECT ? v->val.obj : nullptr;
}

void JS_FreeClassNames() {
    std::vector<RefString*>& names = ClassNames();
    for (size_t i = 1; i < names.size(); ++i) RefString_ReleaseOrNull(names[i]);
    names.resize(1);
    ++ClassNamesForgotten();
}

const char* JS_ClassOf(const QBObjectBase* object) {
    if (object && (object->jsHeld & kHeldClass))
        return object->jsClass < ClassNames().size() ? ClassNames()[object->jsClass]->text : "";
    RValue* v = OwnNode(object, JS_CLASS);
    const char* text = v && v->Kind() == VALUE_STRING ? RValue_GetString(v) : nullptr;
    return text ? text : "";
}

bool JS_HasClass(const QBObjectBase* object, const char* className) {
    return std::strcmp(JS_ClassOf(object), className) == 0;
}

// ---- property access ----

RValue* JS_PropertyCell(QBObjectBase* object, const char* name) {
    // An object of few cells has one for a name only when the name's
    // (first) instance slot is one of them: those slots' names answer,
    // without a search of every name the game has.
    if (object != g_GlobalObject && object->count <= 4) {
        for (int32_t slot = 0; slot < object->count; ++slot)
            if (const char* text = Variable_PackageNameAt(false, slot); text && name && std::strcmp(text, name) == 0)
                return slot == 1 ? nullptr : object->Cell(slot);
        return nullptr;
    }
    int32_t slot = Variable_FindSlotForObject(object, name);
    if (slot == 1 && object != g_GlobalObject) return nullptr;
    return object->Cell(slot);
}

void JS_GetOwnProperty(QBObjectBase* object, RValue& out, const char* name) {
    FoundRoutine entry = FindRoutine(object, kHeldGetOwnProperty, JS_GET_OWN_PROPERTY);
    if (!entry.found) {
        RValue_InitUnset(&out);
        return;
    }
    if (!entry.isRoutine || !entry.routine) return;
    if (JS_IsInternalName(name)) {
        RValue_InitUnset(&out);
        return;
    }
    reinterpret_cast<JSGetOwnPropertyRoutine>(entry.routine)(object, out, name);
}

void JS_DefaultGetOwnProperty(QBObjectBase* object, RValue& out, const char* name) {
    RValue_InitUnset(&out);
    if (JS_IsInternalName(name)) return;
    if (RValue* v = OwnNode(object, name)) {
        out = *v;
    } else {
        if (RValue* cell = JS_PropertyCell(object, name)) out = *cell;
    }
    if (JS_IsAccessorObject(out)) {
        RValue accessor = out;
        RValue_InitUnset(&out);
        JS_CallGetter(object, out, accessor);
    }
}

void JS_GetProperty(QBObjectBase* object, RValue& out, const char* name) {
    ChainNameScope hashedOnce(name);
    int32_t steps = 0;
    for (QBObjectBase* o = object; o && steps < kChainLimit; o = JS_PrototypeOf(o), ++steps) {
        JS_GetOwnProperty(o, out, name);
        if (out.Kind() != VALUE_UNSET) return;
    }
    RValue_InitUnset(&out);
}

int32_t JS_Get(QBObjectBase* object, RValue& out, const char* name) {
    JS_GetProperty(object, out, name);
    if (out.Kind() == VALUE_UNDEFINED || out.Kind() == VALUE_UNSET) return 0;
    if (JS_IsAccessorObject(out)) {
        RValue accessor = out;
        RValue* getter = accessor.val.obj->Cell(0);
        RValue_InitUndefined(&out);
        if (getter && getter->Kind() != VALUE_UNDEFINED && getter->Kind() != VALUE_UNSET)
            JS_CallGetter(object, out, accessor);
    }
    return JS_ExceptionPending() ? JS_STATUS_THROWN : 0;
}

namespace {

// The stored own property as it is: an accessor stays an accessor. Objects
// with a [[GetOwnProperty]] of their own are asked through it.
void RawOwn(QBObjectBase* object, RValue& out, const char* name) {
    FoundRoutine entry = FindRoutine(object, kHeldGetOwnProperty, JS_GET_OWN_PROPERTY);
    int64_t index = 0;
    // Arrays and arguments objects keep their named properties as every
    // object does; only their elements need their own routine.
    bool plainName = entry.isRoutine &&
                     (entry.routine == reinterpret_cast<void*>(JS_DefaultGetOwnProperty) ||
                      ((entry.routine == reinterpret_cast<void*>(JS_ArrayGetOwnPropertyByName) ||
                        entry.routine == reinterpret_cast<void*>(JS_ArgumentsGetOwnProperty)) &&
                       !JS_IndexOfName(name, &index)));
    if (entry.isRoutine && !plainName) {
        JS_GetOwnProperty(object, out, name);
        return;
    }
    RValue_InitUnset(&out);
    if (!entry.found || JS_IsInternalName(name)) return;
    if (RValue* v = OwnNode(object, name)) {
        out = *v;
        return;
    }
    if (RValue* cell = JS_PropertyCell(object, name)) out = *cell;
}

void RawProperty(QBObjectBase* object, RValue& out, const char* name) {
    ChainNameScope hashedOnce(name);
    int32_t steps = 0;
    for (QBObjectBase* o = object; o && steps < kChainLimit; o = JS_PrototypeOf(o), ++steps) {
        RawOwn(o, out, name);
        if (out.Kind() != VALUE_UNSET) return;
    }
    RValue_InitUnset(&out);
}

}  // namespace

void JS_GetOwnPropertyStored(QBObjectBase* object, RValue& out, const char* name) { RawOwn(object, out, name); }

bool JS_CanPut(QBObjectBase* object, const char* name) {
    if (JS_IsInternalName(name)) return false;
    // Assignments must meet accessors as they are stored (the default
    // [[GetOwnProperty]] would run their getters), or no setter could run.
    RValue own;
    RawOwn(object, own, name);
    if (JS_IsAccessorObject(own)) {
        RValue* setter = own.val.obj->Cell(1);
        return setter && setter->Kind() != VALUE_UNDEFINED && setter->Kind() != VALUE_UNSET;
    }
    if (own.Kind() == VALUE_UNDEFINED || own.Kind() == VALUE_UNSET) {
        if (JS_PrototypeOf(object)) {
            RValue inherited;
            RawProperty(object, inherited, name);
            if (inherited.Kind() != VALUE_UNDEFINED && inherited.Kind() != VALUE_UNSET && !JS_IsAccessorObject(inherited))
                return (inherited.flags & VALUE_FLAG_WRITABLE) != 0;
        }
        return object->IsExtensible();
    }
    return (own.flags & VALUE_FLAG_WRITABLE) != 0;
}

namespace {

bool IsRoutine(const QBObjectBase* object, const char* name, void* routine) {
    return JS_InternalRoutine(object, name) == routine;
}

// The steps of JS_CanPut and JS_Put below for an object whose
// [[GetOwnProperty]] and [[DefineOwnProperty]] are the defaults, when the
// property of the name met on the way is data (or there is none): each is
// looked up once, where the steps look each up several times over. False,
// with nothing done, where they may meet more (an accessor, a prototype with
// routines of its own): the steps then run as written.
bool PutData(QBObjectBase* object, const RValue& value, const char* name, bool throwFlag) {
    if (JS_IsInternalName(name) || value.Kind() == VALUE_UNSET || JS_IsAccessorObject(value)) return false;
    if (!IsRoutine(object, JS_GET_OWN_PROPERTY, reinterpret_cast<void*>(JS_DefaultGetOwnProperty)) ||
        !IsRoutine(object, JS_DEFINE_OWN_PROPERTY, reinterpret_cast<void*>(JS_DefaultDefineOwnProperty)))
        return false;
    // Where the property is read (its named entry, else its cell) and where
    // a definition stores it (its cell, else its named entry).
    RValue* cell = JS_PropertyCell(object, name);
    CVariableListNode* node = object->properties->FindByName(name);
    const RValue* own = node ? &node->value : cell;
    auto reject = [&] {
        if (throwFlag) JS_ThrowTypeError("NoMessage");
        return true;
    };
    uint32_t flags = kEWC;
    if (own && own->Kind() != VALUE_UNSET && own->Kind() != VALUE_UNDEFINED) {
        if (JS_IsAccessorObject(*own)) return false;
        if (!(own->flags & VALUE_FLAG_WRITABLE)) return reject();
        flags = own->flags & kEWC;
    } else {
        // An inherited property of the name: the first along the chain.
        const RValue* inherited = nullptr;
        int32_t steps = 0;
        for (QBObjectBase* p = own ? nullptr : JS_PrototypeOf(object); p && steps < kChainLimit;
             p = JS_PrototypeOf(p), ++steps) {
            FoundRoutine entry = FindRoutine(p, kHeldGetOwnProperty, JS_GET_OWN_PROPERTY);
            if (!entry.found) continue;
            if (!entry.isRoutine || entry.routine != reinterpret_cast<void*>(JS_DefaultGetOwnProperty)) return false;
            CVariableListNode* found = p->properties->FindByName(name);
            const RValue* place = found ? &found->value : JS_PropertyCell(p, name);
            if (place && place->Kind() != VALUE_UNSET) {
                inherited = place;
                break;
            }
        }
        if (inherited && JS_IsAccessorObject(*inherited)) return false;
        // Whether the object takes new properties: [[Put]] asks its own
        // entry (none: it does), the definition the first along the chain
        // (none: it does not).
        const RValue* extensible = JS_InternalOwn(object, JS_EXTENSIBLE);
        bool ownSays = !extensible || extensible->Kind() == VALUE_UNSET || RValue_ToReal(extensible) != 0.0;
        if (!extensible) extensible = JS_InternalFind(object, JS_EXTENSIBLE);
        if (inherited && inherited->Kind() != VALUE_UNDEFINED) {
            if (!(inherited->flags & VALUE_FLAG_WRITABLE)) return reject();
        } else if (!ownSays) {
            return reject();
        }
        // The definition of a new property, which the object may refuse.
        if (!extensible || RValue_ToReal(extensible) <= 0.5) return true;
    }
    RValue* place = cell;
    if (!place) {
        if (!node) {
            node = CVariableList::AllocNodeByName(name);
            object->properties->LinkNode(node);
        }
        place = &node->value;
    }
    RValue copy;
    RValue_Copy(&copy, &value);
    RValue_Free(place);
    *place = copy;
    place->flags = flags;
    return true;
}

}  // namespace

void JS_Put(QBObjectBase* object, const RValue& value, const char* name, bool throwFlag) {
    if (PutData(object, value, name, throwFlag)) return;
    if (!JS_CanPut(object, name)) {
        if (throwFlag) JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue own;
    RawOwn(object, own, name);
    RValue descriptor = value;
    if (own.Kind() == VALUE_UNDEFINED || own.Kind() == VALUE_UNSET || JS_IsAccessorObject(own)) {
        RValue found;
        RawProperty(object, found, name);
        if (JS_IsAccessorObject(found)) {
            JS_CallSetter(object, value, found);
            return;
        }
        descriptor.flags = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;
        JS_DefineOwnProperty(object, name, descriptor, throwFlag);
        return;
    }
    descriptor.flags = own.flags & (VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE);
    const char* cls = JS_ClassOf(object);
    if (std::strcmp(cls, "Array") == 0) JS_ArrayPutByName(object, descriptor, name);
    else if (std::strcmp(cls, "Arguments") == 0) JS_ArgumentsPutByName(object, descriptor, name);
    else JS_DefineOwnProperty(object, name, descriptor, throwFlag);
}

// ---- objects ----

QBObjectBase* JS_NewObjectRecord() {
    // Cells 0 and 1 only: a property whose name has an instance slot is an
    // entry of the list, which walks meet where the cell would have been.
    QBObjectBase* o = QBObjectBase_AllocTwoCells(VALUE_UNSET);
    o->properties->PutSlotNamesFirst(true);
    return o;
}

namespace {

// The routine set of a plain object: the default "[[GetOwnProperty]]",
// "[[Delete]]" and "[[DefineOwnProperty]]".
uint8_t PlainRoutines() {
    static const uint8_t defaults = [] {
        int32_t set = RoutineSetWith(0, RoutineSlot(kHeldGetOwnProperty), reinterpret_cast<void*>(JS_DefaultGetOwnProperty));
        set = RoutineSetWith(uint8_t(set), RoutineSlot(kHeldDelete), reinterpret_cast<void*>(JS_DefaultDelete));
        return uint8_t(RoutineSetWith(uint8_t(set), RoutineSlot(kHeldDefineOwnProperty),
                                      reinterpret_cast<void*>(JS_DefaultDefineOwnProperty)));
    }();
    return defaults;
}

}  // namespace

QBObjectBase* JS_NewPlainObjectRecord(QBObjectBase* prototype) {
    QBObjectBase* o = JS_NewObjectRecord();
    // What setting "[[Prototype]]", "[[Class]]", "[[Extensible]]",
    // "[[GetOwnProperty]]", "[[Delete]]" and "[[DefineOwnProperty]]" in turn
    // leaves on a new object, set at once.
    static KnownClass objectClass{"Object"};
    o->jsPrototype = prototype;
    o->jsClass = KnownClassIndex(objectClass);
    o->jsExtensible = 1;
    o->jsRoutines = PlainRoutines();
    o->jsHeld = kHeldPrototype | kHeldClass | kHeldExtensible | kHeldGetOwnProperty | kHeldDelete |
                kHeldDefineOwnProperty;
    return o;
}

QBObjectBase* JS_NewPlainObjectRecord() { return JS_NewPlainObjectRecord(g_JSObjectPrototype); }

QBObjectBase* JS_NewArrayRecord(QBObjectBase* prototype) {
    // The routine set of an array: a plain object's with the array's own
    // "[[GetOwnProperty]]" and "[[DefineOwnProperty]]". Sets are never
    // forgotten, so the index found once stays right.
    static const int32_t arrayRoutines = [] {
        int32_t set = RoutineSetWith(PlainRoutines(), RoutineSlot(kHeldGetOwnProperty),
                                     reinterpret_cast<void*>(JS_ArrayGetOwnPropertyByName));
        return set < 0 ? set
                       : RoutineSetWith(uint8_t(set), RoutineSlot(kHeldDefineOwnProperty),
                                        reinterpret_cast<void*>(JS_ArrayDefineOwnProperty));
    }();
    QBObjectBase* a = JS_NewPlainObjectRecord(prototype);
    static KnownClass known{"Array"};
    const uint8_t arrayClass = KnownClassIndex(known);
    if (arrayClass && arrayRoutines >= 0) {
        a->jsClass = arrayClass;
        a->jsRoutines = uint8_t(arrayRoutines);
        return a;
    }
    // Fields that cannot take them: the entries go in the list.
    JS_SetInternalString(a, JS_CLASS, "Array");
    JS_SetInternalPointer(a, JS_GET_OWN_PROPERTY, reinterpret_cast<void*>(JS_ArrayGetOwnPropertyByName));
    JS_SetInternalPointer(a, JS_DEFINE_OWN_PROPERTY, reinterpret_cast<void*>(JS_ArrayDefineOwnProperty));
    return a;
}

void JS_NewPlainObject(RValue& result, CInstance*, CInstance*, int, RValue*) {
    QBObjectBase* o = JS_NewPlainObjectRecord();
    RValue_Free(&result);
    RValue_InitObject(&result, o);
}

void JS_GivePrototypeCell(QBObjectBase* owner) {
    QBObjectBase* prototype = JS_NewObjectRecord();
    RValue constructor;
    RValue_InitObject(&constructor, owner);
    prototype->AddPropertyValue("constructor", &constructor, kWC);
    JS_SetInternalObject(prototype, JS_PROTOTYPE, g_JSObjectPrototype);
    RValue* cell = owner->Cell(0);
    RValue_Free(cell);
    RValue_InitObject(cell, prototype);
    cell->flags = kWC;
}

QBObjectBase* JS_NewNativeFunction(BuiltinHandler routine, int32_t length, bool withConstruct) {
    QBObjectBase* f = JS_NewObjectRecord();
    JS_SetInternalObject(f, JS_PROTOTYPE, g_JSFunctionPrototype);
    JS_SetInternalString(f, JS_CLASS, "Function");
    JS_SetInternalReal(f, JS_EXTENSIBLE, 1.0);
    JS_SetInternalPointer(f, JS_CALL_CPP, reinterpret_cast<void*>(routine));
    JS_SetInternalPointer(f, JS_HAS_INSTANCE, reinterpret_cast<void*>(JS_DefaultHasInstance));
    if (withConstruct) JS_SetInternalPointer(f, JS_CONSTRUCT, reinterpret_cast<void*>(JS_NewPlainObject));
    f->AddPropertyReal("length", length, 0);
    JS_KeepNativeFunction(f, routine);
    return f;
}

// ---- accessors ----

QBObjectBase* JS_NewAccessorRecord() {
    QBObjectBase* a = QBObjectBase_Alloc(2, VALUE_UNSET);
    a->objectKind = OBJECT_KIND_ACCESSOR;
    return a;
}

QBObjectBase* JS_NewBuiltinAccessorFunction(void* routine, int32_t length) {
    QBObjectBase* f = JS_NewObjectRecord();
    JS_SetInternalObject(f, JS_PROTOTYPE, g_JSFunctionPrototype);
    JS_SetInternalString(f, JS_CLASS, "Function");
    JS_SetInternalReal(f, JS_EXTENSIBLE, 1.0);
    JS_SetInternalPointer(f, JS_CALL_CPP_BUILTIN, routine);
    JS_SetInternalPointer(f, JS_HAS_INSTANCE, reinterpret_cast<void*>(JS_DefaultHasInstance));
    JS_SetInternalPointer(f, JS_CONSTRUCT, reinterpret_cast<void*>(JS_NewPlainObject));
    f->AddPropertyReal("length", length, 0);
    return f;
}

QBObjectBase* JS_NewAccessorObject(BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    QBObjectBase* a = JS_NewAccessorRecord();
    if (getter) {
        a->cells[0].val.obj = JS_NewBuiltinAccessorFunction(reinterpret_cast<void*>(getter), 0);
        a->cells[0].kind = VALUE_ACCESSOR;
    }
    if (setter) {
        a->cells[1].val.obj = JS_NewBuiltinAccessorFunction(reinterpret_cast<void*>(setter), 1);
        a->cells[1].kind = VALUE_ACCESSOR;
    }
    return a;
}

bool JS_IsAccessorObject(const RValue& value) {
    return value.Kind() == VALUE_OBJECT && value.val.obj && value.val.obj->objectKind == OBJECT_KIND_ACCESSOR;
}

bool JS_IsPrimitive(const RValue& value) {
    switch (value.Kind()) {
    case VALUE_REAL: case VALUE_STRING: case VALUE_UNDEFINED: case VALUE_INT32:
    case VALUE_INT64: case VALUE_NULL: case VALUE_BOOL: return true;
    default: return false;
    }
}

bool IsBuiltinVariableName(const char* name) {
    if (!name) return false;
    for (const char* entry : kGlobalBuiltinNames)
        if (std::strcmp(entry, name) == 0) return true;
    return false;
}

// ---- Object.prototype ----

void JS_Object_prototype_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QBObjectBase* o = JS_ThisOf(self);
    const char* cls = o ? JS_ClassOf(o) : "Undefined";
    std::string text = "[object ";
    text += cls;
    text += ']';
    RValue_Free(&result);
    RValue_InitString(&result, text.c_str());
}

void JS_Object_prototype_valueOf(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    RValue_Free(&result);
    if (QBObjectBase* o = JS_ThisOf(self)) RValue_InitObject(&result, o);
    else RValue_InitUndefined(&result);
}

namespace {
// The own property named by argument 0 (converted to text); unset when none.
bool OwnByArgument(CInstance* self, int argc, RValue* args, RValue& own) {
    RValue_InitUnset(&own);
    QBObjectBase* o = JS_ThisOf(self);
    if (!o) return false;
    RValue undefined, name;
    RValue_InitUndefined(&undefined);
    RValue_InitUnset(&name);
    if (JS_ToString(name, argc > 0 ? args[0] : undefined) != JS_STATUS_OK) {
        RValue_Free(&name);
        return false;
    }
    JS_GetOwnProperty(o, own, RValue_GetString(&name));
    RValue_Free(&name);
    return true;
}
}  // namespace

void JS_Object_prototype_hasOwnProperty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue own;
    OwnByArgument(self, argc, args, own);
    RValue_Free(&result);
    RValue_InitBool(&result, own.Kind() != VALUE_UNSET);
}

void JS_Object_prototype_isPrototypeOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = JS_ThisOf(self);
    bool found = false;
    if (argc > 0 && args[0].kind == VALUE_OBJECT && args[0].val.obj) {
        int32_t steps = 0;
        for (QBObjectBase* p = JS_PrototypeOf(args[0].val.obj); p && steps < kChainLimit; p = JS_PrototypeOf(p), ++steps)
            if (p == o) {
                found = true;
                break;
            }
    }
    RValue_Free(&result);
    RValue_InitReal(&result, found ? 1.0 : 0.0);
}

void JS_Object_prototype_propertyIsEnumerable(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue own;
    OwnByArgument(self, argc, args, own);
    bool enumerable = own.Kind() != VALUE_UNSET && own.Kind() != VALUE_UNDEFINED && (own.flags & VALUE_FLAG_ENUMERABLE);
    RValue_Free(&result);
    RValue_InitReal(&result, enumerable ? 1.0 : 0.0);
}
