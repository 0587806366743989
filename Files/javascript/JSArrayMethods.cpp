// Array construction and the Array.prototype methods that work through
// the generic property operations (element k is the property named k), so
// they serve any array-like object. On an array whose steps come to moving
// its cells as they stand (JS_ArrayFastElements) a method moves them at
// once; everywhere else (holes, accessors, a "length" of a script's own, an
// object that takes no new properties, any other object) it takes the
// steps one by one.
#include <cstdio>
#include <string>

#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSElements.h"
#include "Files/javascript/JSFunction.h"
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSProperty.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSThrow.h"
#include "Files/javascript/JSUTF16.h"

namespace {

struct ElementName {
    char text[16];
    explicit ElementName(uint32_t k) { std::snprintf(text, sizeof text, "%u", k); }
};

// A counted copy of a property's value: later writes to the array cannot
// free what it holds.
struct Held {
    RValue value;
    Held() { RValue_InitUnset(&value); }
    ~Held() { RValue_Free(&value); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    bool Present() const { return value.Kind() != VALUE_UNSET; }
};

// 2 when a getter threw.
int32_t GetElement(QBObjectBase* o, uint32_t k, Held& out) {
    RValue v;
    int32_t status = JS_Get(o, v, ElementName(k).text);
    RValue_Free(&out.value);
    RValue_Copy(&out.value, &v);
    return status;
}

bool Present(QBObjectBase* o, uint32_t k) {
    RValue v;
    JS_GetProperty(o, v, ElementName(k).text);
    return v.Kind() != VALUE_UNSET;
}

void PutElement(QBObjectBase* o, uint32_t k, const RValue& v) { JS_Put(o, v, ElementName(k).text, false); }

void DeleteElement(QBObjectBase* o, uint32_t k) {
    RValue out;
    RValue_InitUndefined(&out);
    JS_DefaultDelete(o, out, ElementName(k).text, true);
}

void PutLength(QBObjectBase* o, double n) {
    RValue v;
    RValue_InitReal(&v, n);
    JS_Put(o, v, "length", false);
}

// The object's "length" as an unsigned 32-bit count; false when a getter threw.
bool LengthOf(QBObjectBase* o, uint32_t* length) {
    RValue v;
    if (JS_Get(o, v, "length") != 0) return false;
    RValue n = v;
    *length = QBGetUint32(&n, 0);
    return !JS_ExceptionPending();
}

int64_t Relative(int32_t p, uint32_t len) {
    if (p < 0) return static_cast<int64_t>(len) + p > 0 ? static_cast<int64_t>(len) + p : 0;
    return p < static_cast<int64_t>(len) ? p : len;
}

void SetReal(RValue& result, double d) {
    RValue_Free(&result);
    RValue_InitReal(&result, d);
}

void SetUndefined(RValue& result) {
    RValue_Free(&result);
    RValue_InitUndefined(&result);
}

// Defines v (attributes EWC) at index n of the array a.
void DefineAt(QBObjectBase* a, int64_t n, const RValue& v) {
    RValue d = v;
    d.flags = JS_ATTR_EWC;
    JS_DefineOwnProperty(a, ElementName(static_cast<uint32_t>(n)).text, d, false);
}

// Present and not an accessor: read by the steps as the value it holds.
bool HeldAsIs(const RValue& cell) {
    return cell.Kind() != VALUE_UNSET && cell.Kind() != VALUE_ACCESSOR && !JS_IsAccessorObject(cell);
}

// Copies of the cells from..from+n of an array into the new array a, as
// the steps define each on a (attributes EWC): false when a cell is not
// held as is, and then nothing is copied.
bool CopyCells(const JSElementStorage* from, int64_t start, int64_t n, QBObjectBase* a) {
    for (int64_t k = 0; k < n; ++k)
        if (!HeldAsIs(from->cells[start + k])) return false;
    JSElementStorage* to = JS_ArrayElements(a);
    to->Reserve(n, true);
    to->count = static_cast<int32_t>(n);
    for (int64_t k = 0; k < n; ++k) {
        RValue_InitUnset(&to->cells[k]);
        to->Store(static_cast<int32_t>(k), from->cells[start + k]);
    }
    return true;
}

// Elements start to end-1 of o into the new array a from index 0, one slot
// for each: holes stay holes, trailing ones included (a define past the end
// would make the holes before it undefined). false when a getter threw or
// the copy would be longer than an array can be.
bool CopyRange(QBObjectBase* o, int64_t start, int64_t end, QBObjectBase* a) {
    if (end - start > JS_ARRAY_DENSE_LIMIT) {
        JS_ThrowRangeError("Invalid array length");
        return false;
    }
    QBObjectBase* storage = JS_ArrayStorage(a);
    for (int64_t k = start, n = 0; k < end; ++k, ++n) {
        if (!Present(o, static_cast<uint32_t>(k))) continue;
        Held e;
        if (GetElement(o, static_cast<uint32_t>(k), e) != 0) return false;
        JS_ArrayGrowWithHoles(storage, n);
        DefineAt(a, n, e.value);
    }
    JS_ArrayGrowWithHoles(storage, end - start);
    return true;
}

bool JoinInto(QBObjectBase* o, TextBuffer& text, const char* separator, bool locale) {
    uint32_t len = 0;
    // An array's element held as is reads as its cell (looked at afresh for
    // each element: a toString may change the array).
    JSElementStorage* cells = JS_ArrayCountedElements(o);
    if (cells) len = static_cast<uint32_t>(cells->count);
    else if (!LengthOf(o, &len)) return false;
    // One slot per index: a hole is an empty slot, as undefined and null
    // are, and keeps its separators.
    for (uint32_t k = 0; k < len; ++k) {
        if (k > 0 && separator) text.Append(separator);
        Held e;
        if (cells && k < static_cast<uint32_t>(cells->count) && HeldAsIs(cells->cells[k])) RValue_Copy(&e.value, &cells->cells[k]);
        else if (GetElement(o, k, e) != 0) return false;
        if (!e.Present() || e.value.Kind() == VALUE_UNDEFINED || e.value.Kind() == VALUE_NULL) continue;
        if (!locale) {
            RValue s;
            RValue_InitUnset(&s);
            int32_t status = JS_ToString(s, e.value);
            if (status != JS_STATUS_OK) {
                RValue_Free(&s);
                if (status == JS_STATUS_FAILED) JS_ThrowTypeError("Array.join : toString on element caused exception");
                return false;
            }
            text.Append(RValue_GetString(&s) ? RValue_GetString(&s) : "");
            RValue_Free(&s);
            continue;
        }
        RValue object;
        RValue_InitUndefined(&object);
        if (F_JS_ToObject(object, e.value) != JS_STATUS_OK) {
            JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
            return false;
        }
        RValue f;
        if (JS_Get(object.val.obj, f, "toLocaleString") != 0) return false;
        if (f.Kind() != VALUE_OBJECT || !JS_IsCallable(f)) continue;
        RValue answer;
        RValue_InitUndefined(&answer);
        if (JS_Call(object.val.obj, answer, f.val.obj, 0, nullptr) != 0) {
            RValue_Free(&answer);
            return false;
        }
        RValue s;
        RValue_InitUnset(&s);
        if (JS_ToString(s, answer) == JS_STATUS_OK) text.Append(RValue_GetString(&s) ? RValue_GetString(&s) : "");
        RValue_Free(&s);
        RValue_Free(&answer);
    }
    return true;
}

void TextResult(RValue& result, TextBuffer& text) {
    RValue_Free(&result);
    RValue_InitString(&result, text.text ? text.text : "");
    text.Free();
}

}  // namespace

void JS_Array_Construct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1) {
        JS_ArrayCreate(result, argc, args);
        return;
    }
    uint32_t count = QBGetUint32(args, 0);
    if (count > JS_ARRAY_DENSE_LIMIT) {
        JS_ThrowRangeError("Invalid array length");
        return;
    }
    JS_ArrayCreate(result, 0, nullptr);
    // Every element is absent (a hole), not undefined.
    JS_ArrayGrowWithHoles(JS_ArrayStorage(result.val.obj), count);
}

void JS_Array_prototype_concat(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    JS_ArrayCreate(result, 0, nullptr);
    QBObjectBase* storage = JS_ArrayStorage(result.val.obj);
    int64_t n = 0;
    for (int i = -1; i < argc; ++i) {
        RValue item;
        if (i < 0) {
            if (QBObjectBase* o = JS_ThisOf(self)) RValue_InitObject(&item, o);
            else RValue_InitUndefined(&item);
        } else {
            item = args[i];
        }
        QBObjectBase* o = JS_ObjectOf(item);
        if (o && JS_HasClass(o, "Array")) {
            // A hole stays a hole at its place, so the elements after it
            // keep their distance from the array's start.
            QBObjectBase* from = JS_ArrayStorage(o);
            for (int32_t k = 0; from && k < from->count; ++k, ++n) {
                if (from->cells[k].Kind() == VALUE_UNSET) JS_ArrayGrowWithHoles(storage, n + 1);
                else JS_ArrayStorageSet(storage, n, from->cells[k]);
            }
            continue;
        }
        RValue s;
        RValue_InitUnset(&s);
        if (JS_ToString(s, item) != JS_STATUS_OK) {
            RValue_Free(&s);
            if (!JS_ExceptionPending()) JS_ThrowTypeError("Array.concat : toString on element caused exception");
            return;
        }
        JS_ArrayStorageSet(storage, n++, s);
        RValue_Free(&s);
    }
}

void JS_Array_prototype_join(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = JS_ThisOf(self);
    if (!o) return;
    RValue separator;
    RValue_InitUnset(&separator);
    if (argc > 0) {
        int32_t status = JS_ToString(separator, args[0]);
        if (status != JS_STATUS_OK) {
            RValue_Free(&separator);
            if (status == JS_STATUS_FAILED) JS_ThrowTypeError("Array.join : toString on seperator caused exception");
            return;
        }
    }
    TextBuffer text;
    text.Append("");
    bool done = JoinInto(o, text, argc > 0 ? RValue_GetString(&separator) : ",", false);
    RValue_Free(&separator);
    if (done) TextResult(result, text);
    else text.Free();
}

void JS_Array_prototype_toLocaleString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QBObjectBase* o = JS_ThisOf(self);
    if (!o) return;
    TextBuffer text;
    text.Append("");
    if (JoinInto(o, text, ",", true)) TextResult(result, text);
    else text.Free();
}

void JS_Array_prototype_pop(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QBObjectBase* o = JS_ThisOf(self);
    // Only the last element is read and dropped.
    if (JSElementStorage* e = JS_ArrayCountedElements(o); e && e->count > 0 && HeldAsIs(e->cells[e->count - 1])) {
        RValue_Free(&result);
        result = e->cells[e->count - 1];
        RValue_InitUnset(&e->cells[e->count - 1]);
        e->Remove(e->count - 1, 1);
        return;
    }
    uint32_t len = 0;
    if (!o || !LengthOf(o, &len)) return;
    if (len == 0) {
        SetUndefined(result);
        return;
    }
    Held last;
    if (GetElement(o, len - 1, last) != 0) return;
    DeleteElement(o, len - 1);
    PutLength(o, len - 1);
    RValue_Free(&result);
    RValue_Copy(&result, &last.value);
    if (result.Kind() == VALUE_UNSET) RValue_InitUndefined(&result);
}

void JS_Array_prototype_push(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = JS_ThisOf(self);
    // Each put past the end defines the element; "length" is then the count.
    if (JSElementStorage* e = JS_ArrayFastElements(o, false)) {
        for (int i = 0; i < argc; ++i)
            if (!JS_ArrayStorageSet(e, e->count, args[i])) return;
        SetReal(result, e->count);
        return;
    }
    uint32_t len = 0;
    if (!o || !LengthOf(o, &len)) return;
    double n = len;
    for (int i = 0; i < argc; ++i) {
        if (n >= JS_ARRAY_DENSE_LIMIT) {
            JS_ThrowRangeError("Invalid array length");
            return;
        }
        PutElement(o, static_cast<uint32_t>(n), args[i]);
        n += 1;
    }
    PutLength(o, n);
    SetReal(result, n);
}

void JS_Array_prototype_reverse(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QBObjectBase* o = JS_ThisOf(self);
    uint32_t len = 0;
    if (JSElementStorage* e = JS_ArrayFastElements(o, true)) e->Reverse();
    else if (!o || !LengthOf(o, &len)) return;
    // len stays 0 where the cells were reversed at once.
    for (uint32_t lower = 0; lower < len / 2; ++lower) {
        uint32_t upper = len - lower - 1;
        Held lowerValue, upperValue;
        if (GetElement(o, lower, lowerValue) != 0 || GetElement(o, upper, upperValue) != 0) return;
        bool lowerThere = Present(o, lower), upperThere = Present(o, upper);
        if (lowerThere) {
            PutElement(o, upper, lowerValue.value);
            if (!upperThere) DeleteElement(o, lower);
            else PutElement(o, lower, upperValue.value);
        } else if (upperThere) {
            PutElement(o, lower, upperValue.value);
            DeleteElement(o, upper);
        }
    }
    RValue_Free(&result);
    RValue_InitObject(&result, o);
}

void JS_Array_prototype_shift(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QBObjectBase* o = JS_ThisOf(self);
    if (JSElementStorage* e = JS_ArrayFastElements(o, true); e && e->count > 0) {
        RValue_Free(&result);
        result = e->cells[0];
        RValue_InitUnset(&e->cells[0]);
        e->Remove(0, 1);
        return;
    }
    uint32_t len = 0;
    if (!o || !LengthOf(o, &len)) return;
    if (len == 0) {
        PutLength(o, 0);
        SetUndefined(result);
        return;
    }
    Held first;
    if (GetElement(o, 0, first) != 0) return;
    for (uint32_t k = 1; k < len; ++k) {
        if (Present(o, k)) {
            Held e;
            if (GetElement(o, k, e) != 0) return;
            PutElement(o, k - 1, e.value);
        } else {
            DeleteElement(o, k - 1);
        }
    }
    DeleteElement(o, len - 1);
    PutLength(o, len - 1);
    RValue_Free(&result);
    RValue_Copy(&result, &first.value);
    if (result.Kind() == VALUE_UNSET) RValue_InitUndefined(&result);
}

void JS_Array_prototype_slice(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = JS_ThisOf(self);
    uint32_t len = 0;
    if (!o || !LengthOf(o, &len)) return;
    int64_t start = Relative(argc > 0 ? QBGetInt32(args, 0) : 0, len);
    int64_t end = argc > 1 ? Relative(QBGetInt32(args, 1), len) : len;
    RValue made;
    RValue_InitUndefined(&made);
    JS_ArrayCreate(made, 0, nullptr);
    RValue_Free(&result);
    result = made;
    // The conversions of start and end may have run scripts: the cells are
    // taken as they are now, when they are still len.
    JSElementStorage* e = JS_ArrayCountedElements(o);
    if (e && e->count == static_cast<int64_t>(len) && end - start <= JS_ARRAY_DENSE_LIMIT &&
        CopyCells(e, start, end > start ? end - start : 0, result.val.obj))
        return;
    CopyRange(o, start, end, result.val.obj);
}

void JS_Array_prototype_splice(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QBObjectBase* o = JS_ThisOf(self);
    uint32_t len = 0;
    if (!o || !LengthOf(o, &len)) return;
    RValue made;
    RValue_InitUndefined(&made);
    JS_ArrayCreate(made, 0, nullptr);
    RValue_Free(&result);
    result = made;
    QBObjectBase* a = result.val.obj;
    int64_t start = Relative(argc > 0 ? QBGetInt32(args, 0) : 0, len);
    int64_t deleteCount = argc > 1 ? QBGetInt32(args, 1) : 0;
    if (deleteCount < 0) deleteCount = 0;
    if (deleteCount > len - start) deleteCount = len - start;
    int64_t itemCount = argc > 2 ? argc - 2 : 0;
    if (static_cast<int64_t>(len) - deleteCount + itemCount > JS_ARRAY_DENSE_LIMIT) {
        JS_ThrowRangeError("Invalid array length");
        return;
    }
    if (JSElementStorage* e = JS_ArrayFastElements(o, true); e && e->count == static_cast<int64_t>(len)) {
        // The removed elements go to a as they are; the items are stored
        // as the steps' puts leave them.
        JSElementStorage* removed = JS_ArrayElements(a);
        removed->Reserve(deleteCount, true);
        removed->count = static_cast<int32_t>(deleteCount);
        for (int64_t k = 0; k < deleteCount; ++k) {
            removed->Store(static_cast<int32_t>(k), e->cells[start + k]);
            RValue_Free(&e->cells[start + k]);
            RValue_InitUnset(&e->cells[start + k]);
        }
        int64_t common = deleteCount < itemCount ? deleteCount : itemCount;
        if (deleteCount > itemCount) e->Remove(static_cast<int32_t>(start + common), static_cast<int32_t>(deleteCount - common));
        else e->Open(static_cast<int32_t>(start + common), static_cast<int32_t>(itemCount - common));
        for (int64_t i = 0; i < itemCount; ++i) e->Store(static_cast<int32_t>(start + i), args[i + 2]);
        return;
    }
    if (!CopyRange(o, start, start + deleteCount, a)) return;
    auto move = [&](int64_t from, int64_t to) {
        if (Present(o, static_cast<uint32_t>(from))) {
            Held e;
            if (GetElement(o, static_cast<uint32_t>(from), e) != 0) return false;
            PutElement(o, static_cast<uint32_t>(to), e.value);
        } else {
            DeleteElement(o, static_cast<uint32_t>(to));
        }
        return true;
    };
    if (itemCount < deleteCount) {
        for (int64_t k = start; k < static_cast<int64_t>(len) - deleteCount; ++k)
            if (!move(k + deleteCount, k + itemCount)) return;
        for (int64_t k = len; k > static_cast<int64_t>(len) - deleteCount + itemCount; --k)
            DeleteElement(o, static_cast<uint32_t>(k - 1));
    } else if (itemCount > deleteCount) {
        for (int64_t k = static_cast<int64_t>(len) - deleteCount; k > start; --k)
            if (!move(k + deleteCount - 1, k + itemCount - 1)) return;
    }
    for (int64_t i = 0; i < itemCount; ++i) PutElement(o, static_cast<uint32_t>(start + i), args[i + 2]);
    PutLength(o, static_cast<double>(len - deleteCount + itemCount));
}
