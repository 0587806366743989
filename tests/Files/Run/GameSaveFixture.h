// Saved-game tests over a package written by the package writer: two rooms
// played as the room transitions play them (a persistent room kept in its
// slot, the current room in the slot of its index), a kept-room table the
// saved game reads and fills, input initialised, and a save area in a
// temporary directory.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/SaveArea.h"
#include "Files/Object/InstanceSaveRecord.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/GameSave.h"
#include "Files/Run/RunState.h"
#include "Files/Variable/BuiltinVariables_GlobalState.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Room/RoomFixture.h"
#include "tools/SaveFuzz/SavedGameBytes.h"

namespace gamesavetest {

constexpr const char* kGame = R"(
[header]
version = 16

[object obj_a]
depth = 0

[object obj_b]
depth = -5

[asm]
.code set_state
    push.d 5
    conv.d.v
    pop.v.v self.hp
    push.s "kept"
    conv.s.v
    pop.v.v global.score
.code change_state
    push.d 9
    conv.d.v
    pop.v.v self.hp
    push.d 1
    conv.d.v
    pop.v.v global.score
.code get_hp
    push.v self.hp
    ret.v
.code get_score
    push.v global.score
    ret.v

[room rm_one]
persistent = true
instance = obj_a 10 20
tile = 0 0 0 0 0 16 16 1000

[room rm_two]
caption = "Two"
instance = obj_a 30 40
instance = obj_b 50 60
instance = obj_a 70 80
tile = 0 0 0 0 0 16 16 1000
tile = 16 0 0 16 0 16 16 900
)";

// The kept-room table the room transitions keep.
struct Kept {
    static inline std::vector<CRoom*> slots;
    static int32_t Count() { return int32_t(slots.size()); }
    static CRoom* Get(int32_t i) { return i >= 0 && i < Count() ? slots[size_t(i)] : nullptr; }
    static void Resize(int32_t n) { slots.resize(size_t(n), nullptr); }
    static void Set(int32_t i, CRoom* room) { slots[size_t(i)] = room; }
    static void SetCurrent(int32_t i) {
        g_CurrentRoomIndex = i;
        Room_SetCurrent(Get(i));
    }
    static inline const KeptRoomTable table = {Count, Get, Resize, Set, SetCurrent};
};

class GameSaveTest : public roomtest::RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        ASSERT_TRUE(LoadGame(kGame));
        IO_Init();
        GameSave_SetKeptRooms(&Kept::table);
        char dir[] = "/tmp/gamesaveXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_root = dir;
        SaveArea_SetDirectories((m_root + "/").c_str(), (m_root + "/save/").c_str(), (m_root + "/").c_str());
        Run_InitEventDefaults();
        // rm_one visited and left (persistent: kept, its instances out of
        // the id table and object lists), then rm_two played.
        Kept::slots.assign(size_t(Room_Count()), nullptr);
        CRoom* one = MEM_NEW(CRoom);
        one->CopyFrom(Room_Data(0), true);
        for (CInstance* i = one->active.head; i; i = i->next) {
            if (i->object) i->object->RemoveInstance(i);
            Instance_RemoveFromIdHash(i);
        }
        Kept::slots[0] = one;
        CRoom* two = MEM_NEW(CRoom);
        two->CopyFrom(Room_Data(1), true);
        Kept::slots[1] = two;
        Kept::SetCurrent(1);
        // As the package's header would have it: no placed id above it.
        Room_SetLastInstanceId(100010);
        Room_SetLastTileId(10000010);
    }
    void TearDown() override {
        Game_ClearPendingLoad();
        for (CRoom* room : Kept::slots) {
            if (!room) continue;
            room->Clear();
            MEM_DELETE(room);
        }
        Kept::slots.clear();
        Room_SetCurrent(nullptr);
        GameSave_SetKeptRooms(nullptr);
        GameCaptions_Free();
        Buffer_DeleteAll();
        IO_Shutdown();
        SaveArea_Reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
        RoomTest::TearDown();
    }

    CRoom* Current() { return Kept::Get(g_CurrentRoomIndex); }
    CInstance* Nth(CRoom* room, int n) {
        CInstance* i = room->active.head;
        while (i && n-- > 0) i = i->next;
        return i;
    }

    std::vector<uint8_t> Snapshot() { return savedgame::Snapshot(); }
    // Where the room table record starts: after the run state and globals.
    static size_t RoomsOffset() {
        IBuffer buffer(256, buffer_grow, 1);
        SaveWriter out(&buffer);
        Game_WriteRunState(out);
        GlobalVariables_Save(&buffer);
        return size_t(buffer.m_Position);
    }
    // Where two saves first differ (their lengths when one is the other's
    // start), or -1 for the same game.
    static long Differs(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        for (size_t k = 0; k < a.size() && k < b.size(); ++k)
            if (a[k] != b[k]) return long(k);
        return a.size() == b.size() ? -1 : long(a.size() < b.size() ? a.size() : b.size());
    }
    bool LoadBytes(const std::vector<uint8_t>& bytes) { return savedgame::Load(bytes.data(), bytes.size()); }

    std::string m_root;
};

}  // namespace gamesavetest
