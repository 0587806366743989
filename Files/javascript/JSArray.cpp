#include "Files/javascript/JSArray.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/javascript/JSCallback.h"
#include "Files/javascript/JSCompare.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSElements.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSProperty.h"
#include "Files/javascript/JSQuickSort.h"
#include "Files/javascript/JSThrow.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint32_t kEWC = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;
constexpr uint32_t kWC = VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;

// An array's element storage is made when first asked for: an array
// nothing has read or written yet costs no storage object. An arguments
// object keeps its cells there too. The global object's cell 1 is a game
// global and a world instance's an instance variable: whatever object
// either names, it is no storage of theirs (an array method called on them
// finds no elements).
QBObjectBase* StorageOf(QBObjectBase* object) {
    if (!object || object->objectKind != OBJECT_KIND_PLAIN || object == g_GlobalObject) return nullptr;
    RValue* cell = object->Cell(1);
    if (cell && cell->Kind() == VALUE_OBJECT) return cell->val.obj;
    return JS_ArrayElements(object);
}

// One "length" accessor serves every array (its routines read the array
// they run on), made with the first array of a game.
QBObjectBase* s_lengthAccessor = nullptr;

// Room for capacity cells: an array's storage keeps its own; an arguments
// object's cells are one block.
void Reserve(QBObjectBase* storage, int64_t capacity) {
    if (capacity <= storage->capacity) return;
    if (storage->objectKind == OBJECT_KIND_ELEMENTS) {
        static_cast<JSElementStorage*>(storage)->Reserve(capacity, true);
        return;
    }
    storage->cells = static_cast<RValue*>(MEM_REALLOC(storage->cells, sizeof(RValue) * size_t(capacity)));
    for (int64_t i = storage->capacity; i < capacity; ++i) RValue_InitUnset(&storage->cells[i]);
    storage->capacity = static_cast<int32_t>(capacity);
}

// Notes a store into an array's storage that may leave an element that is
// not plain (a hole, an undefined cell without attributes, another flags word).
void NotPlain(QBObjectBase* storage) {
    if (storage->objectKind == OBJECT_KIND_ELEMENTS) static_cast<JSElementStorage*>(storage)->ClearPlain();
}

// A whole number in [0, limit), else -1.
int64_t WholeIndex(double d) {
    if (!(d >= 0 && d < 9007199254740992.0) || d != std::floor(d)) return -1;
    return static_cast<int64_t>(d);
}

double KeyNumber(const RValue& key) {
    switch (key.Kind()) {
    case VALUE_REAL: return key.val.real;
    case VALUE_INT32: return key.val.v32;
    case VALUE_INT64: return static_cast<double>(key.val.v64);
    default: return std::nan("");
    }
}

// A keyed property: an entry of list keyed by the value, replaced when it
// exists. Integer keys are stored as reals, so a key never takes the form
// of an id-keyed entry.
void PutKeyed(CVariableList* list, const RValue& key, const RValue& value) {
    RValue k;
    if (key.Kind() == VALUE_INT32 || key.Kind() == VALUE_INT64) RValue_InitReal(&k, KeyNumber(key));
    else RValue_Copy(&k, &key);
    k.flags = 0;
    CVariableListNode* node = list->FindByKey(&k);
    if (!node) {
        node = CVariableList::AllocNodeByValue(&k);
        list->LinkNode(node);
    }
    RValue_Free(&k);
    RValue copy;
    RValue_Copy(&copy, &value);
    RValue_Free(&node->value);
    node->value = copy;
    node->value.flags = kEWC;
}

bool GetKeyed(CVariableList* list, const RValue& key, RValue& out) {
    RValue k;
    if (key.Kind() == VALUE_INT32 || key.Kind() == VALUE_INT64) RValue_InitReal(&k, KeyNumber(key));
    else k = key;
    CVariableListNode* node = list->FindByKey(&k);
    if (!node) return false;
    out = node->value;
    return true;
}

void SetReal(RValue& result, double d) {
    RValue_Free(&result);
    RValue_InitReal(&result, d);
}

}  // namespace

bool JS_IndexOfName(const char* name, int64_t* index) {
    if (!name) return false;
    int64_t value = 0;
    int digits = 0;
    for (const char* p = name; *p; ++p, ++digits) {
        if (*p < '0' || *p > '9' || digits >= 15) return false;
        value = value * 10 + (*p - '0');
    }
    *index = value;
    return true;
}

QBObjectBase* JS_ArrayStorage(QBObjectBase* array) { return StorageOf(array); }

namespace {

// A script may define "length" over (it is configurable): a getter of its
// own, a plain value. Every array's own is the one shared accessor.
bool HasArrayLength(QBObjectBase* array) {
    // Every fast path asks this at each call: the entry is found with the
    // name's hash taken once (the list's entry is what the property is).
    static const int32_t kLengthHash = CVariableList::NameHash("length");
    const CVariableListNode* node = array ? array->properties->FindByName("length", kLengthHash) : nullptr;
    const RValue* length = node ? &node->value : JS_OwnStoredValue(array, "length");
    return length && length->Kind() == VALUE_OBJECT && length->val.obj == s_lengthAccessor && s_lengthAccessor;
}

}  // namespace

JSElementStorage* JS_ArrayCountedElements(QBObjectBase* object) {
    JSElementStorage* elements = JS_ArrayElements(object);
    return elements && HasArrayLength(object) ? elements : nullptr;
}

JSElementStorage* JS_ArrayFastElements(QBObjectBase* object, bool plain) {
    JSElementStorage* elements = JS_ArrayCountedElements(object);
    if (!elements || !object->IsExtensible()) return nullptr;
    return !plain || elements->IsPlain() ? elements : nullptr;
}

QBObjectBase* JS_NewArrayObject() {
    QBObjectBase* a = JS_NewArrayRecord(g_JSArrayPrototype ? g_JSArrayPrototype : g_JSObjectPrototype);
    a->AddPropertyObject("length", JS_ArrayLengthAccessor(), kWC);
    return a;
}

QBObjectBase* JS_ArrayLengthAccessor() {
    if (!s_lengthAccessor) {
        s_lengthAccessor = JS_NewAccessorRecord();
        s_lengthAccessor->cells[0].val.obj = JS_NewNativeFunction(JS_Array_length_get, 0, false);
        s_lengthAccessor->cells[0].kind = VALUE_ACCESSOR;
        s_lengthAccessor->cells[1].val.obj = JS_NewNativeFunction(JS_Array_length_set, 1, false);
        s_lengthAccessor->cells[1].kind = VALUE_ACCESSOR;
    }
    return s_lengthAccessor;
}

QBObjectBase* JS_ArrayLengthAccessorIfMade() { return s_lengthAccessor; }
void JS_ForgetArrayLengthAccessor() { s_lengthAccessor = nullptr; }

void JS_ArrayCreate(RValue& result, int argc, const RValue* elements) {
    QBObjectBase* a = JS_NewArrayObject();
    if (argc > 0) {
        QBObjectBase* storage = StorageOf(a);
        Reserve(storage, argc);
        for (int i = 0; i < argc; ++i) JS_ArrayStorageSet(storage, i, elements[i]);
    }
    RValue_Free(&result);
    RValue_InitObject(&result, a);
}

bool JS_ArrayGetOwnProperty(const RValue& array, const RValue& key, RValue& out) {
    QBObjectBase* o = JS_ObjectOf(array);
    if (!o) return false;
    if (JS_HasClass(o, "Array")) {
        QBObjectBase* storage = StorageOf(o);
        if (!storage) return false;
        if (key.Kind() == VALUE_REAL || key.Kind() == VALUE_INT32 || key.Kind() == VALUE_INT64) {
            int64_t index = WholeIndex(KeyNumber(key));
            if (index >= 0 && index < storage->count) {
                out = storage->cells[index];
                return true;
            }
            RValue_InitUndefined(&out);
            return true;
        }
        return GetKeyed(storage->properties, key, out);
    }
    return GetKeyed(o->properties, key, out);
}

void JS_ArrayGetOwnPropertyByName(QBObjectBase* object, RValue& out, const char* name) {
    int64_t index = 0;
    if (JS_IndexOfName(name, &index)) {
        RValue array, key;
        RValue_InitObject(&array, object);
        RValue_InitReal(&key, static_cast<double>(index));
        RValue_InitUnset(&out);
        if (!JS_ArrayGetOwnProperty(array, key, out)) RValue_InitUnset(&out);
        // A hole reads as absent.
        return;
    }
    JS_DefaultGetOwnProperty(object, out, name);
}

bool JS_ArrayStorageSet(QBObjectBase* storage, int64_t index, const RValue& value) {
    if (index < 0 || !storage) return false;
    // The length the store would give is one no array may have: refused as
    // every other way of lengthening an array past the limit is.
    if (index >= JS_ARRAY_DENSE_LIMIT) {
        JS_ThrowRangeError("Invalid array length");
        return false;
    }
    if (index >= storage->capacity) {
        int64_t grown = static_cast<int64_t>(storage->capacity) * 3 / 2;
        Reserve(storage, grown > index ? grown : index + 1);
    }
    if (index >= storage->count) {
        // Of the new cells, all but the one just before index become
        // undefined; that one stays a hole.
        if (index > storage->count) NotPlain(storage);
        for (int64_t i = storage->count; i + 1 < index; ++i)
            if (storage->cells[i].Kind() == VALUE_UNSET) RValue_InitUndefined(&storage->cells[i]);
        storage->count = static_cast<int32_t>(index + 1);
    }
    if (storage->objectKind == OBJECT_KIND_ELEMENTS) {
        static_cast<JSElementStorage*>(storage)->Store(static_cast<int32_t>(index), value);
        return true;
    }
    RValue copy;
    RValue_Copy(&copy, &value);
    RValue_Free(&storage->cells[index]);
    storage->cells[index] = copy;
    storage->cells[index].flags = kEWC;
    return true;
}

void JS_ArraySetLength(QBObjectBase* storage, int64_t length) {
    if (!storage || length < 0) return;
    if (length > JS_ARRAY_DENSE_LIMIT) length = JS_ARRAY_DENSE_LIMIT;
    if (length > storage->count) {
        Reserve(storage, length);
        NotPlain(storage);
        for (int64_t i = storage->count; i < length; ++i) RValue_InitUndefined(&storage->cells[i]);
    } else {
        for (int64_t i = length; i < storage->count; ++i) {
            RValue_Free(&storage->cells[i]);
            RValue_InitUnset(&storage->cells[i]);
        }
    }
    storage->count = static_cast<int32_t>(length);
}

void JS_ArrayGrowWithHoles(QBObjectBase* storage, int64_t length) {
    if (!storage) return;
    if (length > JS_ARRAY_DENSE_LIMIT) length = JS_ARRAY_DENSE_LIMIT;
    if (length <= storage->count) return;
    Reserve(storage, length);
    NotPlain(storage);
    for (int64_t i = storage->count; i < length; ++i) RValue_InitUnset(&storage->cells[i]);
    storage->count = static_cast<int32_t>(length);
}

void JS_ArrayPutByKey(const RValue& array, const RValue& key, const RValue& value) {
    QBObjectBase* o = JS_ObjectOf(array);
    if (!o) return;
    bool isArray = JS_HasClass(o, "Array");
    if (isArray) {
        int64_t index = WholeIndex(KeyNumber(key));
        if (index >= 0) {
            JS_ArrayStorageSet(StorageOf(o), index, value);
            return;
        }
    }
    QBObjectBase* holder = isArray ? StorageOf(o) : o;
    if (holder) PutKeyed(holder->properties, key, value);
}

int32_t JS_ArrayDefineOwnProperty(QBObjectBase* object, const char* name, const RValue& descriptor, bool throwFlag) {
    int64_t index = 0;
    if (JS_IndexOfName(name, &index)) {
        RValue array, key;
        RValue_InitObject(&array, object);
        RValue_InitReal(&key, static_cast<double>(index));
        JS_ArrayPutByKey(array, key, descriptor);
        return 1;
    }
    return JS_DefaultDefineOwnProperty(object, name, descriptor, throwFlag);
}

void JS_ArrayPutByName(QBObjectBase* object, const RValue& value, const char* name) {
    int64_t index = 0;
    if (JS_IndexOfName(name, &index)) {
        JS_ArrayDefineOwnProperty(object, name, value, false);
        return;
    }
    JS_DefineOwnProperty(object, name, value, false);
}

void JS_ArgumentsPutByName(QBObjectBase* object, const RValue& value, const char* name) {
    int64_t index = 0;
    QBObjectBase* storage = StorageOf(object);
    if (JS_IndexOfName(name, &index)) {
        // Only the cells the call has: arguments[i] never writes past them.
        if (storage && index < storage->count) {
            RValue copy;
            RValue_Copy(&copy, &value);
            RValue_Free(&storage->cells[index]);
            storage->cells[index] = copy;
        }
        return;
    }
    JS_DefineOwnProperty(object, name, value, false);
}

int32_t JS_ArrayDefaultCompare(const void*, const RValue& a, const RValue& b) {
    bool au = a.Kind() == VALUE_UNDEFINED || a.Kind() == VALUE_UNSET;
    bool bu = b.Kind() == VALUE_UNDEFINED || b.Kind() == VALUE_UNSET;
    if (au) return bu ? 0 : 1;
    if (bu) return -1;
    RValue ta, tb;
    RValue_InitUnset(&ta);
    RValue_InitUnset(&tb);
    int32_t status = JS_ToString(ta, a);
    if (status == 0) status = JS_ToString(tb, b);
    int32_t answer = 0;
    if (status == JS_STATUS_FAILED) answer = -5;
    else if (status == JS_STATUS_THROWN) answer = -4;
    else {
        int c = std::strcmp(RValue_GetString(&ta) ? RValue_GetString(&ta) : "", RValue_GetString(&tb) ? RValue_GetString(&tb) : "");
        answer = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    RValue_Free(&ta);
    RValue_Free(&tb);
    return answer;
}

int32_t JS_ArrayUserCompare(const void* comparator, const RValue& a, const RValue& b) {
    const JSCallback* f = static_cast<const JSCallback*>(comparator);
    if (!f || !f->function) return -5;
    RValue args[2] = {a, b};
    RValue result;
    RValue_InitUndefined(&result);
    int32_t status = JS_CallCallback(*f, nullptr, result, 2, args);
    double d = result.val.real;
    RValue_Free(&result);
    if (status == 2) return -4;
    if (status != 0) return -5;
    d = std::trunc(d);
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

int32_t JS_ArrayQuickSort(RValue* a, int64_t lo, int64_t hi, const void* context, JSCompareFn compare) {
    return JS_QuickSortThreeWay(a, lo, hi, [&](const RValue& x, const RValue& y) { return compare(context, x, y); });
}

void JS_Array_length_get(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    // An array whose storage is not made yet has no elements.
    QBObjectBase* o = JS_ThisOf(self);
    RValue* cell = o && JS_HasClass(o, "Array") ? o->Cell(1) : nullptr;
    SetReal(result, cell && cell->Kind() == VALUE_OBJECT ? cell->val.obj->count : 0);
}

void JS_Array_length_set(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = JS_ThisOf(self);
    QBObjectBase* storage = o && JS_HasClass(o, "Array") ? StorageOf(o) : nullptr;
    RValue_Free(&result);
    RValue_InitUndefined(&result);
    if (!storage || argc < 1) return;
    RValue n;
    RValue_InitReal(&n, 0.0);
    if (JS_ToUint32(n, args[0]) != JS_STATUS_OK) return;
    if (n.val.real > static_cast<double>(JS_ARRAY_DENSE_LIMIT)) {
        JS_ThrowRangeError("Invalid array length");
        return;
    }
    JS_ArraySetLength(storage, static_cast<int64_t>(n.val.real));
}

void JS_Array_isArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    bool is = argc > 0 && args[0].kind == VALUE_OBJECT && args[0].val.obj && JS_HasClass(args[0].val.obj, "Array");
    RValue_Free(&result);
    RValue_InitBool(&result, is);
}

void JS_Array_prototype_indexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QBObjectBase* storage = StorageOf(JS_ThisOf(self));
    double found = -1;
    if (storage && storage->count > 0) {
        RValue undefined;
        RValue_InitUndefined(&undefined);
        const RValue& wanted = argc > 0 ? args[0] : undefined;
        double start = argc > 1 ? JS_ToInteger(args[1]) : 0;
        if (start < 0) start += storage->count;  // counts from the end, as the language does
        if (start < 0) start = 0;
        for (int64_t i = static_cast<int64_t>(start); i < storage->count; ++i)
            if (JS_StrictEquals(storage->cells[i], wanted)) {
                found = static_cast<double>(i);
                break;
            }
    }
    SetReal(result, found);
}

void JS_Array_prototype_lastIndexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QBObjectBase* storage = StorageOf(JS_ThisOf(self));
    double found = -1;
    if (storage && storage->count > 0) {
        RValue undefined;
        RValue_InitUndefined(&undefined);
        const RValue& wanted = argc > 0 ? args[0] : undefined;
        double start = argc > 1 ? JS_ToInteger(args[1]) : storage->count - 1;
        if (start > storage->count - 1) start = storage->count - 1;
        for (int64_t i = static_cast<int64_t>(start); i >= 0; --i)
            if (JS_StrictEquals(storage->cells[i], wanted)) {
                found = static_cast<double>(i);
                break;
            }
    }
    SetReal(result, found);
}

void JS_Array_prototype_unshift(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QBObjectBase* storage = StorageOf(JS_ThisOf(self));
    if (!storage) {
        SetReal(result, 0);
        return;
    }
    int64_t length = storage->count;
    if (argc > 0 && length + argc > JS_ARRAY_DENSE_LIMIT) {
        JS_ThrowRangeError("Invalid array length");
        return;
    }
    // The new elements are stored as every other element store leaves them
    // (EWC): with the flags word of the argument (none for a value the
    // interpreter made) they would be read-only, and the steps of shift or
    // splice, which write each element through [[Put]], could not move them.
    if (argc > 0 && storage->objectKind == OBJECT_KIND_ELEMENTS) {
        JSElementStorage* elements = static_cast<JSElementStorage*>(storage);
        elements->Open(0, argc);
        for (int i = 0; i < argc; ++i) elements->Store(i, args[i]);
    } else if (argc > 0) {
        Reserve(storage, length + argc);
        std::memmove(static_cast<void*>(&storage->cells[argc]), &storage->cells[0], sizeof(RValue) * size_t(length));
        for (int i = 0; i < argc; ++i) {
            RValue_Copy(&storage->cells[i], &args[i]);
            storage->cells[i].flags = kEWC;
        }
        storage->count = static_cast<int32_t>(length + argc);
    }
    SetReal(result, storage->count);
}

void JS_Array_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    QBObjectBase* o = JS_ThisOf(self);
    RValue join;
    if (o && JS_Get(o, join, "join") == 0 && join.Kind() == VALUE_OBJECT && JS_IsCallable(join)) {
        JS_Call(o, result, join.val.obj, 0, nullptr);
        return;
    }
    JS_Object_prototype_toString(result, self, other, argc, args);
}
