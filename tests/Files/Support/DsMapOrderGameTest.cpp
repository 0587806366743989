// The map order as a game sees it: ds_map_find_first/next and
// ds_map_find_last/previous, ds_map_write and json_encode of maps made by
// ds_map_create with and without a bucket count, after deletions and a key
// added again, agree with the map's own walk (which fixture/map_order.txt
// pins).
#include <string>
#include <vector>

#include "Files/IO/JsonToMap.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"
#include "support/ScriptValue.h"

namespace {

using namespace gamescript;

class DsMapOrderGame : public gamerun::LoggedGameTest {};

std::string OrderGameQuoted(const std::string& s) { return "\"" + s + "\""; }

// The keys in the order they are added, deleted and added again.
std::vector<std::string> OrderGameKeys() {
    std::vector<std::string> keys;
    for (int i = 0; i < 24; ++i) keys.push_back(OrderGameQuoted("k" + std::to_string(i)));
    for (int i = 0; i < 8; ++i) keys.push_back(std::to_string(i * 3));
    return keys;
}
const std::vector<std::string> kOrderGameDeleted = {OrderGameQuoted("k3"), OrderGameQuoted("k10"), "6"};

V OrderGameKey(const std::string& key) {
    return key[0] == '"' ? V(key.substr(1, key.size() - 2)) : V(std::stod(key));
}

std::string OrderGameLogged(const RValue* v) {
    char* text = RValue_ToText(v);
    std::string s = text != nullptr ? text : "";
    MEM_FREE(text);
    return s + ";";
}

// What the game logs, from the same changes to a map of our own.
std::string OrderGameExpected(int32_t buckets) {
    CDS_Map* m = buckets == 0 ? MEM_NEW(CDS_Map) : MEM_NEW(CDS_Map, buckets);
    int value = 0;
    for (const std::string& k : OrderGameKeys()) m->Add(OrderGameKey(k).p(), V(value++ * 10).p());
    for (const std::string& k : kOrderGameDeleted) m->Delete(OrderGameKey(k).p());
    m->Add(OrderGameKey(kOrderGameDeleted[0]).p(), V(-1).p());
    std::string out;
    for (const DsMapEntry* e = m->FindFirst(); e != nullptr; e = m->Next(e)) out += OrderGameLogged(&e->key);
    std::vector<std::string> backwards;
    for (const DsMapEntry* e = m->FindFirst(); e != nullptr; e = m->Next(e))
        backwards.insert(backwards.begin(), OrderGameLogged(&e->key));
    for (const std::string& s : backwards) out += s;
    char* text = m->WriteToString();
    out += std::string(text) + ";";
    MEM_FREE(text);
    const int32_t id = DsMap_Publish(m);
    text = DsMap_ToJsonText(id);
    out += std::string(text) + ";";
    MEM_FREE(text);
    DsMap_Destroy(id);
    return out;
}

std::string OrderGameCode(int32_t buckets) {
    std::string code =
        buckets == 0 ? Keep("m", "ds_map_create") : Keep("m", "ds_map_create", {std::to_string(buckets)});
    int value = 0;
    for (const std::string& k : OrderGameKeys())
        code += Do("ds_map_add", {"global.m", k, std::to_string(value++ * 10)});
    for (const std::string& k : kOrderGameDeleted) code += Do("ds_map_delete", {"global.m", k});
    code += Do("ds_map_add", {"global.m", kOrderGameDeleted[0], "-1"});
    const int size = int(OrderGameKeys().size() - kOrderGameDeleted.size()) + 1;
    code += Keep("k", "ds_map_find_first", {"global.m"}) + ShowVar("global.k");
    for (int i = 1; i < size; ++i)
        code += Keep("k", "ds_map_find_next", {"global.m", "global.k"}) + ShowVar("global.k");
    code += Keep("k", "ds_map_find_last", {"global.m"}) + ShowVar("global.k");
    for (int i = 1; i < size; ++i)
        code += Keep("k", "ds_map_find_previous", {"global.m", "global.k"}) + ShowVar("global.k");
    return code + Show("ds_map_write", {"global.m"}) + Show("json_encode", {"global.m"});
}

TEST_F(DsMapOrderGame, BuiltinsWalkWriteAndEncodeInTheMapsOrder) {
    std::string expected, code;
    for (int32_t buckets : {0, 1, 2, 64, 65536}) {
        expected += OrderGameExpected(buckets);
        code += OrderGameCode(buckets);
    }
    ASSERT_TRUE(Start("[header]\nversion = 15\n[asm]\n.code order_create\n" + code +
                      "    exit.i\n[object obj_order]\nevent create 0 = order_create\n"
                      "[room room_one]\ninstance = obj_order 0 0\n"));
    Frames(1);
    EXPECT_EQ(Take(), expected);
}

}  // namespace
