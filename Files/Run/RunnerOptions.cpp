/*
 * Copies the options into the globals and setters of the renderer and the frame limiter, with
 * Number as the one way to read a key. Each value is stored only after its own checks, so an
 * absent key keeps the earlier setting.
 */
#include "Files/Run/RunnerOptions.h"

#include <climits>
#include <cstdlib>

#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/IO/IniFile.h"
#include "Files/Run/InputQuery.h"
#include "Files/Run/RunnerFlags.h"
#include "Linux/Timing.h"

namespace {

constexpr const char* kSection = "Windows";

// A missing key, or one without a value, changes nothing.
bool Number(const CIniFile& ini, const char* key, int32_t* out) {
    IniKey* k = ini.FindKey(kSection, key);
    if (k == nullptr || k->value == nullptr) return false;
    // Text without leading digits reads as 0 and still counts as given. Values beyond 32 bits are
    // clamped: 3000000000 becomes 2147483647.
    long long v = std::strtoll(k->value, nullptr, 10);
    *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
    return true;
}

}  // namespace

void RunnerForm_ReadWindowsOptions(const CIniFile* ini) {
    if (ini == nullptr) return;
    int32_t v = 0;
    if (Number(*ini, "CreateTexturesOnDemand", &v)) g_CreateTexturesOnDemand = v != 0;
    // A method outside 0 to 2 is ignored, not clamped, while a negative sleep margin below becomes
    // 0.
    if (!g_VertexBufferMethodGiven && Number(*ini, "VertexBufferMethod", &v) && v >= 0 && v <= 2)
        g_VertexBufferMethod = v;
    if (!g_AlternateSyncGiven && Number(*ini, "AlternateSyncMethod", &v)) g_AlternateSync = v != 0;
    if (!g_SleepMarginGiven && Number(*ini, "SleepMargin", &v)) Timing_SetSleepMargin(v < 1 ? 0 : v);
}

char* RunnerForm_AskGameFile() { return Win32_GetOpenFileName("All Files (*.*)|*.*", nullptr, nullptr, nullptr); }
