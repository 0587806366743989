// HTTP request records, their worker threads and the per-frame reaper.
#include "Files/IO/HttpRequest.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Host/Http/HttpTransfer.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

namespace {

struct HttpThreadEntry {
    Thread* thread;
    HTTP_REQ_CONTEXT_WIN32* record;
};
HttpThreadEntry g_HttpThreads[HTTP_MAX_THREADS];
int32_t g_HttpThreadCount = 0;

char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MEM_ALLOC(n));
    std::memcpy(copy, text, n);
    return copy;
}

// The first error of a request is the one the game's log shows.
void SetErrorText(HTTP_REQ_CONTEXT_WIN32* record, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetErrorText(HTTP_REQ_CONTEXT_WIN32* record, const char* format, ...) {
    if (record->m_ErrorText != nullptr) return;
    record->m_ErrorText = static_cast<char*>(MEM_ALLOC(HTTP_ERROR_TEXT_SIZE));
    va_list args;
    va_start(args, format);
    std::vsnprintf(record->m_ErrorText, HTTP_ERROR_TEXT_SIZE, format, args);
    va_end(args);
}

// The response headers as a map, "Key: value" per line; a repeated key keeps
// its first value and lines without ": " (the status line) are skipped. The
// map is built off the table and published under the table's lock, as the
// main thread may be using the table.
int32_t Http_ParseHeaders(const std::string& text) {
    CDS_Map* map = MEM_NEW(CDS_Map);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t colon = line.find(": ");
        if (line.empty() || colon == std::string::npos) continue;
        map->AddKeyValue(line.substr(0, colon).c_str(), 0, line.substr(colon + 2).c_str());
    }
    return DsMap_Publish(map);
}

// Makes room for `more` bytes past what was received: to the announced
// length first, then by half the capacity at a time.
bool GrowReceiveBuffer(HTTP_REQ_CONTEXT* record, int64_t needed) {
    if (needed <= record->m_ReceiveCapacity) return true;
    int64_t capacity = static_cast<int64_t>(record->m_ReceiveCapacity) * 3 / 2;
    if (capacity < needed) capacity = needed;
    if (capacity > int64_t(HTTP_MAX_RESPONSE_BYTES) + 1) capacity = int64_t(HTTP_MAX_RESPONSE_BYTES) + 1;
    if (capacity < needed) return false;
    record->m_ReceiveBuffer = static_cast<uint8_t*>(MEM_REALLOC(record->m_ReceiveBuffer, size_t(capacity)));
    record->m_ReceiveCapacity = static_cast<int32_t>(capacity);
    return true;
}

class RecordSink : public HttpTransferSink {
public:
    explicit RecordSink(HTTP_REQ_CONTEXT_WIN32* record) : m_Record(record) {}

    bool OnResponseHead(int32_t status, const std::string& rawHeaders, int64_t contentLength) override {
        m_Record->m_HttpStatus = status;
        m_Record->m_HeadersMap = Http_ParseHeaders(rawHeaders);
        m_Record->m_State = ASYNC_STATE_RECEIVING;
        if (contentLength > HTTP_MAX_RESPONSE_BYTES) {
            SetErrorText(m_Record, "InternetReadFile: the response of %lld bytes is larger than %d bytes",
                         static_cast<long long>(contentLength), HTTP_MAX_RESPONSE_BYTES);
            return false;
        }
        if (contentLength >= 0) {
            m_Record->m_ContentLength = static_cast<int32_t>(contentLength);
            GrowReceiveBuffer(m_Record, contentLength + 1);
        }
        return true;
    }

    bool OnBody(const uint8_t* bytes, size_t length) override {
        int64_t received = m_Record->m_Received.load();
        int64_t end = received + static_cast<int64_t>(length);
        if (end > HTTP_MAX_RESPONSE_BYTES || !GrowReceiveBuffer(m_Record, end)) {
            SetErrorText(m_Record, "InternetReadFile: the response is larger than %d bytes", HTTP_MAX_RESPONSE_BYTES);
            return false;
        }
        std::memcpy(m_Record->m_ReceiveBuffer + received, bytes, length);
        m_Record->m_Received.store(static_cast<int32_t>(end));
        return true;
    }

    bool StopRequested() override { return m_Record->m_StopRequested.load(); }

private:
    HTTP_REQ_CONTEXT_WIN32* m_Record;
};

// One worker: the exchange the record describes, into the record only.
int32_t HTTP_Worker(Thread* thread) {
    HTTP_REQ_CONTEXT_WIN32* record = static_cast<HTTP_REQ_CONTEXT_WIN32*>(thread->Argument());
    HttpTransferRequest request{};
    request.url = record->m_Url;
    request.userAgent = HTTP_USER_AGENT;
    std::string body;
    if (record->m_SendBody) {
        body.assign(reinterpret_cast<const char*>(record->m_ReceiveBuffer), size_t(record->m_SendLength));
        request.body = reinterpret_cast<const uint8_t*>(body.data());
        request.bodyLength = body.size();
    }
    switch (record->m_Kind) {
        case HTTP_REQ_CONTEXT_WIN32::GET:
            request.method = "GET";
            record->m_State = ASYNC_STATE_SENT;
            break;
        case HTTP_REQ_CONTEXT_WIN32::POST:
            request.method = "POST";
            request.headerText = "Content-Type: application/x-www-form-urlencoded\r\n";
            record->m_State = ASYNC_STATE_SENT;
            break;
        case HTTP_REQ_CONTEXT_WIN32::REQUEST: {
            HTTP_REQ_CONTEXT_FULL* full = static_cast<HTTP_REQ_CONTEXT_FULL*>(record);
            request.method = full->m_Method;
            request.headerText = full->m_Headers;
            if (std::strcmp(full->m_Method, "POST") == 0) record->m_State = ASYNC_STATE_POST_SENT;
            else if (std::strcmp(full->m_Method, "GET") == 0) record->m_State = ASYNC_STATE_SENT;
            break;
        }
    }
    // The body has been taken: the buffer now receives the response.
    RecordSink sink(record);
    std::string error;
    if (!Http_Perform(request, sink, &error)) {
        if (!error.empty()) SetErrorText(record, "%s", error.c_str());
        else if (record->m_ErrorText == nullptr && record->m_StopRequested.load())
            SetErrorText(record, "InternetReadFile: the request was abandoned");
        return -1;
    }
    return 0;
}

// A worker that could not be made: the request ends as a failure.
void FailToStart(HTTP_REQ_CONTEXT_WIN32* record, int32_t systemError) {
    g_OutputConsole.Output("Create Http Thread: error %d\n", systemError);
    SetErrorText(record, "Create Http Thread: error %d", systemError);
    record->m_State = ASYNC_STATE_FINISHED;
}

// False when all workers are busy: the record waits.
bool HTTP_StartThread(HTTP_REQ_CONTEXT_WIN32* record) {
    if (g_HttpThreadCount >= HTTP_MAX_THREADS) return false;
    Thread* thread = MEM_NEW(Thread);
    if (!thread->Start(HTTP_Worker, record)) {
        FailToStart(record, thread->LastError());
        MEM_DELETE(thread);
        return true;
    }
    g_HttpThreads[g_HttpThreadCount++] = {thread, record};
    return true;
}

bool IsWaitingState(int32_t state) {
    return state == ASYNC_STATE_WAIT_POST || state == ASYNC_STATE_WAIT_GET || state == ASYNC_STATE_WAIT_REQUEST;
}

// The last waiting request in list order is the oldest: new ones go in at
// the head.
void HTTP_StartQueued() {
    HTTP_REQ_CONTEXT* waiting = nullptr;
    for (HTTP_REQ_CONTEXT* r = g_AsyncRequestList; r != nullptr; r = r->m_Next)
        if (r->m_Active && IsWaitingState(r->m_State.load())) waiting = r;
    if (waiting == nullptr) return;
    waiting->m_State = ASYNC_STATE_MADE;
    HTTP_StartThread(static_cast<HTTP_REQ_CONTEXT_WIN32*>(waiting));
}

int32_t WaitingState(HTTP_REQ_CONTEXT_WIN32::Kind kind) {
    switch (kind) {
        case HTTP_REQ_CONTEXT_WIN32::GET: return ASYNC_STATE_WAIT_GET;
        case HTTP_REQ_CONTEXT_WIN32::POST: return ASYNC_STATE_WAIT_POST;
        default: return ASYNC_STATE_WAIT_REQUEST;
    }
}

// The body to send waits in the receive buffer, which grows to hold it.
void StoreBody(HTTP_REQ_CONTEXT_WIN32* record, const void* body, int32_t length) {
    record->m_SendBody = true;
    record->m_SendLength = length;
    if (length > record->m_ReceiveCapacity) {
        MEM_FREE(record->m_ReceiveBuffer);
        record->m_ReceiveBuffer = static_cast<uint8_t*>(MEM_ALLOC(size_t(length)));
        record->m_ReceiveCapacity = length;
    }
    if (length > 0) std::memcpy(record->m_ReceiveBuffer, body, size_t(length));
}

int32_t Launch(HTTP_REQ_CONTEXT_WIN32* record) {
    if (!HTTP_StartThread(record)) record->m_State = WaitingState(record->m_Kind);
    return record->m_Id;
}

}  // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup,
                                               void* userData)
    : HTTP_REQ_CONTEXT(url, HTTP_RECEIVE_CAPACITY, process, cleanup, userData, false) {}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() { MEM_FREE(m_ErrorText); }

HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headers,
                                             AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData)
    : HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, userData), m_Method(CopyText(method)),
      m_Headers(CopyText(headers != nullptr ? headers : "")) {
    m_Kind = REQUEST;
}

HTTP_REQ_CONTEXT_FULL::~HTTP_REQ_CONTEXT_FULL() {
    MEM_FREE(m_Method);
    MEM_FREE(m_Headers);
}

int32_t HTTP_Get(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData) {
    HTTP_REQ_CONTEXT_WIN32* record = MEM_NEW(HTTP_REQ_CONTEXT_WIN32, url, process, cleanup, userData);
    return Launch(record);
}

int32_t HTTP_Post(const char* url, const char* body, AsyncProcessFn process, AsyncCleanupFn cleanup,
                  void* userData) {
    HTTP_REQ_CONTEXT_WIN32* record = MEM_NEW(HTTP_REQ_CONTEXT_WIN32, url, process, cleanup, userData);
    record->m_Kind = HTTP_REQ_CONTEXT_WIN32::POST;
    const char* text = body != nullptr ? body : "";
    StoreBody(record, text, static_cast<int32_t>(std::strlen(text)));
    return Launch(record);
}

int32_t HTTP_Request(const char* url, const char* method, const char* headers, const void* body,
                     AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData, int32_t bodyLength) {
    HTTP_REQ_CONTEXT_FULL* record = MEM_NEW(HTTP_REQ_CONTEXT_FULL, url, method, headers, process, cleanup, userData);
    if (body != nullptr) {
        if (bodyLength < 0) bodyLength = static_cast<int32_t>(std::strlen(static_cast<const char*>(body)));
        StoreBody(record, body, bodyLength);
    }
    return Launch(record);
}

void HTTP_ReapThreads() {
    for (int32_t i = 0; i < g_HttpThreadCount;) {
        HttpThreadEntry& entry = g_HttpThreads[i];
        if (entry.thread->IsRunning()) {
            ++i;
            continue;
        }
        entry.thread->WaitForExit();
        MEM_DELETE(entry.thread);
        HTTP_REQ_CONTEXT_WIN32* record = entry.record;
        if (record->m_ErrorText != nullptr) g_OutputConsole.Output("HttpError:%s\n", record->m_ErrorText);
        record->m_State = ASYNC_STATE_FINISHED;
        // The last entry takes this place; it is looked at next frame.
        entry = g_HttpThreads[--g_HttpThreadCount];
        if (g_HttpThreadCount == HTTP_MAX_THREADS - 1) HTTP_StartQueued();
        ++i;
    }
}

void HTTP_StopWorkers() {
    for (int32_t i = 0; i < g_HttpThreadCount; ++i) {
        g_HttpThreads[i].record->m_StopRequested = true;
        g_HttpThreads[i].thread->WaitForExit();
        MEM_DELETE(g_HttpThreads[i].thread);
        g_HttpThreads[i].record->m_State = ASYNC_STATE_FINISHED;
    }
    g_HttpThreadCount = 0;
}

int32_t HTTP_RunningCount() { return g_HttpThreadCount; }

double HTTP_CompletionStatus(const HTTP_REQ_CONTEXT* request) {
    const auto* record = static_cast<const HTTP_REQ_CONTEXT_WIN32*>(request);
    return request->m_Received.load() == 0 || record->m_ErrorText != nullptr ? -1 : 0;
}
