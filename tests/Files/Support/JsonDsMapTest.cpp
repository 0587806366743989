/*
 * Checks the conversion between maps and JSON text in both directions. Nested containers are held
 * as real ids with a mark bit on the kind, so the writer must follow marks and the reader must
 * create containers and mark them; the tests reach nested values by looking up those ids. Python's
 * json module serves as an independent reader and writer at the end. Containers left by a test are
 * freed in TearDown.
 */
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <string>

#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "Files/Support/DS_Value.h"
#include "Files/Support/JsonDsMap.h"
#include "Platform/MemoryManager.h"
#include "PythonReference.h"

namespace {

class JsonDsMap : public ::testing::Test {
protected:
    void TearDown() override { DsTables_FreeAll(); }

    static std::string Text(int32_t id) {
        char* text = nullptr;
        DsMap_ToJsonText(id, &text);
        std::string out = text ? text : "<none>";
        MEM_FREE(text);
        return out;
    }
    static const RValue* Get(int32_t map, const char* key) {
        RValue k;
        RValue_InitString(&k, key);
        // The map must exist, since the lookup result is used unchecked. The returned value lies
        // inside the map's entry, so it is good only while that entry stays; an absent key gives
        // null.
        DsMapEntry* entry = DsMap_Lookup(map)->Find(&k);
        RValue_Free(&k);
        return entry ? &entry->value : nullptr;
    }
};

}  // namespace

TEST_F(JsonDsMap, WritesTheSpacedFormWithSixDecimals) {
    int32_t m = DsMap_Create();
    DsMap_AddReal(m, "n", 1.5);
    EXPECT_EQ(Text(m), "{ \"n\": 1.500000 }");
    int32_t s = DsMap_Create();
    DsMap_AddString(s, "t", "a/b\"c\\\n\t\x01");
    EXPECT_EQ(Text(s), "{ \"t\": \"a\\/b\\\"c\\\\\\n\\t\\u0001\" }");
    int32_t empty = DsMap_Create();
    EXPECT_EQ(Text(empty), "{ }");
    EXPECT_EQ(Text(999), "<none>") << "a bad id leaves the text unchanged";

    // Nested lists and maps, an undefined value, and a marker whose map is gone.
    int32_t list = DsList_Create();
    DsList_AddReal(list, 1);
    DsList_AddString(list, "x");
    int32_t outer = DsMap_Create();
    DsMap_AddList(outer, "l", list);
    EXPECT_EQ(Text(outer), "{ \"l\": [ 1.000000, \"x\" ] }");
    int32_t holder = DsMap_Create();
    RValue key, gone;
    RValue_InitString(&key, "gone");
    RValue_InitReal(&gone, 12345);
    // The mark turns the number 12345 into a reference to a map, and no map has that id.
    gone.kind |= VALUE_MARK_MAP;
    DsMap_Lookup(holder)->Add(&key, &gone);
    RValue_Free(&key);
    EXPECT_EQ(Text(holder), "{ \"gone\": null }");
    RValue_InitString(&key, "u");
    RValue undefined;
    RValue_InitUndefined(&undefined);
    DsMap_Lookup(empty)->Add(&key, &undefined);
    RValue_Free(&key);
    // An undefined value is written as an empty object, unlike the dead reference above, which
    // gives null.
    EXPECT_EQ(Text(empty), "{ \"u\": { } }");
}

TEST_F(JsonDsMap, AMapHoldingItselfIsWrittenWithoutEndlessRecursion) {
    int32_t m = DsMap_Create();
    RValue key, self;
    RValue_InitString(&key, "me");
    RValue_InitReal(&self, m);
    // The map now contains its own id as an owned child, so a writer that simply followed marks
    // would never finish.
    self.kind |= VALUE_MARK_MAP;
    DsMap_Lookup(m)->Add(&key, &self);
    RValue_Free(&key);
    std::string text = Text(m);
    EXPECT_NE(text.find("null"), std::string::npos);
    DsMap_Lookup(m)->RemoveAll();  // the map must not own itself when destroyed
}

TEST_F(JsonDsMap, ReadsObjectsIntoNewMarkedContainers) {
    int32_t m = Json_TextToDsMap(
        "{ \"a\": 1, \"b\": \"two\", \"c\": true, \"d\": null, \"e\": [1, null, {\"k\": 2.5}],"
        " \"f\": { \"g\": [ ] } }",
        -1);
    ASSERT_GE(m, 0);
    // Six members are given and "d" is dropped, which leaves five. In an array a null cannot be
    // dropped without shifting the later elements, so there it takes up a place.
    EXPECT_EQ(DsMap_Lookup(m)->Size(), 5) << "null members are left out";
    EXPECT_EQ(Get(m, "a")->val.real, 1);
    EXPECT_STREQ(RValue_GetString(Get(m, "b")), "two");
    EXPECT_EQ(Get(m, "c")->val.real, 1);
    EXPECT_EQ(Get(m, "d"), nullptr);

    const RValue* e = Get(m, "e");
    ASSERT_TRUE(e->kind & VALUE_MARK_LIST);
    CDS_List* list = DsList_Lookup(int32_t(e->val.real));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 3);
    EXPECT_EQ(list->GetValue(1)->val.real, 0) << "a null element becomes 0";
    ASSERT_TRUE(list->GetValue(2)->kind & VALUE_MARK_MAP);
    int32_t inner = int32_t(list->GetValue(2)->val.real);
    EXPECT_EQ(Get(inner, "k")->val.real, 2.5);
    ASSERT_TRUE(Get(m, "f")->kind & VALUE_MARK_MAP);

    // Filling an existing map answers -1 and keeps what it held.
    EXPECT_EQ(Json_TextToDsMap("{ \"b\": \"other\", \"z\": 3 }", m), -1);
    EXPECT_STREQ(RValue_GetString(Get(m, "b")), "two");
    EXPECT_EQ(Get(m, "z")->val.real, 3);
}

TEST_F(JsonDsMap, RefusesTextThatIsNotAnObject) {
    // The list, the number and the string are valid JSON but have no members to fill a map with.
    // The null pointer only ends the loop, so null as input is tested separately below.
    const char* bad[] = {"", "{", "[1, 2]", "42", "\"s\"", "{ \"a\": }", nullptr};
    for (const char** text = bad; *text; ++text) EXPECT_EQ(Json_TextToDsMap(*text, -1), -1) << *text;
    EXPECT_EQ(Json_TextToDsMap(nullptr, -1), -1);
    // Nesting deeper than the parser accepts is refused, not recursed into.
    std::string deep(100000, '[');
    EXPECT_EQ(Json_TextToDsMap(("{\"a\":" + deep).c_str(), -1), -1);
}

TEST_F(JsonDsMap, PythonReadsWhatWeWriteAndWeReadWhatPythonWrites) {
    int32_t m = DsMap_Create();
    DsMap_AddReal(m, "pi", 3.25);
    DsMap_AddString(m, "text", "caf\xC3\xA9 \"quoted\" /path");
    int32_t list = DsList_Create();
    DsList_AddReal(list, -2);
    DsMap_AddList(m, "list", list);
    std::string ours = Text(m);
    std::string hex;
    // Hex digits carry the quotes, backslashes and UTF-8 bytes through the Python source
    // unaltered. The character must be unsigned: 0xC3 >> 4 has to be 12, while a negative char
    // would index before the table.
    for (unsigned char ch : ours) {
        static const char d[] = "0123456789abcdef";
        hex += d[ch >> 4];
        hex += d[ch & 15];
    }
    std::string output;
    REQUIRE_PYTHON("import json\n"
                   "o = json.loads(bytes.fromhex(\"" + hex + "\").decode())\n"
                   "assert o == {\"pi\": 3.25, \"text\": \"caf\\u00e9 \\\"quoted\\\" /path\", \"list\": [-2.0]}, o\n"
                   "print(json.dumps({\"x\": [1, {\"y\": \"\\u00e9\"}], \"n\": None, \"b\": False}))\n",
                   &output);
    int32_t back = Json_TextToDsMap(output.c_str(), -1);
    ASSERT_GE(back, 0);
    // Of "x", "n" and "b" the null "n" is left out.
    EXPECT_EQ(DsMap_Lookup(back)->Size(), 2);
    EXPECT_EQ(Get(back, "b")->val.real, 0);
    const RValue* x = Get(back, "x");
    CDS_List* xs = DsList_Lookup(int32_t(x->val.real));
    ASSERT_NE(xs, nullptr);
    int32_t y = int32_t(xs->GetValue(1)->val.real);
    EXPECT_STREQ(RValue_GetString(Get(y, "y")), "\xC3\xA9");
}
