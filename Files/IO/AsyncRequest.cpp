// The request list and its per-frame pass.
#include "Files/IO/AsyncRequest.h"

#include <cstring>

#include "Files/Buffer/BufferTable.h"
#include "Files/IO/HttpRequest.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Tables.h"
#include "Platform/MemoryManager.h"

HTTP_REQ_CONTEXT* g_AsyncRequestList = nullptr;
int32_t g_AsyncRequestId = 0;
int32_t g_AsyncLoadMap = -1;

namespace {

AsyncEventDispatch g_Dispatch = nullptr;

// What a posted event carries. The map and the buffer are identified by
// their slots and the serials their tables gave them, so that a slot the game
// reused during the event is not mistaken for the event's own.
struct AsyncEventPayload {
    int32_t map;
    uint64_t mapSerial;
    int32_t subtype;
    int32_t buffer;
    int64_t bufferSerial;
};

int32_t Async_EventProcess(HTTP_REQ_CONTEXT*, void* userData, int32_t* map) {
    AsyncEventPayload* payload = static_cast<AsyncEventPayload*>(userData);
    *map = payload->map;
    return payload->subtype;
}

void Async_EventCleanup(HTTP_REQ_CONTEXT* request) {
    AsyncEventPayload* payload = static_cast<AsyncEventPayload*>(request->m_UserData);
    if (payload == nullptr) return;
    // The pass has normally destroyed the map already; its slot is then empty
    // or holds a map the game made since.
    if (payload->map >= 0 && DsTable_Serial(DS_KIND_MAP, payload->map) == payload->mapSerial) {
        DsTable_Destroy(DS_KIND_MAP, payload->map);
    }
    if (payload->buffer >= 0 && Buffer_GetSerial(payload->buffer) == payload->bufferSerial) {
        Buffer_Delete(payload->buffer);
    }
    MEM_FREE(payload);
    request->m_UserData = nullptr;
}

void PostPayload(int32_t map, int32_t subtype, int32_t buffer) {
    AsyncEventPayload* payload = static_cast<AsyncEventPayload*>(MEM_ALLOC(sizeof(AsyncEventPayload)));
    payload->map = map;
    payload->mapSerial = DsTable_Serial(DS_KIND_MAP, map);
    payload->subtype = subtype;
    payload->buffer = buffer;
    payload->bufferSerial = buffer >= 0 ? Buffer_GetSerial(buffer) : 0;
    HTTP_REQ_CONTEXT* request =
        MEM_NEW(HTTP_REQ_CONTEXT, nullptr, 0, Async_EventProcess, Async_EventCleanup, payload, true);
    request->m_State = ASYNC_STATE_FINISHED;
}

// Hands one record's result to the game: its map lives exactly as long as
// the event (a map the game destroyed and made again in its slot is the
// game's and stays).
void RaiseResult(HTTP_REQ_CONTEXT* request, AsyncProcessFn process) {
    g_AsyncLoadMap = -1;
    int32_t subtype = process(request, request->m_UserData, &g_AsyncLoadMap);
    const int32_t map = g_AsyncLoadMap;
    const uint64_t serial = DsTable_Serial(DS_KIND_MAP, map);
    if (subtype >= 60 && Async_IsDispatchedSubtype(subtype) && g_Dispatch != nullptr) g_Dispatch(subtype);
    if (map >= 0 && serial != 0 && DsTable_Serial(DS_KIND_MAP, map) == serial) DsTable_Destroy(DS_KIND_MAP, map);
    g_AsyncLoadMap = -1;
}

void DeleteRecord(HTTP_REQ_CONTEXT* request) { MEM_DELETE(request); }

}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t receiveCapacity, AsyncProcessFn process,
                                   AsyncCleanupFn cleanup, void* userData, bool append)
    : m_Process(process), m_Cleanup(cleanup), m_UserData(userData), m_Url(nullptr), m_Id(g_AsyncRequestId++),
      m_ReceiveBuffer(nullptr), m_ReceiveCapacity(receiveCapacity > 0 ? receiveCapacity : 0) {
    if (url != nullptr) {
        size_t n = strlen(url) + 1;
        m_Url = static_cast<char*>(MEM_ALLOC(n));
        memcpy(m_Url, url, n);
    }
    if (m_ReceiveCapacity > 0) {
        m_ReceiveBuffer = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(m_ReceiveCapacity)));
        memset(m_ReceiveBuffer, 0xFF, static_cast<size_t>(m_ReceiveCapacity));
    }
    if (append && g_AsyncRequestList != nullptr) {
        HTTP_REQ_CONTEXT* tail = g_AsyncRequestList;
        while (tail->m_Next != nullptr) tail = tail->m_Next;
        tail->m_Next = this;
    } else {
        m_Next = g_AsyncRequestList;
        g_AsyncRequestList = this;
    }
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    MEM_FREE(m_ReceiveBuffer);
    MEM_FREE(m_Url);
    int32_t headers = m_HeadersMap.load();
    if (headers != -1 && DsTable_Serial(DS_KIND_MAP, headers) == m_HeadersSerial.load())
        DsTable_Destroy(DS_KIND_MAP, headers);
}

void Async_SetEventDispatch(AsyncEventDispatch dispatch) { g_Dispatch = dispatch; }

bool Async_IsDispatchedSubtype(int32_t subtype) {
    return (subtype >= 60 && subtype <= 64) || subtype == 67 || (subtype >= 69 && subtype <= 75);
}

void Async_PostEvent(int32_t map, int32_t subtype) { PostPayload(map, subtype, -1); }

void Async_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype) { PostPayload(map, subtype, buffer); }

int32_t HTTP_ProgressCallback(HTTP_REQ_CONTEXT* request, void*, int32_t* map) {
    CDS_Map* m = MEM_NEW(CDS_Map);
    m->AddKeyValue("id", request->m_Id, nullptr);
    m->AddKeyValue("status", 1, nullptr);
    m->AddKeyValue("url", 0, request->m_Url != nullptr ? request->m_Url : "");
    m->AddKeyValue("contentLength", request->m_ContentLength.load(), nullptr);
    m->AddKeyValue("sizeDownloaded", request->m_Received.load(), nullptr);
    *map = DsTable_Add(DS_KIND_MAP, m);
    return ASYNC_EVENT_HTTP;
}

void ProcessAsyncRequests() {
    static uint64_t s_Pass = 0;
    uint64_t pass = ++s_Pass;
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* current = g_AsyncRequestList;
    while (current != nullptr) {
        HTTP_REQ_CONTEXT* next = current->m_Next;
        // Every record that stays in the list becomes the previous one, so
        // that unlinking a later record never drops it.
        if (!current->m_Active) {
            previous = current;
            current = next;
            continue;
        }
        bool seen = current->m_LastPass == pass;
        current->m_LastPass = pass;
        if (current->m_Poll != nullptr && !seen) current->m_Poll(current);
        next = current->m_Next;
        int32_t state = current->m_State.load();
        if (state == ASYNC_STATE_RECEIVING && !seen) {
            if (current->m_Process != nullptr) RaiseResult(current, HTTP_ProgressCallback);
            previous = current;
            current = next;
        } else if (state == ASYNC_STATE_FINISHED) {
            if (previous != nullptr) previous->m_Next = next;
            else g_AsyncRequestList = next;
            current->m_Next = nullptr;
            if (current->m_Process != nullptr) RaiseResult(current, current->m_Process);
            if (current->m_Cleanup != nullptr) current->m_Cleanup(current);
            DeleteRecord(current);
            // Callbacks may have queued records: start again at the head.
            previous = nullptr;
            current = g_AsyncRequestList;
        } else {
            previous = current;
            current = next;
        }
    }
}

void Async_DeleteAll() {
    // No worker may still be writing into a record that goes now.
    HTTP_StopWorkers();
    while (g_AsyncRequestList != nullptr) {
        HTTP_REQ_CONTEXT* request = g_AsyncRequestList;
        g_AsyncRequestList = request->m_Next;
        if (request->m_Cleanup != nullptr) request->m_Cleanup(request);
        DeleteRecord(request);
    }
}
