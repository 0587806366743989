// Variable lists: bucket order, removal inside a chain, copying, unset
// reads, the saved form, and the order of a list of thousands of entries
// beside a model of it.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptError.h"
#include "Files/Option/Option.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/VariableNames.h"
#include "Platform/MemoryManager.h"

namespace {

class VariableListTest : public testing::Test {
protected:
    void TearDown() override {
        g_GameOptions.unsetVariableError = false;
        Variable_FreeRunTimeNames();
        VariableList_FreeNodePool();
    }
    static void Set(CVariableList& list, int32_t id, double v, int32_t index = ARRAY_INDEX_NONE) {
        RValue value;
        RValue_InitReal(&value, v);
        list.SetById(id, index, &value);
    }
    static std::vector<int32_t> BucketIds(const CVariableList& list, int32_t bucket) {
        std::vector<int32_t> ids;
        for (CVariableListNode* n = list.First(); n; n = n->next)
            if ((n->hash & 63) == bucket) ids.push_back(n->key.val.v32);
        return ids;
    }
};

TEST_F(VariableListTest, IdsSharingABucketStayReachableAfterRemoval) {
    CVariableList list;
    Set(list, 3, 30);
    Set(list, 67, 670);
    Set(list, 131, 1310);
    EXPECT_EQ(BucketIds(list, 3), (std::vector<int32_t>{131, 67, 3}));  // newest first
    list.RemoveNode(list.FindById(67));  // inside the chain, not its head
    EXPECT_EQ(list.Count(), 2);
    ASSERT_NE(list.FindById(3), nullptr);
    ASSERT_NE(list.FindById(131), nullptr);
    EXPECT_EQ(list.FindById(67), nullptr);
    EXPECT_EQ(list.FindById(3)->value.val.real, 30);
    // The node went to the shared free list and is taken first.
    CVariableListNode* reused = CVariableList::AllocNodeById(9);
    list.LinkNode(reused);
    EXPECT_EQ(list.FindById(9), reused);
}

TEST_F(VariableListTest, CopyReversesEachBucketAndTakesReferences) {
    CVariableList source;
    Set(source, 3, 1);
    Set(source, 67, 2);
    RValue text;
    RValue_InitString(&text, "shared");
    source.SetById(5, ARRAY_INDEX_NONE, &text);
    RValue_Free(&text);
    CVariableList copy;
    Set(copy, 99, 9);  // cleared by the copy
    copy.CopyFrom(source);
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.FindById(99), nullptr);
    EXPECT_EQ(BucketIds(copy, 3), (std::vector<int32_t>{3, 67}));
    EXPECT_EQ(copy.FindById(5)->value.val.str, source.FindById(5)->value.val.str);
    EXPECT_EQ(source.FindById(5)->value.val.str->count, 2);
    // Iteration: bucket 0 to 63, each chain from its head.
    std::vector<int32_t> order;
    for (CVariableListNode* n = copy.First(); n; n = n->next) order.push_back(n->key.val.v32);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 67, 5}));
}

TEST_F(VariableListTest, UnsetIdsReadAsZeroOrAsTheMarker) {
    CVariableList list;
    RValue out;
    RValue_InitUndefined(&out);
    EXPECT_TRUE(list.GetById(100000, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.val.real, 0);
    g_GameOptions.unsetVariableError = true;
    EXPECT_FALSE(list.GetById(100000, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val.real, 12345678.9);
}

TEST_F(VariableListTest, SetWithAnIndexOnANewIdMakesAnArray) {
    CVariableList list;
    Set(list, 100002, 4.5, 3);
    CVariableListNode* node = list.FindById(100002);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->value.Kind(), VALUE_ARRAY);
    RValue out;
    RValue_InitUndefined(&out);
    EXPECT_TRUE(list.GetById(100002, 3, &out));
    EXPECT_EQ(out.val.real, 4.5);
    EXPECT_FALSE(list.GetById(100002, 7, &out));
    EXPECT_TRUE(g_ArrayIndexError.flag);
    RValue_Free(&out);
}

TEST_F(VariableListTest, SavedListLoadsByNameAndSkipsUnknownNames) {
    int32_t hp = Variable_FindOrAddInstanceName("hp");
    int32_t gone = Variable_FindOrAddInstanceName("gone");
    CVariableList list;
    Set(list, hp, 10);
    Set(list, gone, 20);
    RValue text;
    RValue_InitString(&text, "kept");
    list.SetById(hp + 64, ARRAY_INDEX_NONE, &text);  // no name: saved as unknown
    RValue_Free(&text);

    Buffer_Standard* buffer = MEM_NEW(Buffer_Standard, 64, buffer_grow, 1);
    list.Save(buffer);
    int32_t written = buffer->m_UsedSize;
    // The loading game knows "hp" only.
    Variable_FreeRunTimeNames();
    EXPECT_EQ(Variable_FindOrAddInstanceName("hp"), hp);
    buffer->Seek(0, 0);
    CVariableList loaded;
    EXPECT_TRUE(loaded.Load(buffer));
    EXPECT_EQ(buffer->m_Position, written);
    EXPECT_EQ(loaded.Count(), 1);
    ASSERT_NE(loaded.FindById(hp), nullptr);
    EXPECT_EQ(loaded.FindById(hp)->value.val.real, 10);

    // A record cut short fails without losing what was read.
    buffer->Resize(written - 3);
    buffer->Seek(0, 0);
    EXPECT_FALSE(loaded.Load(buffer));
    MEM_DELETE(buffer);
}

// The order a list must give, worked out apart from it: each entry has the
// hash the list gives its key (an id's is the id; a name's is the CRC-32 of
// its text without the final inversion, taken from zlib here) and the
// number of its addition. The walk takes bucket hash & 63 from 0 up, each
// bucket newest first.
struct ModelEntry {
    bool named;
    int32_t id;
    std::string name;
    int32_t hash;
    int64_t added;
};

int32_t ModelNameHash(const std::string& name) {
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(name.data()), uInt(name.size()));
    return static_cast<int32_t>(~static_cast<uint32_t>(crc));
}

std::string Describe(const CVariableListNode* n) {
    return n->key.Kind() == VALUE_INT32 ? std::to_string(n->key.val.v32) : std::string(RValue_GetString(&n->key));
}
std::string Describe(const ModelEntry& e) { return e.named ? e.name : std::to_string(e.id); }

std::vector<std::string> ListBucketOrder(const CVariableList& list) {
    std::vector<std::string> order;
    for (CVariableListNode* n = list.First(); n; n = n->next) order.push_back(Describe(n));
    return order;
}
std::vector<std::string> ModelBucketOrder(std::vector<ModelEntry> model) {
    std::sort(model.begin(), model.end(), [](const ModelEntry& a, const ModelEntry& b) {
        if ((a.hash & 63) != (b.hash & 63)) return (a.hash & 63) < (b.hash & 63);
        return a.added > b.added;
    });
    std::vector<std::string> order;
    for (const ModelEntry& e : model) order.push_back(Describe(e));
    return order;
}

TEST_F(VariableListTest, ThousandsOfEntriesKeepTheirOrderThroughRemovalsCopiesAndReuse) {
    CVariableList list;
    std::vector<ModelEntry> model;
    int64_t added = 0;
    auto addId = [&](int32_t id) {
        Set(list, id, id * 0.5);
        model.push_back({false, id, "", id, added++});
    };
    auto addName = [&](const std::string& name) {
        CVariableListNode* node = CVariableList::AllocNodeByName(name.c_str());
        RValue_InitReal(&node->value, double(name.size()));
        list.LinkNode(node);
        model.push_back({true, 0, name, ModelNameHash(name), added++});
    };
    auto remove = [&](size_t at) {
        const ModelEntry& e = model[at];
        CVariableListNode* node = e.named ? list.FindByName(e.name.c_str()) : list.FindById(e.id);
        ASSERT_NE(node, nullptr) << Describe(e);
        list.RemoveNode(node);
        model.erase(model.begin() + long(at));
    };
    auto check = [&](const char* step) {
        ASSERT_EQ(list.Count(), int32_t(model.size())) << step;
        for (const ModelEntry& e : model) {
            CVariableListNode* n = e.named ? list.FindByName(e.name.c_str()) : list.FindById(e.id);
            ASSERT_NE(n, nullptr) << step << ": " << Describe(e);
            EXPECT_EQ(n->value.val.real, e.named ? double(e.name.size()) : e.id * 0.5) << step;
        }
        EXPECT_EQ(ListBucketOrder(list), ModelBucketOrder(model)) << step;
    };

    // Ids spread over the buckets and crowded into a few, and names.
    uint32_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        addId(i % 4 == 0 ? 100000 + 64 * i : int32_t(seed >> 1));
        addName("name" + std::to_string(i));
    }
    check("added");
    // Every third entry goes, from the oldest, the newest and the middle.
    for (size_t at = 0; at < model.size(); at += 2) remove(at);
    check("removed");
    for (int i = 0; i < 500; ++i) addName("again" + std::to_string(i));
    check("added again");

    // A copy links the source's bucket order: each bucket comes out reversed.
    CVariableList copy;
    copy.CopyFrom(list);
    std::vector<ModelEntry> copied = model;
    std::stable_sort(copied.begin(), copied.end(), [](const ModelEntry& a, const ModelEntry& b) {
        if ((a.hash & 63) != (b.hash & 63)) return (a.hash & 63) < (b.hash & 63);
        return a.added > b.added;
    });
    for (size_t i = 0; i < copied.size(); ++i) copied[i].added = int64_t(i);
    EXPECT_EQ(ListBucketOrder(copy), ModelBucketOrder(copied));

    // Emptied down to a few, and filled again after a clear.
    while (model.size() > 3) remove(model.size() / 2);
    check("emptied");
    list.Clear();
    model.clear();
    for (int i = 0; i < 40; ++i) addId(i * 64 + 5);
    check("refilled");
}

TEST_F(VariableListTest, AKeyLinkedTwiceIsFoundAtItsNewerNodeUntilThatGoes) {
    for (int others : {0, 100}) {
        CVariableList list;
        for (int i = 0; i < others; ++i) Set(list, 1000 + i, i);
        CVariableListNode* older = CVariableList::AllocNodeByName("twice");
        CVariableListNode* newer = CVariableList::AllocNodeByName("twice");
        list.LinkNode(older);
        for (int i = 0; i < others; ++i) Set(list, 5000 + i, i);
        list.LinkNode(newer);
        EXPECT_EQ(list.FindByName("twice"), newer) << others;
        list.RemoveNode(newer);
        EXPECT_EQ(list.FindByName("twice"), older) << others;
        list.RemoveNode(older);
        EXPECT_EQ(list.FindByName("twice"), nullptr) << others;
        EXPECT_EQ(list.Count(), 2 * others);
    }
}

// A walk through a list that changes under it, against a model: entries by
// bucket, each bucket's newest first and those linked as its oldest last,
// and the buckets the walk's owner ends with entries of its own (tails).
// The walk's place is taken as soon as it gives something: a node removed
// there moves the place on as giving it would have; a node added ahead of
// the place is met, one added behind it is not.
struct WalkModel {
    struct Entry {
        int32_t id;
        int64_t order;  // within its bucket, ascending
    };
    std::vector<Entry> entries;
    uint64_t tails = 0;
    int64_t newest = 0, oldest = 0;
    // Where the walk is: an entry, a bucket's tail, or the end.
    enum Kind { kEntry, kTail, kEnd } kind = kEnd;
    int32_t at = 0;

    static int32_t Bucket(int32_t id) { return id & 63; }
    bool Before(const Entry& a, const Entry& b) const {
        return Bucket(a.id) != Bucket(b.id) ? Bucket(a.id) < Bucket(b.id) : a.order < b.order;
    }
    const Entry* FirstFrom(int32_t bucket) const {  // the first entry of a bucket at or after `bucket`
        const Entry* best = nullptr;
        for (const Entry& e : entries)
            if (Bucket(e.id) >= bucket && (!best || Before(e, *best))) best = &e;
        return best;
    }
    const Entry* After(const Entry& from) const {
        const Entry* best = nullptr;
        for (const Entry& e : entries)
            if (Before(from, e) && (!best || Before(e, *best))) best = &e;
        return best;
    }
    void GoTo(const Entry* next, int32_t fromBucket) {  // tails from fromBucket up to next's bucket come first
        int32_t until = next ? Bucket(next->id) : 64;
        for (int32_t b = fromBucket; b < until; ++b)
            if (tails >> b & 1) {
                kind = kTail, at = b;
                return;
            }
        if (next) kind = kEntry, at = next->id;
        else kind = kEnd;
    }
    void Start() { GoTo(FirstFrom(0), 0); }
    void MoveOnFrom(const Entry& e) {
        const Entry* next = After(e);
        if (next && Bucket(next->id) == Bucket(e.id)) kind = kEntry, at = next->id;
        else GoTo(next, Bucket(e.id));
    }
    void LeaveTail() { GoTo(FirstFrom(at + 1), at + 1); }
    const Entry* Find(int32_t id) const {
        for (const Entry& e : entries)
            if (e.id == id) return &e;
        return nullptr;
    }
    void Add(int32_t id, bool asOldest) { entries.push_back({id, asOldest ? ++oldest : -++newest}); }
    void Remove(int32_t id) {
        const Entry* e = Find(id);
        if (kind == kEntry && at == id) MoveOnFrom(*e);
        entries.erase(entries.begin() + (e - entries.data()));
    }
};

TEST_F(VariableListTest, AWalkMovesOnThroughRemovalsAdditionsAndTails) {
    uint32_t seed = 777;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int size : {5, 40, 300}) {
        for (int round = 0; round < 20; ++round) {
            CVariableList list;
            WalkModel model;
            int32_t nextId = 1;
            auto add = [&](bool asOldest) {
                int32_t id = nextId++ * 7 + int32_t(next(64)) * 1000;
                CVariableListNode* node = CVariableList::AllocNodeById(id);
                if (asOldest) list.LinkNodeAsOldest(node);
                else list.LinkNode(node);
                model.Add(id, asOldest);
            };
            for (int i = 0; i < size; ++i) add(next(4) == 0);
            model.tails = (uint64_t(next(1u << 30)) << 34) ^ next(1u << 30);
            CVariableListCursor cursor;
            cursor.StartInBuckets(&list, model.tails);
            model.Start();
            std::string walked, expected;
            for (int steps = 0; steps < 4 * size + 64; ++steps) {
                // Where each is, then a step on.
                if (cursor.TailBucket() >= 0) walked += "t" + std::to_string(cursor.TailBucket()) + ",";
                else if (cursor.Node()) walked += std::to_string(cursor.Node()->key.val.v32) + ",";
                else walked += "end,";
                if (model.kind == WalkModel::kTail) expected += "t" + std::to_string(model.at) + ",";
                else if (model.kind == WalkModel::kEntry) expected += std::to_string(model.at) + ",";
                else expected += "end,";
                if (model.kind == WalkModel::kEnd) break;
                if (cursor.TailBucket() >= 0) cursor.LeaveTail();
                else cursor.Take();
                if (model.kind == WalkModel::kTail) model.LeaveTail();
                else model.MoveOnFrom(*model.Find(model.at));
                // The list changes: an addition or two, a removal (at times
                // the node the walk rests at).
                for (int k = int(next(3)); k > 0; --k) add(next(3) == 0);
                if (!model.entries.empty() && next(2) == 0) {
                    int32_t id = model.kind == WalkModel::kEntry && next(3) == 0
                                     ? model.at
                                     : model.entries[next(uint32_t(model.entries.size()))].id;
                    list.RemoveNode(list.FindById(id));
                    model.Remove(id);
                }
            }
            ASSERT_EQ(walked, expected) << size << " entries, round " << round;
        }
    }
}

// Names that are whole numbers (an object's integer keys) are found through
// a table by number beside the index: a find must give what a look along
// the list gives (the first node of the name in the list's order, which is
// the newest; none for a name the list lacks), through dense and sparse
// numbers, names that only look like numbers, names linked twice or as
// the oldest, removals, a shrinking list and a clear.
TEST_F(VariableListTest, NamesThatAreWholeNumbersAreFoundAsALookAlongTheListFindsThem) {
    CVariableList list;
    uint32_t seed = 99;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) names.push_back(std::to_string(i));
    for (const char* odd : {"007", "00", "-1", "1e3", "12a", "999999999", "1000000000", "123456789012", "x", ""})
        names.push_back(odd);
    auto lookAlong = [&](const std::string& name) -> CVariableListNode* {
        for (CVariableListNode* n = list.First(); n; n = n->next)
            if (n->key.Kind() == VALUE_STRING && name == RValue_GetString(&n->key)) return n;
        return nullptr;
    };
    auto check = [&](const char* step) {
        for (const std::string& name : names)
            ASSERT_EQ(list.FindByName(name.c_str()), lookAlong(name)) << step << ": \"" << name << '"';
    };
    auto link = [&](const std::string& name, bool oldest) {
        CVariableListNode* node = CVariableList::AllocNodeByName(name.c_str());
        if (oldest) list.LinkNodeAsOldest(node);
        else list.LinkNode(node);
    };
    auto removeSome = [&](int n) {
        for (int i = 0; i < n && list.Count() > 0; ++i)
            if (CVariableListNode* node = list.FindByName(names[next(uint32_t(names.size()))].c_str()))
                list.RemoveNode(node);
    };

    for (int i = 0; i < 6; ++i) link(std::to_string(i), false);  // before the list has an index
    check("few");
    for (int i = 6; i < 200; ++i) link(std::to_string(i), false);  // dense, in order
    check("dense");
    for (int i = 0; i < 300; ++i) link(names[next(uint32_t(names.size()))], next(3) == 0);  // twice, oldest, odd names
    check("mixed");
    removeSome(400);
    check("removed");
    link("999999999", false);  // far beyond: numbers beyond the table are found by hash
    for (int i = 0; i < 400; ++i) link(std::to_string(next(800)), next(4) == 0);
    check("sparse");
    removeSome(2000);  // the list shrinks, and its index with it
    check("shrunk");
    list.Clear();
    check("cleared");
    for (int i = 399; i >= 0; --i) link(std::to_string(i), false);  // from the top down
    check("descending");
    CVariableList copy;
    copy.CopyFrom(list);
    for (const std::string& name : names) {
        CVariableListNode* n = copy.FindByName(name.c_str());
        ASSERT_EQ(n != nullptr, lookAlong(name) != nullptr) << name;
        if (n) EXPECT_STREQ(RValue_GetString(&n->key), name.c_str());
    }
}

}  // namespace
