// The map order as a game sees it: ds_map_find_first/next and
// ds_map_find_last/previous, ds_map_write and json_encode of maps made by
// ds_map_create with and without a bucket count, after deletions and a key
// added again, agree with the map's own walk (which fixture/map_order.txt
// pins, and which for the counts given here is checked against the order
// worked out apart in DsMapModel.h); walks over keys of every kind visit
// each entry once.
#include <algorithm>
#include <cmath>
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

namespace {

// A key of every kind as the game code pushes it, and the same key as a
// value for the model.
struct WalkKey {
    std::string pushes;
    V value;
};

std::vector<WalkKey> WalkKeyPool() {
    std::vector<WalkKey> pool;
    auto real = [&](const std::string& text, double d) { pool.push_back({"    push.d " + text + "\n    conv.d.v\n", V(d)}); };
    for (int i = 0; i < 24; ++i) {
        const std::string text = "s" + std::to_string(i);
        pool.push_back({"    push.s \"" + text + "\"\n    conv.s.v\n", V(text)});
    }
    for (int i = 1; i <= 16; ++i) real(std::to_string(i * 0.5), i * 0.5);
    real("0", 0.0);
    real("-0", -0.0);  // a key of its own: -0 hashes apart from 0
    real("nan", std::nan(""));
    real("inf", HUGE_VAL);
    real("-inf", -HUGE_VAL);
    real("1e300", 1e300);
    for (int i = 1; i <= 8; ++i)
        pool.push_back({"    push.d " + std::to_string(i) + "\n    conv.d.v\n    call.i int64 1\n", V::Int64(i)});
    pool.push_back({"    push.b true\n    conv.b.v\n", V::Bool(true)});
    pool.push_back({"    push.b false\n    conv.b.v\n", V::Bool(false)});
    return pool;
}

// Whether a lookup finds the key again: NaN, the infinities and booleans
// never are, so each add of one adds an entry.
bool WalkKeyFindable(const RValue* key) {
    if (key->Kind() == VALUE_BOOL) return false;
    return key->Kind() != VALUE_REAL || std::isfinite(key->val.real);
}

bool WalkKeySame(const RValue* a, const RValue* b) {
    if (a->Kind() != b->Kind()) return false;
    if (a->Kind() == VALUE_STRING) return std::string(RValue_GetString(a)) == RValue_GetString(b);
    return a->val.v64 == b->val.v64;
}

}  // namespace

// 300 adds of random keys of every kind (0 and -0, NaN, the infinities, an
// int64 and a real of one number, booleans, keys added again) and some
// deletes, in maps of 1, 64 and 4,096 buckets: a walk from
// ds_map_find_first by ds_map_find_next, and one from ds_map_find_last by
// ds_map_find_previous, visit every entry once, in the order worked out
// apart (DsMapModel.h), then give undefined.
TEST_F(DsMapOrderGame, WalksOverKeysOfEveryKindVisitEachEntryOnce) {
    const std::vector<WalkKey> pool = WalkKeyPool();
    std::string code, expected;
    uint32_t seed = 2024;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    for (uint32_t buckets : {1u, 64u, 4096u}) {
        struct Entry {
            const WalkKey* key;
            uint32_t bucket;
        };
        std::vector<Entry> model;  // in insertion order
        code += Keep("m", "ds_map_create", {std::to_string(buckets)});
        for (int step = 0; step < 340; ++step) {
            const WalkKey& k = pool[next() % pool.size()];
            auto present = std::find_if(model.begin(), model.end(), [&](const Entry& e) {
                return WalkKeyFindable(k.value.p()) && WalkKeySame(e.key->value.p(), k.value.p());
            });
            if (step % 17 == 16) {
                code += k.pushes + "    push.v global.m\n    call.i ds_map_delete 2\n    popz.v\n";
                if (present != model.end()) model.erase(present);
            } else {
                code += "    push.d " + std::to_string(step) + "\n    conv.d.v\n" + k.pushes +
                        "    push.v global.m\n    call.i ds_map_add 3\n    popz.v\n";
                if (present == model.end()) model.push_back({&k, dsmodel::Bucket(k.value.p(), buckets)});
            }
        }
        std::stable_sort(model.begin(), model.end(), [](const Entry& a, const Entry& b) { return a.bucket < b.bucket; });
        std::string forward, backward;
        for (const Entry& e : model) {
            forward += OrderGameLogged(e.key->value.p());
            backward = OrderGameLogged(e.key->value.p()) + backward;
        }
        expected += std::to_string(model.size()) + ";" + forward + "undefined;undefined;" + backward + "undefined;undefined;";
        code += Show("ds_map_size", {"global.m"});
        for (const char* walk : {"next", "previous"}) {
            code += Keep("k", walk == std::string("next") ? "ds_map_find_first" : "ds_map_find_last", {"global.m"});
            for (size_t i = 0; i < model.size() + 2; ++i)
                code += ShowVar("global.k") + Keep("k", std::string("ds_map_find_") + walk, {"global.m", "global.k"});
        }
    }
    ASSERT_TRUE(Start("[header]\nversion = 15\n[asm]\n.code walk_create\n" + code +
                      "    exit.i\n[object obj_walk]\nevent create 0 = walk_create\n"
                      "[room room_one]\ninstance = obj_walk 0 0\n"));
    Frames(1);
    EXPECT_EQ(Take(), expected);
}
