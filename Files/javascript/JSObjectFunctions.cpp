// The Object constructor, the reflection functions on it and
// Object.prototype.toLocaleString.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/ScriptError.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/VariableNames.h"
#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSProperty.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSString.h"
#include "Files/javascript/JSThrow.h"

namespace {

// The first argument as an object; TypeError "NoMessage" when there is none.
QBObjectBase* TargetOrThrow(int argc, RValue* args) {
    QBObjectBase* o = argc > 0 ? JS_ObjectOf(args[0]) : nullptr;
    if (!o) JS_ThrowTypeError("NoMessage");
    return o;
}

void SetObject(RValue& result, QBObjectBase* o) {
    RValue_Free(&result);
    RValue_InitObject(&result, o);
}

void SetBool(RValue& result, bool b) {
    RValue_Free(&result);
    RValue_InitBool(&result, b);
}

std::vector<std::string> OwnNames(QBObjectBase* o, uint32_t mask) {
    JSPropertyIterator it;
    JS_PropertyIterator_Init(&it, o, mask);
    std::vector<std::string> names;
    std::string name;
    while (JS_PropertyIterator_Next(&it, &name)) names.push_back(name);
    return names;
}

// Whether test holds for every own property OwnNames (o, mask) lists (by
// its name), asked one at a time and stopping at the first that fails: a
// test of every property then costs what the properties it looked at do.
template <typename Test>
bool EveryOwnProperty(QBObjectBase* o, uint32_t mask, Test test) {
    JSPropertyIterator it;
    JS_PropertyIterator_Init(&it, o, mask);
    std::string name;
    while (JS_PropertyIterator_Next(&it, &name))
        if (!test(name.c_str())) return false;
    return true;
}

void NamesArray(RValue& result, int argc, RValue* args, uint32_t mask) {
    QBObjectBase* o = TargetOrThrow(argc, args);
    if (!o) return;
    std::vector<std::string> names = OwnNames(o, mask);
    JS_ArrayCreate(result, 0, nullptr);
    QBObjectBase* storage = JS_ArrayStorage(result.val.obj);
    for (size_t i = 0; i < names.size(); ++i) {
        RValue text;
        RValue_InitString(&text, names[i].c_str());
        text.flags = JS_ATTR_EWC;
        bool stored = JS_ArrayStorageSet(storage, static_cast<int64_t>(i), text);
        RValue_Free(&text);
        if (!stored) break;  // more names than an array holds: its RangeError stands
    }
}

// A definition with the throw flag: a refusal is a TypeError "NoMessage".
bool Define(QBObjectBase* o, const char* name, const RValue& descriptor) {
    int32_t answer = JS_DefineOwnProperty(o, name, descriptor, true);
    if (JS_ExceptionPending()) return false;
    if (answer == JS_DEFINE_REJECTED_THROW || answer == 0) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    return true;
}

void StopExtensions(QBObjectBase* o) { JS_SetInternalReal(o, JS_EXTENSIBLE, 0.0); }

// The named entries of a plain object that are its properties (the walk
// lists these and no others when the object keeps no cells past its two
// fixed ones), each given to visit until it answers false.
template <typename Visit>
bool EveryNamedProperty(QBObjectBase* o, Visit visit) {
    for (CVariableListNode* n = o->properties->First(); n; n = n->next) {
        if (n->key.Kind() != VALUE_STRING || n->value.Kind() == VALUE_UNSET) continue;
        const char* name = RValue_GetString(&n->key);
        if (!name || JS_IsInternalName(name)) continue;
        if (!visit(n->value)) return false;
    }
    return true;
}

// The same entries, each once, in no set order, for a pass whose result
// does not depend on it. A big list is walked bucket by bucket, many
// buckets in turn, so that the entries, each a fetch from memory when the
// list is far bigger than the caches, are asked for together rather than
// each after the one before it.
template <typename Visit>
void EachNamedProperty(QBObjectBase* o, Visit visit) {
    const CVariableList* list = o->properties;
    auto entry = [&visit](CVariableListNode* n) {
        if (n->key.Kind() != VALUE_STRING || n->value.Kind() == VALUE_UNSET) return;
        const char* name = RValue_GetString(&n->key);
        if (name && !JS_IsInternalName(name)) visit(n->value);
    };
    constexpr int32_t kBucketWalkFrom = 4096;
    if (list->Count() < kBucketWalkFrom) {
        for (CVariableListNode* n = list->First(); n; n = n->next) entry(n);
        return;
    }
    // The names that stand for cells come before the buckets.
    for (CVariableListNode* n = list->First(); n && n->slot >= 0; n = n->next) entry(n);
    constexpr int32_t kBucketMask = CVariableList::kBuckets - 1;
    CVariableListNode* lanes[CVariableList::kBuckets];
    int32_t open = 0;
    for (int32_t b = 0; b < CVariableList::kBuckets; ++b)
        if (CVariableListNode* first = list->FirstInBucket(b)) lanes[open++] = first;
    while (open > 0) {
        for (int32_t i = 0; i < open;) {
            CVariableListNode* n = lanes[i];
            CVariableListNode* next = n->next;
            entry(n);
            if (next && next->slot < 0 && (next->hash & kBucketMask) == (n->hash & kBucketMask)) lanes[i++] = next;
            else lanes[i] = lanes[--open];
        }
    }
}

// seal and freeze: every own property loses the bits in clear and keeps
// its value. Redefining each property with its own value, as the definition
// routine would be asked, refuses a value it does not take as the same as
// itself (NaN, a bool, undefined on an object that no longer extends)
// wherever the property is already fixed, so that freezing an object twice
// would throw. On a plain object (the default definition, no cells of its
// own past the fixed ones, no elements) the bits are cleared where each
// value is stored, in one pass; on any other object a property that already
// lacks them is left as it is, and the rest are redefined in the walk's
// order, a refusal ending it.
bool Restrict(QBObjectBase* o, uint32_t clear) {
    void* define = JS_InternalRoutine(o, JS_DEFINE_OWN_PROPERTY);
    const bool plain = o != g_GlobalObject && o->count <= 2 && JS_HasClass(o, "Object") && !JS_ArrayStorage(o) &&
                       (!define || define == reinterpret_cast<void*>(JS_DefaultDefineOwnProperty));
    if (plain) {
        EachNamedProperty(o, [clear](RValue& v) { v.flags &= ~clear; });
    } else {
        for (const std::string& name : OwnNames(o, 0)) {
            RValue d;
            JS_GetOwnPropertyStored(o, d, name.c_str());
            if (d.Kind() == VALUE_UNSET || !(d.flags & clear)) continue;
            d.flags &= ~clear;
            if (!Define(o, name.c_str(), d)) return false;
        }
    }
    StopExtensions(o);
    return true;
}

// Defines the enumerable own properties of props as descriptors on o, all
// converted before the first is defined.
bool DefineFrom(QBObjectBase* o, const RValue& props) {
    RValue source;
    RValue_InitUndefined(&source);
    if (JS_ToObjectStub(source, props) != JS_STATUS_OK) return false;
    std::vector<std::pair<std::string, RValue>> list;
    for (const std::string& name : OwnNames(source.val.obj, VALUE_FLAG_ENUMERABLE)) {
        RValue value;
        if (JS_Get(source.val.obj, value, name.c_str()) != 0) return false;
        if (value.Kind() == VALUE_UNSET) continue;
        RValue descriptor;
        if (JS_ToPropertyDescriptor(descriptor, value) != 0) return false;
        list.emplace_back(name, descriptor);
    }
    for (auto& [name, descriptor] : list)
        if (!Define(o, name.c_str(), descriptor)) return false;
    return true;
}

}  // namespace

void JS_Object_Call(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    if (argc > 0 && args[0].Kind() != VALUE_UNDEFINED && args[0].Kind() != VALUE_NULL) {
        if (JS_ToObjectForConstructor(result, nullptr, self, argc, args[0]) != JS_STATUS_OK)
            JS_ThrowTypeError("NoMessage");
        return;
    }
    JS_NewPlainObject(result, nullptr, nullptr, 0, nullptr);
}

void JS_Object_Construct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0) {
        switch (args[0].Kind()) {
        case VALUE_REAL: case VALUE_STRING: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL:
            if (F_JS_ToObject(result, args[0]) != JS_STATUS_OK)
                JS_ThrowTypeError("Could not convert argument to new Object");
            return;
        case VALUE_OBJECT:
            if (args[0].val.obj) {
                SetObject(result, args[0].val.obj);
                return;
            }
            break;
        default: break;
        }
    }
    JS_NewPlainObject(result, nullptr, nullptr, 0, nullptr);
}

void JS_Object_getPrototypeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = TargetOrThrow(argc, args);
    if (!o) return;
    RValue_Free(&result);
    if (QBObjectBase* p = JS_PrototypeOf(o)) RValue_InitObject(&result, p);
    else result.val.v64 = 0, result.flags = 0, result.kind = VALUE_NULL;
}

void JS_Object_getOwnPropertyDescriptor(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = TargetOrThrow(argc, args);
    if (!o) return;
    RValue undefined, name;
    RValue_InitUndefined(&undefined);
    RValue_InitUnset(&name);
    int32_t status = JS_ToString(name, argc > 1 ? args[1] : undefined);
    if (status == JS_STATUS_THROWN) return;
    if (status != JS_STATUS_OK) {
        JS_ThrowTypeError("Could not convert property name to a string");
        return;
    }
    // Accessors are described as accessors: their getters do not run.
    RValue own;
    JS_GetOwnPropertyStored(o, own, RValue_GetString(&name));
    RValue_Free(&name);
    RValue described;
    RValue_InitUndefined(&described);
    if (own.Kind() != VALUE_UNSET) JS_FromPropertyDescriptor(described, own);
    RValue_Free(&result);
    result = described;
}

void JS_Object_getOwnPropertyNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    NamesArray(result, argc, args, 0);
}

void JS_Object_keys(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    NamesArray(result, argc, args, VALUE_FLAG_ENUMERABLE);
}

void JS_Object_create(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    bool isNull = argc > 0 && (args[0].Kind() == VALUE_NULL || (args[0].Kind() == VALUE_OBJECT && !args[0].val.obj));
    if (!isNull && !TargetOrThrow(argc, args)) return;
    QBObjectBase* o = JS_NewPlainObjectRecord(isNull ? nullptr : args[0].val.obj);
    SetObject(result, o);
    if (argc > 1 && args[1].Kind() != VALUE_UNDEFINED && !DefineFrom(o, args[1]) && !JS_ExceptionPending())
        JS_ThrowTypeError("NoMessage");
}

void JS_Object_defineProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = TargetOrThrow(argc, args);
    if (!o) return;
    RValue undefined, name, descriptor;
    RValue_InitUndefined(&undefined);
    RValue_InitUnset(&name);
    if (JS_ToString(name, argc > 1 ? args[1] : undefined) != JS_STATUS_OK ||
        JS_ToPropertyDescriptor(descriptor, argc > 2 ? args[2] : undefined) != 0) {
        RValue_Free(&name);
        if (!JS_ExceptionPending()) JS_ThrowTypeError("NoMessage");
        return;
    }
    bool defined = Define(o, RValue_GetString(&name), descriptor);
    RValue_Free(&name);
    if (defined) SetObject(result, o);
}

void JS_Object_defineProperties(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = TargetOrThrow(argc, args);
    if (!o) return;
    RValue undefined;
    RValue_InitUndefined(&undefined);
    if (!DefineFrom(o, argc > 1 ? args[1] : undefined)) {
        if (!JS_ExceptionPending()) JS_ThrowTypeError("NoMessage");
        return;
    }
    SetObject(result, o);
}

void JS_Object_seal(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = TargetOrThrow(argc, args);
    if (!o) return;
    if (Restrict(o, VALUE_FLAG_CONFIGURABLE)) SetObject(result, o);
}

void JS_Object_freeze(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = TargetOrThrow(argc, args);
    if (!o) return;
    // An accessor keeps its functions: only data properties lose writable.
    if (Restrict(o, VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE)) SetObject(result, o);
}

void JS_Object_preventExtensions(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = TargetOrThrow(argc, args);
    if (!o) return;
    StopExtensions(o);
    SetObject(result, o);
}

void JS_Object_isSealed(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = TargetOrThrow(argc, args);
    if (!o) return;
    bool sealed = EveryOwnProperty(o, VALUE_FLAG_ENUMERABLE, [o](const char* name) {
        RValue d;
        JS_GetOwnPropertyStored(o, d, name);
        return !(d.flags & VALUE_FLAG_CONFIGURABLE);
    });
    SetBool(result, sealed && !o->IsExtensible());
}

void JS_Object_isFrozen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = TargetOrThrow(argc, args);
    if (!o) return;
    bool frozen = EveryOwnProperty(o, VALUE_FLAG_ENUMERABLE, [o](const char* name) {
        RValue d;
        JS_GetOwnPropertyStored(o, d, name);
        return !(d.flags & VALUE_FLAG_CONFIGURABLE) && !(JS_IsDataDescriptor(d) && (d.flags & VALUE_FLAG_WRITABLE));
    });
    SetBool(result, frozen && !o->IsExtensible());
}

void JS_Object_isExtensible(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = TargetOrThrow(argc, args);
    if (!o) return;
    RValue* extensible = JS_InternalOwn(o, JS_EXTENSIBLE);
    if (!extensible) {
        Builtin_Error("Object is missing [[Extensible]] this should not happen");
        return;
    }
    SetBool(result, o->IsExtensible());
}

void JS_Object_prototype_toLocaleString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QBObjectBase* o = JS_ThisOf(self);
    RValue f;
    RValue_InitUnset(&f);
    if (o) JS_Get(o, f, "toString");
    if (JS_ExceptionPending()) return;
    if (f.Kind() != VALUE_OBJECT || !JS_IsCallable(f)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    JS_Call(o, result, f.val.obj, 0, nullptr);
}
