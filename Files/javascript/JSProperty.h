// Property descriptors, [[DefineOwnProperty]], [[Delete]] and the property
// iterator behind for-in loops and the key-listing builtins.
//
// A descriptor is one value: a data descriptor holds the property's value,
// an accessor descriptor an accessor object; its flags word carries the
// attribute bits (absent and false are the same).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Variable/VariableList.h"

class QBObjectBase;

bool JS_IsDataDescriptor(const RValue& descriptor);
bool JS_IsAccessorDescriptor(const RValue& descriptor);
bool JS_IsGenericDescriptor(const RValue& descriptor);
// 1 when object is no object or describes a value and an accessor at once,
// or a "get"/"set" that is neither callable nor undefined.
int32_t JS_ToPropertyDescriptor(RValue& out, const RValue& object);
void JS_FromPropertyDescriptor(RValue& out, const RValue& descriptor);
bool JS_SameValueForDefine(const RValue& a, const RValue& b);

// 1 accepted, 0 rejected, 2 rejected with the throw flag set (the caller throws).
constexpr int32_t JS_DEFINE_REJECTED_THROW = 2;
int32_t JS_DefineOwnProperty(QBObjectBase* object, const char* name, const RValue& descriptor, bool throwFlag);
int32_t JS_DefaultDefineOwnProperty(QBObjectBase* object, const char* name, const RValue& descriptor, bool throwFlag);
void JS_DefaultDelete(QBObjectBase* object, RValue& out, const char* name, bool strict);
// Runs the object's "[[Delete]]"; out becomes a bool.
void JS_Delete(QBObjectBase* object, RValue& out, const char* name, bool strict);

// One walk over an object's property names, in the order the object keeps
// them: value cells (from cell 2; every cell of the global object), the
// names that stand for cells (objects of the runtime keep none for them),
// elements, named entries bucket by bucket (each bucket newest first),
// then (when asked) the prototype chain, where a name is given only when
// it is not shadowed. The walk goes on in the object as it is: a property
// deleted before its turn is not given, one added ahead of the walk's
// place (a later cell or bucket) is. A step costs the same whatever the
// object holds.
struct JSPropertyIterator : OwnedPayload {
    QBObjectBase* object = nullptr;
    QBObjectBase* origin = nullptr;  // the object a prototype walk works for
    uint32_t mask = 0;               // 0: every property
    bool internalNames = false;
    bool prototypeWalk = false;
    int32_t phase = 0;
    int64_t position = 0;  // the cell or element the walk is at
    CVariableListCursor cursor;
    // A String object's index properties without entries, bucket by bucket
    // (each bucket's highest first), and where each bucket's begin: with
    // the internal properties the object holds in its fields, they end
    // their buckets as the entries would (the cursor's tails).
    std::vector<int64_t> unstored;
    std::array<int64_t, 65> unstoredFrom{};
    JSPropertyIterator* prototype = nullptr;
    ~JSPropertyIterator() override;
};
// The value an own property holds as stored (an element, a named entry or
// a slot; an accessor as its accessor object), null when there is none.
const RValue* JS_OwnStoredValue(QBObjectBase* object, const char* name);
JSPropertyIterator* JS_PropertyIterator_New(QBObjectBase* object, uint32_t mask, bool prototypeWalk);
void JS_PropertyIterator_Init(JSPropertyIterator* iterator, QBObjectBase* object, uint32_t mask);
bool JS_PropertyIterator_Next(JSPropertyIterator* iterator, std::string* name);
// The same walk over the object's own names (no prototype walk), each with
// the value stored under it (an accessor as its accessor object), read
// before anything else runs; an element comes as its index (name left
// empty), any other name with index -1. For writers of every property,
// which then need not build each element's name nor look it up again.
bool JS_PropertyIterator_NextStored(JSPropertyIterator* iterator, std::string* name, int64_t* index,
                                    const RValue** stored);

// "@@delete@@" and the for-in builtins.
void F_JS_delete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_ForInIterator(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_ForInIteratorGetNext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_ForInIteratorDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
