// Array objects: element storage, keyed properties, length, the sort and
// the index searches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Code/ScriptError.h"
#include "Files/Variable/VariableList.h"
#include "Files/javascript/JSArray.h"
#include "Files/javascript/JSCallback.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSThrow.h"

namespace {

// Drives the runtime's array object straight through its C++ functions, with no script running.
// Each test starts from a fresh, empty array; values are stored by key, and what came of them is
// read from the storage record behind the array, in its cells and its keyed properties. The
// searches and unshift are called in the form of native functions, with a result, a self and an
// argument vector. The sort works on plain runs of values and leaves the fixture's array alone.
class ArrayObjects : public testing::Test {
protected:
    void SetUp() override {
        JS_InitCoreObjects();
        RValue_InitObject(&array, JS_NewArrayObject());
    }
    void TearDown() override {
        // The thrown value is global, so a throw still pending here would otherwise outlast the
        // test that caused it.
        JS_ClearException();
        JS_FreeCoreObjects();
    }
    QBObjectBase* Storage() { return JS_ArrayStorage(array.val.obj); }
    void Put(double index, double value) {
        RValue k, v;
        RValue_InitReal(&k, index);
        RValue_InitReal(&v, value);
        JS_ArrayPutByKey(array, k, v);
    }
    // One letter for each cell: h for a hole (unset), u for undefined, v for a cell with any other
    // kind.
    std::string Kinds() {
        std::string out;
        for (int32_t i = 0; i < Storage()->count; ++i) {
            uint32_t kind = Storage()->cells[i].Kind();
            out += kind == VALUE_UNSET ? 'h' : kind == VALUE_UNDEFINED ? 'u' : 'v';
        }
        return out;
    }
    RValue array;
};

TEST_F(ArrayObjects, WritesPastTheEndLeaveOneHoleAndReadsStayInside) {
    // On the empty array this makes six cells: 0 to 3 become undefined, 4 stays a hole and 5 holds
    // the 1.
    Put(5, 1);
    EXPECT_EQ(Kinds(), "uuuuhv");
    RValue out, key;
    // A fraction, a negative, the first index past the six cells and a number beyond any integer
    // type. The unset out shows that the call itself wrote the undefined.
    for (double k : {1.5, -1.0, 6.0, 1e300}) {
        RValue_InitReal(&key, k);
        RValue_InitUnset(&out);
        EXPECT_TRUE(JS_ArrayGetOwnProperty(array, key, out));
        EXPECT_EQ(out.Kind(), VALUE_UNDEFINED) << k;
    }
    // Lengths: shrinking drops elements, growing adds undefined ones.
    JS_ArraySetLength(Storage(), 2);
    EXPECT_EQ(Kinds(), "uu");
    JS_ArraySetLength(Storage(), 4);
    EXPECT_EQ(Kinds(), "uuuu");
}

TEST_F(ArrayObjects, KeyedPropertiesAreReplacedAndIndicesPastTheLimitAreRefused) {
    RValue key, v;
    RValue_InitString(&key, "name");
    for (double d : {1.0, 2.0}) {
        RValue_InitReal(&v, d);
        JS_ArrayPutByKey(array, key, v);
    }
    EXPECT_EQ(Storage()->properties->Count(), 1);
    RValue out;
    ASSERT_TRUE(JS_ArrayGetOwnProperty(array, key, out));
    EXPECT_EQ(out.val.real, 2.0);
    RValue_Free(&key);
    // A store at an index whose length no array may have is a RangeError
    // and stores nothing, anywhere. (No script waits for the throw: it is
    // kept quiet to be read here.)
    g_ErrorsNonFatal = true;
    // The limit itself is already refused, so an index must lie below it.
    for (double index : {double(JS_ARRAY_DENSE_LIMIT), double(JS_ARRAY_DENSE_LIMIT) * 100}) {
        Put(index, 7);
        ASSERT_TRUE(JS_ExceptionPending()) << index;
        ASSERT_EQ(g_JSThrownValue.Kind(), VALUE_OBJECT);
        QBObjectBase* error = g_JSThrownValue.val.obj;
        JS_ClearException();
        RValue message;
        ASSERT_EQ(JS_Get(error, message, "message"), 0);
        EXPECT_STREQ(RValue_GetString(&message), "Invalid array length");
        // The refused index went neither into the cells nor, as a key, among the properties, where
        // "name" is still alone.
        EXPECT_EQ(Storage()->count, 0);
        EXPECT_EQ(Storage()->properties->Count(), 1);
        RValue_InitReal(&key, index);
        ASSERT_TRUE(JS_ArrayGetOwnProperty(array, key, out));
        EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
    }
    g_ErrorsNonFatal = false;
    g_ErrorOccurred = false;
}

TEST_F(ArrayObjects, SortsManyEqualValuesAndOrdersTextsWithUndefinedLast) {
    // Equal values are the bad case for a plain quicksort, which may recurse once for each element
    // or take quadratic time. Both bounds are inclusive, hence the size less one.
    std::vector<RValue> same(100000);
    for (RValue& v : same) RValue_InitReal(&v, 1);
    EXPECT_EQ(JS_ArrayQuickSort(same.data(), 0, static_cast<int64_t>(same.size()) - 1, nullptr, JS_ArrayDefaultCompare), 0);

    RValue values[3];
    RValue_InitUndefined(&values[0]);
    RValue_InitString(&values[1], "b");
    RValue_InitString(&values[2], "a");
    EXPECT_EQ(JS_ArrayQuickSort(values, 0, 2, nullptr, JS_ArrayDefaultCompare), 0);
    EXPECT_STREQ(RValue_GetString(&values[0]), "a");
    EXPECT_STREQ(RValue_GetString(&values[1]), "b");
    EXPECT_EQ(values[2].Kind(), VALUE_UNDEFINED);
    for (RValue& v : values) RValue_Free(&v);
    // A comparison without a function stops the sort with its code.
    JSCallback none;
    RValue two[2];
    RValue_InitReal(&two[0], 2);
    RValue_InitReal(&two[1], 1);
    EXPECT_EQ(JS_ArrayQuickSort(two, 0, 1, &none, JS_ArrayUserCompare), -5);
}

TEST_F(ArrayObjects, IndexSearchesAndUnshift) {
    Put(0, 3);
    Put(1, std::nan(""));
    Put(2, 3);
    RValue result, args[2];
    RValue_InitUndefined(&result);
    RValue_InitReal(&args[0], std::nan(""));
    JS_Array_prototype_indexOf(result, JS_AsSelf(array.val.obj), nullptr, 1, args);
    EXPECT_EQ(result.val.real, -1);  // NaN equals nothing
    RValue_InitReal(&args[0], 3);
    // A start past the end begins at the last element, so the 3 at index 2 is found before the one
    // at 0.
    RValue_InitReal(&args[1], 100);
    JS_Array_prototype_lastIndexOf(result, JS_AsSelf(array.val.obj), nullptr, 2, args);
    EXPECT_EQ(result.val.real, 2);
    RValue_InitReal(&args[0], 1);
    RValue_InitReal(&args[1], 2);
    JS_Array_prototype_unshift(result, JS_AsSelf(array.val.obj), nullptr, 2, args);
    // The result is the new length, 3 + 2, and the arguments keep their order in front of the old
    // first element.
    EXPECT_EQ(result.val.real, 5);
    EXPECT_EQ(Storage()->cells[0].val.real, 1);
    EXPECT_EQ(Storage()->cells[1].val.real, 2);
    EXPECT_EQ(Storage()->cells[2].val.real, 3);
}

}  // namespace
