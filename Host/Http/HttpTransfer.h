// One HTTP exchange, carried out synchronously on the calling thread: the
// runner's HTTP workers each run one. Only http and https are spoken (also
// after a redirect), and server certificates are always verified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct HttpTransferRequest {
    const char* url;
    const char* method;      // "GET", "POST", or any other token
    const char* headerText;  // "Key: value" lines, each ended by CR LF; null for none
    const uint8_t* body;     // sent when non-null (copied before the exchange starts)
    size_t bodyLength;
    const char* userAgent;
};

// What the exchange reports as it goes. Called on the transferring thread.
class HttpTransferSink {
public:
    virtual ~HttpTransferSink() = default;
    // Once, when the head of the final response (after redirects) is in:
    // its status, its raw header lines (CR LF separated) and the announced
    // body length, or -1 when none was announced. False stops the exchange.
    virtual bool OnResponseHead(int32_t status, const std::string& rawHeaders, int64_t contentLength) = 0;
    // Each piece of the body in order; false stops the exchange.
    virtual bool OnBody(const uint8_t* bytes, size_t length) = 0;
    // Polled while waiting; true abandons the exchange (the game is ending).
    virtual bool StopRequested() = 0;
};

// True when the exchange completed. Otherwise *error holds the failed step
// and the reason, as "Operation: reason".
bool Http_Perform(const HttpTransferRequest& request, HttpTransferSink& sink, std::string* error);
