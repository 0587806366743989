/*
 * Defines, deletes and lists the own properties of script objects, and runs for-in loops on that
 * listing. A property is one RValue whose flags hold its attributes, kept in a cell, in the
 * element storage or in a named entry. Define and delete calls go to the object's own internal
 * routine, or to the defaults here if it has none. Both listing functions draw on NextOwn, which
 * moves a JSPropertyIterator on from place to place; one of them goes on into the prototypes, the
 * other stays on the object. A for-in loop makes the iterator, asks it for names, then deletes it.
 */
#include "Files/javascript/JSProperty.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Code/ScriptError.h"
#include "Files/Code/VMInstructions.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/VariableNames.h"
#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSElements.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSString.h"
#include "Files/javascript/JSThrow.h"
#include "Platform/CRC32.h"
#include "Platform/MemoryManager.h"

namespace {

// Serves both as the flags of an ordinary property, with all three attributes on, and as the mask
// that leaves other flag bits out of a comparison.
constexpr uint32_t kAttributes = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;
const char* const kForInImbalance =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

bool Absent(const RValue& v) { return v.Kind() == VALUE_UNSET || v.Kind() == VALUE_UNDEFINED; }

// Throws nothing itself: with throwFlag the caller gets JS_DEFINE_REJECTED_THROW and has to act on
// it, without it a plain 0.
int32_t Reject(bool throwFlag) { return throwFlag ? JS_DEFINE_REJECTED_THROW : 0; }

// The stored place of an own property: its named entry, else its cell.
RValue* OwnPlace(QBObjectBase* object, const char* name, CVariableListNode** node) {
    *node = object->properties->FindByName(name);
    // The named entry wins over a cell. A null node with a non-null result tells the caller that
    // the place is a cell, which can be emptied but not unlinked.
    if (*node) return &(*node)->value;
    return JS_PropertyCell(object, name);
}

// A field missing from the descriptor object reads as false, the same as one that is there and
// converts to false.
bool PropertyFlag(QBObjectBase* o, const char* name) {
    RValue v;
    JS_GetProperty(o, v, name);
    return v.Kind() != VALUE_UNSET && JS_ToBoolean(v);
}

// The outcome of the define is dropped, so a refusal goes unnoticed; JS_FromPropertyDescriptor
// calls this on an object it has just made.
void DefineBool(QBObjectBase* o, const char* name, bool b) {
    RValue v;
    RValue_InitBool(&v, b);
    v.flags = kAttributes;
    JS_DefineOwnProperty(o, name, v, false);
}

// Works on a copy because the flags are replaced: the attributes value came with must not become
// those of the new property.
void DefineValue(QBObjectBase* o, const char* name, const RValue& value) {
    RValue v = value;
    v.flags = kAttributes;
    JS_DefineOwnProperty(o, name, v, false);
}

// The places of an object's own names in the order NextOwn visits them. The phase moves forward
// only, and position counts cells in the first phase and elements in the third.
enum IteratorPhase : int32_t { kCells, kSlotNames, kElements, kNamed, kDone };

// The elements an array or arguments object keeps in its cell 1. The
// global object's cell 1 is a global variable, and a world instance's an
// instance variable: neither holds elements, whatever object it names.
QBObjectBase* ElementStorage(QBObjectBase* o) {
    // A cell 1 that names the object itself is refused too, or the object's own cells would be
    // listed again as its elements.
    if (o->objectKind != OBJECT_KIND_PLAIN || o == g_GlobalObject) return nullptr;
    RValue* storage = o->Cell(1);
    return storage && storage->Kind() == VALUE_OBJECT && storage->val.obj && storage->val.obj != o ? storage->val.obj
                                                                                                   : nullptr;
}

// Keeps the low six bits, so the result is 0 to 63 even when the cast gives a negative number. It
// has to agree with the bucket the property list picks for the same name, or unstored indices
// would be met in the wrong place.
int32_t BucketOfName(const char* name) { return static_cast<int32_t>(CRC32_OfString(name)) & 63; }

// A String object's index properties without entries stand where their
// entries would: in their buckets, older than every named entry (they were
// made with the object), so after a bucket's nodes, the highest index first.
void OrderUnstoredIndices(JSPropertyIterator* it) {
    // A counting sort by bucket. Were indices 0, 1 and 2 to fall in buckets 5, 9 and 5, unstored
    // would become 2, 0, 1: bucket 5 owns places 0 and 1, bucket 9 owns place 2.
    const int64_t count = JS_StringUnstoredIndexCount(it->object);
    it->unstored.clear();
    // Both tables are reset before the early return, so an object without such indices leaves
    // nothing behind from an earlier ordering.
    it->unstoredFrom.fill(0);
    if (count <= 0) return;
    std::vector<uint8_t> bucket(static_cast<size_t>(count));
    char text[32];
    for (int64_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(i));
        bucket[size_t(i)] = static_cast<uint8_t>(BucketOfName(text));
        // Counted one place up, so that the running sum below turns unstoredFrom[b] into the start
        // of bucket b and unstoredFrom[b + 1] into its end.
        ++it->unstoredFrom[bucket[size_t(i)] + 1];
    }
    for (int b = 0; b < 64; ++b) it->unstoredFrom[b + 1] += it->unstoredFrom[b];
    // The fill moves these starts forward as it writes; unstoredFrom itself has to keep the
    // original bounds for later lookups.
    std::array<int64_t, 65> at = it->unstoredFrom;
    it->unstored.resize(static_cast<size_t>(count));
    // Going from the highest index down puts the highest first within each bucket.
    for (int64_t i = count; i > 0; --i) it->unstored[size_t(at[bucket[size_t(i - 1)]]++)] = i - 1;
}

int64_t UnstoredIn(const JSPropertyIterator* it, int32_t bucket) {
    return it->unstored.empty() ? 0 : it->unstoredFrom[bucket + 1] - it->unstoredFrom[bucket];
}

// One bit per bucket that has something to visit after its nodes: internal properties held in
// fields, or indices without an entry. The cursor is given this mask to know where to stop for a
// tail.
uint64_t Tails(const JSPropertyIterator* it) {
    uint64_t tails = JS_HeldInternalBuckets(it->object);
    for (int32_t b = 0; b < 64; ++b)
        if (UnstoredIn(it, b) > 0) tails |= uint64_t(1) << b;
    return tails;
}

// Deleting or defining an index property made the entries, each where the
// walk meets it now: a walk resting at one rests at its entry.
void NoteStoredIndices(JSPropertyIterator* it) {
    // Does its work once: unstored is emptied below, so later calls return here.
    if (it->unstored.empty() || JS_StringHoldsUnstoredIndices(it->object)) return;
    // The cursor's place is read, and the index it rests at looked up, while the old tables still
    // stand; once they are cleared the place can't be translated.
    const int32_t t = it->cursor.TailBucket();
    const int64_t k = it->cursor.TailAt();
    CVariableListNode* at = nullptr;
    if (t >= 0 && k < UnstoredIn(it, t)) {
        const std::string name = std::to_string(it->unstored[size_t(it->unstoredFrom[t] + k)]);
        at = it->object->properties->FindByName(name.c_str());
    }
    // The tail loses its leading indices, so a place among the held properties moves down by their
    // number: place 3 behind two indices becomes place 1.
    const int64_t heldAt = t >= 0 ? k - UnstoredIn(it, t) : 0;
    it->unstored.clear();
    // Computed after the clear, so the mask now covers just the buckets with properties held in
    // fields.
    it->cursor.SetTails(Tails(it));
    // Among the internal properties held in fields: at the same one.
    if (at) it->cursor.MoveTo(at);
    else if (t >= 0) it->cursor.MoveToTail(t, int32_t(heldAt));
}

// The entries of a bucket's tail.
int64_t TailLength(JSPropertyIterator* it, int32_t bucket) {
    // Counted afresh on each call by asking for held names until none comes back, so a tail that
    // changed between two names is measured as it is now.
    int64_t n = UnstoredIn(it, bucket);
    const RValue* value = nullptr;
    for (int32_t k = 0; JS_HeldInternalName(it->object, bucket, k, &value); ++k) ++n;
    return n;
}

// The k-th entry of a bucket's tail: an index without an entry, else an
// internal property held in a field. False past the tail's end.
bool TailEntry(JSPropertyIterator* it, int32_t bucket, int64_t k, std::string* name, const RValue** value) {
    // One shared value stands for all indices without an entry. It carries the three attributes,
    // so an attribute mask lets it through, but it is undefined and not the character at that
    // index.
    static const RValue kUnstoredIndex = [] {
        RValue v;
        RValue_InitUndefined(&v);
        v.flags = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;
        return v;
    }();
    const int64_t indices = UnstoredIn(it, bucket);
    if (k < indices) {
        *name = std::to_string(it->unstored[size_t(it->unstoredFrom[bucket] + k)]);
        *value = &kUnstoredIndex;
        return true;
    }
    // Held properties are numbered from 0 after the indices: with two indices in the bucket, k = 3
    // asks for held property 1.
    const char* held = JS_HeldInternalName(it->object, bucket, int32_t(k - indices), value);
    if (!held) return false;
    *name = held;
    return true;
}

// The next name the object holds and the value it holds under it (as
// stored); false at the end of the object's own names. As a walk over the
// object's entries, the place it rests is taken at once after each name:
// what is added or deleted before the next name is asked for is met, or
// not, by where it stands from that place.
// An element's name is left to the caller when it asks for its index.
bool NextOwn(JSPropertyIterator* it, std::string* name, const RValue** value, int64_t* index = nullptr) {
    // Each pass either returns a name or moves the iterator on. Counts and storage are read again
    // on every call, because a script may have changed the object since the last name.
    QBObjectBase* o = it->object;
    for (;;) {
        switch (it->phase) {
        case kCells: {
            const bool global = o == g_GlobalObject;
            if (it->position < o->count) {
                // The position moves on before the cell is tested, so a skipped cell isn't looked
                // at again.
                const int64_t i = it->position++;
                // Cell i is looked up under id 100000 + i, so cell 2 under 100002; the global
                // object's names come from the global scope.
                const char* text = Variable_GetName(nullptr, global ? INSTANCE_GLOBAL : INSTANCE_SELF, 100000 + int32_t(i));
                if (o->cells[i].Kind() == VALUE_UNSET || !text) continue;
                *name = text;
                *value = &o->cells[i];
                return true;
            }
            it->phase = kSlotNames;
            it->cursor.Start(o->properties, o->properties->First());
            continue;
        }
        case kSlotNames:
            // Takes entries from the front of the list while they have a slot number. The first
            // one without a slot ends this phase and is left for a later one.
            if (CVariableListNode* n = it->cursor.Node(); n && n->slot >= 0) {
                it->cursor.Take();
                *name = RValue_GetString(&n->key);
                *value = &n->value;
                return true;
            }
            it->phase = kElements;
            // The same counter now starts over for the elements.
            it->position = 0;
            continue;
        case kElements:
            if (QBObjectBase* storage = ElementStorage(o); storage && it->position < storage->count) {
                const int64_t i = it->position++;
                // Holes are passed over: with element 1 unset among three, the walk gives 0 and 2.
                if (storage->cells[i].Kind() == VALUE_UNSET) continue;
                // Spares building a string for each element when the caller works with numbers;
                // the name is emptied so that none from an earlier step remains.
                if (index) {
                    name->clear();
                    *index = i;
                } else {
                    *name = std::to_string(i);
                }
                *value = &storage->cells[i];
                return true;
            }
            it->phase = kNamed;
            // The walk over the buckets starts where they start now:
            // entries added while the walk was at the elements come in.
            OrderUnstoredIndices(it);
            // The indices must be ordered first, since Tails reads the tables that ordering fills.
            it->cursor.StartInBuckets(o->properties, Tails(it));
            continue;
        case kNamed: {
            // Has to come before the cursor is read: entries made since the last name turn the
            // indices of a tail into ordinary nodes.
            NoteStoredIndices(it);
            if (const int32_t t = it->cursor.TailBucket(); t >= 0) {
                const bool found = TailEntry(it, t, it->cursor.TailAt(), name, value);
                // The cursor is moved past the entry before it is returned, and out of the tail
                // after the last one, so the next call starts at the right place.
                it->cursor.NextInTail();
                if (it->cursor.TailAt() >= TailLength(it, t)) it->cursor.LeaveTail();
                // Nothing is found when the tail has become shorter than the cursor's place; the
                // walk then simply goes on.
                if (found) return true;
                continue;
            }
            CVariableListNode* n = it->cursor.Take();
            if (!n) {
                it->phase = kDone;
                it->cursor.Stop();
                continue;
            }
            const char* text = n->key.Kind() == VALUE_STRING ? RValue_GetString(&n->key) : nullptr;
            if (!text) continue;
            *name = text;
            *value = &n->value;
            return true;
        }
        default:
            return false;
        }
    }
}

// Compares the raw payload, not what it points to: two strings match when they share one payload,
// and equal text alone isn't enough. The flags must match too.
bool SameStored(const RValue& a, const RValue& b) {
    return a.Kind() == b.Kind() && a.val.v64 == b.val.v64 && a.flags == b.flags;
}

// The iterator held by a for-in value, or null.
JSPropertyIterator* IteratorOf(const RValue& v) {
    // Callers treat null as a loop whose iterator isn't where it should be, and report
    // kForInImbalance.
    return v.Kind() == VALUE_ITERATOR ? static_cast<JSPropertyIterator*>(v.val.ptr) : nullptr;
}

}  // namespace

// A descriptor is a single RValue: the flags hold the attributes, and the value is either the data
// or an accessor record. Unset and undefined both fail this test.
bool JS_IsDataDescriptor(const RValue& d) { return !Absent(d) && !JS_IsAccessorObject(d); }
bool JS_IsAccessorDescriptor(const RValue& d) { return JS_IsAccessorObject(d); }
bool JS_IsGenericDescriptor(const RValue& d) { return d.Kind() == VALUE_UNSET; }

// Returns 0 on success and 1 when object is no object, when get or set is neither undefined nor
// callable, or when data and accessor fields are mixed. {value: 5, writable: true} gives 5 with
// just the writable flag; {value: 5, get: f} fails. After a failure out may already be partly
// filled.
int32_t JS_ToPropertyDescriptor(RValue& out, const RValue& object) {
    QBObjectBase* o = JS_ObjectOf(object);
    if (!o) return 1;
    RValue_InitUndefined(&out);
    bool isData = false;
    RValue value;
    JS_GetProperty(o, value, "value");
    if (value.Kind() != VALUE_UNSET) {
        out = value;
        out.flags = 0;
        isData = true;
    }
    uint32_t flags = 0;
    if (PropertyFlag(o, "enumerable")) flags |= VALUE_FLAG_ENUMERABLE;
    if (PropertyFlag(o, "configurable")) flags |= VALUE_FLAG_CONFIGURABLE;
    RValue writable;
    JS_GetProperty(o, writable, "writable");
    // The mere presence of writable makes this a data descriptor, even when it is false, so a
    // getter or setter beside it is refused below.
    if (writable.Kind() != VALUE_UNSET) {
        isData = true;
        if (JS_ToBoolean(writable)) flags |= VALUE_FLAG_WRITABLE;
    }
    // Replaces whatever flags out had. The attributes are gathered from zero, so those the
    // descriptor object leaves out are off.
    out.flags = flags;
    const char* halves[2] = {"get", "set"};
    for (int half = 0; half < 2; ++half) {
        RValue f;
        JS_GetProperty(o, f, halves[half]);
        if (f.Kind() == VALUE_UNSET) continue;
        // An undefined half is allowed and still makes the descriptor an accessor, with that half
        // left as the new record had it.
        if (f.Kind() != VALUE_UNDEFINED && !JS_IsCallable(f)) return 1;
        if (isData) return 1;
        // The first half found makes the record and the second adds to it. Making it overwrites
        // out, so the attributes are set again.
        if (!JS_IsAccessorObject(out)) {
            RValue_InitObject(&out, JS_NewAccessorRecord());
            out.flags = flags;
        }
        if (f.Kind() == VALUE_OBJECT) {
            // Cell 0 is the getter and cell 1 the setter; the kind VALUE_ACCESSOR marks a half as
            // filled, which JS_FromPropertyDescriptor tests when reading it back.
            out.val.obj->cells[half].val.obj = f.val.obj;
            out.val.obj->cells[half].kind = VALUE_ACCESSOR;
        }
    }
    return 0;
}

// The reverse of JS_ToPropertyDescriptor: an accessor gives get and set, data gives value and
// writable, and both give enumerable and configurable. With nothing described, out is undefined
// rather than an object.
void JS_FromPropertyDescriptor(RValue& out, const RValue& d) {
    if (Absent(d)) {
        RValue_InitUndefined(&out);
        return;
    }
    JS_NewPlainObject(out, nullptr, nullptr, 0, nullptr);
    QBObjectBase* o = out.val.obj;
    if (JS_IsAccessorDescriptor(d)) {
        const char* halves[2] = {"get", "set"};
        for (int half = 0; half < 2; ++half) {
            RValue v;
            RValue* cell = d.val.obj->Cell(half);
            if (cell && cell->Kind() == VALUE_ACCESSOR) RValue_InitObject(&v, cell->val.obj);
            else RValue_InitUndefined(&v);
            DefineValue(o, halves[half], v);
        }
    } else {
        // The described attributes go into the booleans below; the field "value" itself is an
        // ordinary property with all attributes on.
        DefineValue(o, "value", d);
        DefineBool(o, "writable", d.flags & VALUE_FLAG_WRITABLE);
    }
    DefineBool(o, "enumerable", d.flags & VALUE_FLAG_ENUMERABLE);
    DefineBool(o, "configurable", d.flags & VALUE_FLAG_CONFIGURABLE);
}

bool JS_SameValueForDefine(const RValue& a, const RValue& b) {
    uint32_t kind = a.Kind();
    if (kind != b.Kind()) return false;
    switch (kind) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: {
        double x, y;
        std::memcpy(&x, &a.val, 8);
        std::memcpy(&y, &b.val, 8);
        return x == y;
    }
    case VALUE_STRING: {
        // Text is compared, not the payload, and a string without text counts as empty.
        const char* x = RValue_GetString(&a);
        const char* y = RValue_GetString(&b);
        return std::strcmp(x ? x : "", y ? y : "") == 0;
    }
    case VALUE_UNDEFINED: case VALUE_NULL: return true;
    case VALUE_OBJECT: return a.val.obj == b.val.obj;
    default: return false;
    }
}

// An object with its own JS_DEFINE_OWN_PROPERTY routine decides for itself how a define works; the
// checks of the default then apply only if that routine makes them.
int32_t JS_DefineOwnProperty(QBObjectBase* object, const char* name, const RValue& descriptor, bool throwFlag) {
    auto routine = reinterpret_cast<JSDefineOwnPropertyRoutine>(JS_InternalRoutine(object, JS_DEFINE_OWN_PROPERTY));
    if (!routine) routine = JS_DefaultDefineOwnProperty;
    return routine(object, name, descriptor, throwFlag);
}

int32_t JS_DefaultDefineOwnProperty(QBObjectBase* object, const char* name, const RValue& d, bool throwFlag) {
    // Internal entries are no properties: nothing a script names reaches them.
    if (JS_IsInternalName(name)) return Reject(throwFlag);
    // The property as stored: an accessor is compared as an accessor, and
    // its getter does not run.
    RValue current;
    JS_GetOwnPropertyStored(object, current, name);
    RValue* extensible = JS_InternalFind(object, JS_EXTENSIBLE);
    // An object without the JS_EXTENSIBLE entry counts as not extensible, so it takes no new
    // properties.
    bool canExtend = extensible && RValue_ToReal(extensible) > 0.5;
    bool store = false;
    if (Absent(current)) {
        if (!canExtend) return Reject(throwFlag);
        store = true;
    } else if (d.Kind() == VALUE_UNSET) {
        return 1;
    } else if (JS_SameValueForDefine(current, d) && (current.flags & kAttributes) == (d.flags & kAttributes)) {
        // Redefining a property as it already is succeeds without a write, even when it is neither
        // writable nor configurable.
        return 1;
    } else {
        bool configurable = current.flags & VALUE_FLAG_CONFIGURABLE;
        if (!configurable) {
            // A property that isn't configurable can't be made so again; otherwise the refusals
            // below could be undone by a first define that turns it back on.
            if (d.flags & VALUE_FLAG_CONFIGURABLE) return Reject(throwFlag);
            if ((d.flags & VALUE_FLAG_ENUMERABLE) && !(current.flags & VALUE_FLAG_ENUMERABLE)) return Reject(throwFlag);
        }
        if (!JS_IsGenericDescriptor(d)) {
            bool currentData = JS_IsDataDescriptor(current), newData = JS_IsDataDescriptor(d);
            if (currentData != newData) {
                // Turning a data property into an accessor or back: a proper
                // redefinition of a configurable property.
                if (!configurable) return Reject(throwFlag);
            } else if (currentData && !configurable && !(current.flags & VALUE_FLAG_WRITABLE)) {
                // Fixed for good: a value of 5 that is neither writable nor configurable can't
                // become writable and can't become 6.
                if (d.flags & VALUE_FLAG_WRITABLE) return Reject(throwFlag);
                if (!JS_SameValueForDefine(current, d)) return Reject(throwFlag);
            }
        }
        store = true;
    }
    if (!store) return 1;
    if (RValue* cell = JS_PropertyCell(object, name)) {
        RValue copy;
        // The new value is copied before the old one is freed, so a payload that both share is
        // still there to copy. The flags are then set from d, since they are the new attributes.
        RValue_Copy(&copy, &d);
        RValue_Free(cell);
        *cell = copy;
        cell->flags = d.flags;
        return 1;
    }
    CVariableListNode* node = object->properties->FindByName(name);
    if (!node) {
        // A new entry is linked first and then goes through the same replacement as an existing
        // one.
        node = CVariableList::AllocNodeByName(name);
        object->properties->LinkNode(node);
    }
    RValue copy;
    RValue_Copy(&copy, &d);
    RValue_Free(&node->value);
    node->value = copy;
    node->value.flags = d.flags;
    return 1;
}

// out tells whether the delete counts as done. For a named property that means true when it is
// gone or wasn't there, and false when it isn't configurable.
void JS_DefaultDelete(QBObjectBase* object, RValue& out, const char* name, bool strict) {
    RValue_Free(&out);
    int64_t index = 0;
    if (JS_IndexOfName(name, &index) && (JS_HasClass(object, "Array") || JS_HasClass(object, "Arguments"))) {
        RValue* storage = object->Cell(1);
        QBObjectBase* elements = storage && storage->Kind() == VALUE_OBJECT ? storage->val.obj : nullptr;
        bool inside = elements && index < elements->count;
        if (inside) {
            // The storage keeps its length and the other elements their indices. What remains is
            // an undefined without attributes, which a walk that asks for enumerable names passes
            // over.
            RValue_Free(&elements->cells[index]);
            RValue_InitUndefined(&elements->cells[index]);
            // An undefined element without attributes is no plain element.
            if (elements->objectKind == OBJECT_KIND_ELEMENTS) static_cast<JSElementStorage*>(elements)->ClearPlain();
        }
        RValue_InitBool(&out, inside);
        return;
    }
    CVariableListNode* node = nullptr;
    // An internal name is treated as not found: the answer is true and the entry stays.
    RValue* place = JS_IsInternalName(name) ? nullptr : OwnPlace(object, name, &node);
    if (!place || place->Kind() == VALUE_UNSET) {
        RValue_InitBool(&out, true);
        return;
    }
    if (!(place->flags & VALUE_FLAG_CONFIGURABLE)) {
        if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
        RValue_InitBool(&out, false);
        return;
    }
    if (node) {
        object->properties->RemoveNode(node);
    } else {
        // A cell has a fixed place in the object and can't be removed, so it is marked unset,
        // which lookups and walks take as no property.
        RValue_Free(place);
        RValue_InitUnset(place);
    }
    RValue_InitBool(&out, true);
}

void JS_Delete(QBObjectBase* object, RValue& out, const char* name, bool strict) {
    auto routine = reinterpret_cast<JSDeleteRoutine>(JS_InternalRoutine(object, JS_DELETE));
    if (!routine) routine = JS_DefaultDelete;
    routine(object, out, name, strict);
}

// Each iterator owns the one for the next prototype, so deleting the first deletes the whole
// chain.
JSPropertyIterator::~JSPropertyIterator() {
    if (prototype) OwnedPayload_Delete(prototype);
}

JSPropertyIterator* JS_PropertyIterator_New(QBObjectBase* object, uint32_t mask, bool prototypeWalk) {
    JSPropertyIterator* it = MEM_NEW(JSPropertyIterator);
    JS_PropertyIterator_Init(it, object, mask);
    it->prototypeWalk = prototypeWalk;
    return it;
}

// Sets up the object, the mask and the place of the walk. The fields prototypeWalk, prototype,
// origin and internalNames are left as they are. A mask of 0 lets all attributes through, and a
// null object starts at the end.
void JS_PropertyIterator_Init(JSPropertyIterator* it, QBObjectBase* object, uint32_t mask) {
    it->object = object;
    it->mask = mask;
    it->cursor.Stop();
    it->unstored.clear();
    it->unstoredFrom.fill(0);
    // Cells 0 and 1 are the "prototype" cell and the element storage, never
    // listed; the global object's cells are all its global variables.
    it->phase = object ? kCells : kDone;
    it->position = object == g_GlobalObject ? 0 : 2;
}

// Looks in the elements, then the named entry or cell, then the String indices without an entry.
// The result points into the object's storage and can be null or an unset value, so callers test
// for both and don't hold it across changes to the object.
const RValue* JS_OwnStoredValue(QBObjectBase* object, const char* name) {
    int64_t index = 0;
    if (QBObjectBase* elements = ElementStorage(object); elements && JS_IndexOfName(name, &index) && index < elements->count)
        return &elements->cells[index];
    CVariableListNode* node = nullptr;
    const RValue* place = OwnPlace(object, name, &node);
    if (!place || place->Kind() == VALUE_UNSET)
        if (const RValue* unstored = JS_StringUnstoredIndex(object, name)) return unstored;
    return place;
}

bool JS_PropertyIterator_Next(JSPropertyIterator* it, std::string* name) {
    std::string candidate;
    const RValue* place = nullptr;
    while (NextOwn(it, &candidate, &place)) {
        if (!it->internalNames && JS_IsInternalName(candidate.c_str())) continue;
        const RValue value = *place;
        if (value.Kind() == VALUE_UNSET) continue;
        // One matching bit is enough when the mask has several.
        if (it->mask && !(value.flags & it->mask)) continue;
        // On a prototype, a name counts only if the object the walk began at reads the same value
        // for it. If that object has a = 1 and its prototype a = 2 and b = 3, the prototype's a is
        // skipped as hidden and b is listed.
        if (it->origin) {
            RValue seenFromOrigin, seenHere;
            JS_GetProperty(it->origin, seenFromOrigin, candidate.c_str());
            JS_GetProperty(it->object, seenHere, candidate.c_str());
            if (!SameStored(seenFromOrigin, seenHere)) continue;
        }
        *name = std::move(candidate);
        return true;
    }
    if (!it->prototypeWalk) return false;
    // The prototype is looked up only once the object's own names have run out, so a loop that
    // ends early makes no further iterator.
    if (!it->prototype) {
        QBObjectBase* next = JS_PrototypeOf(it->object);
        if (!next) return false;
        it->prototype = JS_PropertyIterator_New(next, it->mask, true);
        // The object at the bottom is handed up the whole chain, because hiding is judged from
        // there and not from the prototype just below.
        it->prototype->origin = it->origin ? it->origin : it->object;
    }
    if (JS_PropertyIterator_Next(it->prototype, name)) return true;
    // Exhausted: nothing further up is asked again.
    OwnedPayload_Delete(it->prototype);
    it->prototype = nullptr;
    it->prototypeWalk = false;
    return false;
}

// Lists the object's own names without going to prototypes. For an element, index is its number
// and name is empty; for the rest, index is -1. stored points at the value in place, so it is to
// be used before the object changes.
bool JS_PropertyIterator_NextStored(JSPropertyIterator* it, std::string* name, int64_t* index, const RValue** stored) {
    const RValue* place = nullptr;
    for (;;) {
        *index = -1;
        if (!NextOwn(it, name, &place, index)) return false;
        // The index is tested first because an element has no name here to check.
        if (*index < 0 && !it->internalNames && JS_IsInternalName(name->c_str())) continue;
        if (place->Kind() == VALUE_UNSET || (it->mask && !(place->flags & it->mask))) continue;
        *stored = place;
        return true;
    }
}

void F_JS_delete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0) {
        // An owned pointer goes through its own delete, any other value through the ordinary free.
        // The argument is then set to undefined so that it can't be released a second time.
        if (args[0].Kind() == VALUE_PTR && (args[0].flags & VALUE_FLAG_OWNED))
            OwnedPayload_Delete(static_cast<OwnedPayload*>(args[0].val.ptr));
        else RValue_Free(&args[0]);
        RValue_InitUndefined(&args[0]);
    }
    RValue_Free(&result);
    RValue_InitUndefined(&result);
}

void F_JS_ForInIterator(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_Free(&result);
    RValue_InitUndefined(&result);
    // Null and undefined give no iterator but an undefined result. The loop must test for it
    // before asking for a name, because F_JS_ForInIteratorGetNext reports an imbalance on it;
    // F_JS_ForInIteratorDelete accepts it.
    if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED || args[0].Kind() == VALUE_NULL) return;
    RValue object;
    RValue_InitUndefined(&object);
    if (F_JS_ToObject(object, args[0]) != JS_STATUS_OK || object.Kind() != VALUE_OBJECT) {
        JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
        return;
    }
    // Clears the whole 64-bit payload first, so no old bits remain beside a pointer that is
    // narrower.
    result.val.v64 = 0;
    result.val.ptr = JS_PropertyIterator_New(object.val.obj, VALUE_FLAG_ENUMERABLE, true);
    result.flags = 0;
    result.kind = VALUE_ITERATOR;
}

// Gives the next name as a string, also for elements, and undefined once the names have run out.
void F_JS_ForInIteratorGetNext(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_Free(&result);
    RValue_InitUndefined(&result);
    JSPropertyIterator* it = argc > 0 ? IteratorOf(args[0]) : nullptr;
    if (!it) {
        Builtin_Error("%s", kForInImbalance);
        return;
    }
    std::string name;
    if (JS_PropertyIterator_Next(it, &name)) RValue_InitString(&result, name.c_str());
}

void F_JS_ForInIteratorDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // An undefined value is accepted quietly: it is what a loop over null holds, and what this
    // function leaves behind after a delete.
    if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED) return;
    JSPropertyIterator* it = IteratorOf(args[0]);
    if (!it) {
        Builtin_Error("%s", kForInImbalance);
        return;
    }
    OwnedPayload_Delete(it);
    // The iterator is already gone, so the value is overwritten and not freed.
    RValue_InitUndefined(&args[0]);
}
