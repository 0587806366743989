#include "Files/Run/GameCommandsError.h"

#include <cstdio>

const char* Command_FormatError(const char* text, int32_t n) {
    // Main thread only; the text is reported before the next call.
    static char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s%d", text ? text : "", int(n));
    return buffer;
}
