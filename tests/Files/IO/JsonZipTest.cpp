// JSON text against Python's json module, and zip archives built with
// Python's zipfile, hostile entries included.
#include <json-c/json.h>

#include "Files/IO/JsonToMap.h"
#include "Files/IO/ZipExtract.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Value.h"
#include "IOTestSupport.h"
#include "Platform/MemoryManager.h"

namespace {

// Runs the JSON and zip builtins end to end and checks the results with a second implementation,
// Python, where one is at hand. The JSON tests build or decode maps held in shared tables, pass
// them around by index, and look inside with the small helpers here; encoded text is often decoded
// and encoded again to show that nothing drifts. The zip test has Python write the archives first,
// then unpacks them into the save area and looks at the disk for what arrived and what must not
// have.
class JsonZipTest : public SaveAreaFixture {
protected:
    // Null means either that the index names no map or that the key is absent. Otherwise the
    // pointer leads into the map's own entry, so it must not be used once that map is destroyed.
    static const RValue* Get(int32_t map, const char* key) {
        CDS_Map* m = DsMap_Lookup(map);
        if (m == nullptr) return nullptr;
        V name(key);
        DsMapEntry* e = m->Find(&name.v);
        return e != nullptr ? &e->value : nullptr;
    }
    static void Put(CDS_Map* m, const char* key, const RValue* value) {
        V name(key);
        m->Add(&name.v, value);
    }
    // A container reference is its index as a real, plus a bit in the kind that tells a map from a
    // list. The index is not checked, so a test can make a reference to nothing.
    static V Marked(int32_t index, uint32_t mark) {
        V v(static_cast<double>(index));
        v.v.kind |= mark;
        return v;
    }
};

// Builds one map with nested, dangling, self-holding and oddly keyed members, then checks its text
// twice: by Python's parser and by decoding it again.
TEST_F(JsonZipTest, EncodeIsJsonAndDecodesBack) {
    CDS_Map* inner = MEM_NEW(CDS_Map);
    V half(-0.5);
    Put(inner, "deep", &half.v);
    // The inner map needs its table index before the outer one can refer to it, so containers are
    // registered from the inside out.
    int32_t innerIndex = DsTable_Add(DS_KIND_MAP, inner);
    CDS_List* list = MEM_NEW(CDS_List);
    V one(1.0), text("two"), undefinedValue = V::Undefined();
    list->Add(&one.v);
    list->Add(&text.v);
    int32_t listIndex = DsTable_Add(DS_KIND_LIST, list);
    CDS_Map* map = MEM_NEW(CDS_Map);
    V escapes("q\" b\\ s/ n\n t\t r\r c\x01 u\xC3\xA9");
    Put(map, "escapes", &escapes.v);
    V number(1234.5);
    Put(map, "number", &number.v);
    Put(map, "undefined", &undefinedValue.v);
    V innerMarked = Marked(innerIndex, VALUE_MARK_MAP), listMarked = Marked(listIndex, VALUE_MARK_LIST);
    Put(map, "inner", &innerMarked.v);
    Put(map, "list", &listMarked.v);
    // No map has been given index 999, so this member is written as null.
    V dangling = Marked(999, VALUE_MARK_MAP);
    Put(map, "gone", &dangling.v);
    // A real key is cut to its whole part, not rounded: 7.9 becomes the name "7", which the Python
    // check looks up.
    V realKey(7.9), seven("seven");
    map->Add(&realKey.v, &seven.v);
    // Integer and bool keys by their numbers, as the text form writes them.
    V int64Key = V::Int64(INT64_MIN + 1), int32Key = V::Int32(-12), boolKey = V::Bool(true);
    // INT64_MIN + 1 has no exact double; the nearest is -2^63. Finding -2^63 + 1 in the text shows
    // that the key did not pass through a double on its way.
    map->Add(&int64Key.v, &seven.v);
    map->Add(&int32Key.v, &seven.v);
    map->Add(&boolKey.v, &seven.v);
    // A map that holds itself is cut off, never followed forever.
    int32_t mapIndex = DsTable_Add(DS_KIND_MAP, map);
    V self = Marked(mapIndex, VALUE_MARK_MAP);
    // The reference can be put in only now, since the map had no index until it was added to the
    // table.
    Put(map, "self", &self.v);

    std::string json = Call("json_encode", {double(mapIndex)}).Str();
    EXPECT_NE(json.find("\"number\": 1234.500000"), std::string::npos) << json;
    WriteRaw(m_Root + "/out.json", json);
    // The loop walks down the "self" members. It must get past 50 levels and end at None, which
    // shows that the cut is written as null and the text remains valid JSON.
    std::string check = Python(
        "import json, sys\n"
        "d = json.load(open(sys.argv[1] + '/out.json'))\n"
        "assert d['escapes'] == 'q\" b\\\\ s/ n\\n t\\t r\\r c\\x01 u\\u00e9', repr(d['escapes'])\n"
        "assert d['number'] == 1234.5 and d['undefined'] == {} and d['gone'] is None\n"
        "assert d['inner'] == {'deep': -0.5} and d['list'] == [1.0, 'two'] and d['7'] == 'seven'\n"
        "assert d[str(-2**63 + 1)] == d['-12'] == d['1'] == 'seven', sorted(d)\n"
        "depth = 0\n"
        "x = d\n"
        "while isinstance(x, dict) and 'self' in x:\n"
        "    x = x['self']; depth += 1\n"
        "assert x is None and depth > 50, depth\n"
        "print('ok')\n");
    // SKIP leaves out this check alone; decoding below needs no Python.
    if (check != "SKIP") {
        EXPECT_EQ(check, "ok\n");
    }

    // And back: nested containers come back marked.
    int32_t decoded = static_cast<int32_t>(Call("json_decode", {json}).Real());
    ASSERT_GE(decoded, 0);
    EXPECT_STREQ(RValue_GetString(Get(decoded, "escapes")), RValue_GetString(&escapes.v));
    EXPECT_EQ(Get(decoded, "number")->val.real, 1234.5);
    // The dangling reference was written as null, and decoding drops null members, so the key is
    // absent rather than undefined.
    EXPECT_EQ(Get(decoded, "gone"), nullptr);
    const RValue* nested = Get(decoded, "inner");
    ASSERT_NE(nested, nullptr);
    EXPECT_TRUE(nested->kind & VALUE_MARK_MAP);
    EXPECT_EQ(Get(static_cast<int32_t>(nested->val.real), "deep")->val.real, -0.5);
    const RValue* nestedList = Get(decoded, "list");
    ASSERT_TRUE(nestedList->kind & VALUE_MARK_LIST);
    EXPECT_EQ(DsList_Lookup(static_cast<int32_t>(nestedList->val.real))->Size(), 2);
    // An index without a map gives an empty text, not "null" or "{ }".
    EXPECT_EQ(Call("json_encode", {12345.0}).Str(), "");
}

// A map holding an infinity or NaN (from a division, or from a number too
// large for a double) must encode to text that decodes again: otherwise the
// whole map is lost, and with it the file it was saved to.
TEST_F(JsonZipTest, NonFiniteRealsEncodeToTextThatDecodes) {
    // 1e999 is beyond the largest double, about 1.8e308, and so reads as infinity. The bare words
    // Infinity and NaN are not standard JSON, but json-c's parser takes them.
    const std::pair<const char*, const char*> cases[] = {
        {"[1e999]", "{ \"default\": [ Infinity ] }"},
        {"[-1e999]", "{ \"default\": [ -Infinity ] }"},
        {"[NaN, -Infinity]", "{ \"default\": [ NaN, -Infinity ] }"},
    };
    for (const auto& [text, encoded] : cases) {
        V map = Call("json_decode", {text});
        ASSERT_GE(map.Real(), 0) << text;
        std::string json = Call("json_encode", {map}).Str();
        EXPECT_EQ(json, encoded) << text;
        V again = Call("json_decode", {json});
        ASSERT_GE(again.Real(), 0) << json;
        // Texts are compared because NaN is unequal to itself; comparing the reals would fail even
        // after a perfect round trip.
        EXPECT_EQ(Call("json_encode", {again}).Str(), json);
    }
}

// Covers three outcomes of json_decode: JSON becomes a map, a plain word or number becomes text
// under "default", and other text gives -1.
TEST_F(JsonZipTest, DecodeTable) {
    struct Case {
        V input;
        bool decodes;
        const char* key;
        const char* text;  // the key's text, or null for a number
        double number;
    };
    // The refused rows include texts that would add an "evil" member if pasted unparsed into
    // {"default": ...}. For example, a", "evil": "x would close the quote early. The real 3.14159
    // is first turned into text with two decimals, hence "3.14".
    const Case cases[] = {
        {V("{\"a\": 1, \"a\": 2, \"b\": null, \"c\": true}"), true, "a", nullptr, 2},  // the parser keeps the last
        {V("  {\"c\": false}  "), true, "c", nullptr, 0},
        {V("plain words"), true, "default", "plain words", 0},
        {V(3.14159), true, "default", "3.14", 0},
        {V("{\"a\": 1} {\"b\": 2}"), false, nullptr, nullptr, 0},
        {V("say \"hi\""), false, nullptr, nullptr, 0},
        {V("a\", \"evil\": \"x"), false, nullptr, nullptr, 0},
        {V("{broken\\"), false, nullptr, nullptr, 0},
        {V("[1], \"evil\": [2]"), false, nullptr, nullptr, 0},
        {V("{\"big\": 12345678901234}"), true, "big", nullptr, 12345678901234.0},
    };
    for (const Case& c : cases) {
        int32_t map = static_cast<int32_t>(Call("json_decode", {c.input}).Real());
        if (!c.decodes) {
            EXPECT_EQ(map, -1) << c.input.Str();
            continue;
        }
        ASSERT_GE(map, 0) << c.input.Str();
        const RValue* value = Get(map, c.key);
        ASSERT_NE(value, nullptr) << c.input.Str();
        if (c.text != nullptr) EXPECT_STREQ(RValue_GetString(value), c.text);
        else EXPECT_EQ(value->val.real, c.number) << c.input.Str();
        EXPECT_EQ(Get(map, "evil"), nullptr);
        EXPECT_EQ(Get(map, "b"), nullptr);  // null members are skipped
        // The first row has three distinct names, but its null "b" is dropped, leaving "a" and
        // "c", so 2. Each other decoding row leaves one member.
        EXPECT_EQ(DsMap_Lookup(map)->Size(), c.key == std::string("a") ? 2 : 1) << c.input.Str();
    }
    // An array lands in "default" as a list; its nulls become 0.
    int32_t map = static_cast<int32_t>(Call("json_decode", {"[1, 2, null]"}).Real());
    const RValue* list = Get(map, "default");
    ASSERT_TRUE(list != nullptr && (list->kind & VALUE_MARK_LIST));
    CDS_List* l = DsList_Lookup(static_cast<int32_t>(list->val.real));
    ASSERT_EQ(l->Size(), 3);
    EXPECT_EQ(l->GetValue(1)->val.real, 2);
    EXPECT_EQ(l->GetValue(2)->val.real, 0);
    // Nesting past the parser's limit is not recursed into: the text is
    // taken as a plain word.
    std::string deep(5000, '[');
    deep += std::string(5000, ']');
    int32_t word = static_cast<int32_t>(Call("json_decode", {deep}).Real());
    ASSERT_GE(word, 0);
    EXPECT_EQ(RValue_GetString(Get(word, "default")), deep);
    // Into an existing map.
    EXPECT_EQ(Json_TextToDsMap("{\"k\": \"v\"}", map), -1);
    // Reading into a given map returned -1 although it worked, so the new member is the proof, not
    // the return value.
    EXPECT_STREQ(RValue_GetString(Get(map, "k")), "v");
    // Words are not put under "default" here, as json_decode does with them; the result is -1 and
    // no map.
    EXPECT_EQ(Json_TextToDsMap("not json", -1), -1);
    // The list of a named member.
    json_object* object = Json_ParseWhole("{\"items\": [\"a\", {\"b\": 1}], \"n\": 3}");
    CDS_List* items = DsList_Lookup(Json_ToDsList(object, "items"));
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->Size(), 2);
    EXPECT_STREQ(RValue_GetString(items->GetValue(0)), "a");
    EXPECT_TRUE(items->GetValue(1)->kind & VALUE_MARK_MAP);
    // "n" is a number, not an array, yet a list is still made for it, an empty one.
    EXPECT_EQ(DsList_Lookup(Json_ToDsList(object, "n"))->Size(), 0);
    json_object_put(object);
}

// Arbitrary text decodes to a map or to -1, and every map decoded encodes
// to JSON that decodes again (the sanitizer build watches the bounds).
TEST_F(JsonZipTest, ArbitraryText) {
    uint32_t seed = 99;
    auto next = [&seed] {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same texts on each
        // run. The low bits of such a generator repeat quickly, which is why the upper half is
        // used.
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    const char* pieces[] = {"{", "}", "[", "]", "\"", ":", ",", "1", "-2.5e3", "null", "true", " ", "\\", "\"k\"", "\\u00e9", "x"};
    int objects = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        size_t length = next() % 24;
        for (size_t i = 0; i < length; ++i) text += pieces[next() % (sizeof pieces / sizeof pieces[0])];
        int32_t map = static_cast<int32_t>(Call("json_decode", {text}).Real());
        if (map < 0) continue;
        std::string json = Call("json_encode", {double(map)}).Str();
        if (text[0] == '{') ++objects;
        int32_t again = static_cast<int32_t>(Call("json_decode", {json}).Real());
        EXPECT_GE(again, 0) << text << " -> " << json;
        if (again >= 0) {
            // The comparison is with json and not with text, because the first decode may already
            // have dropped null members, merged repeated names or wrapped the input in "default".
            EXPECT_EQ(Call("json_encode", {double(again)}).Str(), json) << text;
            DsTable_Destroy(DS_KIND_MAP, again);
        }
        DsTable_Destroy(DS_KIND_MAP, map);
    }
    EXPECT_GT(objects, 5);  // the walk reaches real objects, not only words
}

// Unpacks an ordinary archive, then one whose entries try to leave the destination by "..", a
// backslash, an absolute path or a link, or are too large.
TEST_F(JsonZipTest, UnzipIntoTheSaveArea) {
    std::string made = Python(
        "import zipfile, sys\n"
        "root = sys.argv[1]\n"
        "with zipfile.ZipFile(root + '/game/pack.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('readme.txt', 'hello')\n"
        "    z.writestr('levels/', '')\n"
        "    z.writestr('levels/one.lvl', bytes(range(256)))\n"
        "    z.writestr('win\\\\path.txt', 'backslash')\n"
        "    z.writestr('empty.txt', '')\n"
        "with zipfile.ZipFile(root + '/game/evil.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('../../escape1.txt', 'x')\n"
        "    z.writestr('a/../../escape2.txt', 'x')\n"
        "    z.writestr('..\\\\escape3.txt', 'x')\n"
        "    z.writestr(zipfile.ZipInfo('/tmp/escape4.txt'), 'x')\n"
        "    z.writestr('link/escape5.txt', 'x')\n"
        "    z.writestr('bomb.bin', bytes(300000))\n"
        "    z.writestr('ok.txt', 'fine')\n"
        "print('ok')\n");
    if (made == "SKIP") GTEST_SKIP();
    ASSERT_EQ(made, "ok\n");
    // Every entry counts; the empty ones write nothing.
    EXPECT_EQ(Call("zip_unzip", {"pack.zip", "unpacked"}).Real(), 5);
    // The count of 5 takes in the "levels/" directory and empty.txt, so it tells how many entries
    // were seen, not how many files now exist.
    EXPECT_FALSE(Exists(m_Save + "unpacked/empty.txt"));
    EXPECT_EQ(ReadRaw(m_Save + "unpacked/readme.txt"), "hello");
    // The entry holds each byte value once, zero included, so a copy that stopped at a zero byte
    // would come out short.
    EXPECT_EQ(ReadRaw(m_Save + "unpacked/levels/one.lvl").size(), 256u);
    // The entry's name is win\path.txt; the backslash is taken as a separator, which makes a
    // directory here too.
    EXPECT_EQ(ReadRaw(m_Save + "unpacked/win/path.txt"), "backslash");

    Directory_CreateTree((m_Save + "evil").c_str());
    Directory_CreateTree((m_Root + "/outside").c_str());
    // The link must stand before unpacking: link/escape5.txt has a harmless-looking name, and only
    // following the link on disk would carry it to the outside directory.
    ASSERT_EQ(symlink((m_Root + "/outside").c_str(), (m_Save + "evil/link").c_str()), 0);
    std::string archive = m_Program + "evil.zip";
    std::string destination = m_Save + "evil";
    // Refused entries stay refused and still count.
    EXPECT_EQ(Command_UnzipFileCapped(archive.c_str(), destination.c_str(), 100000, 1000000), 7);
    // ok.txt is the last entry in the archive, so its arrival shows that a refused entry does not
    // end the run.
    EXPECT_EQ(ReadRaw(m_Save + "evil/ok.txt"), "fine");
    // Its 300000 bytes exceed the 100000 limit but not the 1000000 one, so the smaller limit is
    // what keeps it out.
    EXPECT_FALSE(Exists(m_Save + "evil/bomb.bin"));
    for (const char* escaped : {"/escape1.txt", "/data/escape2.txt", "/data/TestGame/escape3.txt", "/outside/escape5.txt"}) {
        EXPECT_FALSE(Exists(m_Root + escaped)) << escaped;
    }
    EXPECT_FALSE(Exists("/tmp/escape4.txt"));
    EXPECT_EQ(Call("zip_unzip", {"missing.zip", "x"}).Real(), 0);
    // The archive is good and was unpacked above; here the destination, an absolute path outside
    // the save area, is what makes the result 0.
    EXPECT_EQ(Call("zip_unzip", {"pack.zip", "/etc"}).Real(), 0);
    // The text begins with PK, as zip records do, so the first two bytes alone do not give it
    // away.
    WriteRaw(m_Save + "notzip.zip", "PK garbage");
    EXPECT_EQ(Call("zip_unzip", {"notzip.zip", "x"}).Real(), 0);
}

}  // namespace
