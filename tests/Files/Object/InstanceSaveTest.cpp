// The saved record of one instance: fields and variables back exactly,
// the box brought up to date before it is written, object-list linking,
// records of another cell count, and damaged records refused.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Object/InstanceBBox.h"
#include "Files/Object/InstanceSave.h"
#include "Files/Object/InstanceSaveRecord.h"
#include "Files/Runner/PackageFixups.h"
#include "Files/Variable/VariableNames.h"
#include "support/WorldFixture.h"

namespace {

using testing::HasSubstr;

const char* const kGame = R"(
[header]
version = 16

[object obj_a]
depth = 3

[asm]
.code set_vars
    push.d 5
    conv.d.v
    pop.v.v self.hp
    push.s "named"
    conv.s.v
    pop.v.v self.mp
)";

// The fixed part of a record: 63 four-byte values.
constexpr size_t kFixedBytes = 63 * 4;

class InstanceSaveTest : public worldtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadGame(kGame));
    }

    static std::vector<uint8_t> Record(CInstance* instance) {
        IBuffer buffer(256, buffer_grow, 1);
        SaveWriter out(&buffer);
        Instance_Save(instance, out);
        return std::vector<uint8_t>(buffer.GetDataPtr(), buffer.GetDataPtr() + buffer.m_Position);
    }
    // A fresh instance read from the bytes; null when the record is refused.
    static CInstance* Read(const std::vector<uint8_t>& bytes, bool link, int32_t* after = nullptr) {
        IBuffer buffer(int32_t(bytes.size()), buffer_fixed, 1);
        if (!bytes.empty()) buffer.WriteBytes(bytes.data(), 1, int32_t(bytes.size()));
        buffer.Seek(0, 0);
        SaveReader in(&buffer);
        CInstance* instance = MEM_NEW(CInstance, 0.0f, 0.0f, 0, 0, false);
        if (!Instance_Load(instance, in, link)) {
            QBObjectBase_Free(instance);
            return nullptr;
        }
        if (after) *after = in.S32();
        return instance;
    }
};

TEST_F(InstanceSaveTest, ARecordReadsBackIntoTheSameInstance) {
    CInstance* a = Spawn("obj_a", 12.5f, 7);
    Run("set_vars", a);
    a->i_imageblend = 0xFFFFFFFF;
    a->SetAlarm(11, 4);
    a->i_pathxstart = 3;
    a->i_timelineloop = true;
    a->outsideRoom = true;
    // Moved since the box was worked out: the box written is the new one.
    a->SetPosition(40, 50);
    ASSERT_TRUE(a->dirty);
    const std::vector<uint8_t> saved = Record(a);
    EXPECT_FALSE(a->dirty);

    CInstance* b = Read(saved, false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Record(b), saved);
    EXPECT_EQ(b->i_imageblend, 0xFFFFFFFFu);
    EXPECT_EQ(Var(b, "hp"), "5");
    EXPECT_EQ(Var(b, "mp"), "\"named\"");
    EXPECT_EQ(b->i_id, a->i_id);
    int32_t box[4];
    std::memcpy(box, b->i_bbox, sizeof box);
    Instance_ComputeBoundingBox(a);
    EXPECT_EQ(std::memcmp(box, a->i_bbox, sizeof box), 0);
    QBObjectBase_Free(b);
}

TEST_F(InstanceSaveTest, OnlyAnActiveRecordJoinsItsObjectsListsWhenAsked) {
    CObject* object = ObjectTable_Find(Object_Find("obj_a"));
    CInstance* a = Spawn("obj_a");
    const int32_t before = object->instances.Count();
    std::vector<uint8_t> active = Record(a);
    Instance_SetDeactivated(a, true);
    std::vector<uint8_t> deactivated = Record(a);

    CInstance* linked = Read(active, true);
    CInstance* unlinked = Read(active, false);
    CInstance* asleep = Read(deactivated, true);
    EXPECT_EQ(object->instances.Count(), before + 1);
    EXPECT_TRUE(asleep->i_deactivated);
    for (CInstance* i : {linked, unlinked, asleep}) QBObjectBase_Free(i);
    EXPECT_EQ(object->instances.Count(), before);
}

TEST_F(InstanceSaveTest, ARecordOfAnotherCellCountWarnsAndFillsWhatItCarries) {
    ASSERT_EQ(g_VariableInstanceCount, 2);
    CInstance* a = Spawn("obj_a");
    RValue five;
    RValue_InitReal(&five, 5);
    RValue_Assign(a->Cell(0), &five);  // the second cell stays unset: a kind word alone
    const std::vector<uint8_t> saved = Record(a);
    const size_t cellCount = kFixedBytes + 4;  // after an empty variable list
    ASSERT_EQ(saved[cellCount], 2);

    char log[] = "/tmp/instsaveXXXXXX";
    int fd = mkstemp(log);
    ASSERT_GE(fd, 0);
    Console_SetLogFile(1, log);
    std::vector<uint8_t> fewer(saved.begin(), saved.end() - 4);
    fewer[cellCount] = 1;
    std::vector<uint8_t> more = saved;
    more[cellCount] = 3;
    for (uint8_t byte : {0xFF, 0xFF, 0xFF, 0x00, 0x2A, 0x00, 0x00, 0x00}) more.push_back(byte);  // a value, then 42
    int32_t after = 0;
    CInstance* fromFewer = Read(fewer, false);
    CInstance* fromMore = Read(more, false, &after);
    Console_SetLogFile(1, nullptr);
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    std::remove(log);
    close(fd);

    ASSERT_NE(fromFewer, nullptr);
    ASSERT_NE(fromMore, nullptr);
    EXPECT_EQ(Var(fromFewer, "hp"), "5");
    EXPECT_EQ(Var(fromMore, "hp"), "5");
    EXPECT_EQ(after, 42);  // the extra value was consumed, nothing more
    std::string warnings = text.str();
    size_t first = warnings.find("WARNING! game_load variable mismatch - unpredictable results!");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(warnings.find("WARNING! game_load variable mismatch", first + 1), std::string::npos);
    QBObjectBase_Free(fromFewer);
    QBObjectBase_Free(fromMore);
}

TEST_F(InstanceSaveTest, DamagedRecordsAreRefused) {
    CInstance* a = Spawn("obj_a");
    Run("set_vars", a);
    const std::vector<uint8_t> saved = Record(a);
    for (size_t n = 0; n < saved.size(); ++n)
        EXPECT_EQ(Read(std::vector<uint8_t>(saved.begin(), saved.begin() + std::ptrdiff_t(n)), true), nullptr) << n;
    for (int32_t object : {-1, 1, 100000}) {
        std::vector<uint8_t> bytes = saved;
        std::memcpy(&bytes[8], &object, 4);
        EXPECT_EQ(Read(bytes, true), nullptr) << object;
    }
    // The variable list's count, then the cell count, past what is left.
    for (size_t at : {kFixedBytes, kFixedBytes + 4}) {
        std::vector<uint8_t> bytes = saved;
        const int32_t count = 0x10000000;
        std::memcpy(&bytes[at], &count, 4);
        EXPECT_EQ(Read(bytes, true), nullptr) << at;
    }
}

// A game of format 14, whose instances keep their variables in their
// variable list (they have no value cells): its saved record lists them in
// the list's bucket order, worked out here apart from the list: bucket =
// the variable's id & 63, bucket 0 first, each bucket newest first.
class InstanceVariableOrderTest : public worldtest::WorldTest {
protected:
    static constexpr int kVariables = 300;
    static std::string Name(int i) {
        char name[8];
        std::snprintf(name, sizeof name, "w%03d", i);
        return name;
    }
    // The order the game first sets them in.
    static int Assigned(int k) { return (k * 7) % kVariables; }
    void SetUp() override {
        WorldTest::SetUp();
        std::string code = ".code set_many\n";
        for (int k = 0; k < kVariables; ++k)
            code += "    push.d " + std::to_string(k) + "\n    conv.d.v\n    pop.v.v self." + Name(Assigned(k)) + "\n";
        ASSERT_TRUE(LoadGame("[header]\nversion = 14\n[object obj_v]\n[asm]\n" + code));
    }
};

TEST_F(InstanceVariableOrderTest, ASavedRecordListsHundredsOfVariablesInBucketOrder) {
    CInstance* a = Spawn("obj_v");
    Run("set_many", a);
    ASSERT_EQ(a->count, 0);
    ASSERT_EQ(a->properties->Count(), kVariables);
    IBuffer buffer(256, buffer_grow, 1);
    SaveWriter out(&buffer);
    Instance_Save(a, out);
    const std::string record(reinterpret_cast<const char*>(buffer.GetDataPtr()), size_t(buffer.m_Position));

    struct Saved {
        std::string name;
        int32_t id;
        int set;  // when the game first set it
    };
    std::vector<Saved> model;
    std::vector<std::pair<size_t, std::string>> found;
    for (int k = 0; k < kVariables; ++k) {
        const std::string name = Name(Assigned(k));
        model.push_back({name, Variable_FindInstanceVarId(name.c_str()), k});
        size_t at = record.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        found.emplace_back(at, name);
    }
    std::stable_sort(model.begin(), model.end(), [](const Saved& x, const Saved& y) {
        if ((x.id & 63) != (y.id & 63)) return (x.id & 63) < (y.id & 63);
        return x.set > y.set;
    });
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected, saved;
    for (const Saved& m : model) expected.push_back(m.name);
    for (const auto& f : found) saved.push_back(f.second);
    EXPECT_EQ(saved, expected);
}

}  // namespace
