/*
 * Scans the driver's version text for dotted numbers and packs the last one found into two words,
 * then hashes all three texts into a 16-byte identifier. A null text counts as empty, so missing
 * strings still give a result.
 */
#include "Files/Graphics_API/AdapterIdentity.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "Files/Support/MD5.h"

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A number of at most four digit runs joined by single dots, at least two
// runs, starting at text[at]; its parts (up to four) and where it ends.
size_t DottedNumber(const char* text, size_t at, uint32_t parts[4], int* count) {
    *count = 0;
    size_t i = at;
    while (true) {
        uint32_t value = 0;
        size_t start = i;
        while (IsDigit(text[i])) {
            // Growth stops once the value reaches 0xFFFF, so a long digit run can't overflow;
            // 70000 is then stored as 65535.
            if (value < 0xFFFFu) value = value * 10 + uint32_t(text[i] - '0');
            ++i;
        }
        if (i == start) break;
        if (*count < 4) parts[(*count)++] = value > 0xFFFFu ? 0xFFFFu : value;
        // A dot counts only with a digit behind it, so "4.6." ends after the 6. Runs past the
        // fourth are read over but not stored.
        if (text[i] != '.' || !IsDigit(text[i + 1])) break;
        ++i;
    }
    return i;
}

}  // namespace

AdapterIdentity Adapter_Identify(const char* vendor, const char* renderer, const char* version) {
    AdapterIdentity id;
    const char* text = version ? version : "";
    uint32_t last[4] = {};
    int lastCount = 0;
    for (size_t at = 0; text[at];) {
        if (!IsDigit(text[at]) || (at > 0 && IsDigit(text[at - 1]))) {
            ++at;
            continue;
        }
        uint32_t parts[4] = {};
        int count = 0;
        at = DottedNumber(text, at, parts, &count);
        if (count >= 2) {
            for (int k = 0; k < 4; ++k) last[k] = parts[k];
            lastCount = count;
        }
    }
    if (lastCount >= 2) {
        id.driverVersionHigh = last[0] << 16 | last[1];
        id.driverVersionLow = last[2] << 16 | last[3];
    }
    std::string name = std::string(vendor ? vendor : "") + "\n" + (renderer ? renderer : "") + "\n" + text + "\n";
    MD5_Digest(name.data(), name.size(), id.identifier);
    // The high four bits become version 3 and, two bytes on, the top two bits become the variant
    // 10; the rest of the digest stays.
    id.identifier[6] = uint8_t((id.identifier[6] & 0x0F) | 0x30);
    id.identifier[8] = uint8_t((id.identifier[8] & 0x3F) | 0x80);
    return id;
}

void Adapter_FormatIdentifier(const uint8_t b[16], char out[39]) {
    std::snprintf(out, 39, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}
