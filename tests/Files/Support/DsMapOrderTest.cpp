// The iteration order games see, pinned: every walk over a map (native,
// find_next, find_previous from the last entry), the text form, the JSON
// text and the debugger's pages, for maps of every bucket count holding
// keys of every kind with deletions and re-additions between them. The
// expected texts in fixture/map_order.txt were taken from the bucket-array
// map that games' stored texts and saved orders came from; the find_next
// and find_previous walks (every entry once) and the JSON texts (a member
// name for every real key, NaN and the infinities included) were then
// worked out from each map's native walk. Run the program with
// DS_MAP_ORDER_WRITE=PATH to write what this build gives to PATH.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debug_Records.h"
#include "Files/IO/JsonToMap.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Tables.h"
#include "Platform/CRC32.h"
#include "tests/Files/Support/DsMapModel.h"
#include "tests/Files/Support/DsTestValues.h"

using dstest::DsTest;
using dstest::Take;

namespace {

class DsMapOrderTest : public DsTest {};

// A key or value by kind and exact bits, so that 0 and -0 or two NaNs read apart.
std::string ExactKey(const RValue* v) {
    char text[64];
    switch (v->Kind()) {
    case VALUE_REAL:
        snprintf(text, sizeof text, "r%016" PRIx64, static_cast<uint64_t>(v->val.v64));
        return text;
    case VALUE_STRING: {
        const char* s = RValue_GetString(v);
        return std::string("s") + (s != nullptr ? s : "");
    }
    case VALUE_INT64:
        return "l" + std::to_string(v->val.v64);
    case VALUE_INT32:
        return "i" + std::to_string(v->val.v32);
    case VALUE_BOOL:
        snprintf(text, sizeof text, "b%016" PRIx64, static_cast<uint64_t>(v->val.v64));
        return text;
    default:
        return "k" + std::to_string(v->Kind());
    }
}

// A few hundred keys of every kind; some are deleted, some come back (to
// the tail of their bucket), some have their values replaced in place.
void FillEveryKind(CDS_Map* m) {
    std::vector<V> keys;
    for (int i = 0; i < 120; ++i) keys.emplace_back("k" + std::to_string(i));
    for (const char* s : {"", "a", "b", "plumless", "buckeroo", "ключ", "a much longer key with spaces in it"})
        keys.emplace_back(s);
    for (int i = 0; i < 80; ++i) keys.emplace_back(double(i) * 0.5 - 7);
    for (double d : {-0.0, 1e300, -1e-300, std::numeric_limits<double>::infinity(), 16777217.0})
        keys.emplace_back(d);
    for (int i = 0; i < 40; ++i) keys.push_back(V::Int64(int64_t(i) * 1000003 - 20));
    keys.push_back(V::Int64(INT64_MIN));
    for (int i = 0; i < 20; ++i) keys.push_back(V::Int32(i * 7 - 3));
    keys.push_back(V::Bool(true));
    keys.push_back(V::Bool(false));
    keys.push_back(V::Bool(true));  // bools are never the same key: a second entry
    keys.emplace_back(std::nan(""));

    // Values of every kind the text form tells apart.
    for (size_t i = 0; i < keys.size(); ++i) {
        V value = i % 3 == 0 ? V("v" + std::to_string(i)) : i % 3 == 1 ? V(double(i) / 4) : V::Int64(int64_t(i));
        m->Add(keys[i].p(), value.p());
    }
    for (size_t i = 0; i < keys.size(); i += 7) m->Delete(keys[i].p());
    for (size_t i = 0; i < keys.size(); i += 5) m->Set(keys[i].p(), V("set" + std::to_string(i)).p());
    for (size_t i = 0; i < keys.size(); i += 11) m->Replace(keys[i].p(), V(double(i)).p());
    for (size_t i = 0; i < keys.size(); i += 13) m->Delete(keys[i].p());
    for (int i = 200; i < 260; ++i) m->Add(V("late" + std::to_string(i)).p(), V(double(i)).p());
}

std::string OrderWalks(const CDS_Map& m) {
    std::string out = "next";
    for (const DsMapEntry* e = m.FindFirst(); e != nullptr; e = m.Next(e))
        out += " " + ExactKey(&e->key) + "=" + ExactKey(&e->value);
    out += "\nfind_next";
    int steps = 0;
    for (const DsMapEntry* e = m.FindFirst(); e != nullptr && steps <= m.Size(); e = m.FindNext(&e->key), ++steps)
        out += " " + ExactKey(&e->key);
    out += "\nfind_previous";
    steps = 0;
    for (const DsMapEntry* e = m.FindLast(); e != nullptr && steps <= m.Size(); e = m.FindPrevious(&e->key), ++steps)
        out += " " + ExactKey(&e->key);
    return out + "\n";
}

std::string OrderDebugPages(int32_t id) {
    char text[64];
    std::string out = "debug";
    for (int32_t start : {-1, 0, 150}) {
        DebugWriter w;
        VMDebug_WriteDsPage(w, 1, id, start);
        snprintf(text, sizeof text, " %zu:%08x", w.Size(), CRC32_OfData(w.Bytes().data(), w.Size()));
        out += text;
    }
    return out + "\n";
}

// What one map of that bucket count gives (0: the default count).
std::string OrdersOfCount(int32_t buckets) {
    CDS_Map* m = buckets == 0 ? MEM_NEW(CDS_Map) : MEM_NEW(CDS_Map, buckets);
    FillEveryKind(m);
    std::string out = "map " + std::to_string(buckets) + " size " + std::to_string(m->Size()) + "\n" + OrderWalks(*m);
    out += "write " + Take(m->WriteToString()) + "\n";
    int32_t id = DsMap_Publish(m);
    out += "json " + Take(DsMap_ToJsonText(id)) + "\n";
    out += OrderDebugPages(id);
    // The text read back into a map of the same count keeps the order.
    CDS_Map* back = buckets == 0 ? MEM_NEW(CDS_Map) : MEM_NEW(CDS_Map, buckets);
    back->ReadFromString(Take(m->WriteToString()).c_str());
    out += "read " + Take(back->WriteToString()) + "\n";
    // A copy keeps its own count's order.
    CDS_Map copy(64);
    copy.Copy(m);
    out += "copy64 " + Take(copy.WriteToString()) + "\n";
    MEM_DELETE(back);
    DsMap_Destroy(id);
    return out;
}

TEST_F(DsMapOrderTest, EveryWalkKeepsTheStoredOrder) {
    std::string got;
    for (int32_t buckets : {0, 1, 2, 64, 4096, 65536}) got += OrdersOfCount(buckets);

    if (const char* path = std::getenv("DS_MAP_ORDER_WRITE")) {
        std::ofstream(path, std::ios::binary) << got;
        GTEST_SKIP() << "wrote " << path;
    }
    const char* source = std::getenv("RUNNER_SOURCE_DIR");
    if (source == nullptr) GTEST_SKIP() << "RUNNER_SOURCE_DIR not set (ctest sets it)";
    std::ifstream in(std::string(source) + "/tests/Files/Support/fixture/map_order.txt", std::ios::binary);
    ASSERT_TRUE(in.good()) << "fixture/map_order.txt missing";
    std::stringstream expected;
    expected << in.rdbuf();
    // Line by line, so that a failure names the map and the walk.
    std::istringstream a(expected.str()), b(got);
    std::string want, have, map;
    int line = 0;
    while (std::getline(a, want)) {
        ++line;
        ASSERT_TRUE(std::getline(b, have)) << "line " << line << " missing";
        if (want.rfind("map ", 0) == 0) map = want;
        EXPECT_EQ(have, want) << map << ", line " << line;
    }
    EXPECT_FALSE(std::getline(b, have)) << "more lines than the fixture";
}

// The order checked against a model through every kind of change: each
// entry with its insertion number, sorted by (bucket, number), the bucket
// worked out apart from the map (DsMapModel.h). The pool of keys keeps the
// map around the size where its indexes are built and dropped, and empties
// it now and then. Counts that are no power of two leave buckets unused
// (3 uses buckets 0 and 2; 100 those whose bits lie within 99), and the
// greatest count keeps the buckets in use far apart.
TEST_F(DsMapOrderTest, ChangesKeepTheBucketOrder) {
    struct Entry {
        std::string key;  // as ExactKey gives it
        uint32_t bucket;
        double value;
        uint64_t number;
    };
    for (int32_t buckets : {1, 2, 3, 64, 100, 4096, 5000, 65536, (1 << 20) + 3, INT32_MAX}) {
        CDS_Map m(buckets);
        std::vector<Entry> model;
        uint64_t numbered = 0;
        uint32_t seed = 99;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
        auto sorted = [&] {
            std::vector<Entry*> order;
            for (Entry& e : model) order.push_back(&e);
            std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) {
                return a->bucket != b->bucket ? a->bucket < b->bucket : a->number < b->number;
            });
            return order;
        };
        auto first = [&](const std::string& key) -> Entry* {
            Entry* found = nullptr;
            for (Entry& e : model)
                if (e.key == key && (found == nullptr || e.number < found->number)) found = &e;
            return found;
        };
        for (int step = 0; step < 2000; ++step) {
            const uint32_t r = next(), pick = next();
            const int pool = step % 1000 < 400 ? 12 : 150;
            V key = pick % 3 == 0 ? V(double(pick % pool)) : V("key" + std::to_string(pick % pool));
            const double value = step;
            const std::string id = ExactKey(key.p());
            const Entry added{id, dsmodel::Bucket(key.p(), uint32_t(buckets)), value, numbered};
            Entry* present = first(id);
            switch (r % 9) {
            case 0: case 1:
                EXPECT_EQ(m.Add(key.p(), V(value).p()), present == nullptr);
                if (present == nullptr) model.push_back(added), ++numbered;
                break;
            case 2:
                m.Set(key.p(), V(value).p());
                if (present != nullptr) present->value = value; else model.push_back(added), ++numbered;
                break;
            case 3: case 4: case 5:
                m.Delete(key.p());
                if (present != nullptr) model.erase(model.begin() + (present - model.data()));
                break;
            case 6:
                m.Append(key.p(), V(value).p());
                model.push_back(added), ++numbered;
                break;
            case 7:
                m.Replace(key.p(), V(value).p());
                if (present != nullptr) present->value = value; else model.push_back(added), ++numbered;
                break;
            default:
                if (r % 200 == 8) {
                    m.RemoveAll();
                    model.clear();
                }
                break;
            }
            ASSERT_EQ(m.Size(), int32_t(model.size()));
            const DsMapEntry* found = m.Find(key.p());
            const Entry* expected = first(id);
            ASSERT_EQ(found != nullptr, expected != nullptr) << "buckets " << buckets << ", step " << step;
            if (found != nullptr) EXPECT_EQ(found->value.val.real, expected->value) << "step " << step;
            if (step % 7 != 0 || model.empty()) continue;  // a wrong link stays wrong until the next look
            const std::vector<Entry*> order = sorted();
            std::string want, have;
            for (const Entry* e : order) want += " " + e->key + "=" + std::to_string(e->value);
            for (const DsMapEntry* e = m.FindFirst(); e != nullptr; e = m.Next(e))
                have += " " + ExactKey(&e->key) + "=" + std::to_string(e->value.val.real);
            ASSERT_EQ(have, want) << "buckets " << buckets << ", step " << step;
            EXPECT_EQ(ExactKey(&m.FindLast()->key), order.back()->key);
            // Each position of the order (the first lookup builds them; the
            // changes after it keep them).
            for (size_t k = 0; k < order.size(); ++k)
                ASSERT_EQ(ExactKey(&m.EntryAt(int32_t(k))->key), order[k]->key) << "step " << step << ", " << k;
            EXPECT_EQ(m.EntryAt(int32_t(order.size())), nullptr);
            EXPECT_EQ(m.EntryAt(-1), nullptr);
        }
    }
}

// A map of thousands of entries paged at every position while entries come
// and go (and the map is copied, emptied and moved whole): the entry at each
// position is the one a walk from the first entry meets there.
TEST_F(DsMapOrderTest, PositionsFollowTheWalkThroughEveryChange) {
    for (int32_t buckets : {1, 64, 4096}) {
        SCOPED_TRACE(buckets);
        CDS_Map m(buckets);
        std::mt19937 random{uint32_t(buckets)};
        auto check = [&](const CDS_Map& map) {
            int32_t k = 0;
            for (const DsMapEntry* e = map.FindFirst(); e != nullptr; e = map.Next(e), ++k)
                ASSERT_EQ(map.EntryAt(k), e) << k;
            ASSERT_EQ(k, map.Size());
            ASSERT_EQ(map.EntryAt(k), nullptr);
        };
        for (int step = 0; step < 20000; ++step) {
            V key = V("k" + std::to_string(random() % 6000));
            if (random() % 3 != 0) m.Set(key.p(), V(double(step)).p());
            else m.Delete(key.p());
            if (step == 50) m.EntryAt(0);  // from here on the positions are kept
            if (step % 2500 == 2499) {
                check(m);
                CDS_Map copy(buckets);
                copy.Copy(&m);
                check(copy);
                CDS_Map moved(buckets);
                moved.TakeEntries(&copy);
                check(moved);
                EXPECT_EQ(copy.EntryAt(0), nullptr);
            }
        }
        m.RemoveAll();
        check(m);
        m.Set(V("again").p(), V(1.0).p());
        check(m);
    }
}

}  // namespace
