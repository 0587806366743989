// The map order as a game sees it: ds_map_find_first/next and
// ds_map_find_last/previous, ds_map_write and json_encode of maps made by
// ds_map_create with and without a bucket count, after deletions and a key
// added again, agree with the map's own walk (which fixture/map_order.txt
// pins, and which for the counts given here is checked against the order
// worked out apart in DsMapModel.h).
#include <string>
#include <vector>

#include "Files/IO/JsonToMap.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "support/GameRunFixture.h"
#include "support/GameScript.h"
#include "support/ScriptValue.h"
#include "tests/Files/Support/DsMapModel.h"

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

// The keys as the model orders them in a map of that many buckets (0: the
// default count), after the same changes.
std::vector<std::string> OrderGameModel(uint32_t buckets) {
    std::vector<dsmodel::Entry> inserted;
    auto add = [&](const std::string& key) {
        inserted.push_back({OrderGameLogged(OrderGameKey(key).p()), dsmodel::Bucket(OrderGameKey(key).p(), buckets)});
    };
    for (const std::string& k : OrderGameKeys()) add(k);
    for (const std::string& k : kOrderGameDeleted)
        std::erase_if(inserted, [&](const dsmodel::Entry& e) { return e.key == OrderGameLogged(OrderGameKey(k).p()); });
    add(kOrderGameDeleted[0]);
    return dsmodel::IterationOrder(inserted);
}

// What the game logs, from the same changes to a map of our own.
std::string OrderGameExpected(int32_t buckets) {
    CDS_Map* m = buckets == 0 ? MEM_NEW(CDS_Map) : MEM_NEW(CDS_Map, buckets);
    int value = 0;
    for (const std::string& k : OrderGameKeys()) m->Add(OrderGameKey(k).p(), V(value++ * 10).p());
    for (const std::string& k : kOrderGameDeleted) m->Delete(OrderGameKey(k).p());
    m->Add(OrderGameKey(kOrderGameDeleted[0]).p(), V(-1).p());
    std::string out;
    std::vector<std::string> walked;
    for (const DsMapEntry* e = m->FindFirst(); e != nullptr; e = m->Next(e)) walked.push_back(OrderGameLogged(&e->key));
    EXPECT_EQ(walked, OrderGameModel(buckets == 0 ? DS_MAP_DEFAULT_BUCKETS : uint32_t(buckets))) << buckets << " buckets";
    for (const std::string& s : walked) out += s;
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

// count: ds_map_create's argument as the code pushes it ("" for none).
std::string OrderGameCode(const std::string& count) {
    std::string code = count.empty() ? Keep("m", "ds_map_create") : Keep("m", "ds_map_create", {count});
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

// ds_map_create(n) takes n buckets as given, a power of two or not, up to
// any count a 32-bit integer holds (a map keeps no bucket, so a billion
// cost nothing); a count that reads as 0 or less (NaN, and 2^31, which the
// integer conversion makes the least int) gives one bucket.
TEST_F(DsMapOrderGame, BuiltinsWalkWriteAndEncodeInTheMapsOrder) {
    const struct {
        const char* argument;
        int32_t buckets;
    } counts[] = {{"", 0},          {"1", 1},          {"2", 2},          {"3", 3},
                  {"64", 64},       {"100", 100},      {"5000", 5000},    {"65536", 65536},
                  {"1048579", 1048579}, {"1e9", 1000000000}, {"-5", 1}, {"0", 1},
                  {"-nan", 1},      {"2147483648", 1}};
    std::string expected, code;
    for (const auto& c : counts) {
        expected += OrderGameExpected(c.buckets);
        code += OrderGameCode(c.argument);
    }
    ASSERT_TRUE(Start("[header]\nversion = 15\n[asm]\n.code order_create\n" + code +
                      "    exit.i\n[object obj_order]\nevent create 0 = order_create\n"
                      "[room room_one]\ninstance = obj_order 0 0\n"));
    Frames(1);
    EXPECT_EQ(Take(), expected);
}

}  // namespace
