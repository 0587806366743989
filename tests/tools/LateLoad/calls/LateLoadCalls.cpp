/*
 * Wraps two libcurl calls as std::string results, so callers need no curl headers.
 */
#include "tests/tools/LateLoad/calls/LateLoadCalls.h"

#include <curl/curl.h>
#include <curl/mprintf.h>

std::string LateLoadCalls_Format(int number, const char* text, double first, double second) {
    char buffer[128];
    // Longer text is cut to 127 characters plus the terminator.
    curl_msnprintf(buffer, sizeof buffer, "%d %s %.2f %.1f", number, text, first, second);
    return buffer;
}

// Code 0 is CURLE_OK, giving "No error".
std::string LateLoadCalls_ErrorText(int code) { return curl_easy_strerror(static_cast<CURLcode>(code)); }
