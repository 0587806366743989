// The game's HTTP client. Each request is a record on the asynchronous
// request list, carried out by a worker thread of its own; at most 8 workers
// run at once, no more than 4 of them for one host, and further requests
// wait on the list. While the body arrives
// the game gets one progress event per frame; when the worker has ended, the
// completion turns the result into a map and event 62 is raised.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Files/IO/AsyncRequest.h"

struct RefString;

constexpr int32_t HTTP_MAX_THREADS = 8;
constexpr int32_t HTTP_RECEIVE_CAPACITY = 0x20000;
constexpr int32_t HTTP_ERROR_TEXT_SIZE = 512;
// The largest response body a request takes; a larger one (announced or
// received) fails the request instead of wrapping the 32-bit counts.
constexpr int32_t HTTP_MAX_RESPONSE_BYTES = 1 << 30;
constexpr const char* HTTP_USER_AGENT = "Craftloom HTTP";

struct HTTP_REQ_CONTEXT_WIN32 : HTTP_REQ_CONTEXT {
    HTTP_REQ_CONTEXT_WIN32(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData);
    ~HTTP_REQ_CONTEXT_WIN32() override;

    enum Kind : uint8_t { GET, POST, REQUEST };
    Kind m_Kind = GET;
    bool m_SendBody = false;      // the body waits in the receive buffer until sent
    int32_t m_SendLength = 0;
    char* m_ErrorText = nullptr;  // made on the first error
    std::atomic<bool> m_StopRequested{false};
    // Made by the worker as it ends: the received bytes as a string record
    // that owns the receive buffer (m_ReceiveBuffer still points at its
    // bytes while the record lives). The text ends at the body's first zero
    // byte, which the worker finds as the bytes arrive, so handing the text
    // to the game measures and copies nothing, whatever its size.
    RefString* m_ResultText = nullptr;
    int64_t m_FirstZero = -1;  // offset of the body's first zero byte; -1 none yet
    std::string m_Host;        // "name:port" of the URL: the key of the per-host share
};

struct HTTP_REQ_CONTEXT_FULL : HTTP_REQ_CONTEXT_WIN32 {
    HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headers, AsyncProcessFn process,
                          AsyncCleanupFn cleanup, void* userData);
    ~HTTP_REQ_CONTEXT_FULL() override;

    char* m_Method;   // owned
    char* m_Headers;  // owned: "Key: value" lines, each ended by CR LF
};

// Each links a new request at the head of the list and answers its id. It
// starts at once when a worker is free, else waits for one. A request whose
// worker cannot be made ends as a failure: the game still hears of it.
int32_t HTTP_Get(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData);
int32_t HTTP_Post(const char* url, const char* body, AsyncProcessFn process, AsyncCleanupFn cleanup,
                  void* userData);
// A negative body length sends the body as a zero-terminated text; a null
// body sends none.
int32_t HTTP_Request(const char* url, const char* method, const char* headers, const void* body,
                     AsyncProcessFn process, AsyncCleanupFn cleanup, void* userData, int32_t bodyLength);

// The first step of the asynchronous stage, every frame: workers that have
// ended hand their records to the pass (state 7), and a waiting request takes
// the freed place.
void HTTP_ReapThreads();
// Ends every worker (they abandon their exchange) and forgets them; their
// records stay on the list for whoever deletes the list.
void HTTP_StopWorkers();
// Workers running now (tests and the debugger).
int32_t HTTP_RunningCount();
// No one host (name and port) holds more workers than this, so that a slow
// host cannot keep the requests to every other one waiting.
constexpr int32_t HTTP_MAX_THREADS_PER_HOST = HTTP_MAX_THREADS / 2;

// The "status" a completion reports: 0 when bytes of a response arrived,
// whatever its HTTP status (games read the bodies of error replies and tell
// them apart by "http_status"), else -1. A request whose worker failed (no
// connection, a read error mid-body, no thread) is -1 whatever came before.
double HTTP_CompletionStatus(const HTTP_REQ_CONTEXT* request);
