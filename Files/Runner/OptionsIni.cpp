#include "Files/Runner/OptionsIni.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Runner/GamePackage.h"
#include "Platform/MemoryManager.h"

OptionsIniSettings g_OptionsIni;

namespace {

struct Span {
    const char* p;
    uint64_t n;
};

Span Trim(Span s) {
    while (s.n && (s.p[0] == ' ' || s.p[0] == '\t')) ++s.p, --s.n;
    while (s.n && (s.p[s.n - 1] == ' ' || s.p[s.n - 1] == '\t' || s.p[s.n - 1] == '\r')) --s.n;
    return s;
}

bool Equals(Span s, const char* text) { return s.n == std::strlen(text) && std::memcmp(s.p, text, s.n) == 0; }

int32_t ToInt(Span s) {
    char buffer[32];
    uint64_t n = s.n < sizeof buffer - 1 ? s.n : sizeof buffer - 1;
    std::memcpy(buffer, s.p, n);
    buffer[n] = 0;
    return int32_t(std::strtol(buffer, nullptr, 10));
}

void Apply(Span key, Span value) {
    OptionsIniSettings& o = g_OptionsIni;
    if (Equals(key, "OrientLandscape")) o.orientLandscape = ToInt(value) != 0;
    else if (Equals(key, "OrientLandscapeFlipped")) o.orientLandscapeFlipped = ToInt(value) != 0;
    else if (Equals(key, "OrientPortrait")) o.orientPortrait = ToInt(value) != 0;
    else if (Equals(key, "OrientPortraitFlipped")) o.orientPortraitFlipped = ToInt(value) != 0;
    else if (Equals(key, "Debug")) o.debugMode = ToInt(value) != 0;
    else if (Equals(key, "Trace")) o.trace = ToInt(value) != 0;
    else if (Equals(key, "NewDebugger")) o.newDebugger = ToInt(value) != 0;
    else if (Equals(key, "debugIP")) {
        const char* colon = static_cast<const char*>(std::memchr(value.p, ':', value.n));
        uint64_t addressLength = colon ? uint64_t(colon - value.p) : value.n;
        if (addressLength >= sizeof o.debugAddress) addressLength = sizeof o.debugAddress - 1;
        std::memcpy(o.debugAddress, value.p, addressLength);
        o.debugAddress[addressLength] = 0;
        o.debugPort = 0;
        if (colon) {
            o.debugPort = ToInt({colon + 1, value.n - uint64_t(colon + 1 - value.p)});
            o.newDebugger = true;
        }
        g_OutputConsole.Output("debugIP=%s Port=%d\n", o.debugAddress, o.debugPort);
    }
}

}  // namespace

void Options_ReadIniText(const char* text, uint64_t length) {
    bool inDefault = false;
    for (uint64_t at = 0; at < length;) {
        const char* end = static_cast<const char*>(std::memchr(text + at, '\n', length - at));
        uint64_t lineLength = end ? uint64_t(end - (text + at)) : length - at;
        Span line = Trim({text + at, lineLength});
        at += lineLength + 1;
        if (line.n == 0 || line.p[0] == ';' || line.p[0] == '#') continue;
        if (line.p[0] == '[') {
            const char* close = static_cast<const char*>(std::memchr(line.p, ']', line.n));
            inDefault = close && Equals(Trim({line.p + 1, uint64_t(close - line.p - 1)}), "DEFAULT");
            continue;
        }
        const char* eq = static_cast<const char*>(std::memchr(line.p, '=', line.n));
        if (!inDefault || !eq) continue;
        Apply(Trim({line.p, uint64_t(eq - line.p)}), Trim({eq + 1, line.n - uint64_t(eq + 1 - line.p)}));
    }
}

void Options_ReadIni(const char* path) {
    uint8_t* data = nullptr;
    uint64_t size = 0;
    char error[256];
    if (!GamePackage_ReadFile(path, &data, &size, error, sizeof error)) return;
    Options_ReadIniText(reinterpret_cast<const char*>(data), size);
    MEM_FREE(data);
}

void Options_ResetIni() { g_OptionsIni = OptionsIniSettings{}; }
