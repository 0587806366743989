// Images that sprites and backgrounds fetch over HTTP: what counts as a
// URL, the event the completion raises, and how a failure is logged.
#pragma once

#include <cstdint>
#include <string>

// The image-loaded asynchronous event (other-event subtype).
constexpr int32_t kImageLoadedEvent = 60;

// Begins with "http://" or "https://".
bool ImageUrl_IsUrl(const char* path);
// The URL fit for a log: without user name, password, query or fragment,
// which may carry secrets.
std::string ImageUrl_ForLog(const char* url);
// "Failed to decode data in Sprite_Add <url>" on the output console.
void ImageUrl_LogDecodeFailure(const char* url);
