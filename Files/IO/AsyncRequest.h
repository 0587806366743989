// The asynchronous request list: the one road by which work that finishes
// outside the script (HTTP transfers, buffer save and load groups, dialogs,
// audio groups, store and Steam callbacks) reaches the game. Each piece of
// work is a record on one list; once per frame the runner's asynchronous
// stage walks it on the main thread and hands every finished record's
// result map to the game as an "other" event, with async_load naming it.
#pragma once

#include <atomic>
#include <cstdint>

struct HTTP_REQ_CONTEXT;

// Builds the result map (its ds_map index into *map) and answers the event
// subtype to raise; below 60 raises nothing.
using AsyncProcessFn = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map);
using AsyncCleanupFn = void (*)(HTTP_REQ_CONTEXT* request);
using AsyncPollFn = void (*)(HTTP_REQ_CONTEXT* request);

// Request states; the pass acts on the two named ones, any other is pending.
constexpr int32_t ASYNC_STATE_MADE = 1;
constexpr int32_t ASYNC_STATE_RECEIVING = 3;  // one progress event per frame
constexpr int32_t ASYNC_STATE_SENT = 5;
constexpr int32_t ASYNC_STATE_POST_SENT = 6;
constexpr int32_t ASYNC_STATE_FINISHED = 7;  // hand to the game, then delete
constexpr int32_t ASYNC_STATE_WAIT_POST = 8;
constexpr int32_t ASYNC_STATE_WAIT_GET = 9;
constexpr int32_t ASYNC_STATE_WAIT_REQUEST = 10;

// Event subtypes of this subsystem.
constexpr int32_t ASYNC_EVENT_HTTP = 62;
constexpr int32_t ASYNC_EVENT_SAVE_LOAD = 72;

// Made on the main thread and linked at once. HTTP workers write only their
// own record's transfer fields; the main thread links, unlinks and walks.
struct HTTP_REQ_CONTEXT {
    HTTP_REQ_CONTEXT(const char* url, int32_t receiveCapacity, AsyncProcessFn process, AsyncCleanupFn cleanup,
                     void* userData, bool append);
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* m_Next = nullptr;
    bool m_Active = true;
    std::atomic<int32_t> m_State{ASYNC_STATE_MADE};
    AsyncProcessFn m_Process;
    AsyncCleanupFn m_Cleanup;
    AsyncPollFn m_Poll = nullptr;
    void* m_UserData;
    char* m_Url;  // owned; null for posted events
    int32_t m_Id;
    std::atomic<int32_t> m_HttpStatus{200};
    // Destroyed with the record, unless the game destroyed it first: the
    // serial the table gave it tells it apart from a map made since in its slot.
    std::atomic<int32_t> m_HeadersMap{-1};
    std::atomic<uint64_t> m_HeadersSerial{0};
    uint8_t* m_ReceiveBuffer;               // owned
    int32_t m_ReceiveCapacity;
    std::atomic<int32_t> m_Received{0};
    std::atomic<int32_t> m_ContentLength{-1};
    // The pass that last looked at the record: a pass that starts again at
    // the head does not poll it or raise its progress a second time.
    uint64_t m_LastPass = 0;
};

extern HTTP_REQ_CONTEXT* g_AsyncRequestList;
extern int32_t g_AsyncRequestId;  // the id the next record gets
extern int32_t g_AsyncLoadMap;    // the event's map (async_load); -1 outside events

// Whoever raises events on instances installs this (the world model); the
// pass calls it only for the subtypes games can handle (60 to 64, 67, 69 to
// 75), with g_AsyncLoadMap naming the map.
using AsyncEventDispatch = void (*)(int32_t subtype);
void Async_SetEventDispatch(AsyncEventDispatch dispatch);
bool Async_IsDispatchedSubtype(int32_t subtype);

// Queues a finished event whose data is an existing ds_map; raised in the
// next pass, after the events queued before it.
void Async_PostEvent(int32_t map, int32_t subtype);
// The same; the buffer is deleted after the event unless the game deleted it
// during the event (a buffer made later in the same slot is left alone).
void Async_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype);

// The map of a transfer in progress: {"id", "status": 1, "url",
// "contentLength", "sizeDownloaded"}; answers 62.
int32_t HTTP_ProgressCallback(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map);

// The per-frame pass over the list (the runner's asynchronous stage).
void ProcessAsyncRequests();
// Deletes every record (shutdown).
void Async_DeleteAll();
