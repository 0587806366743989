// The saved record of one room: settings, every background and view slot,
// tiles with their ids, and the active and deactivated instances in list
// order; registration of a loaded room's instances; the physics refusal.
#include <gmock/gmock.h>

#include <limits>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptError.h"
#include "Files/Object/InstanceSaveRecord.h"
#include "Files/Room/RoomSave.h"
#include "RoomFixture.h"

namespace {

const char* const kGame = R"(
[header]
version = 16

[object obj_a]
[object obj_b]
depth = -5

[room rm_play]
caption = "Play"
instance = obj_a 10 10
instance = obj_b 20 20
instance = obj_a 30 30
instance = obj_a 40 40
tile = 0 0 0 0 0 16 16 1000
tile = 16 0 0 16 0 16 16 900
tile = 32 0 0 32 0 16 16 800
tile = 48 0 0 48 0 16 16 700
tile = 64 0 0 64 0 16 16 600

[room rm_empty]
)";

class RoomSaveTest : public roomtest::RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        ASSERT_TRUE(LoadGame(kGame));
    }
    static std::vector<uint8_t> Record(CRoom* room) {
        IBuffer buffer(256, buffer_grow, 1);
        SaveWriter out(&buffer);
        Room_SaveState(room, out);
        return std::vector<uint8_t>(buffer.GetDataPtr(), buffer.GetDataPtr() + buffer.m_Position);
    }
    // A new room read from the record (kept by the fixture); null when refused.
    CRoom* Read(const std::vector<uint8_t>& bytes) {
        IBuffer buffer(int32_t(bytes.size()), buffer_fixed, 1);
        buffer.WriteBytes(bytes.data(), 1, int32_t(bytes.size()));
        buffer.Seek(0, 0);
        SaveReader in(&buffer);
        CRoom* room = Keep(MEM_NEW(CRoom));
        return Room_LoadState(room, in) ? room : nullptr;
    }
};

TEST_F(RoomSaveTest, ARoomRecordReadsBackWithItsListsTilesAndViews) {
    CRoom* play = Enter(0);
    // Three active instances and one deactivated, the last in its list.
    CInstance* sleeper = play->active.tail;
    play->active.Remove(sleeper);
    Instance_SetDeactivated(sleeper, true);
    play->deactivated.Append(sleeper);
    play->views[5]->viewX = 10.75f;
    play->viewsEnabled = false;
    play->backgrounds[7]->alpha = 0.5f;
    const int32_t tileIds = g_LastTileId;
    const std::vector<uint8_t> saved = Record(play);

    CRoom* back = Read(saved);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(g_LastTileId, tileIds);  // a load hands out no tile ids
    EXPECT_EQ(back->active.count, 3);
    EXPECT_EQ(back->deactivated.count, 1);
    EXPECT_EQ(back->tileCount, 5);
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(back->tiles[k].id, play->tiles[k].id);
    EXPECT_EQ(back->views[5]->viewX, 10.0f);
    EXPECT_STREQ(back->caption, "Play");
    play->views[5]->viewX = 10.0f;
    EXPECT_EQ(Record(back), Record(play));
    // Nothing of the loaded room is reachable until it is registered.
    EXPECT_NE(InstanceTable_FindById(back->active.head->i_id), back->active.head);
}

// Views travel as whole numbers: coordinates a script set beyond them are
// saved as defined values, never converted out of range.
TEST_F(RoomSaveTest, ViewCoordinatesOutsideTheWholeNumbersSaveAsDefinedValues) {
    CRoom* play = Enter(0);
    play->views[1]->viewX = 3e9f;
    play->views[1]->viewY = std::numeric_limits<float>::quiet_NaN();
    play->views[1]->viewW = -3e9f;
    CRoom* back = Read(Record(play));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->views[1]->viewX, float(INT32_MIN));
    EXPECT_EQ(back->views[1]->viewY, 0.0f);
    EXPECT_EQ(back->views[1]->viewW, float(INT32_MIN));
}

TEST_F(RoomSaveTest, RegisteringEntersTheInstancesIntoTheIdTableAndTheirObjects) {
    CRoom* play = Enter(0);
    const std::vector<uint8_t> saved = Record(play);
    std::vector<int32_t> order;
    for (CInstance* i = play->active.head; i; i = i->next) order.push_back(i->i_id);
    play->DestroyActiveInstances();
    CRoom* back = Read(saved);
    ASSERT_NE(back, nullptr);
    Room_RegisterInstances(back);
    for (CInstance* i = back->active.head; i; i = i->next) EXPECT_EQ(InstanceTable_FindById(i->i_id), i);
    EXPECT_EQ(ObjectTable_Find(Object_Find("obj_a"))->instances.Count(), 3);
    std::vector<int32_t> loaded;
    for (CInstance* i = back->active.head; i; i = i->next) loaded.push_back(i->i_id);
    EXPECT_EQ(loaded, order);
}

TEST_F(RoomSaveTest, ARoomWithoutTilesLoadsWithoutATileArray) {
    CRoom* empty = Enter(1);
    const std::vector<uint8_t> saved = Record(empty);
    CRoom* back = Read(saved);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->tiles, nullptr);
    EXPECT_EQ(back->tileCount, 0);
}

TEST_F(RoomSaveTest, CutShortOrOvercountedRecordsAreRefused) {
    CRoom* play = Enter(0);
    const std::vector<uint8_t> saved = Record(play);
    for (size_t n = 0; n < saved.size(); n += 3)
        EXPECT_EQ(Read(std::vector<uint8_t>(saved.begin(), saved.begin() + std::ptrdiff_t(n))), nullptr) << n;
}

TEST_F(RoomSaveTest, ARoomWithPhysicsIsReportedAndWrittenAllTheSame) {
    CRoom* play = Enter(1);
    play->physicsEnabled = true;
    const std::vector<uint8_t> saved = Record(play);
    ASSERT_NE(g_LastError, nullptr);
    EXPECT_STREQ(g_LastError->text, "ERROR: game_save unavailable for rooms using physics");
    EXPECT_TRUE(g_ErrorTerminating);
    play->physicsEnabled = false;
    g_ErrorTerminating = false;
    EXPECT_EQ(Record(play), saved);
}

}  // namespace
