#include "Files/Runner/OptionsIni.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/VM.h"
#include "Files/IO/IniFile.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/GamePackage.h"
#include "Platform/MemoryManager.h"

OptionsIniSettings g_OptionsIni;
CIniFile* g_OptionsIniFile = nullptr;

namespace {

constexpr const char* kSection = "DEFAULT";

// The key's value as a number, or missing.
bool Number(const CIniFile& ini, const char* key, int32_t& out) {
    IniKey* k = ini.FindKey(kSection, key);
    if (k == nullptr || k->value == nullptr) return false;
    long v = std::strtol(k->value, nullptr, 10);
    out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
    return true;
}

// False when the key is missing, which leaves out as it was.
bool Flag(const CIniFile& ini, const char* key, bool& out) {
    int32_t v = 0;
    if (!Number(ini, key, v)) return false;
    out = v != 0;
    return true;
}

void Apply(const CIniFile& ini) {
    OptionsIniSettings& o = g_OptionsIni;
    Flag(ini, "OrientLandscape", o.orientLandscape);
    Flag(ini, "OrientLandscapeFlipped", o.orientLandscapeFlipped);
    Flag(ini, "OrientPortrait", o.orientPortrait);
    Flag(ini, "OrientPortraitFlipped", o.orientPortraitFlipped);
    // "Debug" makes a debug run as "-debug" does: the overlay's frame line,
    // and a debug build that waits for "NewDebugger" before it listens.
    bool debug = false;
    if (Flag(ini, "Debug", debug)) {
        g_DebugMode = debug;
        if (debug) g_DebugOverlayFlags = 2;
    }
    Flag(ini, "Trace", g_VMTrace);
    Flag(ini, "NewDebugger", o.newDebugger);
    IniKey* ip = ini.FindKey(kSection, "debugIP");
    if (ip == nullptr || ip->value == nullptr) return;
    const char* colon = std::strchr(ip->value, ':');
    size_t length = colon ? size_t(colon - ip->value) : std::strlen(ip->value);
    if (length >= sizeof o.debugAddress) length = sizeof o.debugAddress - 1;
    std::memcpy(o.debugAddress, ip->value, length);
    o.debugAddress[length] = 0;
    o.debugPort = 0;
    if (colon) {
        o.debugPort = int32_t(std::strtol(colon + 1, nullptr, 10));
        o.newDebugger = true;
    }
    g_OutputConsole.Output("debugIP=%s Port=%d\n", o.debugAddress, o.debugPort);
}

}  // namespace

void Options_ReadIniText(const char* text) {
    Options_ResetIni();
    g_OptionsIniFile = MEM_NEW(CIniFile, nullptr, false);
    g_OptionsIniFile->SetText(text);
    Apply(*g_OptionsIniFile);
}

void Options_ReadIni(const char* path) {
    uint8_t* data = nullptr;
    uint64_t size = 0;
    char error[256];
    // A NUL ends the block (GamePackage_AllocBlock), so the bytes are one text.
    if (!GamePackage_ReadFile(path, &data, &size, error, sizeof error)) return;
    Options_ReadIniText(reinterpret_cast<const char*>(data));
    MEM_FREE(data);
}

void Options_ResetIni() {
    MEM_DELETE(g_OptionsIniFile);
    g_OptionsIniFile = nullptr;
    g_OptionsIni = OptionsIniSettings{};
}
