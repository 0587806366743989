/*
 * Recognises web addresses and shortens them for log lines, dropping queries, fragments and login
 * details.
 */
#include "Files/Sprite/ImageUrl.h"

#include <cstring>

#include "Files/Base/Console.h"

bool ImageUrl_IsUrl(const char* path) {
    return path != nullptr && (std::strncmp(path, "http://", 7) == 0 || std::strncmp(path, "https://", 8) == 0);
}

std::string ImageUrl_ForLog(const char* url) {
    std::string u = url != nullptr ? url : "";
    // Cutting first keeps an '@' or '/' in the query out of the host search.
    size_t cut = u.find_first_of("?#");
    if (cut != std::string::npos) u.erase(cut);
    size_t scheme = u.find("://");
    size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    size_t hostEnd = u.find('/', hostStart);
    // The last '@' before the first slash ends the login part: "user:pw@host/a" becomes "host/a".
    size_t at = u.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
    if (at != std::string::npos && at >= hostStart) u.erase(hostStart, at + 1 - hostStart);
    return u;
}

void ImageUrl_LogDecodeFailure(const char* url) {
    g_OutputConsole.Output("Failed to decode data in Sprite_Add %s\n", ImageUrl_ForLog(url).c_str());
}
