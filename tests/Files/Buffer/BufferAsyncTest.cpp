// Save and load groups through the request list: the worker's result
// reaches the game once, on the next pass, as event 72 with its map.
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IOTestSupport.h"
#include "Files/Support/DS_Map.h"

namespace {

// What the async map held while one event was being dispatched. The values are copied out so that
// tests can check them after the pass is over.
struct GroupEvent {
    int32_t subtype;
    double id;
    double status;
    double error;
};
std::vector<GroupEvent> g_Events;

// Reads a number from the current async map. -999 stands for no map or no such key, and differs
// from the statuses, errors and ids the tests expect.
double MapReal(const char* key) {
    CDS_Map* m = DsMap_Lookup(g_AsyncLoadMap);
    if (m == nullptr) return -999;
    V name(key);
    DsMapEntry* e = m->Find(&name.v);
    return e != nullptr ? e->value.val.real : -999;
}

void RecordGroupEvent(int32_t subtype) { g_Events.push_back({subtype, MapReal("id"), MapReal("status"), MapReal("error")}); }

class BufferAsyncTest : public SaveAreaFixture {
protected:
    void SetUp() override {
        SaveAreaFixture::SetUp();
        g_Events.clear();
        Async_SetEventDispatch(RecordGroupEvent);
    }
    void TearDown() override {
        // The recorder is removed before the save area is taken down.
        Async_SetEventDispatch(nullptr);
        SaveAreaFixture::TearDown();
    }
    // Makes a buffer exactly as long as the text, without its NUL, and pokes the characters in one
    // at a time. "hello world" gives 11 bytes.
    double Filled(const char* text) {
        double b = Call("buffer_create", {double(strlen(text)), 0.0, 1.0}).Real();
        for (size_t i = 0; text[i] != '\0'; ++i) Call("buffer_poke", {b, double(i), 1.0, double(text[i])});
        return b;
    }
};

TEST_F(BufferAsyncTest, LoneSaveAndLoadOnAFreshSaveArea) {
    ASSERT_FALSE(Exists(m_Save));
    double b = Filled("hello world");
    // Offset 6 and size 5 pick "world" out of "hello world". Outside a group the call returns the
    // request's id at once.
    double id = Call("buffer_save_async", {b, "slot1.sav", 6.0, 5.0}).Real();
    ASSERT_GE(id, 0);
    Call("buffer_poke", {b, 6.0, 1.0, double('W')});  // the bytes were taken at the call
    // Until ProcessAsyncRequests runs there is neither an event nor a file. A save outside a group
    // goes under "default/".
    EXPECT_TRUE(g_Events.empty());
    EXPECT_FALSE(Exists(m_Save + "default/slot1.sav"));
    ProcessAsyncRequests();
    ASSERT_EQ(g_Events.size(), 1u);
    EXPECT_EQ(g_Events[0].subtype, 72);
    EXPECT_EQ(g_Events[0].id, id);
    EXPECT_EQ(g_Events[0].status, 1);
    EXPECT_EQ(g_Events[0].error, 0);
    EXPECT_EQ(ReadRaw(m_Save + "default/slot1.sav"), "world");
    // A second pass must not deliver the same result again.
    ProcessAsyncRequests();
    EXPECT_EQ(g_Events.size(), 1u);

    // Loading it back: "default/" + name, at an offset, growing as needed.
    double target = Call("buffer_create", {2.0, 0.0, 1.0}).Real();
    // Size -1 loads the whole file. At offset 1 its five bytes need 6, so the two-byte target has
    // to grow, and byte 0 keeps its zero.
    double loadId = Call("buffer_load_async", {target, "slot1.sav", 1.0, -1.0}).Real();
    ProcessAsyncRequests();
    ASSERT_EQ(g_Events.size(), 2u);
    EXPECT_EQ(g_Events[1].id, loadId);
    EXPECT_EQ(g_Events[1].status, 1);
    IBuffer* loaded = Buffer_Get(static_cast<int32_t>(target));
    // The length is given because the expected text starts with a NUL, which would otherwise end
    // it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded->GetDataPtr()), 6), std::string("\0world", 6));
    // The bare name when "default/" has none; status 0 when neither has it.
    WriteRaw(m_Save + "bare.sav", "B");
    double bareId = Call("buffer_load_async", {target, "bare.sav", 0.0, -1.0}).Real();
    double nowhereId = Call("buffer_load_async", {target, "nowhere.sav", 0.0, -1.0}).Real();
    ProcessAsyncRequests();
    ASSERT_EQ(g_Events.size(), 4u);
    // Groups are linked at the head of the list: the newer one comes first.
    EXPECT_EQ(g_Events[2].id, nowhereId);
    EXPECT_EQ(g_Events[2].status, 0);
    EXPECT_EQ(g_Events[3].id, bareId);
    EXPECT_EQ(g_Events[3].status, 1);
    EXPECT_EQ(loaded->GetDataPtr()[0], 'B');
}

TEST_F(BufferAsyncTest, Groups) {
    double a = Filled("AAA");
    double b = Filled("BBBB");
    Call("buffer_async_group_begin", {"slot 1"});
    EXPECT_TRUE(Reported("Group name should not contain whitespace or slash characters."));
    Call("buffer_async_group_begin", {"a/b"});
    EXPECT_TRUE(Reported("Group name should not contain whitespace or slash characters."));
    Call("buffer_async_group_begin", {".."});
    EXPECT_TRUE(Reported("Group name should not contain whitespace or slash characters."));
    // The refused names opened no group, so there is none to end.
    EXPECT_EQ(Call("buffer_async_group_end").Real(), -1);
    EXPECT_TRUE(Reported("no matching buffer_group_begin"));

    Call("buffer_async_group_begin", {"slot1"});
    // The second begin is refused and "slot1" stays open: the files are found under slot1/ below.
    Call("buffer_async_group_begin", {"slot2"});
    EXPECT_TRUE(Reported("only one buffer group at a time"));
    EXPECT_EQ(Call("buffer_async_group_option", {"showdialog", 1.0}).Real(), 1);
    EXPECT_EQ(Call("buffer_async_group_option", {"slottitle", "Slot"}).Real(), 1);
    EXPECT_EQ(Call("buffer_async_group_option", {"bogus", 1.0}).Real(), 0);
    // Inside a group each save returns -1 even when it is accepted; the id for the whole group
    // comes from buffer_async_group_end.
    EXPECT_EQ(Call("buffer_save_async", {a, "a.bin", 0.0, -1.0}).Real(), -1);
    // Offset 1 and size 2 of "BBBB" write "BB", in a subdirectory of the group.
    EXPECT_EQ(Call("buffer_save_async", {b, "sub/b.bin", 1.0, 2.0}).Real(), -1);
    // This entry is taken without a report here and fails only when the group runs.
    EXPECT_EQ(Call("buffer_save_async", {a, "../../../escape.bin", 0.0, -1.0}).Real(), -1);
    Call("buffer_load_async", {a, "x.bin", 0.0, -1.0});
    EXPECT_TRUE(Reported("mixing async save and loads in the same group"));
    double id = Call("buffer_async_group_end").Real();
    ASSERT_GE(id, 0);
    ProcessAsyncRequests();
    ASSERT_EQ(g_Events.size(), 1u);
    EXPECT_EQ(g_Events[0].status, 0);  // the escaping entry failed; the others were written
    EXPECT_EQ(ReadRaw(m_Save + "slot1/a.bin"), "AAA");
    EXPECT_EQ(ReadRaw(m_Save + "slot1/sub/b.bin"), "BB");
    EXPECT_FALSE(Exists(m_Root + "/escape.bin"));

    // A load group; the buffer of one entry is deleted before the group runs.
    double gone = Filled("zz");
    Call("buffer_async_group_begin", {"slot1"});
    Call("buffer_load_async", {a, "sub/b.bin", 0.0, -1.0});
    Call("buffer_load_async", {gone, "a.bin", 0.0, -1.0});
    Call("buffer_save_async", {a, "no.bin", 0.0, -1.0});
    EXPECT_TRUE(Reported("mixing async save and loads in the same group"));
    Call("buffer_async_group_end");
    Call("buffer_delete", {gone});
    // The new buffer gets the deleted one's index while the load for that index is still pending.
    // The load must not land in it, so its first byte stays 'y'.
    double reused = Filled("yy");
    EXPECT_EQ(reused, gone);
    ProcessAsyncRequests();
    ASSERT_EQ(g_Events.size(), 2u);
    // One failed entry makes the whole group's status 0, yet the other entry is still loaded: "BB"
    // over "AAA" puts 'B' at index 1.
    EXPECT_EQ(g_Events[1].status, 0);
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(a))->GetDataPtr()[1], 'B');
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(reused))->GetDataPtr()[0], 'y');
    // The save refused in a load group was dropped, not run later.
    EXPECT_FALSE(Exists(m_Save + "slot1/no.bin"));

    Call("buffer_async_group_begin", {"empty"});
    // A group without entries returns -1 instead of an id.
    EXPECT_EQ(Call("buffer_async_group_end").Real(), -1);
    EXPECT_TRUE(Reported("no content in group to save"));
    // Accepted saves inside a group also return -1, so the reported message is what shows the
    // refusal.
    EXPECT_EQ(Call("buffer_save_async", {99.0, "x", 0.0, 1.0}).Real(), -1);
    EXPECT_TRUE(Reported("Illegal Buffer Index"));
}

TEST_F(BufferAsyncTest, TemporaryLocationOnlyInsideTheSaveArea) {
    std::string outside = m_Root + "/elsewhere";
    Call("buffer_async_group_option", {"temprloc", outside});
    // An absolute path outside the save area does not become writable: resolving a file under it
    // gives an empty path.
    EXPECT_EQ(LoadSave_ResolveSavePath((outside + "/x").c_str()), "");
    Call("buffer_async_group_option", {"temprloc", "tmp"});
    // A relative name is placed under the save area and allowed for writing. The match stops at a
    // whole directory name, so "tmp2" is not let in by "tmp".
    EXPECT_TRUE(PathList_MatchPrefix(g_AllowedWritePaths, (m_Save + "tmp/x").c_str()));
    EXPECT_FALSE(PathList_MatchPrefix(g_AllowedWritePaths, (m_Save + "tmp2/x").c_str()));
}

}  // namespace
