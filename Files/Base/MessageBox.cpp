// The message box of fatal start-up errors, show_message and
// action_message, over the Host dialogs.
#include <atomic>

#include "Files/Base/Console.h"
#include "Files/Run/RunnerFlags.h"
#include "Host/Dialogs/Dialogs.h"

namespace {
std::atomic<MessageBoxCaptionGetter> g_captionGetter{nullptr};
std::atomic<MessageBoxLeaveFullscreenHook> g_leaveFullscreen{nullptr};
std::atomic<MessageBoxModalHook> g_modal{nullptr};
}  // namespace

void MessageBox_SetCaptionGetter(MessageBoxCaptionGetter getter) { g_captionGetter.store(getter); }

void MessageBox_SetLeaveFullscreenHook(MessageBoxLeaveFullscreenHook hook) { g_leaveFullscreen.store(hook); }

void MessageBox_SetModalHook(MessageBoxModalHook hook) { g_modal.store(hook); }

void MessageBox_Modal(bool entering) {
    if (MessageBoxModalHook modal = g_modal.load()) modal(entering);
}

int MessageBox_ShowUtf8(const char* text) {
    if (text == nullptr) text = "";
    if (g_Headless) {
        g_OutputConsole.Output("%s\n", text);
        return 0;
    }
    if (MessageBoxLeaveFullscreenHook leave = g_leaveFullscreen.load()) leave();
    const char* caption = nullptr;
    if (MessageBoxCaptionGetter getter = g_captionGetter.load()) caption = getter();
    // SDL takes UTF-8 text and does the UTF-16 conversion itself.
    MessageBox_Modal(true);
    int result = Dialogs_ShowMessage(text, caption != nullptr ? caption : "");
    MessageBox_Modal(false);
    // No display to show it on: the text still reaches the log.
    if (result == 0) g_OutputConsole.Output("%s\n", text);
    return result;
}
