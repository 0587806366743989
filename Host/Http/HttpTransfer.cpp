// The exchange over libcurl's easy interface.
#include "Host/Http/HttpTransfer.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// How long an exchange may wait: a minute for the connection, and once
// connected a minute slower than 1 KiB a second. A server that trickles a
// few bytes a second would otherwise hold its worker for as long as it
// likes; a request that falls below the rate for the whole window fails,
// and its worker is free for the next one. RUNNER_HTTP_TIMEOUT (whole
// seconds) replaces both windows.
constexpr long kConnectTimeoutSeconds = 60;
constexpr long kLowSpeedSeconds = 60;
constexpr long kLowSpeedBytesPerSecond = 1024;

long TimeoutOr(long seconds) {
    const char* given = std::getenv("RUNNER_HTTP_TIMEOUT");
    if (given == nullptr) return seconds;
    char* end = nullptr;
    const long value = std::strtol(given, &end, 10);
    return end != given && *end == '\0' && value > 0 ? value : seconds;
}

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Exchange {
    CURL* curl;
    HttpTransferSink* sink;
    std::string headers;  // of the response being received
    bool headDelivered = false;
    bool stoppedBySink = false;

    // The head goes out before the first body byte, or at the end for a
    // response without a body. Redirects and interim (1xx) responses each
    // start a new head, so only the final one is delivered.
    bool DeliverHead() {
        if (headDelivered) return true;
        headDelivered = true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (!sink->OnResponseHead(static_cast<int32_t>(status), headers, length < 0 ? -1 : int64_t(length))) {
            stoppedBySink = true;
            return false;
        }
        return true;
    }
};

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    Exchange* exchange = static_cast<Exchange*>(user);
    size_t length = size * count;
    if (length >= 5 && std::memcmp(data, "HTTP/", 5) == 0) exchange->headers.clear();
    exchange->headers.append(data, length);
    return length;
}

size_t OnBodyBytes(char* data, size_t size, size_t count, void* user) {
    Exchange* exchange = static_cast<Exchange*>(user);
    size_t length = size * count;
    if (!exchange->DeliverHead()) return 0;
    if (!exchange->sink->OnBody(reinterpret_cast<const uint8_t*>(data), length)) {
        exchange->stoppedBySink = true;
        return 0;
    }
    return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Exchange*>(user)->sink->StopRequested() ? 1 : 0;
}

// The step a failure belongs to, in the names the game's log has always used.
const char* FailedStep(CURLcode code, bool headArrived) {
    if (headArrived) return "InternetReadFile";
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "InternetCanonicalizeUrl";
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return "InternetConnect";
        default:
            return "HttpSendRequest";
    }
}

}  // namespace

bool Http_Perform(const HttpTransferRequest& request, HttpTransferSink& sink, std::string* error) {
    GlobalInitOnce();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        if (error) *error = "InternetOpen: the HTTP session could not be opened";
        return false;
    }
    Exchange exchange{curl, &sink, {}, false, false};
    char reason[CURL_ERROR_SIZE] = {0};
    curl_slist* headerList = nullptr;

    curl_easy_setopt(curl, CURLOPT_URL, request.url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // workers run beside the main thread
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, TimeoutOr(kConnectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, TimeoutOr(kLowSpeedSeconds));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBodyBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
    // Every request is fetched anew: nothing may come from a cache.
    headerList = curl_slist_append(headerList, "Cache-Control: no-cache");
    headerList = curl_slist_append(headerList, "Pragma: no-cache");

    const char* method = request.method != nullptr ? request.method : "GET";
    if (request.body != nullptr) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodyLength));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, reinterpret_cast<const char*>(request.body));
        // The body goes out at once, without waiting for an interim answer.
        headerList = curl_slist_append(headerList, "Expect:");
    }
    if (std::strcmp(method, "GET") == 0 && request.body == nullptr) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (std::strcmp(method, "HEAD") == 0) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (std::strcmp(method, "POST") != 0 || request.body == nullptr) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    }
    if (request.headerText != nullptr) {
        const char* line = request.headerText;
        while (*line != '\0') {
            const char* end = std::strstr(line, "\r\n");
            size_t length = end != nullptr ? size_t(end - line) : std::strlen(line);
            if (length > 0) headerList = curl_slist_append(headerList, std::string(line, length).c_str());
            if (end == nullptr) break;
            line = end + 2;
        }
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);

    CURLcode code = curl_easy_perform(curl);
    bool headArrived = exchange.headDelivered;
    if (code == CURLE_OK && !exchange.DeliverHead()) code = CURLE_WRITE_ERROR;
    bool ok = code == CURLE_OK;
    if (!ok && error != nullptr) {
        if (exchange.stoppedBySink) {
            // The sink has recorded its own reason.
            error->clear();
        } else {
            *error = FailedStep(code, headArrived);
            *error += ": ";
            *error += reason[0] != '\0' ? reason : curl_easy_strerror(code);
        }
    }
    curl_slist_free_all(headerList);
    curl_easy_cleanup(curl);
    return ok;
}
