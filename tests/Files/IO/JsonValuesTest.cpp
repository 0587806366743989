// Single values to and from JSON: arrays flattened row after row, pointers
// as their address text, undefined as an empty object, nested containers
// that are gone as null, and JSON null read back as undefined.
#include <json-c/json.h>

#include <cstdio>
#include <string>

#include "Files/IO/JsonToMap.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "Files/Support/DS_Value.h"
#include "IOTestSupport.h"
#include "Platform/MemoryManager.h"

namespace {

// Turns single values into JSON text and reads JSON back, comparing exact strings so that spacing,
// number format and escapes all count. Lists and maps live in shared tables and are named by
// index; a value refers to one by holding the index as a real, with a mark bit in its kind. The
// tables outlast a test body, so they are emptied after each test.
class JsonValues : public testing::Test {
protected:
    void TearDown() override { DsTables_FreeAll(); }

    // The JSON text of a value ("" when it has no JSON form).
    static std::string Text(const RValue* value) {
        json_object* json = Json_FromValue(value);
        // The returned characters belong to the JSON object, so they are copied into the string
        // before the put below releases them.
        std::string text = json_object_to_json_string_ext(json, JSON_C_TO_STRING_SPACED);
        json_object_put(json);
        return text;
    }
};

TEST_F(JsonValues, ValuesOfEachKind) {
    V flat = V::Array({1, 2.5});
    EXPECT_EQ(Text(flat.p()), "[ 1.000000, 2.500000 ]");

    // Row 1 of a two-dimensional array follows row 0.
    V grid = V::Array({1, 2});
    V three(3), word("w");
    // An element's flat index is row times ARRAY_ROW_STRIDE plus column, so these two land in row
    // 1, columns 0 and 1.
    RefArray_SetElement(grid.p(), three.p(), ARRAY_ROW_STRIDE + 0);
    RefArray_SetElement(grid.p(), word.p(), ARRAY_ROW_STRIDE + 1);
    EXPECT_EQ(Text(grid.p()), "[ 1.000000, 2.000000, 3.000000, \"w\" ]");

    int marker = 0;
    V pointer = V::Ptr(&marker);
    char address[32];
    std::snprintf(address, sizeof address, "\"%p\"", static_cast<void*>(&marker));
    EXPECT_EQ(Text(pointer.p()), address);

    V undefined = V::Undefined();
    EXPECT_EQ(Text(undefined.p()), "{ }");
    V text("a \"quoted\"/line\n");
    EXPECT_EQ(Text(text.p()), "\"a \\\"quoted\\\"\\/line\\n\"");
}

TEST_F(JsonValues, NestedContainersThatAreGoneBecomeNull) {
    int32_t list = DsList_Create();
    int32_t inner = DsMap_Create();
    DsList_AddReal(list, 1);
    V map(static_cast<double>(inner)), gone(static_cast<double>(inner + 40));
    // Without the mark the value would be written as a plain number, as the 1 added above is.
    map.v.kind |= VALUE_MARK_MAP;
    gone.v.kind |= VALUE_MARK_LIST;
    DsList_Lookup(list)->Add(map.p());
    DsList_Lookup(list)->Add(gone.p());
    V marked(static_cast<double>(list)), missing(static_cast<double>(list + 9));
    marked.v.kind |= VALUE_MARK_LIST;
    missing.v.kind |= VALUE_MARK_LIST;
    EXPECT_EQ(Text(marked.p()), "[ 1.000000, { }, null ]");
    EXPECT_EQ(Text(missing.p()), "null");
}

TEST_F(JsonValues, JsonNullReadsAsUndefinedAndInANestedListAsZero) {
    V out("before");
    // json-c stands for JSON null with a null pointer, so this is a successful read that replaces
    // "before".
    EXPECT_TRUE(Json_ToValue(nullptr, out.p()));
    EXPECT_EQ(out.Kind(), uint32_t(VALUE_UNDEFINED));
    json_object* object = json_object_new_object();
    V untouched("kept");
    EXPECT_FALSE(Json_ToValue(object, untouched.p())) << "an object is no single value";
    EXPECT_EQ(untouched.Kind(), uint32_t(VALUE_STRING));
    json_object_put(object);

    // The -1 asks for a new map, whose index is returned.
    int32_t map = Json_TextToDsMap("{\"l\": [null, true, 7], \"n\": null}", -1);
    ASSERT_GE(map, 0);
    CDS_Map* m = DsMap_Lookup(map);
    V n("n"), l("l");
    EXPECT_EQ(m->Find(n.p()), nullptr) << "a null member is skipped";
    DsMapEntry* entry = m->Find(l.p());
    ASSERT_NE(entry, nullptr);
    CDS_List* items = DsList_Lookup(int32_t(entry->value.val.real));
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->Size(), 3);
    // The null keeps its slot as 0, so true stays at position 1 and 7 at position 2.
    EXPECT_EQ(items->GetValue(0)->Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(items->GetValue(0)->val.real, 0.0);
    EXPECT_EQ(items->GetValue(1)->val.real, 1.0);
    EXPECT_EQ(items->GetValue(2)->val.real, 7.0);
}

}  // namespace
