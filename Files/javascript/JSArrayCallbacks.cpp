// Array.prototype.sort and the callback methods: fast paths over the
// element storage. The element count is read once; holes are skipped.
#include <string>
#include <vector>

#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSCallback.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSElements.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSThrow.h"

namespace {

struct Walk {
    QBObjectBase* array = nullptr;
    QBObjectBase* storage = nullptr;
    int64_t count = 0;
    JSCallback callback;
    QBObjectBase* thisArg = nullptr;
    std::string secondText;
};

// Checks this and the callback; throws the method's first text when the
// callback cannot be called.
bool Begin(const char* method, CInstance* self, int argc, RValue* args, Walk& w) {
    w.secondText = std::string("Type error occurred in function called by Array.prototype.") + method;
    if (argc < 1 || !JS_IsCallable(args[0])) {
        JS_ThrowTypeError((std::string("Could not call comparison function from Array.prototype.") + method).c_str());
        return false;
    }
    w.array = JS_ThisOf(self);
    // Only arrays have element storage; anything else is refused in order.
    w.storage = w.array && JS_HasClass(w.array, "Array") ? JS_ArrayStorage(w.array) : nullptr;
    if (!w.storage) {
        JS_ThrowTypeError(w.secondText.c_str());
        return false;
    }
    w.count = w.storage->count;
    JS_PrepareCallback(args[0].val.obj, w.callback);
    if (argc > 1) w.thisArg = JS_ObjectOf(args[1]);
    return true;
}

// A cell of the storage as it is now (the callback may have shrunk it).
const RValue* Cell(const Walk& w, int64_t i) {
    if (i >= w.storage->count) return nullptr;
    const RValue* c = &w.storage->cells[i];
    return c->Kind() == VALUE_UNSET ? nullptr : c;
}

// Calls the callback with (element, index, array) or, with an accumulator,
// (accumulator, element, index, array). false when the method must end.
bool CallBack(const Walk& w, QBObjectBase* thisObject, const RValue* accumulator, const RValue& element, int64_t i,
              RValue& answer) {
    RValue args[4];
    int n = 0;
    if (accumulator) args[n++] = *accumulator;
    args[n++] = element;
    RValue_InitReal(&args[n++], static_cast<double>(i));
    RValue_InitObject(&args[n++], w.array);
    RValue_Free(&answer);
    RValue_InitUndefined(&answer);
    int32_t status = JS_CallCallback(w.callback, thisObject, answer, n, args);
    if (status == 1) JS_ThrowTypeError(w.secondText.c_str());
    return status == 0;
}

void SetBool(RValue& result, bool b) {
    RValue_Free(&result);
    RValue_InitBool(&result, b);
}

// every (stopOn false) and some (stopOn true).
void Test(const char* method, bool stopOn, RValue& result, CInstance* self, int argc, RValue* args) {
    Walk w;
    if (!Begin(method, self, argc, args, w)) return;
    SetBool(result, stopOn);
    for (int64_t i = 0; i < w.count; ++i) {
        const RValue* e = Cell(w, i);
        if (!e) continue;
        RValue answer;
        RValue_InitUndefined(&answer);
        bool go = CallBack(w, w.thisArg, nullptr, *e, i, answer);
        bool truth = JS_ToBoolean(answer);
        RValue_Free(&answer);
        if (!go) return;
        if (truth == stopOn) return;
    }
    SetBool(result, !stopOn);
}

void Reduce(const char* method, int step, RValue& result, CInstance* self, int argc, RValue* args) {
    Walk w;
    if (!Begin(method, self, argc, args, w)) return;
    RValue accumulator;
    int64_t i = step > 0 ? 0 : w.count - 1;
    if (argc > 1) {
        RValue_Copy(&accumulator, &args[1]);
    } else {
        // No initial value: the first present element starts the walk; an
        // array without one has nothing to reduce.
        while (i >= 0 && i < w.count && !Cell(w, i)) i += step;
        if (i < 0 || i >= w.count) {
            JS_ThrowTypeError(w.secondText.c_str());
            return;
        }
        RValue_Copy(&accumulator, Cell(w, i));
        i += step;
    }
    for (; i >= 0 && i < w.count; i += step) {
        const RValue* e = Cell(w, i);
        if (!e) continue;
        RValue answer;
        RValue_InitUndefined(&answer);
        bool go = CallBack(w, nullptr, &accumulator, *e, i, answer);
        RValue_Free(&accumulator);
        accumulator = answer;
        if (!go) break;
    }
    RValue_Free(&result);
    result = accumulator;
}

// Sorts the array's present elements, the holes after them, keeping their
// slots (no comparison meets one); the quicksort's status. The comparison is
// the game's code (a script, or an object's conversion to text), which may
// change the array while the sort runs, and so move or free its cells: the
// sort works on copies held aside, written back in their order when it ends
// (or stops at an exception, as far as it got), over the indices the array
// had when it began.
int32_t SortAside(QBObjectBase* array, QBObjectBase* storage, const JSCallback* comparator) {
    const int64_t count = storage->count;
    std::vector<RValue> present;
    present.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        if (storage->cells[i].Kind() == VALUE_UNSET) continue;
        present.emplace_back();
        RValue_Copy(&present.back(), &storage->cells[i]);
    }
    const int64_t n = static_cast<int64_t>(present.size());
    int32_t status = 0;
    if (n > 1 && (comparator || !JS_ArraySortPrimitivesByText(present.data(), n)))
        status = JS_ArrayQuickSort(present.data(), 0, n - 1, comparator,
                                   comparator ? JS_ArrayUserCompare : JS_ArrayDefaultCompare);
    storage = JS_ArrayStorage(array);
    JSElementStorage* elements =
        storage && storage->objectKind == OBJECT_KIND_ELEMENTS ? static_cast<JSElementStorage*>(storage) : nullptr;
    for (int64_t i = 0; i < count && storage; ++i) {
        if (i >= n) {
            if (i >= storage->count || storage->cells[i].Kind() == VALUE_UNSET) continue;
            RValue_Free(&storage->cells[i]);
            RValue_InitUnset(&storage->cells[i]);
            if (elements) elements->ClearPlain();
        } else if (i < storage->count) {
            RValue* cell = &storage->cells[i];
            RValue_Free(cell);
            RValue_Copy(cell, &present[size_t(i)]);
            if (elements) elements->Noting(*cell);
        } else if (!JS_ArrayStorageSet(storage, i, present[size_t(i)])) {
            break;
        }
    }
    for (RValue& v : present) RValue_Free(&v);
    return status;
}

}  // namespace

void JS_Array_prototype_sort(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QBObjectBase* array = JS_ThisOf(self);
    bool custom = argc > 0;
    if (custom && !JS_IsCallable(args[0])) {
        JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
        return;
    }
    QBObjectBase* storage = array && JS_HasClass(array, "Array") ? JS_ArrayStorage(array) : nullptr;
    if (storage && storage->count > 1) {
        JSCallback comparator;
        if (custom) JS_PrepareCallback(args[0].val.obj, comparator);
        int32_t status = SortAside(array, storage, custom ? &comparator : nullptr);
        if (status == -4) return;
        if (status == -5) {
            JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
            return;
        }
    }
    RValue_Free(&result);
    if (array) RValue_InitObject(&result, array);
    else RValue_InitUndefined(&result);
}

void JS_Array_prototype_every(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Test("every", false, result, self, argc, args);
}

void JS_Array_prototype_some(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Test("some", true, result, self, argc, args);
}

void JS_Array_prototype_forEach(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Walk w;
    if (!Begin("forEach", self, argc, args, w)) return;
    RValue_Free(&result);
    RValue_InitUndefined(&result);
    for (int64_t i = 0; i < w.count; ++i) {
        const RValue* e = Cell(w, i);
        if (!e) continue;
        RValue answer;
        RValue_InitUndefined(&answer);
        bool go = CallBack(w, w.thisArg, nullptr, *e, i, answer);
        RValue_Free(&answer);
        if (!go) return;
    }
}

void JS_Array_prototype_map(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Walk w;
    if (!Begin("map", self, argc, args, w)) return;
    JS_ArrayCreate(result, 0, nullptr);
    QBObjectBase* out = JS_ArrayStorage(result.val.obj);
    for (int64_t i = 0; i < w.count; ++i) {
        const RValue* e = Cell(w, i);
        if (!e) {
            // The hole stays a hole at its index.
            JS_ArrayGrowWithHoles(out, i + 1);
            continue;
        }
        RValue answer;
        RValue_InitUndefined(&answer);
        bool go = CallBack(w, w.thisArg, nullptr, *e, i, answer);
        if (go) JS_ArrayStorageSet(out, i, answer);
        RValue_Free(&answer);
        if (!go) return;
    }
}

void JS_Array_prototype_filter(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Walk w;
    if (!Begin("filter", self, argc, args, w)) return;
    JS_ArrayCreate(result, 0, nullptr);
    QBObjectBase* out = JS_ArrayStorage(result.val.obj);
    for (int64_t i = 0; i < w.count; ++i) {
        const RValue* e = Cell(w, i);
        if (!e) continue;
        // What is kept is the element as the callback saw it, whatever the
        // callback did to the array.
        RValue copy, answer;
        RValue_Copy(&copy, e);
        RValue_InitUndefined(&answer);
        bool go = CallBack(w, w.thisArg, nullptr, copy, i, answer);
        bool keep = go && JS_ToBoolean(answer);
        RValue_Free(&answer);
        if (keep) JS_ArrayStorageSet(out, out->count, copy);
        RValue_Free(&copy);
        if (!go) return;
    }
}

void JS_Array_prototype_reduce(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Reduce("reduce", 1, result, self, argc, args);
}

void JS_Array_prototype_reduceRight(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Reduce("reduceRight", -1, result, self, argc, args);
}
