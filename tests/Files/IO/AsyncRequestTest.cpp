// The request list's per-frame pass: order, map lifetime, inactive and
// pending records, restarts, posted buffers.
#include "Files/Buffer/IBuffer.h"
#include "Files/Support/DS_Map.h"
#include "IOTestSupport.h"
#include "Platform/MemoryManager.h"

namespace {

// One dispatched event as the recorder saw it. The map's id and a copy of its tag are kept, not a
// pointer, because the map may be gone by the time a test looks at the record.
struct SeenEvent {
    int32_t subtype;
    int32_t map;
    std::string tag;
};
std::vector<SeenEvent> g_Seen;
// What an event handler does besides recording (set per test).
void (*g_DuringEvent)() = nullptr;

// Takes the place of the game's event dispatch. It reads the map through g_AsyncLoadMap, as a
// handler would, and copies the tag before the hook runs, because a hook may destroy that map. The
// record is pushed first too, so inside the hook g_Seen.size() already counts the current event.
void RecordEvent(int32_t subtype) {
    std::string tag;
    if (CDS_Map* m = DsMap_Lookup(g_AsyncLoadMap)) {
        V key("tag");
        // A tag that is not a string leaves the text empty; building a std::string from a null
        // pointer would be undefined behaviour.
        if (DsMapEntry* e = m->Find(&key.v)) tag = RValue_GetString(&e->value) ? RValue_GetString(&e->value) : "";
    }
    g_Seen.push_back({subtype, g_AsyncLoadMap, tag});
    if (g_DuringEvent != nullptr) g_DuringEvent();
}

// Makes a map that can be recognised after dispatch by its "tag" entry. Once its id is posted the
// request list destroys it after the event, so the caller frees only maps it does not post.
int32_t NewTaggedMap(const char* tag) {
    CDS_Map* m = MEM_NEW(CDS_Map);
    m->AddKeyValue("tag", 0, tag);
    return DsTable_Add(DS_KIND_MAP, m);
}

class AsyncRequestTest : public SaveAreaFixture {
protected:
    void SetUp() override {
        SaveAreaFixture::SetUp();
        // The records and the hook are globals, so they would carry over from the test before.
        g_Seen.clear();
        g_DuringEvent = nullptr;
        Async_SetEventDispatch(RecordEvent);
    }
    void TearDown() override {
        Async_SetEventDispatch(nullptr);
        SaveAreaFixture::TearDown();
    }
};

TEST_F(AsyncRequestTest, PostedEventsRunInOrderOnceWithTheirMaps) {
    int32_t first = NewTaggedMap("first");
    int32_t second = NewTaggedMap("second");
    int32_t idBefore = g_AsyncRequestId;
    Async_PostEvent(first, 72);
    Async_PostEvent(second, 69);
    Async_PostEvent(NewTaggedMap("ignored"), 65);  // no instance handles 65
    // Each post takes one request id, even for a subtype that will be ignored.
    EXPECT_EQ(g_AsyncRequestId, idBefore + 3);
    EXPECT_TRUE(g_Seen.empty());
    EXPECT_EQ(g_AsyncLoadMap, -1);
    ProcessAsyncRequests();
    ASSERT_EQ(g_Seen.size(), 2u);
    EXPECT_EQ(g_Seen[0].subtype, 72);
    EXPECT_EQ(g_Seen[0].tag, "first");
    EXPECT_EQ(g_Seen[1].subtype, 69);
    EXPECT_EQ(g_Seen[1].tag, "second");
    EXPECT_EQ(g_AsyncLoadMap, -1);
    // The maps are gone after their events, the ignored one too.
    EXPECT_EQ(DsMap_Lookup(first), nullptr);
    EXPECT_EQ(DsMap_Lookup(second), nullptr);
    EXPECT_EQ(g_AsyncRequestList, nullptr);
    ProcessAsyncRequests();
    EXPECT_EQ(g_Seen.size(), 2u);
}

int32_t ProcessNothing(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 0; }

TEST_F(AsyncRequestTest, PendingInactiveAndReceivingRecordsStay) {
    HTTP_REQ_CONTEXT* inactive = MEM_NEW(HTTP_REQ_CONTEXT, "inactive", 0, ProcessNothing, nullptr, nullptr, true);
    inactive->m_Active = false;
    // Finished, yet it must stay in the list: the inactive flag wins over the state.
    inactive->m_State = ASYNC_STATE_FINISHED;
    HTTP_REQ_CONTEXT* receiving = MEM_NEW(HTTP_REQ_CONTEXT, "http://x/y", 16, ProcessNothing, nullptr, nullptr, true);
    receiving->m_State = ASYNC_STATE_RECEIVING;
    receiving->m_ContentLength = 100;
    receiving->m_Received = 40;
    HTTP_REQ_CONTEXT* pending = MEM_NEW(HTTP_REQ_CONTEXT, "pending", 0, ProcessNothing, nullptr, nullptr, true);
    pending->m_State = ASYNC_STATE_WAIT_GET;
    EXPECT_EQ(receiving->m_ReceiveBuffer[15], 0xFF);
    // Queued behind the three records, so the first frame gives the progress event and then
    // "done", the second only progress: three events in all.
    Async_PostEvent(NewTaggedMap("done"), 70);

    for (int frame = 0; frame < 2; ++frame) ProcessAsyncRequests();
    // One progress event per frame for the transfer, the posted event once;
    // the records before and after it stay linked.
    ASSERT_EQ(g_Seen.size(), 3u);
    EXPECT_EQ(g_Seen[0].subtype, ASYNC_EVENT_HTTP);
    EXPECT_EQ(g_Seen[1].tag, "done");
    EXPECT_EQ(g_Seen[2].subtype, ASYNC_EVENT_HTTP);
    std::vector<HTTP_REQ_CONTEXT*> left;
    for (HTTP_REQ_CONTEXT* r = g_AsyncRequestList; r != nullptr; r = r->m_Next) left.push_back(r);
    EXPECT_EQ(left, (std::vector<HTTP_REQ_CONTEXT*>{inactive, receiving, pending}));
    // The three records are still linked and would otherwise be met by the next test's pass.
    Async_DeleteAll();
}

TEST_F(AsyncRequestTest, EventsQueuedDuringThePassRunInThatPass) {
    g_DuringEvent = [] {
        // The size check ends the chain: without it each chained event would post another into the
        // same pass, which would not finish.
        if (g_Seen.size() == 1) Async_PostEvent(NewTaggedMap("chained"), 71);
    };
    Async_PostEvent(NewTaggedMap("start"), 71);
    ProcessAsyncRequests();
    ASSERT_EQ(g_Seen.size(), 2u);
    EXPECT_EQ(g_Seen[1].tag, "chained");
}

TEST_F(AsyncRequestTest, PostedBufferIsDeletedOnceAndOnlyIfStillTheSame) {
    int32_t kept = Buffer_Create(8, buffer_fixed, 1);
    Async_PostEventWithBuffer(NewTaggedMap("a"), kept, 73);
    ProcessAsyncRequests();
    EXPECT_EQ(Buffer_Get(kept), nullptr);

    // The game deletes the event's buffer and makes another in its slot.
    int32_t buffer = Buffer_Create(8, buffer_fixed, 1);
    static int32_t s_Replacement;
    static int32_t s_Buffer;
    // The hook is a plain function pointer, so its lambda cannot capture; statics carry the ids in
    // and out.
    s_Buffer = buffer;
    g_DuringEvent = [] {
        Buffer_Delete(s_Buffer);
        s_Replacement = Buffer_Create(4, buffer_grow, 1);
    };
    Async_PostEventWithBuffer(NewTaggedMap("b"), buffer, 73);
    ProcessAsyncRequests();
    // The new buffer has the posted id, so an id match alone is not enough reason to delete it
    // after the event.
    EXPECT_EQ(s_Replacement, buffer);
    EXPECT_NE(Buffer_Get(s_Replacement), nullptr);
}

TEST_F(AsyncRequestTest, AMapTheGameMakesInTheEventMapsSlotStays) {
    // The game destroys async_load and makes a map of its own, which takes
    // the lowest free id: the event's.
    static int32_t s_Made;
    g_DuringEvent = [] {
        DsTable_Destroy(DS_KIND_MAP, g_AsyncLoadMap);
        s_Made = NewTaggedMap("game's");
    };
    const int32_t map = NewTaggedMap("event");
    Async_PostEvent(map, 71);
    ProcessAsyncRequests();
    ASSERT_EQ(s_Made, map);
    EXPECT_NE(DsMap_Lookup(s_Made), nullptr);
    // This map was made by the hook and not posted, so the test has to free it.
    DsTable_Destroy(DS_KIND_MAP, s_Made);
}

}  // namespace
