// The hash map: lookup, iteration order, nesting, and its text form
// against an independent model of the bucket order.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Value.h"
#include "tests/Files/Support/DsTestValues.h"
#include "tests/Files/Support/PythonReference.h"

using dstest::Describe;
using dstest::DsTest;
using dstest::Take;
using dstest::Text;

namespace {

class DsMapTest : public DsTest {};

V Held(const RValue* stored) {
    V copy;
    RValue_Assign(&copy.v, stored);
    return copy;
}

// Walks the map the way scripts do: find_first, then find_next of each key.
std::string Walk(const CDS_Map& m, int limit = 1000) {
    std::string s;
    int steps = 0;
    for (const DsMapEntry* e = m.FindFirst(); e != nullptr && steps < limit; e = m.FindNext(&e->key), ++steps) {
        s += (s.empty() ? "" : ",") + Describe(&e->key);
    }
    return steps == limit ? "endless" : s;
}

TEST_F(DsMapTest, IterationFollowsBuckets) {
    CDS_Map m;
    m.Add(V("a").p(), V(1).p());
    m.Add(V("b").p(), V(2).p());
    EXPECT_EQ(Walk(m), "\"b\",\"a\"") << "a falls in bucket 444, b in bucket 6";
    EXPECT_EQ(DsMap_KeyHash(V("a").p()) & 4095, 444u);

    CDS_Map single(1);
    for (const char* k : {"z", "y", "x"}) single.Add(V(k).p(), V(0).p());
    EXPECT_EQ(Walk(single), "\"z\",\"y\",\"x\"") << "one bucket keeps insertion order";
    EXPECT_EQ(single.FindPrevious(V("z").p()), nullptr);
    EXPECT_EQ(Text(&single.FindPrevious(V("x").p())->key), "y");
    EXPECT_EQ(single.FindNext(V("x").p()), nullptr);
    EXPECT_EQ(single.FindNext(V("absent").p()), nullptr);
}

TEST_F(DsMapTest, AddSetReplaceAndDelete) {
    CDS_Map m;
    EXPECT_TRUE(m.Add(V("k").p(), V(1).p()));
    EXPECT_FALSE(m.Add(V("k").p(), V(2).p()));
    EXPECT_EQ(m.Find(V("k").p())->value.val.real, 1.0);
    V previous;
    m.Set(V("k").p(), V(3).p(), previous.p());
    EXPECT_EQ(previous.v.val.real, 1.0);
    m.Set(V("new").p(), V(4).p(), previous.p());
    EXPECT_EQ(previous.v.val.real, 4.0);
    EXPECT_TRUE(m.Replace(V("k").p(), V(5).p()));
    EXPECT_FALSE(m.Replace(V("other").p(), V(6).p()));
    EXPECT_EQ(m.Size(), 3);
    m.Delete(V("k").p());
    EXPECT_FALSE(m.Exists(V("k").p()));
    EXPECT_EQ(m.Size(), 2);
    EXPECT_FALSE(m.Exists(V(1).p())) << "string and real keys never match";
    EXPECT_FALSE(m.Exists(V::Int32(6).p()));
}

TEST_F(DsMapTest, KeysHashByValue) {
    // An int32 key whose upper payload bytes were never written still finds
    // the entry stored under the same number.
    CDS_Map m;
    m.Add(V::Int32(7).p(), V("seven").p());
    RValue dirty;
    dirty.val.v64 = 0x5A5A5A5A00000000LL;
    dirty.val.v32 = 7;
    dirty.flags = 0;
    dirty.kind = VALUE_INT32;
    ASSERT_NE(m.Find(&dirty), nullptr);
    EXPECT_EQ(Text(&m.Find(&dirty)->value), "seven");
    EXPECT_FALSE(m.Exists(V(7).p())) << "the real 7 is another key";
}

// find_next and find_previous step from the key's own entry: same kind,
// same bits. 0 and -0 hash apart (buckets 150 and 950 of 4096), so they are
// two keys, each walked from its own entry; only a zero the map does not
// hold is matched by its number, and finds the other zero's entry.
TEST_F(DsMapTest, WalksStepFromTheKeysOwnEntry) {
    CDS_Map zeros;
    zeros.Add(V(0.0).p(), V(1).p());
    zeros.Add(V("a").p(), V(3).p());
    zeros.Add(V(-0.0).p(), V(2).p());
    EXPECT_EQ(zeros.Size(), 3) << "0 and -0 hash apart: two keys";
    EXPECT_EQ(DsMap_KeyHash(V(0.0).p()) & 4095, 150u);
    EXPECT_EQ(DsMap_KeyHash(V(-0.0).p()) & 4095, 950u);
    EXPECT_EQ(Walk(zeros), "0.000000,\"a\",-0.000000");
    EXPECT_EQ(zeros.FindNext(V(-0.0).p()), nullptr);
    EXPECT_EQ(Text(&zeros.FindPrevious(V(-0.0).p())->key), "a");
    EXPECT_EQ(Text(&zeros.FindNext(V(0.0).p())->key), "a");
    EXPECT_EQ(zeros.FindPrevious(V(0.0).p()), nullptr);

    for (double held : {0.0, -0.0}) {
        CDS_Map one(1);
        for (double key : {7.0, held, 5.0}) one.Add(V(key).p(), V(key).p());
        EXPECT_EQ(one.FindNext(V(-held).p())->key.val.real, 5.0) << "the other zero finds " << held;
        EXPECT_EQ(one.FindPrevious(V(-held).p())->key.val.real, 7.0) << held;
    }

    // A NaN in the map is its own entry; a NaN of other bits is not in the
    // map, and no number matches it.
    CDS_Map nan(1);
    const double quiet = std::nan(""), other = -std::nan("");
    for (double key : {1.0, quiet, 2.0}) nan.Add(V(key).p(), V(0).p());
    EXPECT_EQ(nan.FindNext(V(quiet).p())->key.val.real, 2.0);
    EXPECT_EQ(nan.FindPrevious(V(quiet).p())->key.val.real, 1.0);
    EXPECT_EQ(nan.FindNext(V(other).p()), nullptr);
    EXPECT_EQ(nan.FindPrevious(V(other).p()), nullptr);
    EXPECT_EQ(nan.FindNext(V(3.0).p()), nullptr);
}

// A key that no lookup finds (infinity, NaN, a boolean) is added again by
// every add, and a text form may name a key twice. A walk visits each of
// their entries once: it goes on from the entry its last step gave. Asked
// cold (or after another walk), find_next steps past the key's last entry
// and find_previous before its first, so a walk always ends.
TEST_F(DsMapTest, WalksVisitARepeatedKeysEveryEntry) {
    CDS_Map infinities(1);
    for (int i = 0; i < 2; ++i) {
        infinities.Add(V(HUGE_VAL).p(), V(i).p());
        infinities.Add(V(double(i)).p(), V(i).p());
    }
    EXPECT_EQ(infinities.Size(), 4);
    EXPECT_EQ(Walk(infinities), "inf,0.000000,inf,1.000000");
    std::string back;
    for (const DsMapEntry* e = infinities.FindLast(); e != nullptr; e = infinities.FindPrevious(&e->key))
        back += Describe(&e->key) + ",";
    EXPECT_EQ(back, "1.000000,inf,0.000000,inf,");
    infinities.FindFirst();
    EXPECT_EQ(infinities.FindNext(V(1.0).p()), nullptr);
    EXPECT_EQ(infinities.FindNext(V(HUGE_VAL).p())->key.val.real, 1.0) << "cold: past the last inf";
    EXPECT_EQ(infinities.FindPrevious(V(HUGE_VAL).p()), nullptr) << "cold: before the first inf";

    CDS_Map repeated(1);
    ASSERT_TRUE(repeated.ReadFromString("1:6B:3FF0,1:6A:40,1:6B:4008"));
    EXPECT_EQ(repeated.Size(), 3);
    EXPECT_EQ(repeated.Find(V("k").p())->value.val.real, 1.0) << "the first entry is found";
    EXPECT_EQ(Walk(repeated), "\"k\",\"j\",\"k\"");

    // A walk with a whole second walk inside each step (which moves the
    // place a walk goes on from) still ends; a walk that deletes each key
    // once it has the next one visits them all.
    CDS_Map bools(1);
    for (int i = 0; i < 6; ++i) bools.Add(i % 2 ? V::Bool(true).p() : V(double(i)).p(), V(i).p());
    int outer = 0;
    for (const DsMapEntry* e = bools.FindFirst(); e != nullptr && outer < 20; ++outer) {
        V key = Held(&e->key);
        EXPECT_EQ(Walk(bools), "0.000000,kind 13,2.000000,kind 13,4.000000,kind 13");
        e = bools.FindNext(key.p());
    }
    EXPECT_LT(outer, 20);
    CDS_Map doomed(1);
    for (int i = 0; i < 6; ++i) doomed.Add(V(double(i)).p(), V(i).p());
    int visited = 0;
    for (V key = Held(&doomed.FindFirst()->key);; ++visited) {
        const DsMapEntry* next = doomed.FindNext(key.p());
        V following = next != nullptr ? Held(&next->key) : V::Undefined();
        doomed.Delete(key.p());
        if (next == nullptr) break;
        key = following;
    }
    EXPECT_EQ(visited, 5);
    EXPECT_EQ(doomed.Size(), 0);
}

// A count is taken as given, whatever its size (a map keeps no bucket);
// below 1 a map gets one bucket and keeps its keys in insertion order.
TEST_F(DsMapTest, BucketCountsAreTakenAsGiven) {
    const struct {
        int32_t asked, buckets;
    } counts[] = {{1, 1}, {3, 3}, {8, 8}, {10, 10}, {100, 100}, {(1 << 20) + 1, (1 << 20) + 1},
                  {INT32_MAX, INT32_MAX}, {0, 1}, {-5, 1}, {INT32_MIN, 1}};
    for (const auto& c : counts) {
        CDS_Map m(c.asked);
        EXPECT_EQ(m.BucketCount(), c.buckets) << c.asked;
        for (const char* key : {"b", "a", "c"}) m.Add(V(key).p(), V(1).p());
        EXPECT_TRUE(m.Exists(V("a").p())) << c.asked;
        if (c.buckets == 1) EXPECT_EQ(Walk(m), "\"b\",\"a\",\"c\"") << c.asked;
    }
}

TEST_F(DsMapTest, MarkedChildrenDieWithTheMapNotWithTheEntry) {
    int32_t m = DsMap_Create();
    int32_t kept = DsList_Create();
    int32_t owned = DsList_Create();
    DsMap_AddList(m, "deleted", kept);
    DsMap_AddList(m, "owned", owned);
    DsMap_Get(m)->Delete(V("deleted").p());
    EXPECT_NE(DsList_Lookup(kept), nullptr);
    DsMap_Clear(m);
    EXPECT_EQ(DsList_Lookup(owned), nullptr);
    EXPECT_NE(DsMap_Get(m), nullptr);
}

TEST_F(DsMapTest, CreateDsMapKeepsFirstValuesAndPrefersText) {
    int32_t id = CreateDsMap(3, "a", 1.0, nullptr, "b", 2.0, "text", "a", 9.0, nullptr);
    CDS_Map* m = DsMap_Get(id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Size(), 2);
    EXPECT_EQ(m->Find(V("a").p())->value.val.real, 1.0);
    EXPECT_EQ(Text(&m->Find(V("b").p())->value), "text");
    EXPECT_NE(DsMap_Get(CreateDsMap(0)), nullptr);
}

// Big maps look keys up through an index; what a lookup finds must be what
// a walk of the key's bucket finds: the first entry with the key's hash
// that holds an equal key. Checked after every step of a random run that
// adds, sets, deletes and appends duplicates, with two texts whose hashes
// collide ("plumless" and "buckeroo").
TEST_F(DsMapTest, BigMapLookupsMatchABucketWalk) {
    EXPECT_EQ(DsMap_KeyHash(V("plumless").p()), DsMap_KeyHash(V("buckeroo").p()));
    auto reference = [](const CDS_Map& m, const RValue* key) -> const DsMapEntry* {
        uint32_t hash = DsMap_KeyHash(key);
        for (const DsMapEntry* e = m.FindFirst(); e != nullptr; e = m.Next(e)) {
            if (DsMap_KeyHash(&e->key) == hash && RValue_Equals(&e->key, key)) return e;
        }
        return nullptr;
    };
    for (int32_t buckets : {1, 8}) {
        CDS_Map m(buckets);
        uint32_t seed = 12345;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
        auto keyFor = [](uint32_t r) {
            switch (r % 5) {
            case 0: return V("plumless");
            case 1: return V("buckeroo");
            case 2: return V(("s" + std::to_string(r % 97)).c_str());
            default: return V(double(r % 301));
            }
        };
        for (int step = 0; step < 4000; ++step) {
            uint32_t r = next();
            V key = keyFor(next());
            V value{double(step)};
            switch (r % 7) {
            case 0: case 1: m.Add(key.p(), value.p()); break;
            case 2: m.Set(key.p(), value.p()); break;
            case 3: case 4: m.Delete(key.p()); break;
            case 5: m.Append(key.p(), value.p()); break;  // a second entry of the key
            default: m.Replace(key.p(), value.p()); break;
            }
            if (step % 8 == 0 || m.Size() > 60) {
                for (uint32_t k = 0; k < 400; k += 7) {
                    V probe = keyFor(k);
                    ASSERT_EQ(m.Find(probe.p()), reference(m, probe.p())) << "buckets " << buckets << " step " << step;
                }
            }
        }
        EXPECT_GT(m.Size(), 64) << "the index was in use";
        CDS_Map moved(buckets);
        ASSERT_TRUE(moved.ReadFromString(dstest::Take(m.WriteToString()).c_str()));
        for (uint32_t k = 0; k < 400; k += 7) {
            V probe = keyFor(k);
            EXPECT_EQ(moved.Find(probe.p()), reference(moved, probe.p()));
        }
        m.RemoveAll();
        EXPECT_EQ(m.Find(V("plumless").p()), nullptr);
    }
}

// ---- text form ----

TEST_F(DsMapTest, TextFormMatchesTheExamples) {
    CDS_Map m;
    EXPECT_EQ(Take(m.WriteToString()), "");
    m.Add(V("id").p(), V(1).p());
    EXPECT_EQ(Take(m.WriteToString()), "1:6964:3FF0");
    CDS_Map r;
    r.Add(V(5).p(), V("x").p());
    EXPECT_EQ(Take(r.WriteToString()), "2:4014:78");
    CDS_Map reals(1);
    for (double d : {0.0, 2.0, -0.0, 0.1}) reals.Add(V(d).p(), V(d).p());
    EXPECT_EQ(Take(reals.WriteToString()), "0::,0:40:40,0:80:80,0:3FB999999999999A:3FB999999999999A");
}

TEST_F(DsMapTest, TextFormRoundTrips) {
    CDS_Map m;
    m.Add(V("name").p(), V("value, with: separators").p());
    m.Add(V(3.25).p(), V(-7).p());
    m.Add(V("").p(), V("").p());
    m.Add(V(1e300).p(), V::Int32(12).p());
    std::string text = Take(m.WriteToString());
    CDS_Map back;
    ASSERT_TRUE(back.ReadFromString(text.c_str()));
    EXPECT_EQ(Take(back.WriteToString()), text);
    EXPECT_EQ(Text(&back.Find(V("name").p())->value), "value, with: separators");
    EXPECT_EQ(back.Find(V(1e300).p())->value.val.real, 12.0) << "an int32 is written as its number";
}

TEST_F(DsMapTest, HostileTextsAreRefusedWithNothingChanged) {
    const char* hostile[] = {
        "1",               // cut after the type
        "1:",              // no key separator
        "1:6964",          // no value
        "4:00:00",         // no such type
        "0:GG:00",         // not hexadecimal
        "1:696:3FF0",      // odd digits in a string
        "0:112233445566778899:00",  // a real of nine bytes
        "1:6964:3FF0,",    // trailing comma
        "1:6964:3FF0:00",  // an extra field
        ",",
    };
    for (const char* text : hostile) {
        CDS_Map m;
        m.Add(V("keep").p(), V(1).p());
        EXPECT_FALSE(m.ReadFromString(text)) << text;
        EXPECT_EQ(m.Size(), 1) << text;
        EXPECT_TRUE(m.Exists(V("keep").p())) << text;
    }
    CDS_Map empty;
    empty.Add(V("gone").p(), V(1).p());
    EXPECT_TRUE(empty.ReadFromString("1:6964:"));
    EXPECT_EQ(empty.Find(V("id").p())->value.val.real, 0.0);
    EXPECT_TRUE(empty.ReadFromString(""));
    EXPECT_TRUE(empty.Empty());
}

// The model: a key's hash is the CRC-32 with start 0xFFFFFFFF and no final
// inversion (the complement of zlib.crc32) of its text or of its double's
// little-endian bytes; its bucket that hash AND (count - 1), for counts
// that are powers of two or not; buckets in ascending order, insertion
// order inside.
TEST_F(DsMapTest, WriteOrderMatchesAnIndependentBucketModel) {
    const char* program =
        "import struct, zlib\n"
        "def h(k):\n"
        "    b = k.encode() if isinstance(k, str) else struct.pack(\"<d\", k)\n"
        "    return (~zlib.crc32(b)) & 0xFFFFFFFF\n"
        "def part(v):\n"
        "    if isinstance(v, str): return v.encode().hex().upper()\n"
        "    return struct.pack(\">d\", v).rstrip(b\"\\0\").hex().upper()\n"
        "keys = [\"a\", \"b\", \"hello\", 1.0, 2.5, -3.0, \"x\", \"world\", 1e9, \"\", 0.5] + [\"k%d\" % i for i in range(40)] + [float(i + 100) for i in range(40)]\n"
        "for n in (4096, 8, 1, 3, 100, 5000, 1048579, 2147483647):\n"
        "    order = sorted(range(len(keys)), key=lambda i: (h(keys[i]) & (n - 1), i))\n"
        "    out = []\n"
        "    for i in order:\n"
        "        k = keys[i]; v = i if i % 2 else \"v%d\" % i\n"
        "        t = 2 * isinstance(v, str) + isinstance(k, str)\n"
        "        out.append(\"%d:%s:%s\" % (t, part(k), part(v if isinstance(v, str) else float(v))))\n"
        "    print(\",\".join(out))\n";
    std::string expected;
    REQUIRE_PYTHON(program, &expected);

    std::string got;
    for (int32_t n : {4096, 8, 1, 3, 100, 5000, 1048579, INT32_MAX}) {
        CDS_Map m(n);
        std::vector<V> keys = {V("a"), V("b"), V("hello"), V(1.0), V(2.5), V(-3.0),
                                 V("x"), V("world"), V(1e9), V(""), V(0.5)};
        for (int i = 0; i < 40; ++i) keys.emplace_back(("k" + std::to_string(i)).c_str());
        for (int i = 0; i < 40; ++i) keys.emplace_back(double(i + 100));
        for (size_t i = 0; i < keys.size(); ++i) {
            V value = i % 2 ? V(double(i)) : V(("v" + std::to_string(i)).c_str());
            ASSERT_TRUE(m.Add(keys[i].p(), value.p()));
        }
        got += Take(m.WriteToString()) + "\n";
    }
    EXPECT_EQ(got, expected);
}

}  // namespace
