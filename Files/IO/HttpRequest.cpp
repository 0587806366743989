// HTTP request records, their worker threads and the per-frame reaper.
#include "Files/IO/HttpRequest.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefStringAdopt.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Services.h"
#include "Host/Http/HttpTransfer.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManagerGrow.h"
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
// main thread may be using the table. The map's serial goes into *serial.
int32_t Http_ParseHeaders(const std::string& text, uint64_t* serial) {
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
    return DsMap_Publish(map, serial);
}

// An announced length sizes the buffer up to this much before the first
// byte; past it the buffer grows with the bytes that came, never with a
// claim.
constexpr int64_t kFirstBlockBytes = 4 * 1024 * 1024;

// Makes room for `needed` bytes: by half the capacity at a time. The new
// bytes are not cleared, as the body is written over them.
bool GrowReceiveBuffer(HTTP_REQ_CONTEXT* record, int64_t needed) {
    if (needed <= record->m_ReceiveCapacity) return true;
    int64_t capacity = static_cast<int64_t>(record->m_ReceiveCapacity) * 3 / 2;
    if (capacity < needed) capacity = needed;
    if (capacity > int64_t(HTTP_MAX_RESPONSE_BYTES) + 1) capacity = int64_t(HTTP_MAX_RESPONSE_BYTES) + 1;
    if (capacity < needed) return false;
    record->m_ReceiveBuffer = static_cast<uint8_t*>(MEM_REALLOC_UNCLEARED(record->m_ReceiveBuffer, size_t(capacity)));
    record->m_ReceiveCapacity = static_cast<int32_t>(capacity);
    return true;
}

// A body past the size cap is given up as it arrives: the bytes kept so
// far go at once, and the request reports none.
void DropBody(HTTP_REQ_CONTEXT* record) {
    MEM_FREE(record->m_ReceiveBuffer);
    record->m_ReceiveBuffer = static_cast<uint8_t*>(MEM_ALLOC(1));
    record->m_ReceiveBuffer[0] = 0;
    record->m_ReceiveCapacity = 1;
    record->m_Received.store(0);
}

class RecordSink : public HttpTransferSink {
public:
    explicit RecordSink(HTTP_REQ_CONTEXT_WIN32* record) : m_Record(record) {}

    bool OnResponseHead(int32_t status, const std::string& rawHeaders, int64_t contentLength) override {
        m_Record->m_HttpStatus = status;
        uint64_t serial = 0;
        int32_t headers = Http_ParseHeaders(rawHeaders, &serial);
        // The serial first: the main thread reads it only once it sees the map.
        m_Record->m_HeadersSerial = serial;
        m_Record->m_HeadersMap = headers;
        m_Record->m_State = ASYNC_STATE_RECEIVING;
        if (contentLength > HTTP_MAX_RESPONSE_BYTES) {
            SetErrorText(m_Record, "InternetReadFile: the response of %lld bytes is larger than %d bytes",
                         static_cast<long long>(contentLength), HTTP_MAX_RESPONSE_BYTES);
            return false;
        }
        if (contentLength >= 0) {
            m_Record->m_ContentLength = static_cast<int32_t>(contentLength);
            GrowReceiveBuffer(m_Record, std::min(contentLength + 1, kFirstBlockBytes));
        }
        return true;
    }

    bool OnBody(const uint8_t* bytes, size_t length) override {
        int64_t received = m_Record->m_Received.load();
        int64_t end = received + static_cast<int64_t>(length);
        // One byte more than the body: the text completion ends it there.
        if (end > HTTP_MAX_RESPONSE_BYTES || !GrowReceiveBuffer(m_Record, end + 1)) {
            SetErrorText(m_Record, "InternetReadFile: the response is larger than %d bytes", HTTP_MAX_RESPONSE_BYTES);
            DropBody(m_Record);
            return false;
        }
        std::memcpy(m_Record->m_ReceiveBuffer + received, bytes, length);
        if (m_Record->m_FirstZero < 0)
            if (const void* zero = std::memchr(bytes, 0, length))
                m_Record->m_FirstZero = received + (static_cast<const uint8_t*>(zero) - bytes);
        m_Record->m_Received.store(static_cast<int32_t>(end));
        return true;
    }

    bool StopRequested() override { return m_Record->m_StopRequested.load(); }

private:
    HTTP_REQ_CONTEXT_WIN32* m_Record;
};

// The worker's last step: the received bytes become the string record the
// text completion hands to the game, here, off the main thread. The buffer
// always has a byte free past the body (OnBody keeps it) for the NUL.
void MakeResultText(HTTP_REQ_CONTEXT_WIN32* record) {
    const int32_t received = record->m_Received.load();
    if (record->m_ReceiveBuffer == nullptr || received < 0 || received >= record->m_ReceiveCapacity) return;
    record->m_ReceiveBuffer[received] = 0;
    // A body dropped past the size cap leaves fewer bytes than a zero found before.
    const int64_t length = record->m_FirstZero >= 0 && record->m_FirstZero < received ? record->m_FirstZero : received;
    record->m_ResultText =
        RefString_Adopt(reinterpret_cast<char*>(record->m_ReceiveBuffer), static_cast<int32_t>(length));
}

int32_t Exchange(HTTP_REQ_CONTEXT_WIN32* record);

// One worker: the exchange the record describes, into the record only.
int32_t HTTP_Worker(Thread* thread) {
    HTTP_REQ_CONTEXT_WIN32* record = static_cast<HTTP_REQ_CONTEXT_WIN32*>(thread->Argument());
    const int32_t result = Exchange(record);
    MakeResultText(record);
    return result;
}

int32_t Exchange(HTTP_REQ_CONTEXT_WIN32* record) {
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

int32_t WorkersOfHost(const std::string& host) {
    int32_t n = 0;
    for (int32_t i = 0; i < g_HttpThreadCount; ++i)
        if (g_HttpThreads[i].record->m_Host == host) ++n;
    return n;
}

// False when all workers are busy, or the record's host has its share of
// them: the record waits.
bool HTTP_StartThread(HTTP_REQ_CONTEXT_WIN32* record) {
    if (g_HttpThreadCount >= HTTP_MAX_THREADS || WorkersOfHost(record->m_Host) >= HTTP_MAX_THREADS_PER_HOST)
        return false;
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

// Waiting requests take the free workers oldest first (new ones go in at
// the head of the list, so the oldest is the last), each unless its host
// already has its share; a request behind it to another host goes first.
void HTTP_StartQueued() {
    std::vector<HTTP_REQ_CONTEXT_WIN32*> waiting;
    for (HTTP_REQ_CONTEXT* r = g_AsyncRequestList; r != nullptr; r = r->m_Next)
        if (r->m_Active && IsWaitingState(r->m_State.load())) waiting.push_back(static_cast<HTTP_REQ_CONTEXT_WIN32*>(r));
    for (auto it = waiting.rbegin(); it != waiting.rend() && g_HttpThreadCount < HTTP_MAX_THREADS; ++it) {
        const int32_t state = (*it)->m_State.load();
        (*it)->m_State = ASYNC_STATE_MADE;
        if (!HTTP_StartThread(*it)) (*it)->m_State = state;
    }
}

// "name:port" of a URL, the port written out when the URL leaves it to the
// scheme; the user part is not the host's.
std::string HostOf(const char* url) {
    std::string text = url != nullptr ? url : "";
    const size_t scheme = text.find("://");
    const bool secure = text.compare(0, 6, "https:") == 0;
    size_t at = scheme == std::string::npos ? 0 : scheme + 3;
    size_t end = text.find_first_of("/?#", at);
    std::string host = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (size_t user = host.rfind('@'); user != std::string::npos) host.erase(0, user + 1);
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos || host.find(']', colon) != std::string::npos) host += secure ? ":443" : ":80";
    return host;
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
    : HTTP_REQ_CONTEXT(url, HTTP_RECEIVE_CAPACITY, process, cleanup, userData, false), m_Host(HostOf(url)) {}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() {
    MEM_FREE(m_ErrorText);
    if (m_ResultText != nullptr) {
        // Its text is the receive buffer: the text record frees it, when the
        // game holds it no more.
        m_ReceiveBuffer = nullptr;
        RefString_Release(m_ResultText);
    }
}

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
        HTTP_StartQueued();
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
