// The debug builtins: a line of text for the developer, and the frame-rate
// overlay switch.
#include "Files/Base/Console.h"
#include "Files/Function/Function_Event.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/Run/RunnerFlags.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr int32_t kMessageBufferStart = 256;
}  // namespace

// The game's own lines go to the error console with its runtime errors:
// the "-output" log is the game's log, the runner's own lines keep to the
// output console.
void F_ShowDebugMessage(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, 0);
    if (args[0].Kind() == VALUE_STRING) {
        const char* text = RValue_GetString(&args[0]);
        g_ErrorConsole.Output("%s\n", text ? text : "");
        return;
    }
    int32_t capacity = kMessageBufferStart;
    char* buffer = static_cast<char*>(MEM_ALLOC(size_t(capacity)));
    buffer[0] = '\0';
    char* cursor = buffer;
    RValue_AppendText(&cursor, &buffer, &capacity, &args[0]);
    g_ErrorConsole.Output("%s\n", buffer);
    MEM_FREE(buffer);
}

void F_ShowDebugOverlay(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, 0);
    if (QBGetBool(args, 0)) g_DebugOverlayFlags |= kOverlayFps;
    else g_DebugOverlayFlags &= ~kOverlayFps;
}
