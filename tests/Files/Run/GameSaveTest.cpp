// Saved games end to end in-process: a game written by the package writer
// is played, saved to a buffer and to a file, changed, and loaded back; and
// damaged saves are refused with the game unchanged.
#include <gmock/gmock.h>

#include <cstring>
#include <fstream>

#include "Files/Object/Object.h"
#include "GameSaveFixture.h"

namespace gamesavetest {
namespace {

// Copies the four bytes in host order with memcpy, so the word may sit at an unaligned offset. The
// caller must keep at + 4 within the vector, as nothing here checks it.
void Poke32(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); }

// Tries every byte offset rather than every fourth, because a field after text of odd length need
// not be aligned. Writing the bound as at + 4 <= size keeps vectors shorter than four bytes from
// underflowing, and they give npos.
size_t Find32(const std::vector<uint8_t>& bytes, int32_t value, size_t from = 0) {
    for (size_t at = from; at + 4 <= bytes.size(); ++at)
        if (std::memcmp(&bytes[at], &value, 4) == 0) return at;
    return std::string::npos;
}

// Changes state in both rooms and in the globals, saves, spoils what was set, then loads. The byte
// comparison covers everything a save holds, and the single checks after it cover what two equal
// snapshots could not show.
TEST_F(GameSaveTest, BufferSaveChangeAndLoadBringsTheGameBackExactly) {
    CInstance* first = Nth(Current(), 1);
    Run("set_state", first);
    first->SetPosition(123, 45);
    first->SetAlarm(3, 17);
    Nth(Kept::slots[0], 0)->SetPosition(99, 98);
    Current()->AddTile(RoomTile{1, 2, 0, 0, 0, 8, 8, 500, 0, 1, 1, 0xFFFFFF, 1, true});
    // The fraction is there to be lost: 10.75 is expected back as 10, and the snapshots still
    // match.
    Current()->views[2]->viewX = 10.75f;
    g_Score = 7;
    g_PendingRoom = 0;
    const int32_t tileIds = g_LastTileId;

    int32_t id = Buffer_Create(64, buffer_grow, 1);
    ASSERT_TRUE(Game_SaveBuffer(id));
    // Taken before anything else changes, so it stands for the game the buffer holds.
    const std::vector<uint8_t> saved = Snapshot();
    const int32_t firstId = first->i_id;

    Run("change_state", first);
    first->SetPosition(0, 0);
    Nth(Kept::slots[0], 0)->SetPosition(1, 1);
    // Removing an instance outright means the load has to create it again, not just set its
    // fields.
    Instance_Mark(Nth(Current(), 2));
    Current()->RemoveMarkedInstances();
    Current()->DeleteTile(0);
    g_Score = 0;
    g_PendingRoom = -1;

    // Saving left the position at the end of the data and a load reads from the position, so it
    // has to go back to the start first.
    Buffer_Get(id)->Seek(0, 0);
    ASSERT_TRUE(Game_RequestLoadBuffer(id));
    // Queued only: the rest of the step still plays the old game.
    EXPECT_EQ(g_Score, 0);
    ASSERT_TRUE(Game_ApplyPendingLoad());

    EXPECT_EQ(Differs(Snapshot(), saved), -1);
    EXPECT_EQ(g_Score, 7);
    EXPECT_EQ(g_PendingRoom, 0);  // the saved room change still happens
    EXPECT_EQ(g_LastTileId, tileIds);
    EXPECT_EQ(Current()->views[2]->viewX, 10.0f);
    CInstance* back = InstanceTable_FindById(firstId);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Var(back, "hp"), "5");
    EXPECT_EQ(Run("get_score", back), "\"kept\"");
    EXPECT_EQ(back->i_x, 123);
    EXPECT_EQ(back->GetAlarm(3), 17);
    // Registered: the current room's instances are in their objects' lists,
    // the kept room's are not.
    EXPECT_EQ(ObjectTable_Find(Object_Find("obj_a"))->instances.Count(), 2);
    // The instance exists in its slot, yet finding it by id must fail while its room is only kept.
    EXPECT_EQ(InstanceTable_FindById(Nth(Kept::slots[0], 0)->i_id), nullptr);
    EXPECT_EQ(Nth(Kept::slots[0], 0)->i_x, 99);
    // The buffer moved on past what was read.
    EXPECT_EQ(Buffer_Get(id)->m_Position, int32_t(saved.size()));
}

// Takes the same path through a file, and checks that a queued load shuts out further ones until
// it has been applied.
TEST_F(GameSaveTest, FileSaveLoadsFromTheSaveAreaAndItsTemporaryBufferGoes) {
    Run("set_state", Nth(Current(), 0));
    Game_Save("slot1.sav");
    const std::vector<uint8_t> saved = Snapshot();
    std::ifstream file(m_root + "/save/slot1.sav", std::ios::binary);
    std::vector<uint8_t> written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, saved);

    Run("change_state", Nth(Current(), 0));
    Game_RequestLoad("slot1.sav");
    // A second load in the same step is refused; the first one stands.
    Game_RequestLoad("slot1.sav");
    int32_t other = Buffer_Create(16, buffer_grow, 1);
    // The queue is shared, so a pending file load also refuses a load from a buffer.
    EXPECT_FALSE(Game_RequestLoadBuffer(other));
    ASSERT_TRUE(Game_ApplyPendingLoad());
    EXPECT_EQ(Differs(Snapshot(), saved), -1);
    // Only the game's own buffer is left, and later loads are taken.
    EXPECT_NE(Buffer_Get(other), nullptr);
    EXPECT_EQ(Buffer_Get(other + 1), nullptr);
    // The request is accepted although nothing was written to the buffer; the contents are judged
    // only when the load is applied.
    EXPECT_TRUE(Game_RequestLoadBuffer(other));
    EXPECT_FALSE(Game_ApplyPendingLoad());  // an empty buffer is no saved game
}

TEST_F(GameSaveTest, MissingFilesAndBuffersQueueNothing) {
    Game_RequestLoad("absent.sav");
    Game_RequestLoad(nullptr);
    EXPECT_FALSE(Game_RequestLoadBuffer(42));
    // The two file requests give no result to check here, so an apply that finds nothing to do is
    // the evidence that they queued nothing.
    EXPECT_FALSE(Game_ApplyPendingLoad());
    EXPECT_FALSE(Game_SaveBuffer(42));
}

TEST_F(GameSaveTest, WithoutAKeptRoomTableLoadsAreRefused) {
    const std::vector<uint8_t> saved = Snapshot();
    Run("change_state", Nth(Current(), 0));
    const std::vector<uint8_t> changed = Snapshot();
    GameSave_SetKeptRooms(nullptr);
    EXPECT_FALSE(LoadBytes(saved));
    // The table goes back before the comparison, because the changed snapshot was also taken with
    // it in place.
    GameSave_SetKeptRooms(&Kept::table);
    EXPECT_EQ(Differs(Snapshot(), changed), -1);
}

TEST_F(GameSaveTest, AQueuedBufferDeletedBeforeTheStepIsNotRead) {
    int32_t id = Buffer_Create(64, buffer_grow, 1);
    Game_SaveBuffer(id);
    Buffer_Get(id)->Seek(0, 0);
    ASSERT_TRUE(Game_RequestLoadBuffer(id));
    Buffer_Delete(id);
    int32_t again = Buffer_Create(64, buffer_grow, 1);  // the same slot
    // The new buffer answers to the queued id, so finding a buffer under that id is not enough to
    // prove it is the one requested.
    ASSERT_EQ(again, id);
    const std::vector<uint8_t> before = Snapshot();
    EXPECT_FALSE(Game_ApplyPendingLoad());
    EXPECT_EQ(Differs(Snapshot(), before), -1);
}

TEST_F(GameSaveTest, EveryPrefixOfASaveIsRefusedWithTheGameUnchanged) {
    Run("set_state", Nth(Current(), 0));
    const std::vector<uint8_t> saved = Snapshot();
    // Moves the game away from the saved state, so that a prefix applied even in part would show
    // up against the changed snapshot.
    Run("change_state", Nth(Current(), 0));
    const std::vector<uint8_t> changed = Snapshot();
    for (size_t n = 0; n < saved.size(); ++n) {
        std::vector<uint8_t> prefix(saved.begin(), saved.begin() + std::ptrdiff_t(n));
        ASSERT_FALSE(LoadBytes(prefix)) << n << " of " << saved.size();
        ASSERT_EQ(Differs(Snapshot(), changed), -1) << n;
    }
    EXPECT_TRUE(LoadBytes(saved));
    EXPECT_EQ(Differs(Snapshot(), saved), -1);
}

TEST_F(GameSaveTest, DamagedSavesAreRefusedWithTheGameUnchanged) {
    const std::vector<uint8_t> saved = Snapshot();
    // Measured before change_state runs: that sets global.score, which could alter the length of
    // the globals and so move the offset.
    const size_t rooms = RoomsOffset();
    // The search starts at the room records, so an equal word in the run state or the globals is
    // not taken for the instance's id.
    const size_t instance = Find32(saved, Nth(Current(), 0)->i_id, rooms);
    ASSERT_NE(rooms, std::string::npos);
    ASSERT_NE(instance, std::string::npos);
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
    };
    // Offsets 8 and 12 are the current and pending room, and the object index lies 8 bytes after
    // the instance's id. A slot count of 1 leaves only slot 0, while the current room is 1. The
    // pending room is tried with -7 because -1 is a valid value, meaning none.
    const Case cases[] = {
        {"another version", 0, 850},
        {"negative current room", 8, -1},
        {"current room past the table", 8, 99},
        {"current room not kept", 8, 2},
        {"pending room that does not exist", 12, 99},
        {"pending room of no meaning", 12, -7},
        {"negative slot count", rooms, -1},
        {"slot count past the data", rooms, 0x7FFFFFFF},
        {"no slot for the current room", rooms, 1},
        {"object the game does not have", instance + 8, 999},
        {"negative object", instance + 8, -1},
    };
    Run("change_state", Nth(Current(), 0));
    const std::vector<uint8_t> changed = Snapshot();
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the damage to one word.
        std::vector<uint8_t> bytes = saved;
        Poke32(bytes, c.at, c.value);
        EXPECT_FALSE(LoadBytes(bytes)) << c.what;
        EXPECT_EQ(Differs(Snapshot(), changed), -1) << c.what;
    }
}

TEST_F(GameSaveTest, IdCountersNeverFallBelowTheIdsALoadBringsBack) {
    std::vector<uint8_t> bytes = Snapshot();
    const size_t rooms = RoomsOffset();
    // The words after the slot count are the instance and tile id counters. Left at 0 after a
    // load, they could hand out ids that loaded instances or tiles already have.
    Poke32(bytes, rooms + 4, 0);
    Poke32(bytes, rooms + 8, 0);
    ASSERT_TRUE(LoadBytes(bytes));
    for (CRoom* room : Kept::slots) {
        if (!room) continue;
        for (CInstance* i = room->active.head; i; i = i->next) EXPECT_GE(g_LastInstanceId, i->i_id);
        for (int32_t k = 0; k < room->tileCount; ++k) EXPECT_GE(g_LastTileId, room->tiles[k].id);
    }
}

TEST_F(GameSaveTest, EveryWordDamagedInTurnIsRefusedOrLoadsCleanly) {
    const std::vector<uint8_t> saved = Snapshot();
    for (int32_t value : {-1, 0x7FFFFFFF, int32_t(0x80000000), 3}) {
        for (size_t at = 0; at + 4 <= saved.size(); at += 4) {
            std::vector<uint8_t> bytes = saved;
            Poke32(bytes, at, value);
            // Some damaged words still make a loadable game, so both outcomes are accepted. A
            // refusal must leave the game as it was.
            if (!LoadBytes(bytes)) {
                ASSERT_EQ(Differs(Snapshot(), saved), -1) << at;
                continue;
            }
            // Shows that the altered game can still be replaced, and restores the starting state
            // for the next word.
            ASSERT_TRUE(LoadBytes(saved)) << at;
        }
    }
}

TEST_F(GameSaveTest, AWrapBufferAndAnAlignedBufferLoadFromWhereTheSaveStarted) {
    const std::vector<uint8_t> saved = Snapshot();
    for (int32_t kind : {int32_t(buffer_wrap), int32_t(buffer_grow)}) {
        int32_t id = Buffer_Create(int32_t(saved.size()) + 20, kind, kind == buffer_wrap ? 1 : 4);
        IBuffer* b = Buffer_Get(id);
        // With a save of 1000 bytes the wrap buffer has 1020, so starting at 40 puts the last 20
        // bytes at its front.
        b->Seek(0, kind == buffer_wrap ? 40 : 3);  // a wrap save runs over the end
        // Read back from the buffer after the seek, so the load starts exactly where the save did.
        int32_t start = b->m_Position;
        Game_SaveBuffer(id);
        Run("change_state", Nth(Current(), 0));
        b->Seek(0, start);
        ASSERT_TRUE(Game_RequestLoadBuffer(id));
        EXPECT_TRUE(Game_ApplyPendingLoad()) << kind;
        EXPECT_EQ(Differs(Snapshot(), saved), -1) << kind;
        Buffer_Delete(id);
    }
}

}  // namespace
}  // namespace gamesavetest
